/*
 * Packs the files picked for check-in into a new LZH archive under the selected folder, and
 * deletes the originals when the settings ask for it. List_File_CHECKIN drives the work: refusals,
 * a claimed archive number, packing, reading back, saving the tree or committing to the shared
 * store, and deletion last. What became of each file is kept in vectors parallel to the file list,
 * so one index means the same file in all of them. A source is deleted only after its member was
 * confirmed in the archive and the tree was stored. The message box functions only build boxes;
 * their callers show them.
 */
#include "CheckIn.h"

#include "ContentsListing.h"
#include "DirectoryValues.h"
#include "FolderOperations.h"
#include "LhaCommandRunner.h"
#include "OptionsApply.h"
#include "Text.h"
#include "SharedStore.h"
#include "Unlha.h"
#include "TreeFile.h"
#include "Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kvr {

namespace {

// The member name a file of this name gets, as the listing shows it: a
// one-way character (〜 U+301C) comes back as its twin (～ U+FF5E). A name with
// no code page 932 form is never stored; it stays as it is.
QString storedMemberName(const QString& name)
{
    return asCp932ReadsBack(name);
}

}  // namespace

QString CheckInFile::fullPath() const
{
    return selectedFilePath(folder, name);
}

namespace checkinbox {

MessageBoxRequest noFiles()
{
    return {QStringLiteral("登録するファイルが選択されていません"), QStringLiteral("KVR List Error"), BoxIcon::Stop};
}

MessageBoxRequest membersShown()
{
    return {QStringLiteral("展開されたファイルは登録できません"), QStringLiteral("KVR List Error"), BoxIcon::Stop};
}

MessageBoxRequest folderRefused(const QString& nodeText)
{
    return {nodeText + QStringLiteral("\nこのフォルダーにはチェックインはできません"),
            QStringLiteral("KVR Folder Error"), BoxIcon::Stop};
}

MessageBoxRequest noFreeNumber()
{
    return {QStringLiteral("空いている管理番号がないためチェックインできません\nファイルはそのまま残してあります"),
            QStringLiteral("KVR Check In Error"), BoxIcon::Stop};
}

MessageBoxRequest archiveNotCreated(const QString& path, const QString& error)
{
    return {QStringLiteral("文書管理ディレクトリに書庫ファイルを作成できないため、チェックインできません\n") + path
                + QLatin1Char('\n') + error + QStringLiteral("\n環境設定で文書管理ディレクトリを確認してください"),
            QStringLiteral("KVR Check In Error"), BoxIcon::Stop};
}

QString archiveWriteFailure(const QString& archivePath, int systemError)
{
    // The path is joined on after arg() has run, so a file name that holds "%1" is left as it is.
    return QStringLiteral("書庫ファイルに書き込めませんでした（%1）\n").arg(systemReason(systemError)) + archivePath;
}

MessageBoxRequest stopped()
{
    return {
        QStringLiteral("チェックインを中止しました\n何も登録していません。ファイルは元の場所にそのまま残してあります"),
        QStringLiteral("KVR チェックイン中止"), BoxIcon::Question};
}

// The folder deletion's box, with a line more when the sources stayed.
MessageBoxRequest treeNotSaved(const QString& error, bool sourcesKept)
{
    MessageBoxRequest box = treeNotSavedBox(error);
    if (sourcesKept)
        box.text += QStringLiteral("\n元のファイルは削除せずに残しました");
    return box;
}

MessageBoxRequest nameNotRepresentable(const QString& path, const QString& character)
{
    return {
        QStringLiteral("ファイル名の「%1」は Shift_JIS で表せないため、このファイルは登録できません\n").arg(character)
            + path,
        QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation};
}

MessageBoxRequest fileNotAdded(const QString& path, const CommandOutcome& outcome)
{
    QString why;
    switch (outcome.libraryResult) {
        case UNLHA_CANNOT_READ_SOURCE:
            // One library result covers both cases, so the disk is looked at again here to tell an
            // unreadable file from one that has gone.
            why = QFileInfo::exists(path) ? QStringLiteral("このファイルは読めないため登録できません\n")
                                          : QStringLiteral("このファイルが見つからないため登録できません\n");
            break;
        case UNLHA_REFUSED_MEMBER:
            why = QStringLiteral("このファイルの名前は書庫に入れられないため登録できません\n");
            break;
        default:
            why = ranOutOfMemory(outcome)
                ? QStringLiteral("メモリが足りなくなったため、このファイルは登録できませんでした\n")
                : QStringLiteral("このファイルのパスは書庫の処理に渡せないため登録できません\n");
            break;
    }
    return {why + path, QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation};
}

MessageBoxRequest nameHoldsSeparator(const QString& path)
{
    return {QStringLiteral(
                "ファイル名の「¥」や「\\」は書庫の中でフォルダーの区切りになるため、このファイルは登録できません\n")
                + path,
            QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation};
}

MessageBoxRequest nothingCheckedIn(const QStringList& notArchived, const QString& archiveFailure)
{
    const QString heading = QStringLiteral("次のファイルは元の場所に残しました");
    MessageBoxRequest box{(archiveFailure.isEmpty() ? QString() : archiveFailure + QStringLiteral("\n\n"))
                              + QStringLiteral("登録できたファイルがないため、チェックインしませんでした\n") + heading
                              + QLatin1Char('\n') + namesForBox(notArchived),
                          QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation};
    keepWholeList(box, heading, notArchived);
    return box;
}

MessageBoxRequest filesKept(const QStringList& notArchived, const QStringList& notDeleted, const QStringList& nameTaken,
                            const QString& archiveFailure)
{
    MessageBoxRequest box{QString(), QStringLiteral("KVR Check In Error"), BoxIcon::Exclamation};
    QStringList parts;
    if (!archiveFailure.isEmpty())
        parts.append(archiveFailure);
    // Adds a heading with its names, or nothing for an empty list, so the box shows only the parts
    // that apply. The text is joined at the end, with a blank line between parts.
    const auto part = [&](const QString& heading, const QStringList& paths) {
        if (paths.isEmpty())
            return;
        parts.append(heading + QLatin1Char('\n') + namesForBox(paths));
        keepWholeList(box, heading, paths);
    };
    part(QStringLiteral("次のファイルは登録できなかったため、元の場所に残しました"), notArchived);
    part(QStringLiteral("次のファイルは同じ名前の別のファイルを登録したため、元の場所に残しました"), nameTaken);
    part(QStringLiteral("次のファイルは登録しましたが、削除できませんでした"), notDeleted);
    box.text = parts.join(QStringLiteral("\n\n"));
    return box;
}

}  // namespace checkinbox

