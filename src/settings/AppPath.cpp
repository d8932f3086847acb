#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace kvr {
namespace {

QString withSeparator(QString directory)
{
    if (!directory.isEmpty() && !directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    return directory;
}

QString executablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString executableDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

// A program installed into the system's own directories is shared by every
// user; root could write beside it, but its files belong to each user.
bool isSystemDirectory(const QString& directory)
{
    return directory.startsWith(QLatin1String("/usr/")) || directory == QLatin1String("/bin")
        || directory == QLatin1String("/sbin");
}

// The executable's directory keeps the settings and tree files beside the
// program, as users of Kavrun for Windows expect. An installed copy (under
// /usr) cannot write there, so it keeps them in the per-user data directory.
QString programDirectoryFromSystem()
{
    const QString executable = executableDirectory();
    if (!executable.isEmpty() && !isSystemDirectory(executable)
        && ::access(QFile::encodeName(executable).constData(), W_OK | X_OK) == 0)
        return withSeparator(executable);
    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(perUser);
    return withSeparator(perUser);
}

QString& pathOverride()
{
    static QString path;
    return path;
}

}  // namespace

void setAppPath(const QString& directory)
{
    pathOverride() = withSeparator(directory);
}

QStringList programFiles()
{
    const QString directory = App_Path_GET();
    QStringList files{executableDirectory() + QLatin1Char('/') + QFileInfo(executablePath()).fileName()};
    for (const char* name : {"Kavrun.lock", "KVRFILE.INI", "KVRTree.KVR", "KVRTree.KVB", "KVRTree.KVR.*", "KVRFind.db",
                             "KVRFind.db-*", "KVRText.db", "KVRText.db-*"})
        files.append(directory + QLatin1String(name));
    return files;
}

QString App_Path_GET()
{
    if (!pathOverride().isEmpty())
        return pathOverride();
    // Decided once: the files of a run must not move when permissions change.
    static const QString programDirectory = programDirectoryFromSystem();
    return programDirectory;
}

}  // namespace kvr
