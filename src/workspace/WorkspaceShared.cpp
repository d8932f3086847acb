// The workspace's operations on 共有文書庫: each change is one transaction of
// the shared store, and the tree is then brought in line with what the store
// holds, with the other clients' changes as well.

#include "CheckIn.h"
#include "ContentIndex.h"
#include "DirectorySelect.h"
#include "DirectoryValues.h"
#include "FolderOperations.h"
#include "MemberIndex.h"
#include "SharedContentIndexer.h"
#include "SharedStore.h"
#include "SharedStoreSetting.h"
#include "Text.h"
#include "TextWorkerClient.h"
#include "Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace kvr {

namespace {

const QString kStoreTitle = QStringLiteral("KVR 共有文書庫");

MessageBoxRequest storeBox(const QString& text, BoxIcon icon = BoxIcon::Stop)
{
    return {text, kStoreTitle, icon};
}

// Works on a copy, as completeKanriDir changes its argument; the setting itself is left as the
// user wrote it.
QString completedDirectory(const QString& directory)
{
    QString completed = directory;
    completeKanriDir(completed);
    return completed;
}

// Copies one archive file into the shared directory, never over a file there,
// and reads the copy back. Empty when it worked, else why not.
QString copyArchive(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return from + QLatin1Char('\n') + source.errorString();
    QFile target(to);
    // NewOnly makes the open fail when the file exists. This return comes before any removal, so a
    // file that was already there is kept.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return to + QLatin1Char('\n') + target.errorString();
    const QByteArray bytes = source.readAll();
    // The flush is part of the test, as buffered bytes can fail to reach the disk after write has
    // accepted them.
    if (target.write(bytes) != bytes.size() || !target.flush()) {
        // Read before close(), which resets the error string.
        const QString why = target.errorString();
        target.close();
        QFile::remove(to);
        return to + QLatin1Char('\n') + why;
    }
    target.close();
    QFile copy(to);
    // From here on the target is known to be this function's own file, so a copy that differs or
    // cannot be read is removed again.
    if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != bytes) {
        QFile::remove(to);
        return to + QStringLiteral("\n写しが元のファイルと一致しません");
    }
    return {};
}

}  // namespace