// The order decides which box appears: a listing of members with no rows is told as "no files",
// not as members that cannot be registered. The folder is judged last, once there is something to
// check in.
std::optional<MessageBoxRequest> checkInRefusal(int itemCount, bool membersShown, const Node& selected)
{
    if (itemCount == 0)
        return checkinbox::noFiles();
    if (membersShown)
        return checkinbox::membersShown();
    return archiveFolderRefusal(selected);
}

std::optional<MessageBoxRequest> archiveFolderRefusal(const Node& folder)
{
    if (folder.key.startsWith(QLatin1Char('A')) || folder.key.startsWith(QLatin1Char('#')))
        return checkinbox::folderRefused(folder.text);
    // Only the first child is looked at, so the answer rests on a folder's children all being of
    // one kind. A folder without children is accepted.
    if (!folder.children.isEmpty() && !folder.children.first()->key.startsWith(QLatin1Char('#')))
        return checkinbox::folderRefused(folder.text);
    return std::nullopt;
}

// Claims the lowest number from 1 to lastNumber that is free both in the tree and in Kanri_Dir.
// With 1 and 2 in the tree and a file already there for 3, the claim is 4. On success the empty
// archive file exists and tryAdd has accepted the number. Number 0 with an error means the file
// could not be created; number 0 without one means no number was left.
ArchiveClaim addArchiveNode(const NodeTree& tree, const QString& Kanri_Dir, const std::function<bool(int)>& tryAdd,
                            qint32 lastNumber)
{
    for (qint32 number = 1; number <= lastNumber; ++number) {
        const QString key = nodeKey(kArchiveMarker, number);
        if (tree.contains(key))
            continue;
        const QString path = archiveFilePath(Kanri_Dir, key, QStringLiteral(".LZH"));
        if (QFileInfo::exists(findFileIgnoringCase(path)))
            continue;
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes creating the file the claim itself: when another process makes the same
        // file after the look above, open fails with EEXIST and the next number is tried. Any
        // other error ends the search with its reason.
        const int descriptor = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return {0, systemReason(errno), path};
        }
        ::close(descriptor);
        if (tryAdd(number))
            return {number, QString(), path};
        // The number was not accepted, so its empty file goes again; left behind, it would make
        // the number count as taken from then on.
        QFile::remove(path);
    }
    return {};
}

