/*
 * Moves settings between a fixed table of text rows, the INI file and typed variables.
 * Ini_Table_INIT has to run first: reading fills only rows that exist, and setValue ignores a key
 * it does not find. A complete read ends in Ini_Values_APPLY, which copies rows into variables.
 * Nothing copies the other way by itself, so code that changes a variable must also set its row
 * before Ini_File_WRITE, which looks at the table alone.
 */
#include "Settings.h"

#include "Cp932.h"
#include "SafeFile.h"

#include <QFile>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kvr {
namespace {

const QString kIniFileName = QStringLiteral("KVRFILE.INI");

// No key is the beginning of another, so every written line reads back into
// its own row although the read matches keys as prefixes.
constexpr std::array<const char*, 37> kIniKeys = {
    "[Check OUT]",
    "Tenkai Option",
    "Tenkai Dir",
    "LHA_FILE_NO",
    "BK_2",
    "BK_3",
    "BK_4",
    "[CHECK IN]",
    "File Delete",
    "Ver Ini",
    "Kanri Dir",
    "Temp1",
    "CHAR_FORT_SIZE_LIST",
    "CHAR_FONT_SIZE_CLIP",
    "CHAR_FONT_SIZE_CHANGE",
    "[Font_Type]",
    "CHAR_FORT_TYPE_LIST",
    "CHAR_FONT_TYPE_CLIP",
    "CHAR_FONT_TYPE_CHANGE",
    "[Windows_Size]",
    "MAS_HEIGHT",
    "MAS_LEFT",
    "MAS_SCALEWIDTH",
    "MAS_TOP",
    "MAS_WIDTH",
    "MAS_SCALEHEIGHT",
    "LIST_HEIGHT",
    "TAG1_DAT",
    "TAG2_DAT",
    "TAG3_DAT",
    "TAG4_DAT",
    "TAG5_DAT",
    "TAG6_DAT",
    "TAG7_DAT",
    "TAG8_DAT",
    "TAG9_DAT",
    "TAG10_DAT",
};

// A keyed line longer than this ends the read as if the file were missing.
constexpr qsizetype kMaxLineLength = 32767;

QString decodeLine(QByteArrayView bytes)
{
    return QString::fromStdU16String(
        cp932::toUtf16(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()))));
}

// The lines of the file without their ends: CR LF, LF or a lone CR ends a
// line (0x0A and 0x0D never occur inside a code page 932 character).
template <typename Visit>
bool forEachLine(const QByteArray& bytes, Visit visit)
{
    // For "a\r\nb" the visitor gets "a", the LF after the CR is skipped, and the next line starts
    // at 3. An empty line is visited as an empty view; a line end at the very end of the file adds
    // no further line. A visitor that returns false stops the walk, and the caller learns of it
    // through the result.
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        if (!visit(QByteArrayView(bytes).sliced(start, end - start)))
            return false;
        if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return true;
}

int rowForLine(const IniTable& table, const QString& line)
{
    // Only the beginning of the line is compared, with case, so text between the key and the
    // equals sign does not prevent a match.
    for (int row = 0; row < table.size(); ++row)
        if (line.startsWith(table[row].key))
            return row;
    return -1;
}

// Applies one leading-number row to a variable of the given range; a number
// the variable cannot hold leaves it as it was.
template <typename Variable>
void applyNumber(const QString& value, Variable& variable)
{
    // The limits come from the variable's own type: for a quint8, "255" is taken, while "256" and
    // "-1" leave the old value in place.
    qint64 number = 0;
    if (leadingNumber(value, std::numeric_limits<Variable>::min(), std::numeric_limits<Variable>::max(), number))
        variable = static_cast<Variable>(number);
}

}  // namespace

QString Settings::value(const QString& key) const
{
    for (const IniRow& row : IniData)
        if (row.key == key)
            return row.value;
    return QString();
}

void Settings::setValue(const QString& key, const QString& value)
{
    for (IniRow& row : IniData)
        if (row.key == key) {
            row.value = value;
            return;
        }
}

void Ini_Table_INIT(Settings& settings)
{
    // Clearing first makes a second call start again with empty values instead of adding the rows
    // twice.
    settings.IniData.clear();
    settings.IniData.reserve(static_cast<qsizetype>(kIniKeys.size()));
    for (const char* key : kIniKeys)
        settings.IniData.append(IniRow{QString::fromLatin1(key), QString()});
}

void Ini_File_READ(Settings& settings)
{
    QFile file(App_Path_GET() + kIniFileName);
    // A file that cannot be opened or fully read changes neither the table nor the variables,
    // because Ini_Values_APPLY is skipped as well.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    file.close();

    const bool complete = forEachLine(bytes, [&](QByteArrayView bytesOfLine) {
        const QString line = decodeLine(bytesOfLine);
        const int row = rowForLine(settings.IniData, line);
        // A line that matches no row is passed over. The next Ini_File_WRITE writes rows only, so
        // such a line does not survive it.
        if (row < 0)
            return true;
        // The limit counts decoded characters, not bytes. Stopping here makes complete false, so
        // the variables keep what they held before the read.
        if (line.size() > kMaxLineLength)
            return false;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The value starts after the first equals sign, so "Kanri Dir=/a=b" gives "/a=b". A line
        // without one, such as a bare "[Check OUT]", becomes its own value; it is then written as
        // "[Check OUT]=[Check OUT]" and reads back the same. When a key occurs twice, the later
        // line wins.
        settings.IniData[row].value = equals < 0 ? line : line.mid(equals + 1);
        return true;
    });
    if (complete)
        Ini_Values_APPLY(settings);
}

