// Reading the registry file that names the system information tool: value
// types as the registry reads them, key paths, and values that cannot be read.

#include "SystemInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kvr;

namespace {

const QString msinfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");

// The registry file in dir with this text; no file when the text is empty.
QString storeFile(const QTemporaryDir& dir, const QString& text)
{
    const QString path = dir.filePath(QStringLiteral("Kavrun.ini"));
    if (!text.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
    // The path is returned even when no file was written, so SystemInfo can be pointed at a file
    // that does not exist.
    return path;
}

}  // namespace

class SystemInfoTest : public QObject {
    Q_OBJECT

private slots:
    void valueTypes_data();
    void valueTypes();
    void readValue_data();
    void readValue();
    void launcherGetsProgramAndArguments();
};

// Each line goes into the file as it stands after C++ unescaping, so "\\0" arrives as a backslash
// and a zero. Two outcomes are kept apart: readable with empty text means the value exists but has
// no usable string, while not readable means readValue gives no value at all.
void SystemInfoTest::valueTypes_data()
{
    QTest::addColumn<QString>("line");  // the value's line in the store
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("text");

    QTest::newRow("string") << "PATH=/usr/bin/hardinfo" << true << "/usr/bin/hardinfo";
    QTest::newRow("string kept up to its first NUL") << "PATH=\"/usr/bin/tool\\0/rest\"" << true << "/usr/bin/tool";
    QTest::newRow("string starting with NUL is empty") << "PATH=\"\\0/usr/bin/tool\"" << true << "";
    QTest::newRow("quoted string with a comma") << "PATH=\"/opt/a, b/tool\"" << true << "/opt/a, b/tool";
    // The digits are hexadecimal: 1a is 1 * 16 + 10 = 26, and FF00 below is 255 * 256 = 65280. The
    // all-ones row would come out as -1 if the number were taken as signed.
    QTest::newRow("32-bit number as decimal") << "PATH=dword:0000001a" << true << "26";
    QTest::newRow("32-bit number, all bits") << "PATH=dword:ffffffff" << true << "4294967295";
    QTest::newRow("32-bit number, upper case") << "PATH=DWORD:0000FF00" << true << "65280";
    QTest::newRow("32-bit number with bad digits is empty") << "PATH=dword:12zz" << true << "";
    QTest::newRow("number stored by Qt") << "PATH=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)" << true << "5";
    QTest::newRow("binary value is empty") << "PATH=hex:2f,75" << true << "";
    QTest::newRow("expandable string is empty") << "PATH=\"hex(2):25,00\"" << true << "";
    QTest::newRow("byte array is empty") << "PATH=@ByteArray(/usr/bin/tool)" << true << "";
    // Without quotes the comma splits the value into a list; the quoted comma in "/opt/a, b/tool"
    // stays part of one string.
    QTest::newRow("list of strings is empty") << "PATH=/usr/bin/a, /usr/bin/b" << true << "";
    // These two rows fix the limit on both sides: 1023 characters come back whole, and one more
    // gives no value instead of a shortened one.
    QTest::newRow("1023 characters fit the buffer") << "PATH=" + QString(1023, u'x') << true << QString(1023, u'x');
    QTest::newRow("1024 characters cannot be read") << "PATH=" + QString(1024, u'x') << false << "";
}

void SystemInfoTest::valueTypes()
{
    QFETCH(QString, line);
    QFETCH(bool, readable);
    QFETCH(QString, text);

    QTemporaryDir dir;
    const QString store = storeFile(dir, "[SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n" + line + "\n");
    const std::optional<QString> value = SystemInfo(store).readValue(msinfoKey, QStringLiteral("PATH"));
    // A mismatch returns from the test here, so *value below is not reached on an empty optional
    // when a value was expected.
    QCOMPARE(value.has_value(), readable);
    if (readable)
        QCOMPARE(*value, text);
}

void SystemInfoTest::readValue_data()
{
    QTest::addColumn<QString>("store");  // empty: no file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");

    // MSINFO is both the last part of the first key and the name of a value under the second key.
    // A lookup that mixed up key paths and value names would therefore find the wrong entry.
    const QString store = QStringLiteral(
        "[SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\nPATH=/x\n"
        "[SOFTWARE\\Microsoft\\Shared Tools Location]\nMSINFO=/y\n");
    QTest::newRow("value of the key") << store << msinfoKey << "PATH" << true;
    QTest::newRow("key with blanks in its parts") << store << "SOFTWARE\\Microsoft\\Shared Tools Location"
                                                  << "MSINFO" << true;
    QTest::newRow("key and value in another case") << store << "software\\microsoft\\shared tools\\msinfo"
                                                   << "path" << true;
    QTest::newRow("value of another key is not found") << store << msinfoKey << "MSINFO" << false;
    // SOFTWARE\Microsoft exists here just as the beginning of longer keys; the lookup must not
    // descend to a PATH stored further down.
    QTest::newRow("parent key holds no value") << store << "SOFTWARE\\Microsoft"
                                               << "PATH" << false;
    QTest::newRow("no store file") << "" << msinfoKey << "PATH" << false;
}

void SystemInfoTest::readValue()
{
    QFETCH(QString, store);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, found);

    QTemporaryDir dir;
    // Checks presence alone; the text of a value that is found is covered by valueTypes.
    QCOMPARE(SystemInfo(storeFile(dir, store)).readValue(key, name).has_value(), found);
}

void SystemInfoTest::launcherGetsProgramAndArguments()
{
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("control-center"));
    // An empty file is enough for the tool, because the launcher below records its arguments and
    // runs nothing.
    QFile toolFile(tool);
    QVERIFY(toolFile.open(QIODevice::WriteOnly));
    toolFile.close();
    // The stored value is a whole command line. start has to split it at the blank, giving the
    // tool's path as the program and "info-overview" as its one argument.
    const QString store = storeFile(
        dir, QStringLiteral("[SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\nPATH=") + tool + " info-overview\n");
    QString program;
    QStringList arguments;
    const SystemInfoStart result = SystemInfo(store).start([&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        // Answering true stands for a successful launch, which start passes on as result.started.
        return true;
    });
    QVERIFY(result.started);
    QCOMPARE(result.source, SystemInfoStart::Source::RegistryPath);
    QCOMPARE(program, tool);
    QCOMPARE(arguments, QStringList{QStringLiteral("info-overview")});
}

QTEST_MAIN(SystemInfoTest)
#include "systeminfo_test.moc"
