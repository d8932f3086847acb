#include "SharedStore.h"

#include "FolderOperations.h"
#include "PgTextSearch.h"
#include "Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <iterator>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kvr {

namespace {

constexpr int kRetryMilliseconds = 2000;
// Deletions are kept an hour for the clients that read only what changed;
// one that was away longer reads the whole tree.
constexpr int kKeepRemovedSeconds = 3600;
// Two clients picking one folder key at once: the loser tries again.
constexpr int kKeyAttempts = 20;
// The lock every client takes while it creates or migrates the schema.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(72635100)";

constexpr char kSchemaVersion1[] = R"sql(
CREATE TABLE kavrun.schema_version (version integer NOT NULL);
INSERT INTO kavrun.schema_version VALUES (1);
CREATE TABLE kavrun.store (id text NOT NULL);
INSERT INTO kavrun.store VALUES (gen_random_uuid()::text);
CREATE TABLE kavrun.nodes (
    key text PRIMARY KEY CHECK (length(key) BETWEEN 1 AND 20),
    parent text REFERENCES kavrun.nodes (key),
    text text NOT NULL,
    image smallint NOT NULL,
    selected_image smallint NOT NULL,
    ord bigint GENERATED ALWAYS AS IDENTITY UNIQUE,
    revision bigint NOT NULL DEFAULT 1
);
CREATE INDEX nodes_parent ON kavrun.nodes (parent, ord);
CREATE SEQUENCE kavrun.archive_number MINVALUE 1 MAXVALUE 9999999 NO CYCLE;
)sql";

// Version 2: which transaction last changed each node, and the nodes deleted,
// so that a client reads only what changed since its last look.
constexpr char kSchemaVersion2[] = R"sql(
ALTER TABLE kavrun.nodes ADD COLUMN changed xid8 NOT NULL DEFAULT pg_current_xact_id();
CREATE INDEX nodes_changed ON kavrun.nodes (changed);
CREATE TABLE kavrun.removed (
    key text NOT NULL,
    ord bigint NOT NULL,
    removed xid8 NOT NULL DEFAULT pg_current_xact_id()
);
CREATE INDEX removed_removed ON kavrun.removed (removed);
UPDATE kavrun.schema_version SET version = 2;
)sql";

// Version 3: the member index that name searches use, filled by check-in.
constexpr char kSchemaVersion3[] = R"sql(
CREATE TABLE kavrun.members (
    archive text NOT NULL REFERENCES kavrun.nodes (key) ON DELETE CASCADE,
    position integer NOT NULL,
    name text NOT NULL,
    folded text NOT NULL,
    size bigint NOT NULL,
    modified timestamp,
    PRIMARY KEY (archive, position)
);
UPDATE kavrun.schema_version SET version = 3;
)sql";

// Version 4: the index of the name search. Each member's folded name as the
// tsvector of its grams (nameGrams); a name too long for a tsvector keeps
// none and is compared as text. The grams of members stored before are made
// by the migration (fillNameGrams).
constexpr char kSchemaVersion4[] = R"sql(
ALTER TABLE kavrun.members ADD COLUMN grams tsvector;
CREATE INDEX members_grams ON kavrun.members USING gin (grams);
CREATE INDEX members_without_grams ON kavrun.members (archive) WHERE grams IS NULL;
UPDATE kavrun.schema_version SET version = 4;
)sql";

// Version 5: the content index (PgTextSearch.h, SharedContent.h). An
// archive's row says whether its texts are stored, else which client reads
// it since when; a member's row holds its name, or why its text could not be
// read; the text of a member is in pieces, each with the tsvector of its
// tokens.
constexpr char kSchemaVersion5[] = R"sql(
CREATE TABLE kavrun.content_archives (
    archive text PRIMARY KEY REFERENCES kavrun.nodes (key) ON DELETE CASCADE,
    done boolean NOT NULL DEFAULT false,
    claimed_by text,
    claimed_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE kavrun.content_members (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    archive text NOT NULL REFERENCES kavrun.content_archives (archive) ON DELETE CASCADE,
    name text NOT NULL,
    reason text
);
CREATE INDEX content_members_archive ON kavrun.content_members (archive);
CREATE TABLE kavrun.content_pieces (
    member bigint NOT NULL REFERENCES kavrun.content_members (id) ON DELETE CASCADE,
    piece integer NOT NULL,
    body text NOT NULL,
    tail text NOT NULL,
    tokens tsvector NOT NULL,
    PRIMARY KEY (member, piece)
);
CREATE INDEX content_pieces_tokens ON kavrun.content_pieces USING gin (tokens);
UPDATE kavrun.schema_version SET version = 5;
)sql";

// Version 6: the lowest free number of each folder key marker, so that a new
// folder's key is found without a pass over every node (every number below
// lowest_free is taken; a marker without a row starts at 1); when each node
// was deleted, so that old deletions can be pruned (a client that last looked
// before the newest pruned one reads the whole tree again); and the archive
// nodes whose members are not in the member index yet: those of stores made
// before version 3, and of moves from a personal store cut short.
constexpr char kSchemaVersion6[] = R"sql(
CREATE TABLE kavrun.key_floor (marker text PRIMARY KEY, lowest_free integer NOT NULL);
ALTER TABLE kavrun.removed ADD COLUMN at timestamptz NOT NULL DEFAULT now();
ALTER TABLE kavrun.store ADD COLUMN pruned xid8;
CREATE TABLE kavrun.unindexed (archive text PRIMARY KEY REFERENCES kavrun.nodes (key) ON DELETE CASCADE);
INSERT INTO kavrun.unindexed SELECT n.key FROM kavrun.nodes n
    WHERE n.key ~ '^#[0-9]{7}$' AND NOT EXISTS (SELECT 1 FROM kavrun.members m WHERE m.archive = n.key);
UPDATE kavrun.schema_version SET version = 6;
)sql";

// Version 7: every archive node has its row in content_archives (check-in
// and the move from a personal store make it with the node; the archives
// stored before, unclaimed, here), so a client looking for work reads only
// the archives not yet read, through their own index.
constexpr char kSchemaVersion7[] = R"sql(
INSERT INTO kavrun.content_archives (archive, claimed_at)
    SELECT key, '-infinity' FROM kavrun.nodes WHERE key LIKE '#%' ON CONFLICT (archive) DO NOTHING;
CREATE INDEX content_archives_unread ON kavrun.content_archives (claimed_at) WHERE NOT done;
UPDATE kavrun.schema_version SET version = 7;
)sql";

// The steps from each version to the next: kMigrations[v - 1] takes version v to v + 1.
constexpr const char* kMigrations[] = {kSchemaVersion2, kSchemaVersion3, kSchemaVersion4,
                                       kSchemaVersion5, kSchemaVersion6, kSchemaVersion7};
static_assert(std::size(kMigrations) == kSharedSchemaVersion - 1);

