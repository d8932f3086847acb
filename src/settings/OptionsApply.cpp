/*
 * Carries the dialog's controls into the settings variables and their table rows, then writes the
 * table to the file. The write comes last because Ini_File_WRITE takes its text from the rows
 * alone: a variable changed without a matching setValue would not reach the file.
 */
#include "OptionsApply.h"

#include "DirectoryValues.h"
#include "Text.h"

#include <limits>

namespace kvr {

namespace {

void normaliseLhaFileNo(Settings& settings)
{
    const QString key = QStringLiteral("LHA_FILE_NO");
    const QString stored = settings.value(key);
    if (stored.isEmpty()) {
        settings.Lha_File_No = 0;
        settings.setValue(key, QStringLiteral("0"));
        return;
    }
    qint64 number = 0;
    // "12abc" is stored as "12", "2.5" as "2" and "abc" as "0", because leadingNumber gives 0 for
    // text without a number.
    if (!leadingNumber(stored, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), number))
        return;
    settings.Lha_File_No = static_cast<qint32>(number);
    settings.setValue(key, QString::number(number));
}

}  // namespace

IniWriteResult storeOptions(Settings& settings, const OptionsInput& input, FileWriter& writer)
{
    // With neither option selected the variable keeps its value, and the row is still rewritten
    // from it.
    if (input.option1Selected)
        settings.Tenkai_Option = 1;
    else if (input.option2Selected)
        settings.Tenkai_Option = 0;
    settings.setValue(QStringLiteral("Tenkai Option"), u' ' + QString::number(settings.Tenkai_Option));

    // A Windows path can only be the value the dialog was opened with: it
    // stays in the file exactly as it was until a directory is chosen.
    if (!input.text1.isEmpty() && !isWindowsPath(input.text1)) {
        settings.Tenkai_Dir = input.text1;
        settings.setValue(QStringLiteral("Tenkai Dir"), trimBlanks(input.text1));
    }

    normaliseLhaFileNo(settings);

    if (!input.text3.isEmpty() && !isWindowsPath(input.text3)) {
        settings.Kanri_Dir = trimBlanks(input.text3);
        settings.setValue(QStringLiteral("Kanri Dir"), settings.Kanri_Dir);
    }

    settings.File_Delete = input.check1 ? 1 : 2;
    settings.setValue(QStringLiteral("File Delete"), QString::number(settings.File_Delete));

    return Ini_File_WRITE(settings, writer);
}

MessageBoxRequest settingsNotWrittenBox(const QString& error)
{
    return {QStringLiteral("設定ファイル KVRFILE.INI を保存できませんでした。\n") + error, QString(), BoxIcon::Stop};
}

}  // namespace kvr
