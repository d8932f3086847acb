/*
 * Runs one archiver command from its pieces to a plain true or false, showing the failure boxes on
 * the way. Lha_Command_EXEC() first refuses paths that cannot be quoted, then builds the line,
 * asks the library whether it is ready, runs the line and sorts the result into success, warnings,
 * cancelled or failed. It records each stage in the optional CommandOutcome as it goes, and the
 * small predicates here read that record afterwards. The same predicate, failedOnItsFile(), also
 * decides inside the run whether the caller or the runner shows the box.
 */
#include "LhaCommandRunner.h"

#include "Text.h"
#include "Unlha.h"

#include <QGuiApplication>

#include <algorithm>
#include <exception>

namespace kvr {
namespace {

// The library wants at least this version; 66 passes, 65 is refused.
constexpr int16_t kMinimumVersion = 66;
constexpr int16_t kBusy = -1;
constexpr int16_t kBackgroundModeOn = -1;

void appendQuoted(QString& line, const QString& piece)
{
    line += QLatin1String(" \"");
    line += piece;
    line += QLatin1Char('"');
}

// The program's "mouse pointer back to default": every override cursor the
// windows set around the command goes.
void resetMousePointer()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Override cursors form a stack, and each restore removes one entry, so it takes a loop to
    // reach the plain pointer.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// Hands back false so that a check can show its box and leave Lha_Command_EXEC() in one statement.
bool refuse(Prompter& prompter, const MessageBoxRequest& box)
{
    prompter.beep();
    prompter.message(box);
    return false;
}

namespace runnerbox {

MessageBoxRequest busy()
{
    return {QStringLiteral("'UNLHA.DLL'が他のアプリケーションで使用中です。"), QStringLiteral("KVR"),
            BoxIcon::Information};
}

MessageBoxRequest oldVersion()
{
    return {QStringLiteral("'UNLHA.DLL'のバージョンが古いです。"), QStringLiteral("UNLHA Ver Error"),
            BoxIcon::Exclamation};
}

MessageBoxRequest backgroundModeFailed()
{
    return {QStringLiteral("'UNLHA.DLL'が異常終了しました。"), QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

MessageBoxRequest runFailed()
{
    return {QStringLiteral("'UNLHA.DLL'の実行で異常終了をしました。"), QStringLiteral("KVR Error"),
            BoxIcon::Exclamation};
}

}  // namespace runnerbox

// The report's "warning: " lines, the prefix left out.
QStringList warningLines(const QByteArray& text)
{
    static const QByteArray prefix("warning: ");
    QStringList found;
    // A line counts only when the prefix stands at its very start: "warning: link skipped" yields
    // "link skipped", while an indented one is passed over.
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(prefix))
            found.append(QString::fromUtf8(line.mid(prefix.size())));
    return found;
}

}  // namespace

bool Var_Blank_CHECK(const QString& value)
{
    return value.isEmpty();
}

QString lhaCommandLine(const QString& command, const QString& options, const QString& archive,
                       const QString& baseDirectory, const QString& file)
{
    // Empty pieces are left out rather than passed as "", so the position of a later piece shifts.
    // Command e with no options, archive /d/a.lzh, base /out/ and file b.txt gives: e "/d/a.lzh"
    // "/out/" "b.txt". Without the base, b.txt becomes the second quoted piece.
    QString line = command;
    if (!Var_Blank_CHECK(options)) {
        line += QLatin1String(" -");
        line += options;
    }
    appendQuoted(line, archive);
    if (!Var_Blank_CHECK(baseDirectory))
        appendQuoted(line, baseDirectory);
    if (!Var_Blank_CHECK(file))
        appendQuoted(line, file);
    // Blanks only: a tab at either end stays part of the line.
    return trimBlanks(line);
}

// libraryResult has a meaning only at stage Ran, so the other two stages are answered before it is
// looked at. Running out of memory is recognised by the cause of a member failure, not by the
// result code.
bool failedOnItsFile(const CommandOutcome& outcome)
{
    switch (outcome.stage) {
        case CommandOutcome::Stage::LineRefused:
            return true;
        case CommandOutcome::Stage::LibraryNotReady:
            return false;
        case CommandOutcome::Stage::Ran:
            break;
    }
    return outcome.libraryResult == UNLHA_BAD_COMMAND_LINE || outcome.libraryResult == UNLHA_REFUSED_MEMBER
        || outcome.libraryResult == UNLHA_CANNOT_READ_SOURCE || ranOutOfMemory(outcome);
}

bool wasCancelled(const CommandOutcome& outcome)
{
    return outcome.stage == CommandOutcome::Stage::Ran && outcome.libraryResult == UNLHA_CANCELLED;
}

// One member with this cause is enough, whatever result the command as a whole returned.
bool ranOutOfMemory(const CommandOutcome& outcome)
{
    return outcome.stage == CommandOutcome::Stage::Ran
        && std::any_of(outcome.memberFailures.cbegin(), outcome.memberFailures.cend(),
                       [](const ArchiverMemberFailure& failure) { return failure.cause == UNLHA_CAUSE_OUT_OF_MEMORY; });
}

std::optional<QString> pathHoldingDoubleQuote(const QString& archive, const QString& baseDirectory, const QString& file)
{
    // The order of the list decides which path the box names when several hold a quote: archive,
    // then base directory, then file.
    for (const QString* path : {&archive, &baseDirectory, &file})
        if (path->contains(QLatin1Char('"')))
            return *path;
    return std::nullopt;
}

MessageBoxRequest doubleQuoteRefusalBox(const QString& path)
{
    return {QStringLiteral("パスに「\"」が含まれているため書庫の処理ができません。\n") + path,
            QStringLiteral("KVR Error"), BoxIcon::Exclamation};
}

bool Lha_Command_EXEC(ArchiverApi& archiver, Prompter& prompter, const QString& command, const QString& options,
                      const QString& archive, const QString& baseDirectory, const QString& file,
                      CommandOutcome* outcome, FileFailureBox fileFailureBox)
{
    // Replaces the whole outcome, so a later stage leaves nothing behind from an earlier one, and
    // warnings come out empty. Does nothing when the caller passed no outcome.
    const auto reached = [outcome](CommandOutcome::Stage stage, int32_t libraryResult = 0,
                                   QList<ArchiverMemberFailure> memberFailures = {}, int systemError = 0) {
        if (outcome)
            *outcome = {stage, libraryResult, std::move(memberFailures), {}, systemError};
    };
    try {
        if (const std::optional<QString> culprit = pathHoldingDoubleQuote(archive, baseDirectory, file)) {
            reached(CommandOutcome::Stage::LineRefused);
            return refuse(prompter, doubleQuoteRefusalBox(*culprit));
        }
        const QByteArray commandLine = lhaCommandLine(command, options, archive, baseDirectory, file).toUtf8();

        // Recorded before the checks, so that each early return below already carries the right
        // stage; only a finished call to Unlha() moves it on to Ran.
        reached(CommandOutcome::Stage::LibraryNotReady);
        if (archiver.UnlhaGetRunning() == kBusy)
            return refuse(prompter, runnerbox::busy());
        if (archiver.UnlhaGetVersion() < kMinimumVersion)
            return refuse(prompter, runnerbox::oldVersion());
        // The mode is switched on only when it reads 0; any other value skips the second call. A 0
        // from the switch itself counts as failure.
        if (archiver.UnlhaGetBackGroundMode() == 0 && archiver.UnlhaSetBackGroundMode(kBackgroundModeOn) == 0)
            return refuse(prompter, runnerbox::backgroundModeFailed());

        ArchiverReport report;
        const int32_t status = archiver.Unlha(commandLine, report);
        // Warnings fail nothing: the command did its work (a file's time
        // stored at the nearest the header holds, a link that leads nowhere
        // skipped), so it is no run failure; the caller sees the result in
        // the outcome.
        const bool failed = status != UNLHA_OK && status != UNLHA_WARNINGS;
        // Must be worked out before the next statement, which moves memberFailures out of the
        // report; after that the out-of-memory test would find an empty list.
        const bool callerTells = failed && fileFailureBox == FileFailureBox::Caller
            && failedOnItsFile({CommandOutcome::Stage::Ran, status, report.memberFailures});
        reached(CommandOutcome::Stage::Ran, status, std::move(report.memberFailures), report.systemError);
        // Has to follow reached(), which clears the warnings when it rewrites the outcome.
        if (outcome && status == UNLHA_WARNINGS)
            outcome->warnings = warningLines(report.text);
        // Comes before any box about the run, so the user does not meet it under a wait cursor,
        // and it covers the cancelled and successful ways out as well.
        resetMousePointer();
        // The user stopped it: nothing failed, and the caller says what became of the work.
        if (status == UNLHA_CANCELLED)
            return false;
        if (failed)
            return callerTells ? false : refuse(prompter, runnerbox::runFailed());
        return true;
    } catch (const std::exception&) {
        // Out of memory while building or around the call: quietly false.
        reached(CommandOutcome::Stage::LibraryNotReady);
        // The exception may have skipped the reset above, so the pointer is put back here too.
        resetMousePointer();
        return false;
    }
}

MessageBoxRequest commandWarningsBox(const QStringList& warnings)
{
    // The count is filled in before the names are appended, so a "%1" inside a warning line stays
    // as it is.
    MessageBoxRequest box{QStringLiteral("処理は終わりましたが、次の警告があります (%1 件):\n").arg(warnings.size())
                              + namesForBox(warnings),
                          QStringLiteral("KVR 確認"), BoxIcon::Information};
    keepWholeList(box, QStringLiteral("警告:"), warnings);
    return box;
}

}  // namespace kvr
