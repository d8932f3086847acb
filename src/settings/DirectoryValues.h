#pragma once
// The two directories of the settings, Kanri_Dir and Tenkai_Dir, as values
// that must mean the same directory wherever they are used: a path that
// Kavrun for Windows wrote means nothing here, and a path that the settings
// file (code page 932) cannot carry would come back as another one.

#include "Prompter.h"
#include "Settings.h"

#include <QString>

#include <optional>

namespace kvr {

// True for a value with a drive letter ("C:\", "D:") or a backslash: a path of
// Kavrun for Windows. Used as it stands it would name a directory below the
// working directory ("C:\Temp\/" is a relative path here), so no operation
// uses it, and the settings dialog writes it back unchanged until the user
// chooses another directory.
bool isWindowsPath(const QString& value);

// The box shown at start-up when either directory holds a Windows path; the
// frame then opens 環境設定.
std::optional<MessageBoxRequest> windowsPathsAtStartBox(const Settings& settings);

// Why an operation that uses the document management directory (listing,
// check-in, check-out, deleting an archive) or the extraction directory
// (check-out without a one-off directory) cannot run: it holds a Windows
// path. The box points to 環境設定. Checked before the value is completed
// or used, so nothing is created below the working directory.
std::optional<MessageBoxRequest> kanriDirRefusal(const QString& Kanri_Dir);
std::optional<MessageBoxRequest> tenkaiDirRefusal(const QString& Tenkai_Dir);
// Shows kanriDirRefusal's box when there is one; true then, and the operation
// does not run.
bool refuseWindowsKanriDir(Prompter& prompter, const QString& Kanri_Dir);

// Why a directory chosen in the picker cannot be taken: it is a Windows path
// (typed), which would name a directory below the working directory.
std::optional<MessageBoxRequest> windowsPathChoiceRefusal(const QString& path);

// Why a directory chosen in 環境設定 cannot be taken: a Windows path, or a
// character that code page 932 cannot hold or that it reads back as another.
// Nothing when it can be stored and read back as the same path.
std::optional<MessageBoxRequest> settingsDirectoryRefusal(const QString& path);

}  // namespace kvr