// The folder a change goes under, locked until the commit: its text, its
// first child's key and how many children it has.
constexpr char kLockFolder[] =
    "SELECT p.text, (SELECT c.key FROM kavrun.nodes c WHERE c.parent = p.key ORDER BY c.ord LIMIT 1), "
    "(SELECT count(*) FROM kavrun.nodes c WHERE c.parent = p.key) FROM kavrun.nodes p "
    "WHERE p.key = $1 AND ($2::bigint = 0 OR p.ord = $2::bigint) FOR UPDATE";

StoreOutcome outcome(StoreOutcome::Kind kind, const QString& detail = {})
{
    return {kind, detail};
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString withSeparator(const QString& directory)
{
    return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

// An archive file of this key under any case of its extension: the digits
// have no case, so eight names cover it, without reading a directory of
// thousands of archives.
bool archiveFileExists(const QString& directory, const QString& key)
{
    for (int variant = 0; variant < 8; ++variant) {
        QString extension = QStringLiteral(".lzh");
        for (int letter = 0; letter < 3; ++letter)
            if (variant & (1 << letter))
                extension[letter + 1] = extension.at(letter + 1).toUpper();
        if (QFileInfo::exists(directory + key + extension))
            return true;
    }
    return false;
}

}  // namespace

QString sharedArchiveFileName(const QString& key)
{
    static const QRegularExpression archiveKey(QStringLiteral("^#[0-9]{7}$"));
    return archiveKey.match(key).hasMatch() ? key + QStringLiteral(".LZH") : QString();
}

void applyStoredNodes(NodeTree& tree, const QVector<StoredNode>& rows)
{
    QHash<QString, const StoredNode*> wanted;
    wanted.reserve(rows.size());
    for (const StoredNode& row : rows)
        wanted.insert(row.key, &row);
    // Children follow their parents in node order: from the end, every node
    // removed is a leaf by then.
    bool rebuild = false;
    for (int index = tree.size() - 1; index >= 0 && !rebuild; --index) {
        Node* node = tree.at(index);
        const StoredNode* row = wanted.value(node->key);
        const QString parentKey = node->parent ? node->parent->key : QString();
        if (row && row->parentKey == parentKey)
            continue;
        rebuild = !tree.removeLeaf(node);
    }
    if (rebuild)
        tree.clear();
    for (const StoredNode& row : rows) {
        if (Node* node = tree.find(row.key)) {
            tree.setText(node, row.text);
            continue;
        }
        Node* parent = row.parentKey.isEmpty() ? nullptr : tree.find(row.parentKey);
        if (!row.parentKey.isEmpty() && !parent)
            continue;  // rows come parents first; a row without one is not shown
        tree.add(parent, row.key, row.text, row.image, row.selectedImage);
    }
}

MessageBoxRequest sharedStoreBox(const StoreOutcome& outcome)
{
    const QString title = QStringLiteral("KVR 共有文書庫");
    const QString detail = outcome.detail.isEmpty() ? QString() : QLatin1Char('\n') + outcome.detail;
    QString text;
    switch (outcome.kind) {
        case StoreOutcome::Kind::Done:
            break;
        case StoreOutcome::Kind::Unreachable:
            text = QStringLiteral("共有文書庫のサーバーに接続できません\nこの操作は保存されていません") + detail;
            break;
        case StoreOutcome::Kind::Lost:
            text = QStringLiteral("共有文書庫のサーバーとの接続が切れました\nこの操作は保存されていません") + detail;
            break;
        case StoreOutcome::Kind::Changed:
            text = QStringLiteral("ほかの利用者がこのフォルダーを変更しました\n最新の状態を表示します");
            break;
        case StoreOutcome::Kind::Gone:
            text = QStringLiteral("ほかの利用者がこのフォルダーを削除しました\n最新の状態を表示します");
            break;
        case StoreOutcome::Kind::HasChildren:
            text = QStringLiteral("ほかの利用者がこのフォルダーの下に追加しました\n最新の状態を表示します");
            break;
        case StoreOutcome::Kind::HoldsFolders:
            text = QStringLiteral(
                "このフォルダーにはフォルダーがあるため、チェックインできません\n最新の状態を表示します");
            break;
        case StoreOutcome::Kind::HoldsArchives:
            text = QStringLiteral("ここに新しくフォルダーを作成することはできません\n最新の状態を表示します");
            break;
        case StoreOutcome::Kind::Directory:
            text = QStringLiteral("共有の文書管理ディレクトリを使えません\nこの操作は保存されていません") + detail
                + QStringLiteral("\n環境設定の文書管理ディレクトリと共有のマウントを確認してください");
            break;
        case StoreOutcome::Kind::NoNumber:
            text = QStringLiteral("空いている管理番号がありません\nこの操作は保存されていません");
            break;
        case StoreOutcome::Kind::Uncertain:
            text = QStringLiteral(
                       "共有文書庫のサーバーとの接続が切れ、保存されたか確かめられません\n"
                       "サーバーにつながったときに確かめ、ツリーと書庫ファイルをそれに合わせます")
                + detail;
            break;
        case StoreOutcome::Kind::Failed:
            text = QStringLiteral("共有文書庫がこの操作を受け付けませんでした\nこの操作は保存されていません") + detail;
            break;
    }
    return {text, title, BoxIcon::Stop};
}

SharedStore::SharedStore(QObject* parent)
    : QObject(parent), m_clientId(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_retry(new QTimer(this)),
      m_prune(new QTimer(this))
{
    m_retry->setInterval(kRetryMilliseconds);
    connect(m_retry, &QTimer::timeout, this, &SharedStore::retryConnection);
    // Read once the statement's caller has returned to the event loop.
    m_connection.setNotificationHandler([this] {
        if (std::exchange(m_notificationsQueued, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_notificationsQueued = false;
                readNotifications();
            },
            Qt::QueuedConnection);
    });
    m_prune->setInterval(kKeepRemovedSeconds * 1000);
    connect(m_prune, &QTimer::timeout, this, [this] {
        if (m_connection.isOpen())
            pruneRemoved(kKeepRemovedSeconds);
    });
}

SharedStore::~SharedStore() = default;

StoreOutcome SharedStore::open(const QString& connection, const QString& rootText)
{
    m_connectionString = connection;
    m_rootText = rootText;
    if (!m_connection.open(connection)) {
        // Tried again every two seconds: the tree shows once the server answers.
        m_retry->start();
        return outcome(StoreOutcome::Kind::Unreachable, m_connection.error());
    }
    if (StoreOutcome prepared = prepareSession(); !prepared.ok())
        return prepared;
    StoreOutcome made = ensureSchema(rootText);
    if (made.ok()) {
        // Pruning is housekeeping: one that fails is tried again later.
        pruneRemoved(kKeepRemovedSeconds);
        m_prune->start();
    }
    return made;
}

StoreOutcome SharedStore::prepareSession()
{
    // A client never waits long behind another's lock: the change fails with
    // a box instead.
    for (const char* statement : {"SET lock_timeout = '10s'", "LISTEN kavrun_tree"})
        if (const PgResult result = m_connection.exec(statement); !result.ok())
            return failure(result);
    watchNotifications();
    return {};
}

StoreOutcome SharedStore::ensureSchema(const QString& rootText)
{
    if (StoreOutcome begun = begin(); !begun.ok())
        return begun;
    if (PgResult locked = m_connection.exec(kSchemaLock); !locked.ok())
        return abort(locked);
    const PgResult schema = m_connection.exec("SELECT to_regnamespace('kavrun') IS NOT NULL");
    if (!schema.ok())
        return abort(schema);
    if (schema.value(0, 0) != QLatin1String("t"))
        if (PgResult made = m_connection.exec("CREATE SCHEMA kavrun"); !made.ok())
            return abort(made);
    const PgResult table = m_connection.exec("SELECT to_regclass('kavrun.schema_version') IS NOT NULL");
    if (!table.ok())
        return abort(table);
    if (table.value(0, 0) != QLatin1String("t"))
        if (PgResult made = m_connection.execScript(kSchemaVersion1); !made.ok())
            return abort(made);
    const PgResult version = m_connection.exec("SELECT max(version) FROM kavrun.schema_version");
    if (!version.ok())
        return abort(version);
    const qint64 found = version.number(0, 0);
    if (found > kSharedSchemaVersion || found < 1) {
        rollback();
        return outcome(StoreOutcome::Kind::Failed,
                       QStringLiteral("この共有文書庫は新しい版の Kavrun で作られています (版 %1)").arg(found));
    }
    // An older store is brought up to date step by step, in this transaction.
    for (qint64 step = found; step < kSharedSchemaVersion; ++step) {
        if (PgResult migrated = m_connection.execScript(kMigrations[step - 1]); !migrated.ok())
            return abort(migrated);
        if (step + 1 == 4)
            if (StoreOutcome filled = fillNameGrams(); !filled.ok()) {
                rollback();
                return filled;
            }
    }
    const PgResult root = m_connection.exec(
        "INSERT INTO kavrun.nodes (key, parent, text, image, selected_image) "
        "SELECT 'A1', NULL, $1, 4, 4 WHERE NOT EXISTS (SELECT 1 FROM kavrun.nodes)",
        {rootText});
    if (!root.ok())
        return abort(root);
    const PgResult id = m_connection.exec("SELECT id FROM kavrun.store LIMIT 1");
    if (!id.ok() || id.rows() != 1)
        return abort(id);
    m_storeId = id.value(0, 0);
    if (PgResult committed = m_connection.exec("COMMIT"); !committed.ok())
        return failure(committed);
    return {};
}

StoreOutcome SharedStore::ensureConnected()
{
    if (m_connection.isOpen())
        return {};
    // Never the defaults of an empty string (a local server the user did not name).
    if (m_connectionString.isEmpty())
        return outcome(StoreOutcome::Kind::Unreachable, QStringLiteral("共有文書庫の接続が設定されていません"));
    dropConnection();
    if (!m_connection.open(m_connectionString))
        return outcome(StoreOutcome::Kind::Unreachable, m_connection.error());
    // What changed while the connection was lost is read whole: the server
    // may be another one now (restored, or a standby promoted).
    m_horizon.clear();
    if (StoreOutcome prepared = prepareSession(); !prepared.ok())
        return prepared;
    if (m_storeId.isEmpty())
        if (StoreOutcome made = ensureSchema(m_rootText); !made.ok())
            return made;
    m_retry->stop();
    settleChanges();
    return {};
}

void SharedStore::dropConnection()
{
    // The notifier first: it must never watch a socket that libpq has closed.
    dropNotifier();
    m_connection.close();
}

std::optional<bool> SharedStore::fateOf(const QString& transaction, const Settlement& settlement)
{
    const PgResult status = m_connection.exec("SELECT pg_xact_status($1::xid8)", {transaction});
    if (!status.ok()) {
        // 22023, "in the future": the server stopped before anything of the
        // transaction reached its disk, and may give its id to another.
        if (status.sqlState() == QLatin1String("22023"))
            return false;
        return std::nullopt;
    }
    const QString state = status.isNull(0, 0) ? QString() : status.value(0, 0);
    if (state == QLatin1String("in progress"))
        return std::nullopt;  // the old session has not ended yet
    // After a crash an id may have gone to another transaction: what the
    // store holds decides, where the change can tell.
    if (settlement.holds)
        return settlement.holds();
    if (state.isEmpty())
        return std::nullopt;
    return state == QLatin1String("committed");
}

void SharedStore::settleChanges()
{
    for (qsizetype index = 0; index < m_unsettled.size() && m_connection.isOpen();) {
        const std::optional<bool> fate = fateOf(m_unsettled.at(index).transaction, m_unsettled.at(index).settlement);
        if (!fate) {
            ++index;
            continue;
        }
        const Settlement settlement = m_unsettled.takeAt(index).settlement;
        if (settlement.settle)
            settlement.settle(*fate);
    }
}

StoreOutcome SharedStore::notifyAndCommit(Settlement settlement)
{
    const auto settleNow = [&settlement](bool stored) {
        if (settlement.settle)
            settlement.settle(stored);
    };
    const PgResult notified = m_connection.exec("SELECT pg_notify('kavrun_tree', ''), pg_current_xact_id()::text");
    if (!notified.ok()) {
        const StoreOutcome failed = abort(notified);
        settleNow(false);
        return failed;
    }
    return commitChange(notified.value(0, 1), std::move(settlement));
}

StoreOutcome SharedStore::commitChange(const QString& transaction, Settlement settlement)
{
    const auto settleNow = [&settlement](bool stored) {
        if (settlement.settle)
            settlement.settle(stored);
    };
    const PgResult done = m_connection.exec("COMMIT");
    if (done.ok()) {
        settleNow(true);
        return {};
    }
    const StoreOutcome failed = failure(done);
    if (failed.kind != StoreOutcome::Kind::Lost) {
        settleNow(false);  // the server refused the commit: nothing of it holds
        return failed;
    }
    // The commit may have reached the server before the connection broke:
    // what the server says decides, over a new connection.
    if (ensureConnected().ok()) {
        if (const std::optional<bool> fate = fateOf(transaction, settlement)) {
            settleNow(*fate);
            return *fate ? StoreOutcome() : failed;
        }
    }
    m_unsettled.append({transaction, std::move(settlement)});
    return outcome(StoreOutcome::Kind::Uncertain, failed.detail);
}

StoreOutcome SharedStore::failure(const PgResult& result)
{
    const QString state = result.sqlState();
    // Class 08 is a connection exception; 57P01-57P03 the server shutting
    // down. A failure the server did not report (no SQLSTATE) is the
    // connection's own.
    const bool lost = !m_connection.isOpen() || state.isEmpty() || state.startsWith(QLatin1String("08"))
        || state.startsWith(QLatin1String("57P"));
    if (lost) {
        const QString detail = m_connection.error().isEmpty() ? result.error() : m_connection.error();
        dropConnection();
        if (!m_retry->isActive())
            m_retry->start();
        emit connectionLost(detail);
        return outcome(StoreOutcome::Kind::Lost, detail);
    }
    return outcome(StoreOutcome::Kind::Failed, result.error());
}

StoreOutcome SharedStore::begin(const char* statement)
{
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    if (PgResult begun = m_connection.exec(statement); !begun.ok())
        return failure(begun);
    return {};
}

StoreOutcome SharedStore::abort(const PgResult& result)
{
    StoreOutcome failed = failure(result);
    rollback();
    return failed;
}

void SharedStore::rollback()
{
    if (m_connection.isOpen())
        m_connection.exec("ROLLBACK");
}

void SharedStore::dropNotifier()
{
    // Possibly from within the notifier's own signal: it goes once that has returned.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
}

void SharedStore::watchNotifications()
{
    dropNotifier();
    const int socket = m_connection.socket();
    if (socket < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SharedStore::readNotifications);
}

// Also after each sync: a notification that came in with the answer to one of
// our own statements waits in libpq's queue, and the socket, read empty, would
// not wake the notifier for it until the next one arrives.
void SharedStore::readNotifications()
{
    if (!m_connection.isOpen())
        return;  // dropped on purpose; a broken one still counts as open until read
    QVector<int> senders;
    if (!m_connection.takeNotifications(senders)) {
        connectionBroke();
        return;
    }
    const int own = m_connection.backendPid();
    for (int sender : senders) {
        if (sender != own) {
            emit changedElsewhere();
            return;
        }
    }
}

void SharedStore::connectionBroke()
{
    const QString detail = m_connection.error();
    dropConnection();
    if (!m_retry->isActive())
        m_retry->start();
    emit connectionLost(detail);
}

void SharedStore::retryConnection()
{
    if (m_connection.isOpen() || !ensureConnected().ok())
        return;
    m_retry->stop();
    emit reconnected();
}

StoreOutcome SharedStore::fetch(QVector<StoredNode>& rows)
{
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    const PgResult result = m_connection.exec(
        "SELECT key, coalesce(parent, ''), text, image, selected_image, revision, ord FROM kavrun.nodes ORDER BY ord");
    if (!result.ok())
        return failure(result);
    rows.clear();
    rows.reserve(result.rows());
    for (int row = 0; row < result.rows(); ++row)
        rows.append({result.value(row, 0), result.value(row, 1), result.value(row, 2),
                     static_cast<int>(result.number(row, 3)), static_cast<int>(result.number(row, 4)),
                     result.number(row, 5), result.number(row, 6)});
    return {};
}

void SharedStore::remember(const StoredNode& row)
{
    m_revisions.insert(row.key, row.revision);
    m_ords.insert(row.key, row.ord);
}

StoreOutcome SharedStore::syncTree(NodeTree& tree)
{
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    if (!m_unsettled.isEmpty())
        settleChanges();
    if (!m_horizon.isEmpty()) {
        StoredChanges changes;
        QString horizon;
        if (StoreOutcome fetched = fetchChanges(changes, horizon); !fetched.ok())
            return fetched;
        // Empty: deletions this client had not read were pruned meanwhile.
        if (!horizon.isEmpty() && applyChanges(tree, changes)) {
            m_horizon = horizon;
            readNotifications();
            return {};
        }
    }
    // Everything, and the horizon of the same snapshot (one statement), so
    // that nothing committed after the read is missed.
    const PgResult result = m_connection.exec(
        "SELECT key, coalesce(parent, ''), text, image, selected_image, revision, ord, 0 AS kind FROM kavrun.nodes "
        "UNION ALL SELECT pg_snapshot_xmin(pg_current_snapshot())::text, '', '', 0, 0, 0, 0, 1 ORDER BY kind, ord");
    if (!result.ok())
        return failure(result);
    const int count = result.rows() - 1;
    QVector<StoredNode> rows;
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.append({result.value(row, 0), result.value(row, 1), result.value(row, 2),
                     static_cast<int>(result.number(row, 3)), static_cast<int>(result.number(row, 4)),
                     result.number(row, 5), result.number(row, 6)});
    m_revisions.clear();
    m_ords.clear();
    m_revisions.reserve(rows.size());
    m_ords.reserve(rows.size());
    for (const StoredNode& row : rows)
        remember(row);
    applyStoredNodes(tree, rows);
    m_horizon = result.value(count, 0);
    readNotifications();
    return {};
}

StoreOutcome SharedStore::fetchChanges(StoredChanges& changes, QString& horizon)
{
    // One statement, so one snapshot: the horizon, the pruning and the changes agree.
    const PgResult result = m_connection.exec(
        "SELECT 0 AS kind, key, coalesce(parent, ''), text, image, selected_image, revision, ord "
        "FROM kavrun.nodes WHERE changed >= $1::xid8 "
        "UNION ALL SELECT 1, key, '', '', 0, 0, 0, -ord FROM kavrun.removed WHERE removed >= $1::xid8 "
        "UNION ALL SELECT 2, pg_snapshot_xmin(pg_current_snapshot())::text, '', '', 0, 0, 0, "
        "CASE WHEN pruned >= $1::xid8 THEN 1 ELSE 0 END FROM kavrun.store "
        "ORDER BY kind, ord",
        {m_horizon});
    if (!result.ok())
        return failure(result);
    for (int row = 0; row < result.rows(); ++row) {
        const qint64 kind = result.number(row, 0);
        if (kind == 0)
            changes.changed.append({result.value(row, 1), result.value(row, 2), result.value(row, 3),
                                    static_cast<int>(result.number(row, 4)), static_cast<int>(result.number(row, 5)),
                                    result.number(row, 6), result.number(row, 7)});
        else if (kind == 1)
            changes.removed.append({result.value(row, 1), -result.number(row, 7)});
        else if (result.number(row, 7) == 0)
            horizon = result.value(row, 1);
    }
    return {};
}

StoreOutcome SharedStore::pruneRemoved(int olderThanSeconds)
{
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    // The newest deletion pruned is kept: a client whose horizon is not above
    // it may have missed one, and reads the whole tree instead.
    const PgResult pruned = m_connection.exec(
        "WITH gone AS (DELETE FROM kavrun.removed WHERE at < now() - make_interval(secs => $1::double precision) "
        "RETURNING removed) "
        "UPDATE kavrun.store SET pruned = greatest(pruned, (SELECT removed FROM gone ORDER BY removed DESC LIMIT 1)) "
        "WHERE EXISTS (SELECT 1 FROM gone)",
        {QString::number(olderThanSeconds)});
    if (!pruned.ok())
        return failure(pruned);
    return {};
}

bool SharedStore::applyChanges(NodeTree& tree, const StoredChanges& changes)
{
    // Deepest first: a child comes after its parent in node order.
    for (const auto& [key, ord] : changes.removed) {
        Node* node = tree.find(key);
        if (!node || m_ords.value(key) != ord)
            continue;  // made and deleted between two syncs, or gone already
        if (!tree.removeLeaf(node))
            return false;
        m_revisions.remove(key);
        m_ords.remove(key);
    }
    for (const StoredNode& row : changes.changed) {
        if (Node* node = tree.find(row.key)) {
            if (m_ords.value(row.key) != row.ord)
                return false;  // another node under this key, the old one's deletion unseen
            tree.setText(node, row.text);
            remember(row);
            continue;
        }
        Node* parent = row.parentKey.isEmpty() ? nullptr : tree.find(row.parentKey);
        if (!row.parentKey.isEmpty() && !parent)
            return false;
        remember(row);  // before the add, so that whoever watches the tree learns of it with the node
        if (tree.add(parent, row.key, row.text, row.image, row.selectedImage) != NodeTree::AddError::None)
            return false;
    }
    return true;
}

StoreOutcome SharedStore::createFolder(const QString& parentKey, const QString& baseText, qint32 lastNumber,
                                       QString* addedKey, qint64 parentOrd, qint64* addedOrd)
{
    if (parentKey.isEmpty())
        return outcome(StoreOutcome::Kind::Gone);
    const QString marker(QChar(static_cast<char16_t>(parentKey.at(0).unicode() + 1)));
    for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
        if (StoreOutcome begun = begin(); !begun.ok())
            return begun;
        const PgResult folder = m_connection.exec(kLockFolder, {parentKey, QString::number(parentOrd)});
        if (!folder.ok())
            return abort(folder);
        if (folder.rows() == 0) {
            rollback();
            return outcome(StoreOutcome::Kind::Gone);
        }
        if (!folder.isNull(0, 1) && folder.value(0, 1).startsWith(QLatin1Char('#'))) {
            rollback();
            return outcome(StoreOutcome::Kind::HoldsArchives);
        }
        // The marker's floor, locked until the commit, so that two new
        // folders never try one key; then, in one statement (whose snapshot
        // sees every key committed before the lock was had): the first free
        // number from the floor on, found by walking the keys in order up to
        // the first gap, the node, the floor raised past it, the notice.
        const PgResult floor = m_connection.exec(
            "INSERT INTO kavrun.key_floor AS f VALUES ($1, 1) ON CONFLICT (marker) "
            "DO UPDATE SET lowest_free = f.lowest_free RETURNING lowest_free",
            {marker});
        if (!floor.ok())
            return abort(floor);
        const QString text = trimBlanks(baseText) + QString::number(folder.number(0, 2) + 1);
        const PgResult added = m_connection.exec(
            "WITH free AS (SELECT coalesce("
            "  (SELECT $2::integer WHERE NOT EXISTS (SELECT 1 FROM kavrun.nodes WHERE key = $1 || "
            "lpad($2::integer::text, 7, '0'))),"
            "  (SELECT r.n + 1 FROM (SELECT substr(key, 2)::integer AS n,"
            "     lead(substr(key, 2)::integer) OVER (ORDER BY key) AS next FROM kavrun.nodes"
            "     WHERE key >= $1 || lpad($2::integer::text, 7, '0') AND key <= $1 || '9999999' AND key ~ "
            "'^.[0-9]{7}$') AS r"
            "   WHERE r.next IS NULL OR r.next <> r.n + 1 LIMIT 1)) AS n), "
            "added AS (INSERT INTO kavrun.nodes (key, parent, text, image, selected_image) "
            "  SELECT $1 || lpad(n::text, 7, '0'), $4, $5, 1, 2 FROM free WHERE n <= $3::integer RETURNING key, ord), "
            "raised AS (UPDATE kavrun.key_floor SET lowest_free = (SELECT n FROM free) + 1 "
            "  WHERE marker = $1 AND EXISTS (SELECT 1 FROM added)) "
            "SELECT (SELECT key FROM added), (SELECT ord FROM added), pg_notify('kavrun_tree', ''), "
            "pg_current_xact_id()::text",
            {marker, floor.value(0, 0), QString::number(lastNumber), parentKey, text});
        if (!added.ok()) {
            if (added.sqlState() == QLatin1String("23505")) {
                rollback();
                continue;
            }
            return abort(added);
        }
        if (added.isNull(0, 0)) {
            rollback();
            return outcome(StoreOutcome::Kind::NoNumber);
        }
        if (StoreOutcome stored = commitChange(added.value(0, 3)); !stored.ok())
            return stored;
        if (addedKey)
            *addedKey = added.value(0, 0);
        if (addedOrd)
            *addedOrd = added.number(0, 1);
        return {};
    }
    return outcome(StoreOutcome::Kind::Failed, QStringLiteral("フォルダーの番号を決められませんでした"));
}

StoreOutcome SharedStore::rename(const QString& key, const QString& text, qint64 revision, qint64 ord)
{
    if (StoreOutcome begun = begin(); !begun.ok())
        return begun;
    const PgResult updated = m_connection.exec(
        "UPDATE kavrun.nodes SET text = $3, revision = revision + 1, changed = pg_current_xact_id() "
        "WHERE key = $1 AND revision = $2 AND ord = $4 RETURNING revision",
        {key, QString::number(revision), text, QString::number(ord)});
    if (!updated.ok()) {
        return abort(updated);
    }
    if (updated.rows() == 0) {
        rollback();
        const PgResult still =
            m_connection.exec("SELECT 1 FROM kavrun.nodes WHERE key = $1 AND ord = $2", {key, QString::number(ord)});
        if (!still.ok())
            return failure(still);
        return outcome(still.rows() == 0 ? StoreOutcome::Kind::Gone : StoreOutcome::Kind::Changed);
    }
    if (StoreOutcome stored = notifyAndCommit(); !stored.ok())
        return stored;
    m_revisions.insert(key, updated.number(0, 0));
    return {};
}

StoreOutcome SharedStore::removeLeaf(const QString& key, const QString& sharedDirectory, bool* fileMissing)
{
    if (fileMissing)
        *fileMissing = false;
    const bool archive = key.startsWith(QLatin1Char('#'));
    const QString fileName = sharedArchiveFileName(key);
    if (archive)
        if (StoreOutcome checked = checkDirectory(sharedDirectory); !checked.ok())
            return checked;
    if (StoreOutcome begun = begin(); !begun.ok())
        return begun;
    // One statement: the node, its deletion for the other clients, a
    // folder's number free again (the marker's floor comes down to it), the
    // notice.
    static const QRegularExpression folderKey(QStringLiteral("^[^#][0-9]{7}$"));
    const bool folder = folderKey.match(key).hasMatch();
    const PgResult removed = m_connection.exec(
        "WITH gone AS (DELETE FROM kavrun.nodes WHERE key = $1 AND revision = $2 AND ord = $3 AND parent IS NOT NULL "
        "AND NOT EXISTS (SELECT 1 FROM kavrun.nodes c WHERE c.parent = $1) RETURNING key, ord), "
        "logged AS (INSERT INTO kavrun.removed (key, ord) SELECT key, ord FROM gone RETURNING key), "
        "lowered AS (UPDATE kavrun.key_floor SET lowest_free = least(lowest_free, $5::integer) "
        "  WHERE marker = $4 AND EXISTS (SELECT 1 FROM gone)) "
        "SELECT key, pg_notify('kavrun_tree', ''), pg_current_xact_id()::text FROM logged",
        {key, QString::number(revisionOf(key)), QString::number(ordOf(key)), folder ? key.left(1) : QString(),
         folder ? QString::number(key.mid(1).toInt()) : QStringLiteral("0")});
    if (!removed.ok()) {
        // A node put under it by another client that committed meanwhile.
        if (removed.sqlState() == QLatin1String("23503")) {
            rollback();
            return outcome(StoreOutcome::Kind::HasChildren);
        }
        return abort(removed);
    }
    if (removed.rows() == 0) {
        rollback();
        const PgResult still = m_connection.exec(
            "SELECT EXISTS (SELECT 1 FROM kavrun.nodes c WHERE c.parent = $1) FROM kavrun.nodes "
            "WHERE key = $1 AND ord = $2",
            {key, QString::number(ordOf(key))});
        if (!still.ok())
            return failure(still);
        if (still.rows() == 0)
            return outcome(StoreOutcome::Kind::Gone);
        return outcome(still.value(0, 0) == QLatin1String("t") ? StoreOutcome::Kind::HasChildren
                                                               : StoreOutcome::Kind::Changed);
    }
    // The file is moved aside, not removed, until the node's deletion is
    // committed: a failed commit puts it back.
    QByteArray path;
    QByteArray aside;
    bool moved = false;
    if (!fileName.isEmpty()) {
        const QString directory = withSeparator(sharedDirectory);
        const QString found = findFileIgnoringCase(directory + fileName);
        path = QFile::encodeName(found);
        aside = QFile::encodeName(directory + QLatin1Char('.') + QFileInfo(found).fileName()
                                  + QStringLiteral(".deleted-%1").arg(::getpid()));
        if (::rename(path.constData(), aside.constData()) == 0) {
            moved = true;
        } else if (errno == ENOENT) {
            if (fileMissing)
                *fileMissing = true;
        } else {
            const QString why = systemError();
            rollback();
            return outcome(StoreOutcome::Kind::Directory, QString::fromLocal8Bit(path) + QLatin1Char('\n') + why);
        }
    } else if (archive && fileMissing) {
        *fileMissing = true;
    }
    const qint64 ord = ordOf(key);
    // The node leaves the tree with the next sync, which reads its deletion.
    Settlement settlement;
    settlement.holds = [this, key, ord]() -> std::optional<bool> {
        const PgResult still =
            m_connection.exec("SELECT 1 FROM kavrun.nodes WHERE key = $1 AND ord = $2", {key, QString::number(ord)});
        if (!still.ok())
            return std::nullopt;
        return still.rows() == 0;
    };
    if (moved)
        settlement.settle = [path, aside](bool deleted) {
            if (deleted)
                ::unlink(aside.constData());
            else
                ::rename(aside.constData(), path.constData());
        };
    return commitChange(removed.value(0, 2), std::move(settlement));
}

StoreOutcome SharedStore::checkDirectory(const QString& sharedDirectory)
{
    const QString idPath = withSeparator(sharedDirectory) + QLatin1String(kSharedDirectoryIdFile);
    QFile file(idPath);
    if (!file.open(QIODevice::ReadOnly))
        return outcome(StoreOutcome::Kind::Directory, idPath + QLatin1Char('\n') + file.errorString());
    const QString id = QString::fromUtf8(file.read(200)).trimmed();
    if (m_storeId.isEmpty() || id != m_storeId)
        return outcome(StoreOutcome::Kind::Directory, idPath + QStringLiteral("\nほかの共有文書庫のディレクトリです"));
    return {};
}

StoreOutcome SharedStore::markDirectory(const QString& sharedDirectory)
{
    const QString idPath = withSeparator(sharedDirectory) + QLatin1String(kSharedDirectoryIdFile);
    if (QFileInfo::exists(idPath))
        return checkDirectory(sharedDirectory);
    const QByteArray native = QFile::encodeName(idPath);
    const int descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return outcome(StoreOutcome::Kind::Directory, idPath + QLatin1Char('\n') + systemError());
    const QByteArray content = m_storeId.toUtf8() + '\n';
    const bool written = ::write(descriptor, content.constData(), static_cast<size_t>(content.size())) == content.size()
        && ::fsync(descriptor) == 0;
    const QString why = systemError();
    ::close(descriptor);
    if (!written) {
        ::unlink(native.constData());
        return outcome(StoreOutcome::Kind::Directory, idPath + QLatin1Char('\n') + why);
    }
    return {};
}

StoreOutcome SharedStore::claimArchive(const QString& sharedDirectory, qint32& number, QString& path)
{
    number = 0;
    if (StoreOutcome checked = checkDirectory(sharedDirectory); !checked.ok())
        return checked;
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    const QString directory = withSeparator(sharedDirectory);
    for (;;) {
        const PgResult next = m_connection.exec("SELECT nextval('kavrun.archive_number')");
        if (!next.ok()) {
            // 2200H: the sequence has given out its last number.
            if (next.sqlState() == QLatin1String("2200H"))
                return outcome(StoreOutcome::Kind::NoNumber);
            return failure(next);
        }
        const qint32 candidate = static_cast<qint32>(next.number(0, 0));
        const QString key = nodeKey(kArchiveMarker, candidate);
        const PgResult taken = m_connection.exec("SELECT 1 FROM kavrun.nodes WHERE key = $1", {key});
        if (!taken.ok())
            return failure(taken);
        if (taken.rows() > 0)
            continue;
        const QString candidatePath = directory + sharedArchiveFileName(key);
        if (archiveFileExists(directory, key))
            continue;
        const QByteArray native = QFile::encodeName(candidatePath);
        const int descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return outcome(StoreOutcome::Kind::Directory, candidatePath + QLatin1Char('\n') + systemError());
        }
        ::close(descriptor);
        number = candidate;
        path = candidatePath;
        m_claims.insert(number, path);
        return {};
    }
}

