// One Kavrun per program directory: a second lock there is refused, a lock
// of a process that died is not, and a second start of the program ends at
// once with nothing written.

#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using kvr::SingleInstance;

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondLockInSameDirectoryIsRefused();
    void otherDirectoriesAreIndependent();
    void lockOfKilledProcessIsFree();
    void unwritableDirectoryDoesNotStopTheProgram();
    void secondStartOfTheProgramEndsAtOnce();
};

void SingleInstanceTest::secondLockInSameDirectoryIsRefused()
{
    QTemporaryDir directory;
    SingleInstance first(directory.path());
    QVERIFY(first.acquire());
    QVERIFY(first.isHeld());
    {
        SingleInstance second(directory.path());
        QVERIFY(!second.acquire());
        QVERIFY(!second.isHeld());
    }
    QVERIFY(first.acquire());
}

void SingleInstanceTest::otherDirectoriesAreIndependent()
{
    QTemporaryDir one;
    QTemporaryDir two;
    SingleInstance first(one.path());
    SingleInstance second(two.path());
    QVERIFY(first.acquire());
    QVERIFY(second.acquire());
}

void SingleInstanceTest::lockOfKilledProcessIsFree()
{
    QTemporaryDir directory;
    const QByteArray lockPath = QFile::encodeName(SingleInstance(directory.path()).lockFilePath());
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child holds the lock as a running Kavrun would, until killed.
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0644);
        const char held = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        (void)::write(ready[1], &held, 1);
        for (;;)
            ::pause();
    }
    char held = 0;
    QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
    QCOMPARE(held, 'y');
    {
        SingleInstance whileAlive(directory.path());
        QVERIFY(!whileAlive.acquire());
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    QVERIFY(QFile::exists(QFile::decodeName(lockPath)));
    SingleInstance afterCrash(directory.path());
    QVERIFY(afterCrash.acquire());
}

void SingleInstanceTest::unwritableDirectoryDoesNotStopTheProgram()
{
    SingleInstance nowhere(QStringLiteral("/nonexistent/kavrun-test"));
    QVERIFY(nowhere.acquire());
}

void SingleInstanceTest::secondStartOfTheProgramEndsAtOnce()
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/kavrun");
    if (!QFile::exists(program))
        QSKIP("the kavrun executable is not built beside the tests");
    // A program directory of its own: the copy's directory is where its files go.
    QTemporaryDir directory;
    const QString copy = directory.filePath(QStringLiteral("kavrun"));
    QVERIFY(QFile::copy(program, copy));
    SingleInstance running(directory.path());
    QVERIFY(running.acquire());

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), directory.path());
    second.setProcessEnvironment(environment);
    second.start(copy, {});
    QVERIFY(second.waitForStarted());
    // Without the lock it would show the splash and then the frame and run on.
    if (!second.waitForFinished(20000)) {
        second.kill();
        second.waitForFinished();
        QFAIL("the second start kept running");
    }
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QStringList files = QDir(directory.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    files.sort();
    QCOMPARE(files, (QStringList{"Kavrun.lock", "kavrun"}));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