// Opens the shared store and fills the tree from it. The result is empty on each path; trouble is
// left in m_loadBox instead. m_shared stays set even after a failure, so the workspace remains in
// shared mode and a later reconnection can still bring in the tree.
TreeLoadResult Workspace::loadSharedTree(const QString& connection)
{
    m_sharedContentIndexer.reset();
    m_shared = std::make_unique<SharedStore>();
    // The signals are connected before open(), so that nothing the store announces while opening
    // is missed.
    connect(m_shared.get(), &SharedStore::changedElsewhere, this, &Workspace::queueSharedSync);
    connect(m_shared.get(), &SharedStore::reconnected, this, [this] {
        // A new connection makes the next loss worth telling again.
        m_sharedLossTold = false;
        queueSharedSync();
        QTimer::singleShot(0, this, &Workspace::indexSharedBacklog);
    });
    // Lost: told once, after the signal (no box inside the socket's handler
    // or a statement), unless a change under way told of it with its own box.
    connect(m_shared.get(), &SharedStore::connectionLost, this, [this](const QString& detail) {
        QTimer::singleShot(0, this, [this, detail] {
            // The exchange stands last on purpose: it is reached when the store is still closed
            // and no change is under way, so the flag is not set for a loss that was not told. A
            // connection that came back before the timer ran brings no box.
            if (m_holdSync || !m_shared || m_shared->isOpen() || std::exchange(m_sharedLossTold, true))
                return;
            m_prompter.message(storeBox(QStringLiteral("共有文書庫のサーバーとの接続が切れました\n"
                                                       "つながり次第、最新の状態を表示します")
                                        + (detail.isEmpty() ? QString() : QLatin1Char('\n') + detail)));
        });
    });
    // A refused connection text returns before the content indexer exists, so
    // m_sharedContentIndexer is null then and its users have to test for it.
    if (const std::optional<QString> refusal = sharedConnectionRefusal(connection)) {
        m_loadBox = storeBox(*refusal + QStringLiteral("\n環境設定で共有文書庫の接続を直してください"));
        return {};
    }
    // This client reads its own check-ins' texts, and those no client has read.
    m_sharedContentIndexer = std::make_unique<SharedContentIndexer>(connection, m_shared->clientId(),
                                                                    text::TextWorkerClient::installedProgram());
    // The indexer is the context object, so the connection ends with it. With the workspace as
    // context, each reload would add one more call per change.
    connect(this, &Workspace::storeChanged, m_sharedContentIndexer.get(), [this] { updateSharedContents(); });
    StoreOutcome opened = m_shared->open(connection, m_state.User_Name);
    // The tree is read just from a store that opened; otherwise the outcome of open() is kept for
    // the message below.
    if (opened.ok())
        opened = m_shared->syncTree(m_tree);
    if (!opened.ok()) {
        // A server that could not be reached or was lost may come back by itself, so the user is
        // told to wait; other failures point to the settings.
        const bool retried = opened.kind == StoreOutcome::Kind::Unreachable || opened.kind == StoreOutcome::Kind::Lost;
        m_loadBox = storeBox(QStringLiteral("共有文書庫を開けません\n") + opened.detail
                             + (retried ? QStringLiteral("\nサーバーに接続でき次第、ツリーを表示します")
                                        : QStringLiteral("\n環境設定で共有文書庫の接続を確かめてください")));
        return {};
    }
    // A new store claims the shared directory it was first opened with.
    const QString directory = completedDirectory(m_settings.Kanri_Dir);
    bool holdsArchives = false;
    // Stops at the first archive found, as one is enough to show that the store is already in use.
    for (int index = 0; index < m_tree.size() && !holdsArchives; ++index)
        holdsArchives = m_tree.at(index)->key.startsWith(QChar(kArchiveMarker));
    // A store with archives, or a directory that already carries an id file, is not claimed here.
    if (!holdsArchives && !QFileInfo::exists(directory + QLatin1String(kSharedDirectoryIdFile)))
        m_shared->markDirectory(directory);
    // Put off to the event loop, so that loading returns before the first archives are read.
    QTimer::singleShot(0, this, &Workspace::indexSharedBacklog);
    updateSharedContents();
    return {};
}

// Hands the completed directory to the indexer. It runs after each storeChanged, so that archives
// checked in or synced since then are looked at.
void Workspace::updateSharedContents()
{
    if (m_sharedContentIndexer && !isWindowsPath(m_settings.Kanri_Dir))
        m_sharedContentIndexer->update(completedDirectory(m_settings.Kanri_Dir));
}

// Stores the member names of archives that have none in the shared index yet, in batches of 20.
// With 45 waiting it runs three times, for 20, 20 and 5, and stops at the short batch; with 40 a
// third run finds nothing and ends.
void Workspace::indexSharedBacklog()
{
    // A few archives at a time, so that the window answers meanwhile. What
    // cannot be read now (no server, the share not mounted) waits for the
    // next start or reconnection.
    constexpr int kArchivesPerTurn = 20;
    const QString directory = completedDirectory(m_settings.Kanri_Dir);
    QStringList keys;
    // The store may have been switched off between the timer's start and this call. The directory
    // is checked before any file is looked for: with the wrong one, archives would seem to be
    // missing and be stored without names.
    if (!m_shared || !m_shared->checkDirectory(directory).ok()
        || !m_shared->unindexedArchives(keys, kArchivesPerTurn).ok())
        return;
    for (const QString& key : std::as_const(keys)) {
        const QString name = sharedArchiveFileName(key);
        const QString path = name.isEmpty() ? QString() : findFileIgnoringCase(directory + name);
        // An archive without its file has no names to find.
        const QVector<StoredMember> members =
            QFileInfo::exists(path) ? sharedMembersOf(key, path) : QVector<StoredMember>();
        // Called with an empty list too. The repetition relies on such an archive counting as
        // indexed afterwards; left out, it would come back in each batch.
        if (!m_shared->indexMembers(key, members).ok())
            return;
    }
    if (keys.size() == kArchivesPerTurn)
        QTimer::singleShot(0, this, &Workspace::indexSharedBacklog);
}