// Null when the name can be stored. Otherwise the box names the first character without a code
// page 932 form, or says that the name holds a folder separator.
std::optional<MessageBoxRequest> memberNameRefusal(const CheckInFile& file)
{
    if (!representableInCp932(file.name)) {
        QString missing;
        for (qsizetype i = 0; i < file.name.size() && missing.isEmpty();) {
            // A surrogate pair is tested as one character: a name of "a", an emoji and "b" is
            // tried at 0, at 1 with length 2, and at 3. Cut in half, the pair would be shown as a
            // broken character in the box.
            const qsizetype length = file.name.at(i).isHighSurrogate() && i + 1 < file.name.size() ? 2 : 1;
            if (!toCp932(file.name.mid(i, length)))
                missing = file.name.mid(i, length);
            i += length;
        }
        return checkinbox::nameNotRepresentable(file.fullPath(), missing);
    }
    // The stored form is tested, not the name on disk, because the conversion to code page 932 can
    // itself yield a backslash, which the archive would read as a folder.
    if (storedMemberName(file.name).contains(QLatin1Char('\\')))
        return checkinbox::nameHoldsSeparator(file.fullPath());
    return std::nullopt;
}

// Adds the files one command at a time, in list order. In the result, files tells what became of
// each one, and added whether its content went into the archive. A failure that belongs to one
// file is told at once and the loop goes on; a stop or a failure of the archive ends it, and the
// files not reached stay NotTried.
PackResult packFiles(ArchiverApi& archiver, Prompter& prompter, const QString& archivePath,
                     const QVector<CheckInFile>& files, const PackHooks& hooks)
{
    PackResult result;
    result.files.fill(PackedFile::NotTried, files.size());
    result.added.fill(false, files.size());
    // Member name → the path added under it. The member a file becomes is its
    // path below the base directory, which is its folder: the name alone.
    QHash<QString, QString> addedByMember;
    // The archive must be on the disk once, before any source may go: the
    // commands leave it to the system's cache, and one sync follows them.
    const ScopedDeferredSync deferredSync(archiver);
    for (int index = 0; index < files.size(); ++index) {
        if (hooks.stopRequested && hooks.stopRequested()) {
            result.stopped = true;
            break;
        }
        const CheckInFile& file = files.at(index);
        const QString path = file.fullPath();
        const QString member = storedMemberName(file.name);
        // Looked up before any command, since a second file of the same member name would clash
        // with the first. For /a/x.txt, /b/x.txt and /a/x.txt again, the results are Added,
        // NameTaken and ListedBefore, and added is true, false, true. Only files that were added
        // are entered, so a repeat of a failed one is tried again.
        if (const auto taken = addedByMember.constFind(member); taken != addedByMember.cend()) {
            result.files[index] = *taken == path ? PackedFile::ListedBefore : PackedFile::NameTaken;
            result.added[index] = *taken == path;
            continue;
        }
        if (const auto refusal = memberNameRefusal(file)) {
            prompter.beep();
            prompter.message(*refusal);
            result.files[index] = PackedFile::Failed;
            continue;
        }
        if (hooks.fileStarting)
            hooks.fileStarting(index);
        CommandOutcome outcome;
        if (Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"), archivePath,
                             file.folder, path, &outcome, FileFailureBox::Caller)) {
            result.files[index] = PackedFile::Added;
            result.added[index] = true;
            result.warnings += outcome.warnings;
            addedByMember.insert(member, path);
            continue;
        }
        // A cancelled command is no failure of the file: it stays NotTried and no box is shown
        // here, as the caller undoes the whole check-in when stopped is set.
        if (wasCancelled(outcome)) {
            result.stopped = true;
            break;
        }
        result.files[index] = PackedFile::Failed;
        // The fault lies with the archive rather than this file, so the remaining files are not
        // tried. Those added earlier keep their marks, and the caller can still go on with them.
        if (!failedOnItsFile(outcome)) {
            result.archiveFailed = true;
            result.systemError = outcome.systemError;
            break;
        }
        // The runner's general box would not say which file failed, nor why.
        if (outcome.stage == CommandOutcome::Stage::Ran) {
            prompter.beep();
            prompter.message(checkinbox::fileNotAdded(path, outcome));
        }
    }
    // An archive that did not reach the disk holds nothing a source may be deleted for.
    if (!result.stopped && result.added.contains(true) && archiver.UnlhaSyncArchive(archivePath.toUtf8()) != 0) {
        // The entries in files still say Added after this; whoever decides about a source must go
        // by added.
        result.added.fill(false);
        result.archiveFailed = true;
    }
    return result;
}

