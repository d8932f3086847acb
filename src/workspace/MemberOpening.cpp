/*
 * Turns one archive member into a file the desktop can open. A request looks the member up in the
 * archive's listing, follows a link to its target, and reuses a remembered copy if nothing
 * changed; otherwise it extracts into a new subfolder, judges the outcome and remembers the copy.
 * Trouble before the opener comes back in the result, while the opener's own failure arrives
 * through a callback. Session folders register in a process-wide list when made, so that an ending
 * signal, passed through a pipe to the event loop, can remove them. A flock on a file inside each
 * folder tells later sessions whether its owner still lives.
 */
#include "MemberOpening.h"

#include "ContentsListing.h"
#include "Text.h"
#include "Unlha.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace kvr {

namespace {

const QString kTitle = QStringLiteral("開く");

MessageBoxRequest refusal(const QString& text)
{
    return {text, kTitle, BoxIcon::Stop};
}

}  // namespace

namespace {

constexpr char kLockName[] = ".kavrun-session";

// Carries the user name because the temporary directory is shared: with USER=anna the folders
// start with "kavrun-anna-", and the sweep lists that prefix.
QString sessionPrefix()
{
    return QStringLiteral("kavrun-") + qEnvironmentVariable("USER", QStringLiteral("user")) + QLatin1Char('-');
}

// The folders of this process, for the signal that ends it: the handler only
// writes to a pipe; the event loop then removes them and ends the process as
// the signal would have.
std::vector<OpenedMembersFolder*>& liveFolders()
{
    // Pointers without ownership: path() adds a folder and removeNow(), which the destructor calls
    // too, takes it out, so no entry outlives its object.
    static std::vector<OpenedMembersFolder*> folders;
    return folders;
}
int g_signalPipe[2] = {-1, -1};

void onEndingSignal(int signal)
{
    // A signal number fits in one byte. write() may be called inside a signal handler; removing
    // files or touching the vector there may not.
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
}

void removeOnEndingSignals()
{
    static bool installed = false;
    // Without an application object there is no event loop to read the pipe, so nothing is
    // installed and the next folder made tries again. O_NONBLOCK keeps the handler from hanging on
    // a full pipe.
    if (installed || !QCoreApplication::instance() || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    installed = true;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char number = 0;
        if (::read(g_signalPipe[0], &number, 1) != 1)
            return;
        // Walks a copy of the list, since removeNow() erases from the list itself. Restoring the
        // default action before raising the signal again lets the process end with the status of
        // that signal.
        for (OpenedMembersFolder* folder : std::vector<OpenedMembersFolder*>(liveFolders()))
            folder->removeNow();
        ::signal(number, SIG_DFL);
        ::raise(number);
    });
    // The handlers go in last: by now the pipe and its reader exist, so a signal cannot write to
    // descriptor -1.
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

}  // namespace

OpenedMembersFolder::OpenedMembersFolder() = default;

OpenedMembersFolder::~OpenedMembersFolder()
{
    removeNow();
}

