/*
 * Extracts the archive of the selected tree node into the chosen directory after a confirmation,
 * and lets the user pick that directory. While extraction runs, the archiver's overwrite questions
 * and progress reports are routed to this window by scoped objects, which undo the routing when
 * their block ends.
 */
#include "Document.h"

#include "CheckOut.h"
#include "ContentsListing.h"
#include "DirectorySelect.h"
#include "FolderOperations.h"
#include "LhaCommandRunner.h"
#include "ProgressWindow.h"

#include <QLineEdit>

namespace kvr {

namespace {

// The archiver asks "overwrite?" through the window's prompter while a
// check-out runs, and through whoever asked before once it has ended.
class ScopedOverwritePrompter {
public:
    // The current prompter is saved before it is replaced. Neither the archiver nor the two
    // prompters are owned, so they must outlive this object.
    ScopedOverwritePrompter(ArchiverApi& archiver, Prompter& prompter)
        : m_archiver(archiver), m_previous(archiver.overwritePrompter())
    {
        m_archiver.setOverwritePrompter(&prompter);
    }
    ~ScopedOverwritePrompter() { m_archiver.setOverwritePrompter(m_previous); }
    // A copy would restore the previous prompter a second time, possibly while a check-out still
    // needs the new one.
    ScopedOverwritePrompter(const ScopedOverwritePrompter&) = delete;
    ScopedOverwritePrompter& operator=(const ScopedOverwritePrompter&) = delete;

private:
    ArchiverApi& m_archiver;
    Prompter* m_previous;
};

}  // namespace

void Document::Tree_Folder_CHECKOUT()
{
    Node* selected = selectedNode();
    if (!selected)
        return;
    if (const auto refusal = checkOutRefusal(*selected)) {
        m_prompter.message(*refusal);
        return;
    }
    const QString options = extractionOptions(m_settings.Tenkai_Option);
    // Archives copied from Windows may carry any case of ".LZH".
    const QString archivePath =
        findFileIgnoringCase(archiveFilePath(m_settings.Kanri_Dir, selected->key, QStringLiteral(".LZH")));
    const QString destination = checkOutDestination(m_text1->text(), m_settings.Tenkai_Dir);

    // Any answer but Yes cancels, before anything has been extracted.
    if (m_prompter.message(checkoutbox::confirm()) != BoxAnswer::Yes) {
        m_prompter.message(checkoutbox::cancelled());
        return;
    }

    ProgressWindow progress(this, QStringLiteral("チェックアウト"));
    // The file count comes from reading the archive's contents. The byte total starts at 0 and is
    // filled in by the progress reports.
    progress.begin(static_cast<int>(readArchiveContents(m_archiver, this, archivePath).rows.size()), 0);
    bool extracted = false;
    {
        ScopedOverwritePrompter overwrite(m_archiver, m_prompter);
        int memberNumber = 0;
        QString member;
        ScopedProgressListener listener(m_archiver, [&](const ArchiverProgress& report) {
            progress.setTotalBytes(report.bytesTotal);
            // Reports repeat for the same member, so the number rises when the name changes: a, a,
            // b count as 1, 1, 2. The zero test makes sure the first report is counted whatever
            // its name.
            if (report.member != member || memberNumber == 0) {
                member = report.member;
                progress.setCurrentFile(++memberNumber, member);
            }
            progress.setBytesDone(report.bytesDone);
        });
        extracted = Lha_Command_EXEC(m_archiver, m_prompter, this, QStringLiteral("e"), options, archivePath,
                                     destination, QString());
    }
    progress.finish();
    if (!extracted) {
        // A message appears here if a cause can be determined from the two paths.
        if (const auto cause = checkOutFailureCause(archivePath, destination))
            m_prompter.message(*cause);
    }
    m_prompter.message(checkoutbox::finished());
}

void Document::Tenkai_Dir_SELECT()
{
    const QString& chosen = applyDirectoryChoice(m_state.Dir_Select, m_prompter.pickDirectory());
    // After a cancelled choice the text field keeps the directory it had.
    if (!isDirSelectCancelled(chosen))
        m_text1->setText(chosen);
}

}  // namespace kvr