// Asks for a sync soon. Requests that arrive while one is waiting are covered by it, as the sync
// reads the state at the time it runs.
void Workspace::queueSharedSync()
{
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    // With many clients at work the notifications come in bursts: one sync
    // every tenth of a second takes them all.
    constexpr qint64 kSyncSpacingMs = 100;
    const qint64 since = m_lastSync.isValid() ? m_lastSync.elapsed() : kSyncSpacingMs;
    // If the last sync began 30 ms ago this waits 70 ms; after 250 ms the difference is negative
    // and the wait is 0. Before the first sync the spacing counts as already passed.
    QTimer::singleShot(static_cast<int>(qMax<qint64>(0, kSyncSpacingMs - since)), this, [this] {
        // Cleared before the sync, so that a change announced while it runs queues another one.
        m_syncQueued = false;
        if (!m_holdSync)
            syncSharedTree();
    });
}

// Brings the tree in line with the store at once. Nodes may go in the process, so callers look up
// nodes by key afterwards and do not reuse pointers from before. A failure gives no message and no
// storeChanged.
void Workspace::syncSharedTree()
{
    // Started before the attempt, so that failed syncs are spaced out as well.
    m_lastSync.start();
    if (!m_shared || !m_shared->syncTree(m_tree).ok())
        return;
    emit storeChanged();
}

// For changes that failed. It tells the reason and then syncs, because the usual cause of a
// refusal is another client's change which the tree does not show yet.
void Workspace::reportSharedFailure(const StoreOutcome& outcome)
{
    using Kind = StoreOutcome::Kind;
    // Set before the box opens: the box runs the event loop, where the waiting connectionLost
    // handler would otherwise put up a second one for the same loss.
    if (outcome.kind == Kind::Lost || outcome.kind == Kind::Unreachable || outcome.kind == Kind::Uncertain)
        m_sharedLossTold = true;
    m_prompter.message(sharedStoreBox(outcome));
    syncSharedTree();
}

// Makes the folder in the store first; the node appears in the tree through the sync. The parent
// is named by key and ord together, as a key can be taken again after its node was deleted.
void Workspace::sharedFolderCreate(WorkspaceView& view, Node* selected)
{
    if (m_state.Folder_Lock == kFolderLocked) {
        m_prompter.message(createRefusedBox());
        return;
    }
    QString key;
    qint64 ord = 0;
    const StoreOutcome made = m_shared->createFolder(selected->key, QStringLiteral("新規ﾌｫﾙﾀﾞｰ"), kLastFolderNumber,
                                                     &key, m_shared->ordOf(selected->key), &ord);
    // The lock is released whatever the outcome, before the returns below.
    m_state.Folder_Lock = 0;
    // All numbers of the marker taken: no folder and no message, as on the personal store.
    if (made.kind == StoreOutcome::Kind::NoNumber)
        return;
    if (!made.ok()) {
        reportSharedFailure(made);
        return;
    }
    m_state.Node_Added = -1;
    syncSharedTree();
    // Not a node of that key that another client deleted meanwhile, which the
    // tree still shows when the sync did not reach the server.
    if (Node* added = m_tree.find(key); added && m_shared->ordOf(key) == ord)
        view.ensureVisible(added);
}

// Deletes a folder or an archive node after asking. The key is copied first, because the node is
// gone from the tree once the sync has run.
void Workspace::sharedFolderDelete(Node* selected)
{
    const QString key = selected->key;
    bool missing = false;
    StoreOutcome removed;
    {
        // The boxes below run the event loop. The hold keeps a queued sync from changing the tree,
        // and with it the selected node, while the user is still answering.
        const SyncHold hold(m_holdSync);
        FolderState state{m_state.Folder_Lock, m_state.Node_Added, m_settings.Kanri_Dir};
        if (!confirmFolderDelete(selected, state, m_prompter))
            return;
        if (key.startsWith(QChar(kArchiveMarker))) {
            // This completes the setting itself, so the path in the box is built from the full
            // directory.
            completeKanriDir(m_settings.Kanri_Dir);
            m_prompter.message(archiveAboutToGoBox(archiveFilePath(m_settings.Kanri_Dir, key, QStringLiteral(".LZH"))));
        }
        removed = m_shared->removeLeaf(key, completedDirectory(m_settings.Kanri_Dir), &missing);
    }
    if (!removed.ok()) {
        reportSharedFailure(removed);
        return;
    }
    // The store did remove the node here; the box concerns the archive file alone, so the sync
    // follows as for any success.
    if (missing)
        m_prompter.message(archiveDeleteFailedBox());
    syncSharedTree();
}

