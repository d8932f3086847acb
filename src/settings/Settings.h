#pragma once
// The settings table IniData, its text form KVRFILE.INI and the program-wide
// settings variables the table feeds.

#include "SafeFile.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace kvr {

struct IniRow {
    QString key;    // fixed by Ini_Table_INIT
    QString value;  // decoded from code page 932
};

// The 37 rows, in file order.
using IniTable = QVector<IniRow>;

struct Settings {
    IniTable IniData;
    quint8 Tenkai_Option = 0;  // 1: extract with stored folders
    QString Tenkai_Dir;        // default extraction directory
    qint32 Lha_File_No = 0;    // kept and normalised only
    quint8 File_Delete = 0;    // 1: delete sources after check-in, 2: keep, 0: not set
    QString Kanri_Dir;         // document management directory (the archives)

    // The value of the row with this key (empty when there is none).
    QString value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
};

struct IniWriteResult {
    bool ok = true;
    QString error;  // what failed, for the user
};

// The program directory with a trailing separator: the executable's directory,
// or the per-user data directory when that one cannot be written.
QString App_Path_GET();
// Points App_Path_GET at another directory (tests); an empty directory
// returns it to the program directory.
void setAppPath(const QString& directory);
// Kavrun's own files, as full paths (a final "*" for every name beginning
// so): the executable, and in App_Path_GET() the lock, the settings file,
// the tree file with its backup and companions, and the search indexes.
QStringList programFiles();

void Ini_Table_INIT(Settings& settings);
// Reads App_Path_GET() + "KVRFILE.INI" into the table, then Ini_Values_APPLY.
void Ini_File_READ(Settings& settings);
void Ini_Values_APPLY(Settings& settings);
// Replaces KVRFILE.INI crash-safely. Fails without touching the file when a
// value has no code page 932 form or the write fails.
IniWriteResult Ini_File_WRITE(const Settings& settings, FileWriter& writer = FileWriter::system());

// The leading number of a value as the settings read it: blanks trimmed, the
// longest numeric prefix, rounded half to even; 0 when there is none. False
// when there is a number but it does not fit [minimum, maximum].
bool leadingNumber(const QString& value, qint64 minimum, qint64 maximum, qint64& result);

}  // namespace kvr