// True only when no file was added and nothing is left at the path. Only an archive of zero length
// is removed: one that holds bytes is kept even with nothing marked as added, and the answer is
// then false, so the caller keeps the node that names it.
bool discardEmptyArchive(const PackResult& packed, const QString& archivePath)
{
    if (packed.added.contains(true))
        return false;
    const QFileInfo archive(archivePath);
    if (archive.exists() && archive.size() == 0)
        QFile::remove(archivePath);
    return !QFileInfo::exists(archivePath);
}

// Tells for each file whether the archive surely holds it. The whole archive must pass the test
// command and its listing must be readable, or no file is confirmed. Then a file needs exactly one
// member under its row and exactly one source path that claims the row.
QVector<bool> confirmArchived(ArchiverApi& archiver, Prompter& prompter, const QString& archivePath,
                              const QVector<CheckInFile>& files, const QVector<bool>& added)
{
    QVector<bool> confirmed(files.size(), false);
    if (!added.contains(true))
        return confirmed;
    if (!Lha_Command_EXEC(archiver, prompter, QStringLiteral("t"), QString(), archivePath, QString(), QString()))
        return confirmed;
    const ContentsListing listing = readArchiveContents(archiver, archivePath);
    if (listing.outcome != ContentsListing::Outcome::Listed)
        return confirmed;

    // Rows compare as the listing shows them, so names that the listing cannot
    // tell apart count as one.
    const auto rowKey = [](const MemberRow& row) { return row.folder + QChar(0) + row.file; };
    // The file name is put through the stored form and then the row form, so that it compares with
    // what the listing shows rather than with the name on disk.
    const auto fileKey = [&](const CheckInFile& file) { return rowKey(memberRow(storedMemberName(file.name))); };
    QHash<QString, int> membersByRow;
    for (const MemberRow& row : listing.rows)
        ++membersByRow[rowKey(row)];
    // A set of paths, not a count: the same file listed twice is still one source, so both of its
    // entries can be confirmed. Two different files under one row make two, and neither is
    // confirmed.
    QHash<QString, QSet<QString>> sourcesByRow;
    for (int index = 0; index < files.size(); ++index)
        if (added.at(index))
            sourcesByRow[fileKey(files.at(index))].insert(files.at(index).fullPath());

    for (int index = 0; index < files.size(); ++index) {
        if (!added.at(index))
            continue;
        const QString key = fileKey(files.at(index));
        // Two added sources under one row: the archive may hold either of them.
        confirmed[index] = membersByRow.value(key) == 1 && sourcesByRow.value(key).size() == 1;
    }
    return confirmed;
}

// Expects confirmed to be as long as files. Returns the paths that could not be removed; files
// without confirmation are passed over and not reported.
QStringList deleteSources(const QVector<CheckInFile>& files, const QVector<bool>& confirmed)
{
    QStringList notDeleted;
    QSet<QString> done;
    for (int index = 0; index < files.size(); ++index) {
        const QString path = files.at(index).fullPath();
        // Each path is tried once. A second entry for a file already removed would otherwise fail
        // and be reported as not deleted.
        if (!confirmed.at(index) || done.contains(path))
            continue;
        done.insert(path);
        if (!QFile::remove(path))
            notDeleted.append(path);
    }
    return notDeleted;
}