// Remembers which state of the node the user began to edit. If another client renames it
// meanwhile, the store can compare with this revision and not with a newer one that the user has
// not seen.
void Workspace::beginRename(Node* node)
{
    if (!m_shared || !node)
        return;
    m_renamingKey = node->key;
    m_renamingRevision = m_shared->revisionOf(node->key);
    m_renamingOrd = m_shared->ordOf(node->key);
}

// Renames in the store first and in the tree after that. Returns false at once on failure, and the
// message follows from the event loop.
bool Workspace::sharedRename(Node* node, const QString& text)
{
    const QString stored = asCp932ReadsBack(text);
    // A rename that did not start with beginRename for this node falls back on the present
    // revision and ord.
    const bool begun = node->key == m_renamingKey;
    const qint64 revision = begun ? m_renamingRevision : m_shared->revisionOf(node->key);
    const qint64 ord = begun ? m_renamingOrd : m_shared->ordOf(node->key);
    // Cleared so that the remembered revision serves one rename; a later one on the same node must
    // not use it again.
    m_renamingKey.clear();
    const StoreOutcome renamed = m_shared->rename(node->key, stored, revision, ord);
    if (!renamed.ok()) {
        // As for a refused text: no modal box while the editor commits.
        QTimer::singleShot(0, this, [this, renamed] { reportSharedFailure(renamed); });
        return false;
    }
    // The node is known and its new text is stored, so it is set directly without a sync.
    m_tree.setText(node, stored);
    emit storeChanged();
    return true;
}

// Reserves a number and a file path for a check-in and hands both back through the references.
// They are for use when it returns true; otherwise the user has been told already.
bool Workspace::claimSharedArchive(qint32& number, QString& path)
{
    const StoreOutcome claimed = m_shared->claimArchive(completedDirectory(m_settings.Kanri_Dir), number, path);
    if (claimed.ok())
        return true;
    // Running out of numbers is not a conflict with another client, so it has its own box and no
    // sync.
    if (claimed.kind == StoreOutcome::Kind::NoNumber)
        m_prompter.message(checkinbox::noFreeNumber());
    else
        reportSharedFailure(claimed);
    return false;
}

// Second half of a check-in, after claimSharedArchive and the writing of the file. On true the
// node and its member names are in the store. On false the archive file has been removed, except
// when the outcome is uncertain.
bool Workspace::commitSharedArchive(WorkspaceView& view, const QString& folderKey, qint64 folderOrd, qint32 number,
                                    const QString& archivePath, bool readBack)
{
    // The archive could not be read back, so it does not enter the store, and its file goes before
    // the user is told.
    if (!readBack) {
        QFile::remove(archivePath);
        m_prompter.message(
            storeBox(QStringLiteral("書庫を読み返して確かめられないため、チェックインしませんでした\n"
                                    "ファイルは元の場所に残してあります")));
        syncSharedTree();
        return false;
    }
    QString key;
    // The members are read from the file before the commit, so that the names go in together with
    // the node and other clients can find them at once.
    const StoreOutcome committed = m_shared->commitArchive(
        folderKey, number, sharedMembersOf(nodeKey(kArchiveMarker, number), archivePath), &key, folderOrd);
    if (!committed.ok()) {
        // Unless nobody can tell yet whether the node was stored: the store
        // keeps the file until the server says.
        StoreOutcome told = committed;
        // Deleting the file now could leave a stored node without its archive. The path is put
        // before the detail, so that the user knows which file is in question.
        if (committed.kind == StoreOutcome::Kind::Uncertain)
            told.detail = archivePath + QLatin1Char('\n') + committed.detail;
        else
            QFile::remove(archivePath);
        reportSharedFailure(told);
        return false;
    }
    syncSharedTree();
    if (Node* added = m_tree.find(key))
        view.ensureVisible(added);
    return true;
}