StoreOutcome SharedStore::insertMembers(const QString& archiveKey, const QVector<StoredMember>& members)
{
    for (qsizetype position = 0; position < members.size(); ++position) {
        const StoredMember& member = members.at(position);
        const PgResult added = m_connection.exec(
            "INSERT INTO kavrun.members (archive, position, name, folded, size, modified, grams) "
            "VALUES ($1, $2, $3, $4, $5, $6::timestamp, $7::tsvector)",
            {archiveKey, QString::number(position), member.name, member.folded, QString::number(member.size),
             member.modified.isValid() ? member.modified.toString(Qt::ISODate) : QString(),
             nameVector(member.folded).value_or(QString())});
        if (!added.ok())
            return failure(added);
    }
    return {};
}

StoreOutcome SharedStore::fillNameGrams()
{
    // In batches, each read past the last one's key: a large store's names
    // never sit in memory at once.
    constexpr int kBatch = 2000;
    QString afterArchive = QStringLiteral("");  // below every key, and not NULL
    QString afterPosition = QStringLiteral("-1");
    for (;;) {
        const PgResult batch = m_connection.exec(
            "SELECT archive, position, folded FROM kavrun.members WHERE (archive, position) > ($1, $2::integer) "
            "ORDER BY archive, position LIMIT $3",
            {afterArchive, afterPosition, QString::number(kBatch)});
        if (!batch.ok())
            return failure(batch);
        if (batch.rows() == 0)
            return {};
        QStringList archives;
        QStringList positions;
        QStringList vectors;
        for (int row = 0; row < batch.rows(); ++row) {
            const std::optional<QString> vector = nameVector(batch.value(row, 2));
            if (!vector)
                continue;
            archives.append(batch.value(row, 0));
            positions.append(batch.value(row, 1));
            vectors.append(*vector);
        }
        const PgResult filled = m_connection.exec(
            "UPDATE kavrun.members m SET grams = g.grams::tsvector FROM unnest($1::text[], $2::integer[], $3::text[]) "
            "AS g (archive, position, grams) WHERE m.archive = g.archive AND m.position = g.position",
            {textArray(archives), textArray(positions), textArray(vectors)});
        if (!filled.ok())
            return failure(filled);
        afterArchive = batch.value(batch.rows() - 1, 0);
        afterPosition = batch.value(batch.rows() - 1, 1);
    }
}