// May run twice, on a signal and again in the destructor: each step does nothing once its resource
// is gone. The lock is closed after the folder is removed, so another session does not take the
// folder for an ended one meanwhile. m_copies keeps its entries; unchangedCopy rejects them
// because their files no longer exist.
void OpenedMembersFolder::removeNow()
{
    auto& live = liveFolders();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (m_folder)
        m_folder->remove();
    m_folder.reset();
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

void OpenedMembersFolder::removeEndedSessions(const QString& temporary)
{
    const QDir directory(temporary);
    for (const QString& name : directory.entryList({sessionPrefix() + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
        const QString session = directory.filePath(name);
        // Opened without O_CREAT, so a folder lacking the lock file is skipped and left as it is.
        // O_NOFOLLOW makes the open fail if that name is a symbolic link.
        const int lock = ::open(QFile::encodeName(session + QLatin1Char('/') + QLatin1String(kLockName)).constData(),
                                O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (lock < 0)
            continue;  // not a session folder, or another user's
        // The kernel drops a flock when its holder dies, however it dies, so getting the lock at
        // once means the session has ended. A lock held through another descriptor of this same
        // process also counts as living.
        const bool ended = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        ::close(lock);
        if (ended)
            QDir(session).removeRecursively();
    }
}

QString OpenedMembersFolder::path()
{
    if (!m_folder) {
        // Sweeps before making its own folder, which therefore cannot be among those examined.
        removeEndedSessions(QDir::tempPath());
        // QTemporaryDir makes the folder with mkdtemp: mode 0700, owned by this user.
        m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QLatin1Char('/') + sessionPrefix()
                                                   + QStringLiteral("XXXXXX"));
        if (!m_folder->isValid()) {
            // Dropping the invalid object lets a later call try again.
            m_folder.reset();
            return {};
        }
        m_lock = ::open(QFile::encodeName(m_folder->filePath(QLatin1String(kLockName))).constData(),
                        O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_lock >= 0)
            ::flock(m_lock, LOCK_EX | LOCK_NB);
        liveFolders().push_back(this);
        removeOnEndingSignals();
    }
    return m_folder->path();
}

QString OpenedMembersFolder::unchangedCopy(const QString& archivePath, const ArchiveMember& member) const
{
    // A path cannot contain NUL, so no two pairs of archive and member share a key. Hex keeps the
    // code page 932 bytes exact, without decoding them.
    const auto known = m_copies.find(archivePath + QChar(0) + QString::fromLatin1(member.storedName.toHex()));
    if (known == m_copies.end())
        return {};
    const QFileInfo archive(archivePath);
    const QFileInfo copy(known->path);
    // The archive's stamps and the member's header must match those remembered. The copy itself is
    // checked by size, not read again: for a member of 1200 bytes, a copy cut to 800 gives an
    // empty result and the caller extracts afresh.
    if (archive.size() != known->archiveSize || archive.lastModified() != known->archiveModified
        || member.size != known->size || member.crc != known->crc || member.modified != known->modified
        || !copy.isFile() || static_cast<quint64>(copy.size()) != member.size)
        return {};
    return known->path;
}

void OpenedMembersFolder::remember(const QString& archivePath, const ArchiveMember& member, const QString& copy)
{
    const QFileInfo archive(archivePath);
    // Replaces the entry of an earlier extraction of this member; that older copy stays in its own
    // subfolder until the whole folder goes.
    m_copies.insert(archivePath + QChar(0) + QString::fromLatin1(member.storedName.toHex()),
                    {copy, archive.size(), archive.lastModified(), member.size, member.crc, member.modified});
}

QString OpenedMembersFolder::newSubfolder()
{
    const QString root = path();
    if (root.isEmpty())
        return {};
    // mkdtemp writes the chosen name over the X's in place, hence a mutable buffer that is decoded
    // afterwards.
    QByteArray pattern = QFile::encodeName(root + QStringLiteral("/open-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

QStringList membersFailedFor(const QList<ArchiverMemberFailure>& failures, UnlhaMemberCause cause)
{
    QStringList names;
    for (const ArchiverMemberFailure& failure : failures)
        if (failure.cause == cause)
            names.append(failure.member);
    return names;
}

namespace {

// The member a link of the archive leads to, following links of the archive up
// to a few times: its stored name is the link's folder with the target, "."
// and ".." taken away. Null when the target is no file of the archive (it
// leaves the archive, or names nothing in it).
const ArchiveMember* linkedMember(const ArchiveMemberList& listing, const ArchiveMember& link)
{
    // Bounds the walk, so links that lead to each other (a to b, b to a) end it with `at` still on
    // a link, which gives null.
    constexpr int kMostLinks = 8;
    const ArchiveMember* at = &link;
    for (int followed = 0; at && at->linkTarget && followed < kMostLinks; ++followed) {
        const std::optional<QByteArray> target = toCp932(*at->linkTarget);
        if (!target || target->startsWith('/'))
            return nullptr;
        // For example, link "docs/latest" with target "../old/./a.txt": dropping the link's own
        // name leaves "docs", ".." takes that away, "." is skipped, and the result is "old/a.txt".
        QList<QByteArray> parts = at->storedName.split('/');
        parts.removeLast();
        for (const QByteArray& part : target->split('/')) {
            if (part.isEmpty() || part == ".")
                continue;
            if (part == "..") {
                // A ".." above the archive's root leaves the archive.
                if (parts.isEmpty())
                    return nullptr;
                parts.removeLast();
            } else {
                parts.append(part);
            }
        }
        const QByteArray name = parts.join('/');
        const auto next = std::find_if(listing.members.begin(), listing.members.end(),
                                       [&name](const ArchiveMember& member) { return member.storedName == name; });
        at = next == listing.members.end() || next->folder ? nullptr : &*next;
    }
    return at && !at->linkTarget ? at : nullptr;
}

}  // namespace

MessageBoxRequest noApplicationBox(const QString& shownName, const QString& openerSaid)
{
    return {QStringLiteral("「%1」を開くアプリケーションが見つかりません。").arg(shownName),
            kTitle,
            BoxIcon::Exclamation,
            BoxButtons::Ok,
            BoxAnswer::Ok,
            openerSaid};
}

MemberOpenResult openArchiveMember(ArchiverApi& archiver, DocumentOpener& opener, OpenedMembersFolder& folder,
                                   const QString& archivePath, const QByteArray& storedName,
                                   const std::function<void(const MessageBoxRequest&)>& notOpened)
{
    const QString listedName = fromCp932(storedName);
    // Without a "/" lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name;
    // "a/b.txt" gives "b.txt".
    QString shownName = listedName.mid(listedName.lastIndexOf(QLatin1Char('/')) + 1);
    if (!QFileInfo(archivePath).isFile())
        return {
            {},
            refusal(
                QStringLiteral("書庫ファイルが見つからないため「%1」を開けません。\n%2").arg(shownName, archivePath))};
    if (archiver.UnlhaGetRunning() == -1)
        return {{}, refusal(QStringLiteral("'UNLHA.DLL'が他のアプリケーションで使用中です。"))};

    // Other listing results do not stop here: a damaged archive may still list the wanted member.
    const ArchiveMemberList listing = archiver.listArchive(archivePath);
    if (listing.result == UNLHA_ARCHIVE_NOT_FOUND)
        return {
            {},
            refusal(QStringLiteral("書庫ファイルが読めないため「%1」を開けません。\n%2").arg(shownName, archivePath))};
    const auto listed =
        std::find_if(listing.members.begin(), listing.members.end(),
                     [&storedName](const ArchiveMember& member) { return member.storedName == storedName; });
    if (listed == listing.members.end() || listed->folder)
        return {{}, refusal(QStringLiteral("「%1」は書庫にありません。").arg(shownName))};
    // From here `member` is what gets extracted, while shownName keeps the name that was asked
    // for, so boxes speak of the link and not of its target.
    const ArchiveMember* member = &*listed;
    if (member->linkTarget) {
        member = linkedMember(listing, *listed);
        if (!member)
            return {{},
                    refusal(QStringLiteral("「%1」はリンクで、リンク先「%2」は書庫にないため開けません。")
                                .arg(shownName, *listed->linkTarget))};
    }

    // Looked up by the resolved member, so a link and its target share one copy. The callback
    // captures by value because it may run after this function has returned.
    if (const QString copy = folder.unchangedCopy(archivePath, *member); !copy.isEmpty()) {
        opener.open(copy, [notOpened, shownName](const QString& said) {
            if (notOpened)
                notOpened(noApplicationBox(shownName, said));
        });
        return {copy, {}};
    }

    const QString destination = folder.newSubfolder();
    if (destination.isEmpty())
        return {{},
                refusal(QStringLiteral("一時フォルダーを作れないため「%1」を開けません。\n%2")
                            .arg(shownName, QDir::tempPath()))};
    // The member by its exact stored name: no "*", "?" or quote in it means anything but itself.
    const MemberWork work = archiver.extractMembers(archivePath, destination, {member->storedName}, true);
    // One member was asked for, so its outcome comes first; value(0) gives a default outcome if
    // the list is empty.
    const MemberOutcome outcome = work.outcomes.value(0);
    const QString copy = destination + QLatin1Char('/') + member->name;
    const bool copied = QFileInfo(copy).isFile();
    // Asked again, since the library may have become busy after the first test.
    if (work.result == UNLHA_BUSY)
        return {{}, refusal(QStringLiteral("'UNLHA.DLL'が他のアプリケーションで使用中です。"))};
    if (work.result == UNLHA_ARCHIVE_NOT_FOUND)
        return {
            {},
            refusal(QStringLiteral("書庫ファイルが読めないため「%1」を開けません。\n%2").arg(shownName, archivePath))};
    switch (outcome.result) {
        case UNLHA_OK:
            // An extracted file is put in place only once its CRC matched: with the
            // copy there, the member is whole and any damage lies elsewhere in the
            // archive (its listing says so).
            break;
        case UNLHA_BAD_DATA:
            if (!copied)
                return {{}, refusal(QStringLiteral("「%1」は書庫の中で壊れているため開けません。").arg(shownName))};
            break;
        case UNLHA_MEMBER_NOT_FOUND:
            return {{}, refusal(QStringLiteral("「%1」は書庫にありません。").arg(shownName))};
        case UNLHA_REFUSED_MEMBER:
            return {{},
                    refusal(QStringLiteral("「%1」は名前をこのシステムのファイル名にできないため開けません。\n%2")
                                .arg(shownName, listedName))};
        case UNLHA_CANNOT_WRITE:
            if (outcome.cause == UNLHA_CAUSE_NAME_TOO_LONG)
                return {{},
                        refusal(QStringLiteral("「%1」は名前がこのファイルシステムには長すぎるため開けません。\n%2")
                                    .arg(shownName, listedName))};
            if (outcome.cause == UNLHA_CAUSE_OUT_OF_MEMORY)
                return {{},
                        refusal(QStringLiteral("メモリが足りなくなったため「%1」を開けません。\n%2")
                                    .arg(shownName, listedName))};
            [[fallthrough]];
        default:
            return {{},
                    refusal(QStringLiteral("「%1」を書庫から取り出せませんでした。\n%2")
                                .arg(shownName, QString::fromUtf8(Str_Nul_CUT(work.report.text)).trimmed()))};
    }
    // Here the outcome raised no objection, yet there is no file. If the whole run failed, the
    // library's report goes into the box; otherwise there is no failure text to show.
    if (!copied && work.result != UNLHA_OK)
        return {{},
                refusal(QStringLiteral("「%1」を書庫から取り出せませんでした。\n%2")
                            .arg(shownName, QString::fromUtf8(Str_Nul_CUT(work.report.text)).trimmed()))};
    if (!copied)
        return {{}, refusal(QStringLiteral("「%1」を書庫から取り出せませんでした。").arg(shownName))};
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    // Remembered before the opener answers, so another try after a failed opening needs no second
    // extraction.
    folder.remember(archivePath, *member, copy);
    opener.open(copy, [notOpened, shownName](const QString& said) {
        if (notOpened)
            notOpened(noApplicationBox(shownName, said));
    });
    return {copy, {}};
}

}  // namespace kvr