// Each name is stored along with its folded form. findSharedMembers folds the query in the same
// way, so both sides must keep using MemberIndex::fold or matches are lost.
QVector<StoredMember> Workspace::sharedMembersOf(const QString& key, const QString& path) const
{
    QVector<StoredMember> members;
    for (const IndexedMember& member : readIndexedMembers(key, path))
        members.append({key, member.name, MemberIndex::fold(member.name), member.size, member.modified});
    return members;
}

QVector<IndexedMember> Workspace::findSharedMembers(const QString& query, int offset)
{
    const QString folded = MemberIndex::fold(query);
    QVector<StoredMember> found;
    // A failed search shows its box and counts as no hits. It does not sync the tree, unlike a
    // failed change, as it has altered nothing.
    if (const StoreOutcome searched = m_shared->findMembers(folded, found, kNamePage, offset); !searched.ok()) {
        m_prompter.message(sharedStoreBox(searched));
        return {};
    }
    QVector<IndexedMember> members;
    members.reserve(found.size());
    for (const StoredMember& member : std::as_const(found))
        members.append({member.archiveKey, member.name, static_cast<quint32>(member.size), member.modified});
    return members;
}

// A query without words is answered here and does not reach the server.
QVector<FindHit> Workspace::findSharedDocuments(const QString& query)
{
    if (queryWords(MemberIndex::fold(query)).isEmpty())
        return {};
    return kvr::findDocuments(m_tree, findSharedMembers(query, 0), query);
}

// Adds the member hits of a later page alone; what findDocuments contributes from the tree belongs
// to the first page.
QVector<FindHit> Workspace::findMoreSharedDocuments(const QString& query, int offset)
{
    QVector<FindHit> hits;
    appendMemberHits(hits, m_tree, findSharedMembers(query, offset));
    return hits;
}

// The server finds the documents and sends source text, and the snippet is cut on this client. A
// hit that came without source keeps an empty snippet, which contentSnippets can fill in later by
// its id.
QVector<FindHit> Workspace::findSharedContents(const QString& query, int limit, int offset)
{
    QVector<SharedContentHit> found;
    if (const StoreOutcome searched = m_shared->findContents(query, limit, offset, kSnippetsAtOnce, found);
        !searched.ok()) {
        m_prompter.message(sharedStoreBox(searched));
        return {};
    }
    ContentHitList hits(m_tree);
    for (const SharedContentHit& hit : std::as_const(found))
        hits.add(FindHit::Kind::Content, hit.key, hit.name,
                 hit.source.isEmpty() ? QString() : ContentIndex::snippetOf(hit.source.toUtf8(), query), hit.id);
    QVector<SharedUnreadMember> unread;
    // Unread documents go with the first page alone, so that paging does not repeat them. If
    // asking for them fails, the hits already found are still returned without a message.
    if (offset == 0 && !ContentIndex::matchExpression(query).isEmpty() && m_shared->unreadContents(unread).ok())
        for (const SharedUnreadMember& member : std::as_const(unread))
            if (m_tree.find(member.key))
                hits.add(FindHit::Kind::UnreadContent, member.key, member.name, member.reason, 0);
    return hits.hits;
}

// Ids for which no snippet can be made are left out of the result, so a caller must not expect an
// entry for each id. A failed request gives an empty result and no box.
QHash<qint64, QString> Workspace::sharedContentSnippets(const QString& query, const QVector<qint64>& ids)
{
    QHash<qint64, QString> sources;
    QHash<qint64, QString> snippets;
    if (!m_shared->contentSources(query, ids, sources).ok())
        return {};
    for (auto source = sources.cbegin(); source != sources.cend(); ++source)
        if (const QString snippet = ContentIndex::snippetOf(source.value().toUtf8(), query); !snippet.isEmpty())
            snippets.insert(source.key(), snippet);
    return snippets;
}