StoreOutcome SharedStore::indexMembers(const QString& archiveKey, const QVector<StoredMember>& members)
{
    if (StoreOutcome begun = begin(); !begun.ok())
        return begun;
    // Taken off the list first: a client that indexes it at the same time
    // waits here, then finds it done.
    const PgResult listed =
        m_connection.exec("DELETE FROM kavrun.unindexed WHERE archive = $1 RETURNING 1", {archiveKey});
    if (!listed.ok())
        return abort(listed);
    if (listed.rows() == 0) {
        rollback();
        return {};
    }
    if (PgResult cleared = m_connection.exec("DELETE FROM kavrun.members WHERE archive = $1", {archiveKey});
        !cleared.ok()) {
        return abort(cleared);
    }
    if (StoreOutcome added = insertMembers(archiveKey, members); !added.ok()) {
        rollback();
        return added;
    }
    if (PgResult committed = m_connection.exec("COMMIT"); !committed.ok())
        return failure(committed);
    return {};
}

StoreOutcome SharedStore::unindexedArchives(QStringList& keys, int limit)
{
    keys.clear();
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    const PgResult result =
        m_connection.exec("SELECT archive FROM kavrun.unindexed ORDER BY archive LIMIT $1", {QString::number(limit)});
    if (!result.ok())
        return failure(result);
    for (int row = 0; row < result.rows(); ++row)
        keys.append(result.value(row, 0));
    return {};
}

