#pragma once
// Lha_Command_EXEC: the one place where an archiver command runs. It builds
// the command line, makes sure the library is free, new enough and in
// background mode, runs the line and reports every failure itself, so its
// callers (check-in with "a", check-out with "e") need not look at the result.

#include "ArchiverApi.h"
#include "Prompter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kvr {

// True when the value is null, empty or of length 0. One blank is not blank.
bool Var_Blank_CHECK(const QString& value);

// The command line as the library receives it (UTF-8, paths as they are):
//   command [" -" options] ' "' archive '"' [' "' base '"'] [' "' file '"']
// then blanks at both ends removed. Nothing inside a piece is escaped, so the
// callers' options " -x1r0" give the lone dash of `a - -x1r0 "..."`.
QString lhaCommandLine(const QString& command, const QString& options, const QString& archive,
                       const QString& baseDirectory, const QString& file);

// How far one command got, for a caller that runs several and must tell a
// file's own failure from one that every later command would meet as well.
struct CommandOutcome {
    enum class Stage {
        LineRefused,      // a path the command line cannot carry; nothing was asked
        LibraryNotReady,  // busy, too old or not in background mode
        Ran,              // Unlha ran and returned libraryResult
    };
    Stage stage = Stage::Ran;
    int32_t libraryResult = 0;  // an UnlhaResult
    // Once the library ran: every member it failed on, so a caller names them from the library's own verdict.
    QList<ArchiverMemberFailure> memberFailures;
    // For UNLHA_WARNINGS: the library's warning lines, without "warning: ",
    // so a caller tells the user what the command left undone.
    QStringList warnings = {};
    // Once the library ran: the errno behind a failed write (ENOSPC, EACCES, ...), 0 when none.
    int systemError = 0;
};

// The box after a check-in or check-out whose command ended with warnings:
// the warning lines (at most kNamesInBox, the whole list in its details).
MessageBoxRequest commandWarningsBox(const QStringList& warnings);

// True when a failed command failed on its file alone, so the next file may
// still be added: the runner refused the line the path gave, or the library
// refused the line, the file or its name, or ran out of memory packing the
// file (and kept no part of it). Anything else is the archive's or the
// library's failure, and would meet every later file too.
bool failedOnItsFile(const CommandOutcome& outcome);
// True when the library told that memory ran out on a member (UNLHA_CAUSE_OUT_OF_MEMORY).
bool ranOutOfMemory(const CommandOutcome& outcome);
// True when the command stopped because the progress listener asked it to
// (UNLHA_CANCELLED): no box was shown, the caller tells what was done.
bool wasCancelled(const CommandOutcome& outcome);

// Who tells the user that the library failed on the command's own file
// (failedOnItsFile, once the library ran).
enum class FileFailureBox {
    Runner,  // the runner's general box, as for any failure
    Caller,  // none from the runner: the caller names the file and the cause
};

// The first of the three paths that holds a double quote, which a command line
// cannot carry: each path stands in quotes and nothing is escaped, so such a
// path would split into other arguments (`x" -r1 "..` would add the parent
// folder recursively). Empty when every path can pass.
std::optional<QString> pathHoldingDoubleQuote(const QString& archive, const QString& baseDirectory,
                                              const QString& file);

// The box that refuses such a path, naming it.
MessageBoxRequest doubleQuoteRefusalBox(const QString& path);

// Runs one command through `archiver`. True when the library ran the command
// and returned 0, or UNLHA_WARNINGS (done, nothing failed). Every failure has
// been shown (beep, then a box through `prompter`) when it returns false, but a
// failure on the file itself when fileFailureBox leaves it to the caller, and
// a command the user stopped (wasCancelled); a path holding a double quote is
// refused with doubleQuoteRefusalBox before the line is built or the library
// is asked anything. `outcome`, when given, tells how far the command got.
bool Lha_Command_EXEC(ArchiverApi& archiver, Prompter& prompter, const QString& command, const QString& options,
                      const QString& archive, const QString& baseDirectory, const QString& file,
                      CommandOutcome* outcome = nullptr, FileFailureBox fileFailureBox = FileFailureBox::Runner);

}  // namespace kvr