// Makes the archive file and its node for a store without sharing. On false the box has already
// been shown and the caller only has to return; on true archiveNode points to the new node, which
// the caller must remove if the check-in is undone.
bool Workspace::claimPersonalArchive(WorkspaceView& view, Node* selected, Node*& archiveNode)
{
    m_state.Node_Added = 0;
    const QString baseText = selected->text + QStringLiteral(" No.");
    const ArchiveClaim claim = addArchiveNode(
        m_tree, m_settings.Kanri_Dir,
        [&](int candidate) {
            archiveNode =
                Tree_Node_ADD(m_tree, selected, candidate, kArchiveMarker, baseText, 3, 3, m_state.Node_Added);
            // The outcome of adding the node is read from Node_Added: with any value but -1,
            // addArchiveNode removes the file it made and tries the next number.
            return m_state.Node_Added == -1;
        },
        m_lastArchiveNumber);
    // Tested before the number, because both failures come with number 0 and only the error tells
    // them apart.
    if (!claim.error.isEmpty()) {
        m_prompter.message(checkinbox::archiveNotCreated(claim.path, claim.error));
        return false;
    }
    if (claim.number == 0) {
        m_prompter.message(checkinbox::noFreeNumber());
        return false;
    }
    view.ensureVisible(archiveNode);
    return true;
}