StoreOutcome SharedStore::findMembers(const QString& foldedQuery, QVector<StoredMember>& found, int limit, int offset)
{
    found.clear();
    const QStringList words = queryWords(foldedQuery);
    if (words.isEmpty())
        return {};
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    // The grams' index gives the names that hold every word (a name without
    // grams is compared as text), and each word is then checked as a
    // substring: the hits are exact whatever the index gave.
    QByteArray sql =
        "SELECT m.archive, m.name, m.folded, m.size, coalesce(to_char(m.modified, 'YYYY-MM-DD\"T\"HH24:MI:SS'), '') "
        "FROM kavrun.members m JOIN kavrun.nodes n ON n.key = m.archive "
        "WHERE (m.grams @@ $1::tsquery OR m.grams IS NULL)";
    QStringList parameters{nameQuery(words)};
    for (const QString& word : words) {
        parameters.append(word);
        sql += " AND strpos(m.folded, $" + QByteArray::number(parameters.size()) + ") > 0";
    }
    parameters.append(limit < 0 ? QString() : QString::number(limit));
    parameters.append(QString::number(qMax(offset, 0)));
    sql += " ORDER BY n.ord, m.position LIMIT $" + QByteArray::number(parameters.size() - 1) + "::bigint OFFSET $"
        + QByteArray::number(parameters.size()) + "::bigint";
    const PgResult result = m_connection.exec(sql.constData(), parameters);
    if (!result.ok())
        return failure(result);
    found.reserve(result.rows());
    for (int row = 0; row < result.rows(); ++row)
        found.append({result.value(row, 0), result.value(row, 1), result.value(row, 2), result.number(row, 3),
                      QDateTime::fromString(result.value(row, 4), Qt::ISODate)});
    return {};
}

