#pragma once
// What the settings dialog's OK stores: the settings variables, their rows of
// IniData and KVRFILE.INI. No window is involved, so the order of the steps and
// the text form of every row can be checked on their own.

#include "Prompter.h"
#include "Settings.h"

#include <QString>

namespace kvr {

// The dialog's controls as OK finds them.
struct OptionsInput {
    bool option1Selected = false;  // "ディレクトリ付解凍"
    bool option2Selected = false;  // "指定ディレクトリ解凍"
    QString text1;                 // default extraction directory, as shown
    QString text3;                 // document management directory, as shown
    bool check1 = false;           // "既存ファイル削除"
};

// Stores the dialog's values and rewrites the settings file. The variables and
// the table keep the new values even when the write fails.
//
// "Tenkai Option" is written as a blank and its digit (" 1", " 0"); "File
// Delete" as a bare digit ("1", "2"). An empty directory text leaves its
// variable and row alone: the dialog cannot empty a directory; nor does a
// Windows path (isWindowsPath), which the picker never hands back. "LHA_FILE_NO" is
// normalised to its leading whole number; a number outside the signed 32-bit
// range leaves the row and Lha_File_No untouched, so nothing the file held is
// lost over a value this program only carries along.
IniWriteResult storeOptions(Settings& settings, const OptionsInput& input, FileWriter& writer = FileWriter::system());

// The box that tells of a settings file not written, wherever the write was
// tried: the values stay in effect, and the exit sequence tries the file again.
MessageBoxRequest settingsNotWrittenBox(const QString& error);

}  // namespace kvr
