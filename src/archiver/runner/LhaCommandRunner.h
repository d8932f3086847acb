#pragma once
// Lha_Command_EXEC: the one place where an archiver command runs. It builds
// the command line, makes sure the library is free, new enough and in
// background mode, runs the line and reports every failure itself, so its
// callers (check-in with "a", check-out with "e") need not look at the result.

#include "ArchiverApi.h"
#include "Prompter.h"

#include <QString>

namespace kvr {

// True when the value is null, empty or of length 0. One blank is not blank.
bool Var_Blank_CHECK(const QString& value);

// The command line as the library receives it (before code page 932):
//   command [" -" options] ' "' archive '"' [' "' base '"'] [' "' file '"']
// then blanks at both ends removed. Nothing inside a piece is escaped, so the
// callers' options " -x1r0" give the lone dash of `a - -x1r0 "..."`.
QString lhaCommandLine(const QString& command, const QString& options, const QString& archive,
                       const QString& baseDirectory, const QString& file);

// How far one command got, for a caller that runs several and must tell a
// file's own failure from one that every later command would meet as well.
struct CommandOutcome {
    enum class Stage {
        LineRefused,      // a piece the command line cannot carry; nothing was asked
        LibraryNotReady,  // busy, too old or not in background mode
        Ran,              // Unlha ran and returned libraryResult
    };
    Stage stage = Stage::Ran;
    int32_t libraryResult = 0;  // an UnlhaResult
};

// Runs one command through `archiver`. True when the library
// ran the command and returned 0. Every failure has been shown (beep, then a
// box through `prompter`) when it returns false; a line that code page 932
// cannot hold is refused before the library is asked anything. `outcome`, when
// given, tells how far the command got.
bool Lha_Command_EXEC(ArchiverApi& archiver, Prompter& prompter, const QString& command,
                      const QString& options, const QString& archive, const QString& baseDirectory,
                      const QString& file, CommandOutcome* outcome = nullptr);

}  // namespace kvr