StoreOutcome SharedStore::commitArchive(const QString& folderKey, qint32 number, const QVector<StoredMember>& members,
                                        QString* addedKey, qint64 folderOrd)
{
    const QString key = nodeKey(kArchiveMarker, number);
    const QString claimed = m_claims.take(number);
    if (StoreOutcome begun = begin(); !begun.ok())
        return begun;
    const PgResult folder = m_connection.exec(kLockFolder, {folderKey, QString::number(folderOrd)});
    if (!folder.ok())
        return abort(folder);
    if (folder.rows() == 0) {
        rollback();
        return outcome(StoreOutcome::Kind::Gone);
    }
    if (!folder.isNull(0, 1) && !folder.value(0, 1).startsWith(QLatin1Char('#'))) {
        rollback();
        return outcome(StoreOutcome::Kind::HoldsFolders);
    }
    const QString text =
        trimBlanks(folder.value(0, 0) + QStringLiteral(" No.")) + QString::number(folder.number(0, 2) + 1);
    const PgResult added = m_connection.exec(
        "INSERT INTO kavrun.nodes (key, parent, text, image, selected_image) VALUES ($1, $2, $3, 3, 3)",
        {key, folderKey, text});
    if (!added.ok())
        return abort(added);
    if (StoreOutcome indexed = insertMembers(key, members); !indexed.ok()) {
        rollback();
        return indexed;
    }
    // This client reads the archive's texts into the content index.
    if (PgResult reading = m_connection.exec(
            "INSERT INTO kavrun.content_archives (archive, claimed_by) VALUES ($1, $2)", {key, m_clientId});
        !reading.ok())
        return abort(reading);
    // Cut off unread, the archive's file stays until the server tells: it goes if nothing was stored.
    Settlement settlement;
    settlement.holds = [this, key]() -> std::optional<bool> {
        const PgResult stored = m_connection.exec("SELECT 1 FROM kavrun.nodes WHERE key = $1", {key});
        if (!stored.ok())
            return std::nullopt;
        return stored.rows() == 1;
    };
    if (!claimed.isEmpty())
        settlement.settle = [claimed](bool stored) {
            if (!stored)
                QFile::remove(claimed);
        };
    if (StoreOutcome stored = notifyAndCommit(std::move(settlement)); !stored.ok())
        return stored;
    if (addedKey)
        *addedKey = key;
    return {};
}

