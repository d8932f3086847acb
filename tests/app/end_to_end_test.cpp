// Kavrun as a new user meets it, under a real X display (Xvfb): the frame
// appears, a second start ends at once, "KVRの終了(&X)" from the keyboard
// leaves a 37-line KVRFILE.INI, a one-record KVRTree.KVR and the frame's
// place, and the next start comes back at that place with the same tree.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One run of the program on the display: waits for the frame, starts the
// program a second time, notes the frame's geometry, then exits through the
// File menu with Alt+F and, once the menu shows, X.
const char* runScript = R"script(
cd "$1"
run=$2
./kavrun & pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kavrun$' | head -n 1)
[ -n "$window" ] || { kill $pid; echo "no frame"; exit 1; }
sleep 1
timeout 20 ./kavrun; echo "second start: $?" > second-$run.txt
# The window's id depends on which X client connected first (the program or
# xdotool): only its place and size are compared.
xdotool getwindowgeometry --shell "$window" | grep -v '^WINDOW=' > geometry-$run.txt
xdotool windowfocus --sync "$window"
# The File menu is open once the program shows one window more: its pop-up.
windows() { xdotool search --onlyvisible --pid $pid | wc -l; }
shown=$(windows)
xdotool key --clearmodifiers alt+f
for i in $(seq 200); do [ $(windows) -gt $shown ] && break; sleep 0.05; done
[ $(windows) -gt $shown ] || { kill $pid; echo "no menu"; exit 1; }
xdotool key x
for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then kill $pid; echo "still running"; exit 1; fi
wait $pid
echo "exit: $?" > exit-$run.txt
)script";

}  // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void startsExitsAndStartsAgainAsLeft();
};

void EndToEndTest::startsExitsAndStartsAgainAsLeft()
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/kavrun");
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (!QFile::exists(program) || xvfbRun.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("needs the kavrun executable, xvfb-run and xdotool");

    QTemporaryDir directory;
    const QString copy = directory.filePath(QStringLiteral("kavrun"));
    QVERIFY(QFile::copy(program, copy));
    const QString script = directory.filePath(QStringLiteral("run.sh"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(runScript);
    }
    QDir(directory.path()).mkpath(QStringLiteral("home"));

    auto runOnce = [&](const QString& run) {
        QProcess xvfb;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A new user: an empty home, the X display, Japanese text.
        environment.insert(QStringLiteral("HOME"), directory.filePath(QStringLiteral("home")));
        for (const char* name : {"QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        xvfb.setProcessEnvironment(environment);
        xvfb.setProcessChannelMode(QProcess::MergedChannels);
        xvfb.start(xvfbRun, {"-a", "-s", "-screen 0 1280x800x24", "sh", script, directory.path(), run});
        if (!xvfb.waitForFinished(120000)) {
            xvfb.kill();
            xvfb.waitForFinished();
        }
        return QString::fromLocal8Bit(xvfb.readAll());
    };
    auto read = [&](const QString& name) {
        QFile file(directory.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const QString firstOutput = runOnce(QStringLiteral("1"));
    QVERIFY2(read("exit-1.txt").trimmed() == "exit: 0", qPrintable(firstOutput));
    QCOMPARE(read("second-1.txt").trimmed(), QByteArray("second start: 0"));
    const QByteArray settingsFile = read("KVRFILE.INI");
    QCOMPARE(settingsFile.count('\n'), 37);
    const QByteArray treeFile = read("KVRTree.KVR");
    QCOMPARE(treeFile.size(), 128);
    QVERIFY(!QFile::exists(directory.filePath("KVRTree.KVB")));

    QSettings stored(directory.filePath("home/.config/Kavrun/Kavrun.conf"), QSettings::IniFormat);
    stored.beginGroup(QStringLiteral("Settings"));
    QStringList geometry;
    for (const char* name : {"MainLeft", "MainTop", "MainWidth", "MainHeight"})
        geometry.append(stored.value(QLatin1String(name)).toString());
    QCOMPARE(geometry, (QStringList{"1000", "1000", "6500", "6500"}));

    const QString secondOutput = runOnce(QStringLiteral("2"));
    QVERIFY2(read("exit-2.txt").trimmed() == "exit: 0", qPrintable(secondOutput));
    QCOMPARE(read("geometry-2.txt"), read("geometry-1.txt"));
    QVERIFY(read("geometry-1.txt").contains("X="));
    QCOMPARE(read("KVRTree.KVB"), treeFile);
    QCOMPARE(read("KVRTree.KVR"), treeFile);
}

QTEST_GUILESS_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