QStringList Workspace::sharedContentPassages(const FindHit& hit, const QString& query)
{
    QString text;
    if (!m_shared->contentText(hit.contentId, text).ok())
        return {};
    return ContentIndex::passagesOf(text.toUtf8(), query);
}

// Changes over to the store now chosen in the settings; before is the connection text as it was
// earlier. Equal texts mean there is nothing to do.
void Workspace::switchStoreIfChosen(WorkspaceView& view, const QString& before)
{
    if (readSharedStoreConnection() == before)
        return;
    // The personal tree keeps its folders made since the last save.
    if (!m_shared) {
        // When the personal tree cannot be saved, the old connection is written back. The setting
        // then matches the store still in use, and the unsaved folders stay in the tree.
        if (const TreeSaveResult saved = saveTree(); !saved.ok) {
            m_prompter.message(treeNotSavedBox(saved.error));
            writeSharedStoreConnection(before);
            return;
        }
    }
    // What refers to the old store goes first: the file list, then the indexer, the store and the
    // tree. loadTree then starts from an empty tree, and a lock left from the old store does not
    // block the new one.
    view.clearFileList();
    m_sharedContentIndexer.reset();
    m_shared.reset();
    m_tree.clear();
    m_state.Folder_Lock = 0;
    const TreeLoadResult loaded = loadTree();
    if (Node* last = finishLoad(loaded))
        view.ensureVisible(last);
}

// Moves the personal tree and its archives into an empty shared store. Everything that can be
// refused or cancelled comes before importTree, so until then the store holds no nodes and the
// copies made can be taken back. The personal files are just read.
void Workspace::moveToSharedStore(WorkspaceView& view)
{
    Q_UNUSED(view)
    if (!m_shared) {
        m_prompter.message(storeBox(QStringLiteral(
            "共有文書庫が選ばれていません\n環境設定の「共有文書庫」で接続を設定してから移してください")));
        return;
    }
    bool empty = false;
    // Asked before anything else is loaded or copied, since the import is meant for a store
    // without folders.
    if (const StoreOutcome checked = m_shared->isEmpty(empty); !checked.ok()) {
        reportSharedFailure(checked);
        return;
    }
    if (!empty) {
        m_prompter.message(
            storeBox(QStringLiteral("共有文書庫にフォルダーがあるため、移せません\n"
                                    "個人の文書庫は空の共有文書庫にだけ移せます")));
        return;
    }
    NodeTree personal;
    const TreeLoadResult loaded = Tree_File_LOAD(personal, m_state.User_Name);
    if (!loaded.ok) {
        m_prompter.message(treeLoadFailedBox(loaded));
        return;
    }
    if (m_prompter.message({QStringLiteral("個人の文書庫 (KVRTree.KVR) を共有文書庫へ移します\n"
                                           "次に、個人の書庫がある文書管理ディレクトリを選んでください"),
                            kStoreTitle, BoxIcon::Question, BoxButtons::YesNo, BoxAnswer::Yes})
        != BoxAnswer::Yes)
        return;
    const QString& chosen = applyDirectoryChoice(m_state.Dir_Select, m_prompter.pickDirectory());
    if (isDirSelectCancelled(chosen))
        return;
    const QString source = completedDirectory(chosen);
    const QString shared = completedDirectory(m_settings.Kanri_Dir);
    // Ties the directory to the store before any archive is copied into it.
    if (StoreOutcome marked = m_shared->markDirectory(shared); !marked.ok()) {
        reportSharedFailure(marked);
        return;
    }
    // Canonical paths are compared, so that a link or another spelling of one directory counts as
    // the same. Copying a file onto itself would be refused by NewOnly and stop the move.
    const bool sameDirectory = QFileInfo(source).canonicalFilePath() == QFileInfo(shared).canonicalFilePath();

    // The archives first, each to a new file: the tree comes in only when all are there.
    QStringList copied;
    QStringList missing;
    int archives = 0;
    // Removes just the files this move has created, as listed in copied; archives that were in the
    // shared directory before are not touched.
    const auto undoCopies = [&copied] {
        for (const QString& path : std::as_const(copied))
            QFile::remove(path);
    };
    for (int index = 0; index < personal.size(); ++index) {
        const QString key = personal.at(index)->key;
        if (!key.startsWith(QChar(kArchiveMarker)))
            continue;
        // Counts the archive nodes, including those whose file turns out to be missing, as their
        // nodes are moved all the same.
        ++archives;
        const QString name = sharedArchiveFileName(key);
        if (name.isEmpty()) {
            undoCopies();
            m_prompter.message(
                storeBox(QStringLiteral("書庫ファイルの名前にならないキーがあるため、移せません\n") + key));
            return;
        }
        const QString from = findFileIgnoringCase(source + name);
        // A missing file does not stop the move. It is noted and named in the closing message.
        if (!QFileInfo::exists(from)) {
            missing.append(from);
            continue;
        }
        if (sameDirectory)
            continue;
        if (const QString why = copyArchive(from, shared + name); !why.isEmpty()) {
            undoCopies();
            m_prompter.message(storeBox(QStringLiteral("書庫ファイルを共有の文書管理ディレクトリに写せないため、"
                                                       "移せません\n")
                                        + why));
            return;
        }
        // Entered after the copy succeeded; copyArchive removes its own file when it fails
        // halfway.
        copied.append(shared + name);
    }
    if (const StoreOutcome imported = m_shared->importTree(personal); !imported.ok()) {
        undoCopies();
        reportSharedFailure(imported);
        return;
    }
    // The moved archives' members, for 文書の検索 on every client.
    indexSharedBacklog();
    // The call above indexed the first batch directly and leaves any further ones to the event
    // loop. This sync then shows the moved tree.
    syncSharedTree();
    QString done = QStringLiteral(
                       "個人の文書庫を共有文書庫へ移しました (ノード %1 件、書庫 %2 件)\n"
                       "個人の文書庫のファイルはそのまま残してあります")
                       .arg(personal.size())
                       .arg(archives);
    // At most 20 paths are listed, so that the box stays readable; with 25 missing, the last five
    // are not named.
    if (!missing.isEmpty())
        done += QStringLiteral("\n次の書庫ファイルは見つからなかったため、ノードだけを移しました\n")
            + missing.mid(0, 20).join(QLatin1Char('\n'));
    m_prompter.message(storeBox(done, missing.isEmpty() ? BoxIcon::Information : BoxIcon::Exclamation));
}