StoreOutcome SharedStore::isEmpty(bool& empty)
{
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    const PgResult result = m_connection.exec("SELECT count(*) FROM kavrun.nodes WHERE parent IS NOT NULL");
    if (!result.ok())
        return failure(result);
    empty = result.number(0, 0) == 0;
    return {};
}

StoreOutcome SharedStore::importTree(const NodeTree& tree)
{
    if (StoreOutcome begun = begin(); !begun.ok())
        return begun;
    // No other client may add a node while the tree comes in.
    if (PgResult locked = m_connection.exec("LOCK TABLE kavrun.nodes IN EXCLUSIVE MODE"); !locked.ok())
        return abort(locked);
    const PgResult count = m_connection.exec("SELECT count(*) FROM kavrun.nodes WHERE parent IS NOT NULL");
    if (!count.ok())
        return abort(count);
    if (count.number(0, 0) != 0) {
        rollback();
        return outcome(StoreOutcome::Kind::Failed, QStringLiteral("共有文書庫が空ではありません"));
    }
    // The tree's own keys: each marker's free numbers are looked for from 1 again.
    if (PgResult floors = m_connection.exec("DELETE FROM kavrun.key_floor"); !floors.ok())
        return abort(floors);
    qint64 highestArchive = 0;
    for (int index = 0; index < tree.size(); ++index) {
        const Node* node = tree.at(index);
        if (!node->parent) {
            const PgResult root = m_connection.exec(
                "UPDATE kavrun.nodes SET text = $1, revision = revision + 1, changed = pg_current_xact_id() WHERE key "
                "= 'A1'",
                {node->text});
            if (!root.ok())
                return abort(root);
            continue;
        }
        const PgResult added = m_connection.exec(
            "INSERT INTO kavrun.nodes (key, parent, text, image, selected_image) VALUES ($1, $2, $3, $4, $5)",
            {node->key, node->parent->parent ? node->parent->key : QStringLiteral("A1"), node->text,
             QString::number(node->image), QString::number(node->selectedImage)});
        if (!added.ok())
            return abort(added);
        if (!sharedArchiveFileName(node->key).isEmpty()) {
            highestArchive = qMax(highestArchive, node->key.mid(1).toLongLong());
            // Its members are read from its file once it is in the shared directory.
            const PgResult pending = m_connection.exec("INSERT INTO kavrun.unindexed VALUES ($1)", {node->key});
            if (!pending.ok())
                return abort(pending);
        }
    }
    if (highestArchive > 0) {
        const PgResult moved =
            m_connection.exec("SELECT setval('kavrun.archive_number', $1)", {QString::number(highestArchive)});
        if (!moved.ok())
            return abort(moved);
    }
    // Their texts are for the first client to claim them.
    if (const PgResult unread = m_connection.exec("INSERT INTO kavrun.content_archives (archive, claimed_at) "
                                                  "SELECT key, '-infinity' FROM kavrun.nodes WHERE key LIKE '#%'");
        !unread.ok())
        return abort(unread);
    return notifyAndCommit();
}

