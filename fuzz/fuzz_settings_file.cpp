// libFuzzer target for the settings file: whatever KVRFILE.INI holds,
// Ini_File_READ must neither crash nor loop, and keeps the table's 37 keys.
// The values decode losslessly, so writing the table back and reading that
// file gives the same values and the same settings variables.
//
// Ini_File_READ takes no bytes, only the program directory: each input is
// written to KVRFILE.INI in a temporary directory that setAppPath points at.
// The write syncs the file, so the directory is on tmpfs where there is one:
// on a disk the syncs would set the pace.

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The longest keyed line the read takes, in UTF-16 units; a longer one ends
// the read as if the file were missing.
constexpr qsizetype kMaxLineLength = 32767;

QTemporaryDir& programDirectory()
{
    const QString shared = QStringLiteral("/dev/shm");
    static QTemporaryDir directory((QFileInfo(shared).isWritable() ? shared : QDir::tempPath())
                                   + QStringLiteral("/kavrun-fuzz-XXXXXX"));
    return directory;
}

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "fuzz_settings_file: %s\n", qPrintable(what));
    // abort runs no destructors, and every crash would leave a directory behind.
    programDirectory().remove();
    std::abort();
}

const QString& iniPath()
{
    static const QString path = [] {
        QTemporaryDir& directory = programDirectory();
        if (!directory.isValid())
            fail(QStringLiteral("no temporary directory: ") + directory.errorString());
        kvr::setAppPath(directory.path());
        return kvr::App_Path_GET() + QStringLiteral("KVRFILE.INI");
    }();
    return path;
}

kvr::Settings readSettings()
{
    kvr::Settings settings;
    kvr::Ini_Table_INIT(settings);
    kvr::Ini_File_READ(settings);
    return settings;
}

void compare(const kvr::Settings& expected, const kvr::Settings& actual)
{
    if (actual.IniData.size() != expected.IniData.size())
        fail(QStringLiteral("the table has %1 rows, not %2").arg(actual.IniData.size()).arg(expected.IniData.size()));
    for (qsizetype row = 0; row < expected.IniData.size(); ++row) {
        if (actual.IniData[row].key != expected.IniData[row].key)
            fail(QStringLiteral("row %1 is keyed %2").arg(row).arg(actual.IniData[row].key));
        if (actual.IniData[row].value != expected.IniData[row].value)
            fail(QStringLiteral("the value of %1 changed from \"%2\" to \"%3\"")
                     .arg(expected.IniData[row].key, expected.IniData[row].value, actual.IniData[row].value));
    }
    if (actual.Tenkai_Option != expected.Tenkai_Option || actual.Tenkai_Dir != expected.Tenkai_Dir
        || actual.Lha_File_No != expected.Lha_File_No || actual.File_Delete != expected.File_Delete
        || actual.Kanri_Dir != expected.Kanri_Dir)
        fail(QStringLiteral("the settings variables changed"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    QFile file(iniPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        fail(QStringLiteral("cannot write the input: ") + file.errorString());
    file.close();

    const kvr::Settings read = readSettings();
    kvr::Settings fresh;
    kvr::Ini_Table_INIT(fresh);
    if (read.IniData.size() != fresh.IniData.size())
        fail(QStringLiteral("the read changed the number of rows"));
    for (qsizetype row = 0; row < fresh.IniData.size(); ++row)
        if (read.IniData[row].key != fresh.IniData[row].key)
            fail(QStringLiteral("the read changed the key of row %1").arg(row));

    // A line the write makes too long for the read would end that read early.
    for (const kvr::IniRow& row : read.IniData)
        if (row.key.size() + 1 + row.value.size() > kMaxLineLength)
            return 0;
    const kvr::IniWriteResult written = kvr::Ini_File_WRITE(read);
    if (!written.ok)
        fail(QStringLiteral("a table that was read does not write: ") + written.error);
    // A read that stopped at a long line applied nothing; the reread applies.
    kvr::Settings expected = read;
    kvr::Ini_Values_APPLY(expected);
    compare(expected, readSettings());
    return 0;
}
