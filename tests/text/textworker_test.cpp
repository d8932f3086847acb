// The text worker run as the program runs it: members streamed out of a real
// archive, and a worker that a member crashes, exhausts or keeps busy, after
// which the member is failed with its reason and the members after it still
// read, and one that waits for ever.

#include "TextWorkerClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kvr::text;

namespace {

struct Member {
    QString name;
    QByteArray bytes;
};

// An archive written by kavrun-lha with these members, in this order.
QString makeArchive(const QTemporaryDir& directory, const QList<Member>& members)
{
    QStringList arguments{QStringLiteral("a"), QStringLiteral("store.lzh")};
    for (const Member& member : members) {
        QFile file(directory.filePath(member.name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(member.bytes);
        arguments.append(member.name);
    }
    QProcess lha;
    lha.setWorkingDirectory(directory.path());
    lha.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kavrun-lha"), arguments);
    if (!lha.waitForFinished(30000) || lha.exitCode() != 0)
        return {};
    return directory.filePath(QStringLiteral("store.lzh"));
}

QString program(const char* name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

struct Seen {
    QStringList lines;  // "name: state text-or-reason"
    QList<MemberText> members;
};

Seen readAll(const TextWorkerClient& client, const QString& archive, ArchiveReading& reading)
{
    Seen seen;
    reading = client.read(archive, [&](MemberText&& member) {
        seen.members.append(member);
        return true;
    });
    return seen;
}

}  // namespace

class TextWorkerTest : public QObject {
    Q_OBJECT
private slots:
    void membersAreReadFromTheArchive()
    {
        QTemporaryDir directory;
        const QString archive = makeArchive(directory,
                                            {{QStringLiteral("memo.txt"), QByteArray("\x8c\xa9\x90\xcf\x8f\x91")},
                                             {QStringLiteral("logo.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\0", 12)},
                                             {QStringLiteral("broken.pdf"), QByteArray("%PDF-1.4 nothing")}});
        QVERIFY(!archive.isEmpty());
        ArchiveReading reading{};
        const Seen seen = readAll(TextWorkerClient(TextWorkerClient::installedProgram()), archive, reading);
        QCOMPARE(reading, ArchiveReading::Read);
        QCOMPARE(seen.members.size(), 3);
        QCOMPARE(seen.members[0].name, QStringLiteral("memo.txt"));
        QCOMPARE(seen.members[0].state, MemberText::State::Text);
        QCOMPARE(seen.members[0].text, QStringLiteral("見積書"));
        QCOMPARE(seen.members[1].state, MemberText::State::NotText);
        QCOMPARE(seen.members[2].state, MemberText::State::Failed);
        QVERIFY(!seen.members[2].reason.isEmpty());
    }

    void notAnArchiveIsDamaged()
    {
        QTemporaryDir directory;
        QFile file(directory.filePath(QStringLiteral("x.lzh")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an archive at all");
        file.close();
        ArchiveReading reading{};
        const Seen seen = readAll(TextWorkerClient(TextWorkerClient::installedProgram()), file.fileName(), reading);
        QCOMPARE(reading, ArchiveReading::Damaged);
        QVERIFY(seen.members.isEmpty());
    }

    // Each limit the test sets for itself, so that the members around the
    // culprit, which take no time, never meet it however loaded the machine
    // is: a crash and the memory limit take no time limit at all; a member
    // that computes for ever meets a limit of processor time, which waiting
    // for a processor does not use up.
    void aFailingMemberDoesNotStopTheOthers_data()
    {
        QTest::addColumn<QString>("culprit");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("processorMs");
        QTest::newRow("crash") << QStringLiteral("crash.txt") << QStringLiteral("異常終了") << 30000;
#if !defined(__SANITIZE_ADDRESS__)
        // Without the limit (sanitizer builds) it would take the machine's memory.
        QTest::newRow("memory") << QStringLiteral("hog.txt") << QStringLiteral("メモリ") << 30000;
#endif
        QTest::newRow("time") << QStringLiteral("spin.txt") << QStringLiteral("時間内") << 1000;
    }
    void aFailingMemberDoesNotStopTheOthers()
    {
        QFETCH(QString, culprit);
        QFETCH(QString, reason);
        QFETCH(int, processorMs);
        QTemporaryDir directory;
        const QString archive = makeArchive(directory,
                                            {{QStringLiteral("before.txt"), QByteArray("first 契約")},
                                             {culprit, QByteArray("whatever")},
                                             {QStringLiteral("after.txt"), QByteArray("after 設定")}});
        QVERIFY(!archive.isEmpty());
        ArchiveReading reading{};
        const WorkerLimits limits{std::chrono::milliseconds(processorMs), std::chrono::hours(1)};
        const Seen seen = readAll(TextWorkerClient(program("text_failing_worker"), limits), archive, reading);
        QCOMPARE(reading, ArchiveReading::Read);
        QCOMPARE(seen.members.size(), 3);
        QCOMPARE(seen.members[0].text, QStringLiteral("first 契約"));
        QCOMPARE(seen.members[1].name, culprit);
        QCOMPARE(seen.members[1].state, MemberText::State::Failed);
        QVERIFY2(seen.members[1].reason.contains(reason), qPrintable(seen.members[1].reason));
        QCOMPARE(seen.members[2].text, QStringLiteral("after 設定"));
    }

    // A member that waits for ever uses no processor time: the clock's limit
    // ends it. Alone in its archive, so that no other member meets that limit.
    void aWaitingMemberMeetsTheClocksLimit()
    {
        QTemporaryDir directory;
        const QString archive = makeArchive(directory, {{QStringLiteral("stall.txt"), QByteArray("whatever")}});
        QVERIFY(!archive.isEmpty());
        ArchiveReading reading{};
        const WorkerLimits limits{std::chrono::hours(1), std::chrono::milliseconds(300)};
        const Seen seen = readAll(TextWorkerClient(program("text_failing_worker"), limits), archive, reading);
        QCOMPARE(reading, ArchiveReading::Read);
        QCOMPARE(seen.members.size(), 1);
        QCOMPARE(seen.members[0].state, MemberText::State::Failed);
        QVERIFY2(seen.members[0].reason.contains(QStringLiteral("時間内")), qPrintable(seen.members[0].reason));
    }

    void theVisitorStops()
    {
        QTemporaryDir directory;
        const QString archive = makeArchive(
            directory, {{QStringLiteral("a.txt"), QByteArray("one")}, {QStringLiteral("b.txt"), QByteArray("two")}});
        int seen = 0;
        const ArchiveReading reading =
            TextWorkerClient(TextWorkerClient::installedProgram()).read(archive, [&](MemberText&&) {
                ++seen;
                return false;
            });
        QCOMPARE(reading, ArchiveReading::Stopped);
        QCOMPARE(seen, 1);
    }
};

QTEST_MAIN(TextWorkerTest)
#include "textworker_test.moc"