// Writes the shared tree as a personal tree file into a chosen directory. The archives are not
// copied.
void Workspace::exportSharedTree(WorkspaceView& view)
{
    Q_UNUSED(view)
    if (!m_shared) {
        m_prompter.message(storeBox(QStringLiteral("共有文書庫が選ばれていません")));
        return;
    }
    // Takes in the other clients' latest changes first. When the server does not answer, the tree
    // as last seen is written.
    syncSharedTree();
    const QString& chosen = applyDirectoryChoice(m_state.Dir_Select, m_prompter.pickDirectory());
    if (isDirSelectCancelled(chosen))
        return;
    const QString directory = completedDirectory(chosen);
    QByteArray bytes;
    QString error;
    // The whole file is encoded in memory first, so a tree that cannot be encoded leaves an
    // existing file in the directory as it is.
    if (!encodeTreeFile(m_tree, m_state.User_Name, bytes, error)) {
        m_prompter.message(storeBox(QStringLiteral("ツリーファイルに書き出せません\n") + error));
        return;
    }
    const SafeFileResult written = writeFileSafely(directory + QStringLiteral("KVRTree.KVR"), bytes,
                                                   directory + QStringLiteral("KVRTree.KVB"), m_writer);
    if (!written.ok) {
        m_prompter.message(storeBox(QStringLiteral("ツリーファイルに書き出せません\n") + written.error));
        return;
    }
    m_prompter.message(
        storeBox(QStringLiteral("共有文書庫のツリーを書き出しました\n") + directory + QStringLiteral("KVRTree.KVR"),
                 BoxIcon::Information));
}

}  // namespace kvr
