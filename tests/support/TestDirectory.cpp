/*
 * Redirects the application path to a temporary folder and gives tests file access relative to it.
 */
#include "TestDirectory.h"

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvr::test {

TestDirectory::TestDirectory()
{
    setAppPath(path());
}

// The path is reset here, before m_dir is destroyed and removes the folder.
TestDirectory::~TestDirectory()
{
    setAppPath(QString());
}

QString TestDirectory::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString TestDirectory::filePath(const QString& name) const
{
    return m_dir.filePath(name);
}

QString TestDirectory::write(const QString& relativePath, const QByteArray& content) const
{
    const QString full = filePath(relativePath);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return full;
}

// A file that cannot be opened reads as empty, so missing and empty files look alike.
QByteArray TestDirectory::read(const QString& relativePath) const
{
    QFile file(filePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace kvr::test