// An empty row is treated in two ways: the extraction option and both directories keep their
// current variable, while Lha_File_No and File_Delete fall back to 0. Only for File_Delete is the
// row itself filled in as well.
void Ini_Values_APPLY(Settings& settings)
{
    const QString tenkaiOption = settings.value(QStringLiteral("Tenkai Option"));
    if (!tenkaiOption.isEmpty())
        applyNumber(tenkaiOption, settings.Tenkai_Option);

    const QString tenkaiDir = settings.value(QStringLiteral("Tenkai Dir"));
    if (!tenkaiDir.isEmpty())
        settings.Tenkai_Dir = tenkaiDir;

    const QString lhaFileNo = settings.value(QStringLiteral("LHA_FILE_NO"));
    if (!lhaFileNo.isEmpty())
        applyNumber(lhaFileNo, settings.Lha_File_No);
    else
        settings.Lha_File_No = 0;

    const QString fileDelete = settings.value(QStringLiteral("File Delete"));
    if (!fileDelete.isEmpty()) {
        applyNumber(fileDelete, settings.File_Delete);
    } else {
        settings.File_Delete = 0;
        settings.setValue(QStringLiteral("File Delete"), QStringLiteral("0"));
    }

    const QString kanriDir = settings.value(QStringLiteral("Kanri Dir"));
    if (!kanriDir.isEmpty())
        settings.Kanri_Dir = kanriDir;
}

IniWriteResult Ini_File_WRITE(const Settings& settings, FileWriter& writer)
{
    // The whole text is built in memory before the file is touched, so a row that cannot be
    // encoded ends the call with the old file intact. The error names that row's key.
    QByteArray bytes;
    for (const IniRow& row : settings.IniData) {
        const std::optional<std::string> line =
            cp932::fromUtf16((row.key + QLatin1Char('=') + row.value).toStdU16String());
        if (!line)
            return {false,
                    QStringLiteral("「%1」の値にはコードページ 932 で保存できない文字があります。"
                                   "%2 は書き換えていません。")
                        .arg(row.key, kIniFileName)};
        bytes.append(line->data(), static_cast<qsizetype>(line->size()));
        bytes.append("\r\n");
    }
    const SafeFileResult written = writeFileSafely(App_Path_GET() + kIniFileName, bytes, QString(), writer);
    return {written.ok, written.error};
}

// Copies the numeric prefix into plain ASCII, parses that as a double, then rounds and checks the
// range. "1D2" gives 100, "2.5" gives 2 and "3.5" gives 4. On false, result is left unassigned, so
// the caller's value stands.
bool leadingNumber(const QString& value, qint64 minimum, qint64 maximum, qint64& result)
{
    // Val-like: sign, digits, a decimal point, digits, an exponent (E or D).
    const QString text = value.trimmed();
    std::string number;
    qsizetype i = 0;
    auto digitAt = [&](qsizetype at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        number += static_cast<char>(text[i++].unicode());
    qsizetype mantissaDigits = 0;
    for (; digitAt(i); ++i, ++mantissaDigits)
        number += static_cast<char>(text[i].unicode());
    if (i < text.size() && text[i] == u'.') {
        number += '.';
        for (++i; digitAt(i); ++i, ++mantissaDigits)
            number += static_cast<char>(text[i].unicode());
    }
    // A lone sign or point counts as no number, not as an error; it fails only where the range
    // excludes 0.
    if (mantissaDigits == 0) {
        result = 0;
        return minimum <= 0 && 0 <= maximum;
    }
    // The exponent is collected apart and added only once it has a digit, so "5e" and "5e+" still
    // read as 5. D is written as e because from_chars knows no D.
    if (i < text.size() && QStringLiteral("eEdD").contains(text[i])) {
        qsizetype at = i + 1;
        std::string exponent = "e";
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            exponent += static_cast<char>(text[at++].unicode());
        if (digitAt(at)) {
            for (; digitAt(at); ++at)
                exponent += static_cast<char>(text[at].unicode());
            number += exponent;
        }
    }

    const char* begin = number.data();
    // std::from_chars accepts a leading minus but not a plus.
    if (*begin == '+')
        ++begin;
    double parsed = 0;
    const auto [end, error] = std::from_chars(begin, number.data() + number.size(), parsed);
    // from_chars leaves parsed unchanged here and does not say which way the number went, so the
    // exponent's sign decides: "1e-999" becomes 0, "1e999" is refused.
    if (error == std::errc::result_out_of_range) {
        // Too small to be anything but zero, or too large for any variable.
        if (number.find("e-") == std::string::npos)
            return false;
        parsed = 0;
    } else if (error != std::errc() || end != number.data() + number.size()) {
        return false;
    }
    const double rounded = std::nearbyint(parsed);  // the default mode rounds halves to even
    // The range has to be checked before the cast, since converting a double that does not fit
    // into an integer is undefined.
    if (!(rounded >= static_cast<double>(minimum) && rounded <= static_cast<double>(maximum)))
        return false;
    result = static_cast<qint64>(rounded);
    return true;
}

}  // namespace kvr
