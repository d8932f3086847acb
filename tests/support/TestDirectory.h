#pragma once
// A temporary program directory for one test: App_Path_GET points at it while
// the object lives, so settings, tree and archive files stay inside it.

#include <QString>
#include <QTemporaryDir>

namespace kvr::test {

class TestDirectory {
public:
    TestDirectory();
    ~TestDirectory();

    bool isValid() const { return m_dir.isValid(); }
    // The directory with a trailing separator, as App_Path_GET returns it.
    QString path() const;
    QString filePath(const QString& name) const;
    // Writes a file (creating folders) and returns its full path.
    QString write(const QString& relativePath, const QByteArray& content) const;
    QByteArray read(const QString& relativePath) const;

private:
    QTemporaryDir m_dir;
};

}  // namespace kvr::test
