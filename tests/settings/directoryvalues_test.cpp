// Which directory values are paths of Kavrun for Windows, and which paths
// the settings file (code page 932) carries unchanged.

#include "DirectoryValues.h"

#include <QTest>

using namespace kvr;

// Qt Test runs each test once per row of the _data slot that shares its name. The first table
// sorts values into Windows paths and others, and the two directory refusals must agree with that
// sorting. The second asks whether a path survives being written to the settings file and read
// back.
class DirectoryValuesTest : public QObject {
    Q_OBJECT
private slots:
    void windowsPaths_data();
    void windowsPaths();
    void pathsTheFileKeeps_data();
    void pathsTheFileKeeps();
};

void DirectoryValuesTest::windowsPaths_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("windows");

    QTest::newRow("drive root") << "C:\\" << true;
    QTest::newRow("directory with a trailing backslash") << "D:\\文書管理\\" << true;
    QTest::newRow("drive letter alone, lower case") << "d:" << true;
    QTest::newRow("drive letter with a slash") << "E:/docs" << true;
    QTest::newRow("blank before the drive") << " C:\\Temp" << true;
    // A share has no drive letter; its backslashes alone make it a Windows path, as in the next
    // row.
    QTest::newRow("network share") << "\\\\server\\share" << true;
    QTest::newRow("a backslash anywhere") << "/srv/a\\b" << true;
    QTest::newRow("absolute path") << "/srv/文書管理/" << false;
    QTest::newRow("empty") << "" << false;
    // A colon in second place counts after C or d but not after 1 or 関. A general letter test
    // would not do, because 関 passes it.
    QTest::newRow("colon after a digit") << "1:/x" << false;
    QTest::newRow("colon after a kanji") << "関:/x" << false;
    QTest::newRow("colon later in the path") << "/srv/a:b" << false;
}

void DirectoryValuesTest::windowsPaths()
{
    QFETCH(QString, value);
    QFETCH(bool, windows);
    QCOMPARE(isWindowsPath(value), windows);

    // Only a Windows value is refused where the directory is used.
    QCOMPARE(kanriDirRefusal(value).has_value(), windows);
    QCOMPARE(tenkaiDirRefusal(value).has_value(), windows);
}

void DirectoryValuesTest::pathsTheFileKeeps_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");

    QTest::newRow("kanji and kana") << "/srv/文書管理/ﾌｫﾙﾀﾞ" << false;
    QTest::newRow("NEC and IBM extensions") << "/srv/①㈱髙" << false;
    QTest::newRow("full-width tilde comes back as itself") << "/srv/4月～6月" << false;
    // Both signs share one code in code page 932, and reading that code gives the full-width
    // tilde, so the path would name another directory after a restart.
    QTest::newRow("wave dash comes back as the full-width tilde") << "/srv/4月〜6月" << true;
    QTest::newRow("double vertical line") << "/srv/a‖b" << true;
    QTest::newRow("overline comes back as a tilde") << "/srv/‾" << true;
    QTest::newRow("accented letter without a form") << "/srv/Ærø" << true;
    QTest::newRow("line feed, which would end the settings line") << "/srv/a\nb" << true;
    QTest::newRow("carriage return") << "/srv/a\rb" << true;
    QTest::newRow("tab") << "/srv/a\tb" << true;
}

void DirectoryValuesTest::pathsTheFileKeeps()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    QCOMPARE(settingsDirectoryRefusal(path).has_value(), refused);
}

QTEST_GUILESS_MAIN(DirectoryValuesTest)
#include "directoryvalues_test.moc"
