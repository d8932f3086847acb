// Replacing a file crash-safely: a complete file under the name at every
// moment, the backup holding exactly the previous generation.

#include "SafeFile.h"
#include "FailingFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace kvr;

namespace {

// The marker tells an absent file from an empty one, so one QCOMPARE covers both content and
// existence. A path that cannot be opened for reading gives it too.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed QVERIFY here marks the running test as failed but returns from this helper alone. The
// data is flushed when the QFile closes at the end of the scope.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Keeps the permission bits and drops the file type, so the result compares with plain octal
// modes. If stat fails, the zeroed struct gives 0, which no test expects.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

}  // namespace

class SafeFileTest : public QObject {
    Q_OBJECT
private slots:

    void writes_data()
    {
        QTest::addColumn<bool>("oldFile");
        QTest::addColumn<bool>("oldBackup");
        QTest::addColumn<bool>("withBackup");
        QTest::newRow("new file") << false << false << true;
        QTest::newRow("first rotation") << true << false << true;
        QTest::newRow("backup replaced") << true << true << true;
        // With no backup asked, an existing backup has to stay "older": it is neither replaced nor
        // removed.
        QTest::newRow("no backup asked") << true << true << false;
    }
    void writes()
    {
        QFETCH(bool, oldFile);
        QFETCH(bool, oldBackup);
        QFETCH(bool, withBackup);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KVRTree.KVR"));
        const QString backup = dir.filePath(QStringLiteral("KVRTree.KVB"));
        if (oldFile)
            writeAll(path, "old");
        if (oldBackup)
            writeAll(backup, "older");
        const SafeFileResult result = writeFileSafely(path, "new", withBackup ? backup : QString());
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(readAll(path), QByteArray("new"));
        // A rotated old file wins, then an earlier backup, then nothing. All three flags true give
        // "old", true/true/false gives "older", and false/false/true gives "<missing>", since a
        // new file has no previous content to keep.
        const QByteArray expectedBackup = withBackup && oldFile ? "old" : oldBackup ? "older" : "<missing>";
        QCOMPARE(readAll(backup), expectedBackup);
        QStringList expectedNames{QStringLiteral("KVRTree.KVR")};
        // Goes in front because the directory is listed by name and KVB sorts before KVR.
        if (expectedBackup != "<missing>")
            expectedNames.prepend(QStringLiteral("KVRTree.KVB"));
        // Hidden files are listed too, so a temporary file left behind would show up even under a
        // dot name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedNames);
    }

    void failureHalfWayChangesNothing_data()
    {
        QTest::addColumn<qint64>("failAfterBytes");
        QTest::newRow("at the first byte") << qint64(0);
        QTest::newRow("after one byte") << qint64(1);
        QTest::newRow("half-way") << qint64(50000);
        // The test writes 100000 bytes, so this row stops with one byte outstanding, and all four
        // offsets lie before the end of the data.
        QTest::newRow("before the last byte") << qint64(99999);
    }
    void failureHalfWayChangesNothing()
    {
        QFETCH(qint64, failAfterBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KVRFILE.INI"));
        const QString backup = dir.filePath(QStringLiteral("KVRFILE.BAK"));
        writeAll(path, "old");
        writeAll(backup, "older");
        test::FailingFileWriter fullDisk;
        fullDisk.failAfterBytes = failAfterBytes;
        const SafeFileResult result = writeFileSafely(path, QByteArray(100000, 'n'), backup, fullDisk);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(path), qPrintable(result.error));
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(readAll(backup), QByteArray("older"));
        // Two is the file and its backup; a leftover partial file would make it three.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        // The same write without the failing writer goes through, so the failure left nothing in
        // its way. The backup then holds "old", which shows that the failed try had not rotated
        // anything.
        QVERIFY(writeFileSafely(path, QByteArray(100000, 'n'), backup).ok);
        QCOMPARE(readAll(backup), QByteArray("old"));
    }

    void replacedFileKeepsItsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KVRFILE.INI"));
        writeAll(path, "old");
        ::chmod(QFile::encodeName(path).constData(), 0640);
        QVERIFY(writeFileSafely(path, "new").ok);
        // 0640 differs from the 0644 a new file gets below, so a mode that was not carried over
        // cannot pass by chance.
        QCOMPARE(modeOf(path), mode_t(0640));

        const QString fresh = dir.filePath(QStringLiteral("fresh"));
        // The mask belongs to the whole process, so the old one is kept for putting back. With 022
        // the usual 0666 for new files becomes 0644.
        const mode_t mask = ::umask(022);
        QVERIFY(writeFileSafely(fresh, "new").ok);
        ::umask(mask);
        QCOMPARE(modeOf(fresh), mode_t(0644));
    }

    void missingDirectoryFails()
    {
        QTemporaryDir dir;
        // "gone" is not created beforehand: the write must fail and name the place instead of
        // making the directory.
        const SafeFileResult result = writeFileSafely(dir.filePath(QStringLiteral("gone/KVRTree.KVR")), "x");
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("gone")), qPrintable(result.error));
    }

    // A directory where the old file should be: refused, and nothing moves.
    void directoryInTheWayChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KVRTree.KVR"));
        const QString backup = dir.filePath(QStringLiteral("KVRTree.KVB"));
        QVERIFY(QDir().mkdir(path));
        writeAll(backup, "older");
        const SafeFileResult result = writeFileSafely(path, "new", backup);
        QVERIFY(!result.ok);
        // The system's own text for EISDIR is looked up, in the local encoding, so the check does
        // not depend on the language of the messages.
        QVERIFY2(result.error.contains(QString::fromLocal8Bit(std::strerror(EISDIR))), qPrintable(result.error));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(readAll(backup), QByteArray("older"));
        // QDir::Files leaves out the directory named KVRTree.KVR, so the backup alone is expected,
        // and a leftover temporary file would be a second entry.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("KVRTree.KVB")});
    }
};

QTEST_GUILESS_MAIN(SafeFileTest)
#include "safefile_test.moc"
