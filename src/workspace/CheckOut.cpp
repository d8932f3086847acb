/*
 * Runs the extraction of one archive node into a directory and tells the user how it ended.
 * Workspace::Tree_Folder_CHECKOUT drives the rest: it refuses unsuitable nodes and directories,
 * works out the paths, asks for confirmation, then extracts with progress and overwrite questions
 * routed to the workspace. The CommandOutcome filled by that run decides the closing box: stopped,
 * a cause found by checkOutFailureCause, or finished. The functions in checkoutbox only build
 * requests; showing them is left to the caller.
 */
#include "CheckOut.h"

#include "ContentsListing.h"
#include "DirectoryValues.h"
#include "FolderOperations.h"
#include "LhaCommandRunner.h"
#include "MemberOpening.h"
#include "Unlha.h"
#include "Workspace.h"

#include <QFileInfo>

#include <algorithm>

namespace kvr {

QString withTrailingSeparator(const QString& directory)
{
    // Only the last character is looked at, so a second call on the result changes nothing:
    // "/data" becomes "/data/" and then stays "/data/".
    if (directory.endsWith(QLatin1Char('/')))
        return directory;
    return directory + QLatin1Char('/');
}

QString extractionOptions(quint8 Tenkai_Option)
{
    return Tenkai_Option == 1 ? QStringLiteral(" -x1r0") : QStringLiteral(" -x0");
}

QString checkOutDestination(const QString& text1, QString& Tenkai_Dir)
{
    // A one-off directory is completed in the returned copy only. Without one, the caller's
    // Tenkai_Dir is rewritten through the reference, so the setting itself gains its "/".
    if (!text1.isEmpty())
        return withTrailingSeparator(text1);
    Tenkai_Dir = withTrailingSeparator(Tenkai_Dir);
    return Tenkai_Dir;
}

namespace checkoutbox {

MessageBoxRequest refused()
{
    return {QStringLiteral("このフォルダーは展開できません\nデータ管理フォルダーを選択してください"),
            QStringLiteral("KVR Folder Error"), BoxIcon::Stop};
}

MessageBoxRequest confirm()
{
    return {QStringLiteral("選択されたフォルダの展開を実行しますか"), QStringLiteral("KVR 確認"), BoxIcon::None,
            BoxButtons::YesNo, BoxAnswer::No};
}

MessageBoxRequest finished()
{
    return {QStringLiteral("フォルダ展開が終了しました"), QStringLiteral("KVR 確認"), BoxIcon::Information};
}

MessageBoxRequest cancelled()
{
    return {QStringLiteral("選択されたフォルダの展開処理を中止しました"), QStringLiteral("KVR 展開中止"),
            BoxIcon::Question};
}

MessageBoxRequest archiveMissing(const QString& archivePath)
{
    return {QStringLiteral("管理ファイルが見つからないため展開できませんでした\n") + archivePath,
            QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

MessageBoxRequest destinationNotWritable(const QString& destination)
{
    return {QStringLiteral("展開先のディレクトリに書き込めないため展開できませんでした\n") + destination,
            QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

MessageBoxRequest notAnArchive(const QString& archivePath)
{
    return {QStringLiteral("管理ファイルが書庫として読めないため展開できませんでした\n") + archivePath,
            QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

MessageBoxRequest archiveDamaged(const QString& archivePath)
{
    return {QStringLiteral("管理ファイルが壊れているため、展開できなかったファイルがあります\n") + archivePath,
            QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

MessageBoxRequest membersRefused(const QString& archivePath)
{
    return {QStringLiteral("展開先の外に書き出す名前のファイルがあるため、そのファイルは展開しませんでした\n")
                + archivePath,
            QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

MessageBoxRequest filesNotWritten(const QString& destination)
{
    return {QStringLiteral("展開先に書き込めなかったファイルがあります\n") + destination, QStringLiteral("KVR Error"),
            BoxIcon::Exclamation};
}

namespace {

// The why, the destination and the members it held back, named (a long list
// in full in the details only: it would push the box off the screen).
MessageBoxRequest membersNotExtracted(const QString& why, const QString& destination, const QStringList& storedNames)
{
    MessageBoxRequest box{why + QLatin1Char('\n') + destination + QLatin1Char('\n') + namesForBox(storedNames),
                          QStringLiteral("KVR Error"), BoxIcon::Exclamation};
    keepWholeList(box, why, storedNames);
    return box;
}

}  // namespace

MessageBoxRequest namesTooLong(const QString& destination, const QStringList& storedNames)
{
    return membersNotExtracted(
        QStringLiteral("名前がこのファイルシステムには長すぎるため展開できなかったファイルがあります"), destination,
        storedNames);
}

MessageBoxRequest outOfMemory(const QString& destination, const QStringList& storedNames)
{
    return membersNotExtracted(QStringLiteral("メモリが足りなくなったため展開できなかったファイルがあります"),
                               destination, storedNames);
}

MessageBoxRequest programFilesKept(const QString& destination, const QStringList& storedNames)
{
    return membersNotExtracted(QStringLiteral("Kavrun 自身のファイルと同じ名前のため展開しなかったファイルがあります"),
                               destination, storedNames);
}

MessageBoxRequest stopped(int extracted, int members, const QString& destination)
{
    // The placeholders take the counts in the opposite order to the parameters: stopped(3, 10,
    // ...) says that of 10 files 3 were extracted. The destination is joined on after both arg()
    // calls, so a "%1" inside a path is never taken for a placeholder.
    return {QStringLiteral("チェックアウトを中止しました\n%1 個のうち %2 個のファイルを展開しました\n")
                    .arg(members)
                    .arg(extracted)
                + destination,
            QStringLiteral("KVR 展開中止"), BoxIcon::Question};
}

MessageBoxRequest failed(const QString& archivePath)
{
    return {QStringLiteral("展開できなかったファイルがあります\n") + archivePath, QStringLiteral("KVR Error"),
            BoxIcon::Exclamation};
}

}  // namespace checkoutbox

std::optional<MessageBoxRequest> checkOutRefusal(const Node& selected)
{
    // An empty key fails this test too and is refused.
    if (!selected.key.startsWith(QLatin1Char('#')))
        return checkoutbox::refused();
    return std::nullopt;
}

namespace {

// The system's reason behind a failed write, on a line of its own, when the library told one.
MessageBoxRequest withSystemReason(MessageBoxRequest box, const CommandOutcome& outcome)
{
    // 0 stands for no reason told, and the box then goes back as it came. The box is taken by
    // value, so the addition touches only this copy.
    if (outcome.systemError != 0)
        box.text += QStringLiteral("\n原因: ") + systemReason(outcome.systemError);
    return box;
}

}  // namespace

std::optional<MessageBoxRequest> checkOutFailureCause(const CommandOutcome& outcome, const QString& archivePath,
                                                      const QString& destination)
{
    // A cancelled run gets no cause here, because Tree_Folder_CHECKOUT answers it with the stopped
    // box.
    if (outcome.stage != CommandOutcome::Stage::Ran || wasCancelled(outcome))
        return std::nullopt;
    // Tested before the library's result is looked at, so a vanished archive is named as such
    // whatever code the run returned. A directory standing under the archive's name counts as
    // missing as well.
    if (!QFileInfo(archivePath).isFile())
        return checkoutbox::archiveMissing(archivePath);
    switch (outcome.libraryResult) {
        case UNLHA_ARCHIVE_NOT_FOUND:
            return checkoutbox::notAnArchive(archivePath);
        case UNLHA_BAD_DATA:
            return checkoutbox::archiveDamaged(archivePath);
        case UNLHA_REFUSED_MEMBER:
            // One box is shown per run, the more specific first: if any member was held back as a
            // protected file, those members are named, and the general refusal appears only when
            // there were none.
            if (const QStringList kept = membersFailedFor(outcome.memberFailures, UNLHA_CAUSE_PROTECTED_FILE);
                !kept.isEmpty())
                return checkoutbox::programFilesKept(destination, kept);
            return checkoutbox::membersRefused(archivePath);
        case UNLHA_CANNOT_WRITE: {
            const QFileInfo target(destination);
            // The destination as a whole comes before single members: when it is gone or not
            // writable, that explains the failure better than a list of names.
            if (!target.isDir() || !target.isWritable())
                return withSystemReason(checkoutbox::destinationNotWritable(destination), outcome);
            // Too long names win over memory running out when a run met both; the system's reason
            // is added only to the boxes that name no members.
            if (const QStringList tooLong = membersFailedFor(outcome.memberFailures, UNLHA_CAUSE_NAME_TOO_LONG);
                !tooLong.isEmpty())
                return checkoutbox::namesTooLong(destination, tooLong);
            if (const QStringList unpacked = membersFailedFor(outcome.memberFailures, UNLHA_CAUSE_OUT_OF_MEMORY);
                !unpacked.isEmpty())
                return checkoutbox::outOfMemory(destination, unpacked);
            return withSystemReason(checkoutbox::filesNotWritten(destination), outcome);
        }
        default:
            return checkoutbox::failed(archivePath);
    }
}

namespace {

// The archiver asks "overwrite?" through the workspace's prompter while a
// check-out runs, and through whoever asked before once it has ended.
class ScopedOverwritePrompter {
public:
    // The previous prompter is read in the initializer list, before the body replaces it; reading
    // it later would save the new one.
    ScopedOverwritePrompter(ArchiverApi& archiver, Prompter& prompter)
        : m_archiver(archiver), m_previous(archiver.overwritePrompter())
    {
        m_archiver.setOverwritePrompter(&prompter);
    }
    // Restoring in the destructor covers every way out of the scope, an exception included, so the
    // archiver is not left pointing at this check-out's prompter.
    ~ScopedOverwritePrompter() { m_archiver.setOverwritePrompter(m_previous); }
    // A copy would put the previous prompter back a second time, possibly while the original is
    // still in use.
    ScopedOverwritePrompter(const ScopedOverwritePrompter&) = delete;
    ScopedOverwritePrompter& operator=(const ScopedOverwritePrompter&) = delete;

private:
    ArchiverApi& m_archiver;
    Prompter* m_previous;
};

}  // namespace

// Everything up to the confirmation may end the check-out without touching the destination. After
// it, the order of the checks matters: cancelled, then failed, then warnings, then finished.
void Workspace::Tree_Folder_CHECKOUT(WorkspaceView& view)
{
    Node* selected = view.selectedNode();
    if (!selected)
        return;
    if (const auto refusal = checkOutRefusal(*selected)) {
        m_prompter.message(*refusal);
        return;
    }
    if (refuseArchiveKey(m_prompter, selected->key))
        return;
    // Tenkai_Dir is used only when Text1 names no one-off directory.
    std::optional<MessageBoxRequest> windowsPath = kanriDirRefusal(m_settings.Kanri_Dir);
    // Kanri_Dir is judged first and Tenkai_Dir only if that passed, so at most one box appears.
    if (!windowsPath && view.extractionDirectory().isEmpty())
        windowsPath = tenkaiDirRefusal(m_settings.Tenkai_Dir);
    if (windowsPath) {
        m_prompter.message(*windowsPath);
        return;
    }
    const QString options = extractionOptions(m_settings.Tenkai_Option);
    // Must come before the archive's path is built from Kanri_Dir just below.
    completeKanriDir(m_settings.Kanri_Dir);
    // Archives copied from Windows may carry any case of ".LZH".
    const QString archivePath =
        findFileIgnoringCase(archiveFilePath(m_settings.Kanri_Dir, selected->key, QStringLiteral(".LZH")));
    // This runs before the question is asked, so a completed Tenkai_Dir stays completed in the
    // settings even when the user answers No.
    const QString destination = checkOutDestination(view.extractionDirectory(), m_settings.Tenkai_Dir);

    if (m_prompter.message(checkoutbox::confirm()) != BoxAnswer::Yes) {
        m_prompter.message(checkoutbox::cancelled());
        return;
    }

    protectOwnFiles();
    std::unique_ptr<OperationProgress> progress = view.startProgress(QStringLiteral("チェックアウト"));
    // The archive is listed once beforehand only to know how many members there are; the total in
    // bytes starts at 0 and arrives with the first report.
    const int members = static_cast<int>(readArchiveContents(m_archiver, archivePath).rows.size());
    progress->begin(members, 0);
    bool extracted = false;
    CommandOutcome outcome;
    // Declared outside the block because the stopped box needs it after the listener is gone.
    int memberNumber = 0;
    {
        ScopedOverwritePrompter overwrite(m_archiver, m_prompter);
        QString member;
        // Declared after `member`, which its lambda holds by reference, so it is destroyed first.
        ScopedProgressListener listener(m_archiver, [&](const ArchiverProgress& report) {
            progress->setTotalBytes(report.bytesTotal);
            // Several reports may come for one member, and the count moves on only when the name
            // changes. The test for 0 lets the first member count even if its name is empty, as
            // `member` is at the start.
            if (report.member != member || memberNumber == 0) {
                member = report.member;
                progress->setCurrentFile(++memberNumber, member);
            }
            progress->setBytesDone(report.bytesDone);
            // False asks the library to stop; the user's wish is therefore noticed only when a
            // report arrives.
            return !progress->stopRequested();
        });
        extracted = Lha_Command_EXEC(m_archiver, m_prompter, QStringLiteral("e"), options, archivePath, destination,
                                     QString(), &outcome);
    }
    progress->finish();
    // Checked before `extracted`, so that stopping is not told as a failure.
    if (wasCancelled(outcome)) {
        // The library stops at a report, which comes first when a member
        // begins: the member then being extracted left nothing behind.
        m_prompter.message(checkoutbox::stopped(std::max(0, memberNumber - 1), members, destination));
        return;
    }
    if (!extracted) {
        if (const auto cause = checkOutFailureCause(outcome, archivePath, destination))
            m_prompter.message(*cause);
        return;
    }
    // Warnings do not make the run a failure: their box comes first and the finished box still
    // follows.
    if (!outcome.warnings.isEmpty())
        m_prompter.message(commandWarningsBox(outcome.warnings));
    m_prompter.message(checkoutbox::finished());
}

}  // namespace kvr