// The order of steps protects the sources: they are touched only after the archive was written and
// read back and the tree file or the shared store has taken the node. Each way out before that
// leaves them where they were.
void Workspace::List_File_CHECKIN(WorkspaceView& view)
{
    Node* selected = view.selectedNode();
    if (!selected)
        return;
    // The work runs on this copy. The member list is emptied only at the very end, so every early
    // return leaves it for another try.
    const QVector<SelectedFile> items = m_filesToCheckIn;
    const bool membersShown = listShowsMembers();
    const int itemCount = static_cast<int>(membersShown ? m_listedMembers.rows.size() : items.size());
    if (const auto refusal = checkInRefusal(itemCount, membersShown, *selected)) {
        m_prompter.message(*refusal);
        return;
    }
    if (refuseWindowsKanriDir(m_prompter, m_settings.Kanri_Dir))
        return;

    // On the shared store the node comes with the commit, after the archive
    // was packed and read back; the folder is held by its key meanwhile.
    const QString folderKey = selected->key;
    // Read now and handed to the commit later, so the shared path does not use the selected
    // pointer again after the claim.
    const qint64 folderOrd = m_shared ? m_shared->ordOf(folderKey) : 0;
    // Stays empty without a shared store. Otherwise it is filled below and lasts until this method
    // returns, so it covers packing, reading back and the commit.
    std::optional<SyncHold> hold;
    qint32 sharedNumber = 0;
    QString archivePath;
    Node* archiveNode = nullptr;
    if (m_shared) {
        hold.emplace(m_holdSync);
        if (!claimSharedArchive(sharedNumber, archivePath))
            return;
    } else if (!claimPersonalArchive(view, selected, archiveNode)) {
        return;
    }

    // A failed write of the settings is told, but does not end the check-in.
    const IniWriteResult settingsWritten = Ini_File_WRITE(m_settings, m_writer);
    if (!settingsWritten.ok)
        m_prompter.message(settingsNotWrittenBox(settingsWritten.error));

    completeKanriDir(m_settings.Kanri_Dir);
    if (archiveNode)
        archivePath = archiveFilePath(m_settings.Kanri_Dir, archiveNode->key, QStringLiteral(".LZH"));

    QVector<CheckInFile> files;
    QVector<quint64> bytesBefore;  // per file: bytes of the files ahead of it
    quint64 totalBytes = 0;
    for (const SelectedFile& item : items) {
        files.append({item.name, item.folder});
        // Taken before this file's own size is added: sizes of 10, 20 and 5 give 0, 10 and 30,
        // with a total of 35.
        bytesBefore.append(totalBytes);
        totalBytes += static_cast<quint64>(qMax<qint64>(0, QFileInfo(files.last().fullPath()).size()));
    }

    std::unique_ptr<OperationProgress> progress = view.startProgress(QStringLiteral("チェックイン"));
    progress->begin(static_cast<int>(files.size()), totalBytes);
    quint64 commandBase = 0;
    PackResult packed;
    QVector<bool> confirmed(files.size(), false);
    {
        // A report counts the bytes of the running command only, and commandBase lifts it to the
        // whole job: 2 bytes into a file with 30 ahead of it shows 32. Returning false asks the
        // archiver to stop. The listener refers to locals of this method and ends with the block,
        // before the progress is finished.
        ScopedProgressListener listener(m_archiver, [&](const ArchiverProgress& report) {
            progress->setBytesDone(commandBase + report.bytesDone);
            return !progress->stopRequested();
        });
        PackHooks hooks;
        hooks.fileStarting = [&](int index) {
            // Taken from the table, not summed as commands end, so files passed over without a
            // command still move the base forward.
            commandBase = bytesBefore.at(index);
            progress->setCurrentFile(index + 1, files.at(index).fullPath());
        };
        hooks.stopRequested = [&] { return progress->stopRequested(); };
        packed = packFiles(m_archiver, m_prompter, archivePath, files, hooks);

        // A shared store takes the archive only once it was read back.
        if ((m_settings.File_Delete == 1 || m_shared) && !packed.stopped) {
            // The test command reports the bytes of the whole archive read back.
            commandBase = 0;
            progress->setCurrentFile(static_cast<int>(files.size()), archivePath);
            confirmed = confirmArchived(m_archiver, m_prompter, archivePath, files, packed.added);
        }
    }
    progress->finish();

    // Stopped before the tree names the new archive: the check-in is undone
    // whole (the archive and its node go, no source is touched, the tree file
    // is as it was), and the list stays for another try.
    if (packed.stopped || progress->stopRequested()) {
        // A stop pressed while the archive was read back comes here too, through stopRequested()
        // alone, since packed.stopped is settled when packing ends.
        QFile::remove(archivePath);
        if (archiveNode)
            m_tree.removeLeaf(archiveNode);
        m_prompter.message(checkinbox::stopped());
        return;
    }

    // Without a system error there is no reason to quote, so the text stays empty and the failure
    // shows only through the files listed as left in place.
    const QString archiveFailure = packed.archiveFailed && packed.systemError != 0
        ? checkinbox::archiveWriteFailure(archivePath, packed.systemError)
        : QString();

    // A node that names no archive would fail at every click: when not one
    // file reached the archive, the check-in is undone, and the list stays
    // for another try.
    if (discardEmptyArchive(packed, archivePath)) {
        if (archiveNode)
            m_tree.removeLeaf(archiveNode);
        // A file listed twice is named once in the box.
        QStringList notArchived;
        for (const CheckInFile& file : files)
            if (!notArchived.contains(file.fullPath()))
                notArchived.append(file.fullPath());
        m_prompter.message(checkinbox::nothingCheckedIn(notArchived, archiveFailure));
        return;
    }

    TreeSaveResult treeSaved;
    if (m_shared) {
        // A commit that does not succeed ends the check-in here, before any source is deleted and
        // with the list still filled.
        if (!commitSharedArchive(view, folderKey, folderOrd, sharedNumber, archivePath, confirmed.contains(true)))
            return;
    } else {
        // Until a tree file names the new node, the archive is reachable only
        // through this run's tree: the sources stay when the tree cannot be stored.
        treeSaved = Tree_File_SAVE(m_tree, m_state.User_Name, m_writer);
    }
    // Both are needed: the setting, and a tree that was stored. Even then deleteSources takes only
    // the confirmed files.
    const bool deleteSourcesNow = m_settings.File_Delete == 1 && treeSaved.ok;
    if (!treeSaved.ok)
        m_prompter.message(checkinbox::treeNotSaved(treeSaved.error, m_settings.File_Delete == 1));

    QStringList notArchived;
    QStringList nameTaken;
    QStringList notDeleted;
    for (int index = 0; index < files.size(); ++index) {
        // With deletion on, a file counts as registered only when it was confirmed, so one that
        // was added but not confirmed is reported as left in place. With deletion off, having been
        // added is enough.
        const bool archived = m_settings.File_Delete == 1 ? confirmed.at(index) : packed.added.at(index);
        QStringList& kept = packed.files.at(index) == PackedFile::NameTaken ? nameTaken : notArchived;
        if (!archived && !kept.contains(files.at(index).fullPath()))
            kept.append(files.at(index).fullPath());
    }
    // Done before the box below, so that files that could not be deleted are told in the same box
    // as those not registered.
    if (deleteSourcesNow)
        notDeleted = deleteSources(files, confirmed);
    if (!notArchived.isEmpty() || !notDeleted.isEmpty() || !nameTaken.isEmpty())
        m_prompter.message(checkinbox::filesKept(notArchived, notDeleted, nameTaken, archiveFailure));

    if (!packed.warnings.isEmpty())
        m_prompter.message(commandWarningsBox(packed.warnings));

    // The list is emptied even when some files were left behind, as the box above has named them.
    m_filesToCheckIn.clear();
    view.clearFileList();
    emit storeChanged();
}

}  // namespace kvr