StoreOutcome SharedStore::findContents(const QString& query, int limit, int offset, int withSources,
                                       QVector<SharedContentHit>& hits)
{
    hits.clear();
    const ContentQuery asked = contentQuery(query);
    if (asked.words.isEmpty())
        return {};
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    // Every word in some piece of the member; the newest archives first.
    QByteArray sql =
        "SELECT m.id, m.archive, m.name FROM kavrun.content_members m JOIN kavrun.nodes n ON n.key = m.archive "
        "WHERE m.reason IS NULL";
    QStringList parameters;
    for (const QString& word : asked.words) {
        parameters.append(word);
        sql += " AND m.id IN (SELECT p.member FROM kavrun.content_pieces p WHERE p.tokens @@ $"
            + QByteArray::number(parameters.size()) + "::tsquery)";
    }
    sql += " ORDER BY n.ord DESC, m.id";
    // A word cut into parts: the candidates' texts settle it, and the page is cut here.
    if (!asked.needsCheck) {
        parameters.append(QString::number(qMax(limit, 0)));
        parameters.append(QString::number(qMax(offset, 0)));
        sql += " LIMIT $" + QByteArray::number(parameters.size() - 1) + "::bigint OFFSET $"
            + QByteArray::number(parameters.size()) + "::bigint";
    }
    const PgResult result = m_connection.exec(sql.constData(), parameters);
    if (!result.ok())
        return failure(result);
    for (int row = 0; row < result.rows(); ++row)
        hits.append({result.number(row, 0), result.value(row, 1), result.value(row, 2), {}});
    if (asked.needsCheck) {
        QVector<SharedContentHit> held;
        int skipped = 0;
        const QStringList words = queryWords(query);
        for (SharedContentHit& hit : hits) {
            QString text;
            if (StoreOutcome read = contentText(hit.id, text); !read.ok())
                return read;
            const QByteArray utf8 = text.toUtf8();
            if (!std::all_of(words.cbegin(), words.cend(),
                             [&utf8](const QString& word) { return !matchRanges(utf8, word, 1).isEmpty(); }))
                continue;
            if (skipped++ < offset)
                continue;
            held.append(std::move(hit));
            if (held.size() >= limit)
                break;
        }
        hits = std::move(held);
    }
    QVector<qint64> first;
    for (qsizetype i = 0; i < hits.size() && i < withSources; ++i)
        first.append(hits[i].id);
    QHash<qint64, QString> sources;
    if (StoreOutcome read = contentSources(query, first, sources); !read.ok())
        return read;
    for (SharedContentHit& hit : hits)
        hit.source = sources.value(hit.id);
    return {};
}

StoreOutcome SharedStore::contentSources(const QString& query, const QVector<qint64>& ids,
                                         QHash<qint64, QString>& sources)
{
    sources.clear();
    const ContentQuery asked = contentQuery(query);
    if (asked.words.isEmpty() || ids.isEmpty())
        return {};
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    QStringList any;
    for (const QString& word : asked.words)
        any.append(QLatin1Char('(') + word + QLatin1Char(')'));
    QStringList members;
    for (const qint64 id : ids)
        members.append(QString::number(id));
    // Of each member, the first piece that holds a word, with its overlap: a
    // match that runs into the next piece is whole in it.
    const PgResult pieces = m_connection.exec(
        "SELECT DISTINCT ON (member) member, body || tail FROM kavrun.content_pieces "
        "WHERE member = ANY ($1::bigint[]) AND tokens @@ $2::tsquery ORDER BY member, piece",
        {textArray(members), any.join(QLatin1String(" | "))});
    if (!pieces.ok())
        return failure(pieces);
    for (int row = 0; row < pieces.rows(); ++row)
        sources.insert(pieces.number(row, 0), pieces.value(row, 1));
    return {};
}

StoreOutcome SharedStore::contentText(qint64 id, QString& text)
{
    text.clear();
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    const PgResult pieces = m_connection.exec(
        "SELECT coalesce(string_agg(body, '' ORDER BY piece), '') FROM kavrun.content_pieces WHERE member = $1",
        {QString::number(id)});
    if (!pieces.ok())
        return failure(pieces);
    text = pieces.value(0, 0);
    return {};
}

StoreOutcome SharedStore::unreadContents(QVector<SharedUnreadMember>& unread)
{
    unread.clear();
    if (StoreOutcome connected = ensureConnected(); !connected.ok())
        return connected;
    const PgResult rows = m_connection.exec(
        "SELECT archive, name, reason FROM kavrun.content_members WHERE reason IS NOT NULL ORDER BY id");
    if (!rows.ok())
        return failure(rows);
    for (int row = 0; row < rows.rows(); ++row)
        unread.append({rows.value(row, 0), rows.value(row, 1), rows.value(row, 2)});
    return {};
}

}  // namespace kvr
