// KVRFILE.INI: how lines reach the rows, how values reach the settings
// variables, and what a rewrite leaves on disk.

#include "TestDirectory.h"

#include "FailingFileWriter.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

using namespace kvr;

namespace {

// The file a fresh table writes: every key of the table, in order, with "=".
const QByteArray kFreshFile =
    "[Check OUT]=\r\nTenkai Option=\r\nTenkai Dir=\r\nLHA_FILE_NO=\r\nBK_2=\r\nBK_3=\r\nBK_4=\r\n"
    "[CHECK IN]=\r\nFile Delete=\r\nVer Ini=\r\nKanri Dir=\r\nTemp1=\r\nCHAR_FORT_SIZE_LIST=\r\n"
    "CHAR_FONT_SIZE_CLIP=\r\nCHAR_FONT_SIZE_CHANGE=\r\n[Font_Type]=\r\nCHAR_FORT_TYPE_LIST=\r\n"
    "CHAR_FONT_TYPE_CLIP=\r\nCHAR_FONT_TYPE_CHANGE=\r\n[Windows_Size]=\r\nMAS_HEIGHT=\r\nMAS_LEFT=\r\n"
    "MAS_SCALEWIDTH=\r\nMAS_TOP=\r\nMAS_WIDTH=\r\nMAS_SCALEHEIGHT=\r\nLIST_HEIGHT=\r\nTAG1_DAT=\r\n"
    "TAG2_DAT=\r\nTAG3_DAT=\r\nTAG4_DAT=\r\nTAG5_DAT=\r\nTAG6_DAT=\r\nTAG7_DAT=\r\nTAG8_DAT=\r\n"
    "TAG9_DAT=\r\nTAG10_DAT=\r\n";

// Puts content on disk, then reads it back through the production path. Ini_File_READ is given no
// path, so dir must already exist as the place where the settings are looked for. A successful
// read also applies the values to the variables, which is why callers can check Kanri_Dir or
// Tenkai_Option directly.
Settings readFile(const test::TestDirectory& dir, const QByteArray& content)
{
    dir.write(QStringLiteral("KVRFILE.INI"), content);
    Settings settings;
    // The table must be filled first: lines are matched against its keys, and a line that fits
    // none of them is dropped.
    Ini_Table_INIT(settings);
    Ini_File_READ(settings);
    return settings;
}

using Values = QList<QPair<QString, QString>>;

}  // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which QtTest then runs
// once per row. Tests that touch the disk make their own TestDirectory, so no KVRFILE.INI carries
// over from one row to the next.
class SettingsFileTest : public QObject {
    Q_OBJECT
private slots:
    void linesReachTheirRows_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Values>("rows");
        const QString kanri = QStringLiteral("Kanri Dir");
        QTest::newRow("only the first = separates")
            << QByteArray("Kanri Dir=D:\\store=old\r\n") << Values{{kanri, QStringLiteral("D:\\store=old")}};
        // With no "=" to cut at, the whole line is stored, key included, so the value is "Kanri
        // Dir" and not empty.
        QTest::newRow("a line without = is its own value")
            << QByteArray("Kanri Dir\r\n") << Values{{kanri, QStringLiteral("Kanri Dir")}};
        // QString() compares equal to an empty string, so this row and the next assert that
        // nothing was stored, not that the value is null.
        QTest::newRow("keys compare case-sensitively") << QByteArray("kanri dir=X\r\n") << Values{{kanri, QString()}};
        QTest::newRow("a key must start the line") << QByteArray(" Kanri Dir=X\r\n") << Values{{kanri, QString()}};
        // Lines are matched by how they begin, yet "TAG10_DAT" does not begin with "TAG1_DAT": the
        // fifth character is "0" against "_". The longer key comes first in the file to show that
        // order does not matter.
        QTest::newRow("TAG1_DAT and TAG10_DAT keep their rows")
            << QByteArray("TAG10_DAT=b\r\nTAG1_DAT=a\r\n")
            << Values{{QStringLiteral("TAG1_DAT"), QStringLiteral("a")},
                      {QStringLiteral("TAG10_DAT"), QStringLiteral("b")}};
        QTest::newRow("the last of repeated keys wins") << QByteArray("Temp1=a\r\nTemp1=b\r\nTemp1=c\r\n")
                                                        << Values{{QStringLiteral("Temp1"), QStringLiteral("c")}};
        // The "X" between key and "=" is lost: the value starts after the "=", and a rewrite would
        // put the line back as "Temp1=y".
        QTest::newRow("a longer line goes to the key it begins with")
            << QByteArray("Temp1X=y\r\n") << Values{{QStringLiteral("Temp1"), QStringLiteral("y")}};
        QTest::newRow("LF line ends") << QByteArray("Temp1=a\nBK_2=b\n")
                                      << Values{{QStringLiteral("Temp1"), QStringLiteral("a")},
                                                {QStringLiteral("BK_2"), QStringLiteral("b")}};
        QTest::newRow("no line end after the last line")
            << QByteArray("BK_2=b\r\nTemp1=a")
            << Values{{QStringLiteral("Temp1"), QStringLiteral("a")}, {QStringLiteral("BK_2"), QStringLiteral("b")}};
        QTest::newRow("unknown and empty lines are skipped")
            << QByteArray("\r\n; note\r\n\r\nBK_3=3\r\n") << Values{{QStringLiteral("BK_3"), QStringLiteral("3")}};
        // Section heads are ordinary keys of the table, so a head without "=" follows the same
        // rule as any other line and becomes its own value.
        QTest::newRow("a section head line")
            << QByteArray("[CHECK IN]\r\n") << Values{{QStringLiteral("[CHECK IN]"), QStringLiteral("[CHECK IN]")}};
        // The second byte of 表 (95 5C) equals a backslash. The line has to be decoded as two-byte
        // characters; treating each 5C as a separator would split the character.
        QTest::newRow("code page 932 values, with 0x5C trail bytes")
            << QByteArray::fromHex("4B616E7269204469723D443A5C955C8EA65C") + "\r\n"  // Kanri Dir=D:\表示\ .
            << Values{{kanri, QStringLiteral("D:\\表示\\")}};
        // Half-width katakana take one byte each, next to two-byte kanji: the ten bytes here
        // decode to eight characters.
        QTest::newRow("half-width katakana") << QByteArray("Tenkai Dir=") + QByteArray::fromHex("90568B4BCCABD9C0DEB0")
                + "\r\n" << Values{{QStringLiteral("Tenkai Dir"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ")}};
    }
    void linesReachTheirRows()
    {
        QFETCH(QByteArray, file);
        QFETCH(Values, rows);
        test::TestDirectory dir;
        const Settings settings = readFile(dir, file);
        // The row count is fixed by the table. Unknown lines and repeated keys in the file must
        // not add rows.
        QCOMPARE(settings.IniData.size(), 37);
        for (const auto& [key, value] : rows)
            QCOMPARE(settings.value(key), value);
    }

    // The start value 9 tells two outcomes apart: 9 afterwards means the text was rejected and the
    // variable left alone, 0 means it was read as zero.
    void valuesReachTheVariables_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("startValue");
        QTest::addColumn<qint64>("expected");
        const QString option = QStringLiteral("Tenkai Option");
        const QString number = QStringLiteral("LHA_FILE_NO");
        const QString del = QStringLiteral("File Delete");
        QTest::newRow("leading blank as the dialog writes it") << option << " 1" << qint64(9) << qint64(1);
        QTest::newRow("blanks at both ends") << del << "  2  " << qint64(9) << qint64(2);
        QTest::newRow("text after the number") << del << "2 (keep)" << qint64(9) << qint64(2);
        QTest::newRow("no number gives 0") << option << "yes" << qint64(9) << qint64(0);
        // Halves go to the even neighbour, so 12.5 gives 12 while 13.5 gives 14. Ordinary rounding
        // up would give 13 for the first.
        QTest::newRow("12.5 rounds to even 12") << option << "12.5" << qint64(9) << qint64(12);
        QTest::newRow("13.5 rounds to even 14") << option << "13.5" << qint64(9) << qint64(14);
        QTest::newRow("0.5 rounds to 0") << del << ".5" << qint64(9) << qint64(0);
        QTest::newRow("1.6 rounds up") << del << "1.6" << qint64(9) << qint64(2);
        // Rounding comes before the range check: -0.4 becomes 0, which fits an unsigned byte,
        // although the text is negative.
        QTest::newRow("-0.4 rounds to 0, a byte") << option << "-0.4" << qint64(9) << qint64(0);
        QTest::newRow("exponent") << number << "1.5E3" << qint64(9) << qint64(1500);
        // "D" marks an exponent just as "E" does, so 2D2 is 2 × 100.
        QTest::newRow("D exponent") << number << "2D2" << qint64(9) << qint64(200);
        // Too small a number counts as 0, whereas one too large, such as 1e999 below, leaves the
        // variable unchanged.
        QTest::newRow("tiny exponent is 0") << number << "1e-999" << qint64(9) << qint64(0);
        QTest::newRow("plus sign") << number << "+42" << qint64(9) << qint64(42);
        QTest::newRow("byte upper bound") << option << "255" << qint64(9) << qint64(255);
        QTest::newRow("above a byte keeps the old value") << option << "256" << qint64(9) << qint64(9);
        // The pair around the upper bound shows the same order of steps: 254.5 goes to the even
        // 254 and fits, 255.5 goes to 256 and is rejected.
        QTest::newRow("254.5 stays a byte") << del << "254.5" << qint64(9) << qint64(254);
        QTest::newRow("255.5 rounds out of a byte") << del << "255.5" << qint64(9) << qint64(9);
        QTest::newRow("negative byte keeps the old value") << del << "-1" << qint64(9) << qint64(9);
        QTest::newRow("int32 maximum") << number << "2147483647" << qint64(9) << qint64(2147483647);
        QTest::newRow("int32 minimum") << number << "-2147483648" << qint64(9) << qint64(-2147483648LL);
        QTest::newRow("above int32 keeps the old value") << number << "2147483648" << qint64(9) << qint64(9);
        QTest::newRow("huge exponent keeps the old value") << number << "1e999" << qint64(9) << qint64(9);
        // Empty text is handled per key: LHA_FILE_NO and File Delete become 0, but Tenkai Option
        // keeps its value. A shared conversion for all three would break one of these rows.
        QTest::newRow("empty LHA_FILE_NO is 0") << number << "" << qint64(9) << qint64(0);
        QTest::newRow("empty Tenkai Option keeps the old value") << option << "" << qint64(9) << qint64(9);
        QTest::newRow("empty File Delete is 0") << del << "" << qint64(9) << qint64(0);
    }
    void valuesReachTheVariables()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(qint64, startValue);
        QFETCH(qint64, expected);
        Settings settings;
        Ini_Table_INIT(settings);
        // All three variables get the start value, whichever key is tested. Two of them are bytes,
        // so a start value must lie within 0 to 255 to survive the cast.
        settings.Tenkai_Option = static_cast<quint8>(startValue);
        settings.Lha_File_No = static_cast<qint32>(startValue);
        settings.File_Delete = static_cast<quint8>(startValue);
        // setValue changes the row; the variable follows when Ini_Values_APPLY runs.
        settings.setValue(key, value);
        Ini_Values_APPLY(settings);
        const qint64 actual = key == QStringLiteral("Tenkai Option") ? settings.Tenkai_Option
            : key == QStringLiteral("File Delete")                   ? settings.File_Delete
                                                                     : settings.Lha_File_No;
        QCOMPARE(actual, expected);
    }

    // Unlike numbers, directories are not trimmed: the blanks on both sides of " D:\store " are
    // part of the value, and just the line end is removed.
    void directoriesAreTakenAsTheyStand()
    {
        test::TestDirectory dir;
        const Settings settings = readFile(dir, "Kanri Dir= D:\\store \r\nTenkai Dir=C:\\out\r\n");
        QCOMPARE(settings.Kanri_Dir, QStringLiteral(" D:\\store "));
        QCOMPARE(settings.Tenkai_Dir, QStringLiteral("C:\\out"));
    }

    void missingFileKeepsStartValues()
    {
        test::TestDirectory dir;
        Settings settings;
        Ini_Table_INIT(settings);
        // Applying an empty LHA_FILE_NO would set 0, so a surviving 5 proves that the missing file
        // ended the read early.
        settings.Lha_File_No = 5;
        Ini_File_READ(settings);
        QCOMPARE(settings.Lha_File_No, 5);  // APPLY did not run
        QCOMPARE(settings.value(QStringLiteral("File Delete")), QString());
        QVERIFY(Ini_File_WRITE(settings).ok);
        QCOMPARE(dir.read(QStringLiteral("KVRFILE.INI")), kFreshFile);
    }

    // Reading turns an empty File Delete into "0" in its row as well as in the variable, so the
    // rewrite differs from the fresh file in that one line. The other keys are written although
    // the input lacked them.
    void emptyFileDeleteIsWrittenAsZero()
    {
        test::TestDirectory dir;
        const Settings settings = readFile(dir, "File Delete=\r\n");
        QVERIFY(Ini_File_WRITE(settings).ok);
        QByteArray expected = kFreshFile;
        expected.replace("File Delete=\r\n", "File Delete=0\r\n");
        QCOMPARE(dir.read(QStringLiteral("KVRFILE.INI")), expected);
    }

    // Rows that feed no variable, Japanese values and bytes that are not code
    // page 932 all come back byte for byte; dropped lines are gone.
    void rewriteKeepsEveryRow()
    {
        test::TestDirectory dir;
        QByteArray file = kFreshFile;
        file.replace("Tenkai Option=\r\n", "Tenkai Option= 1\r\n");
        // File Delete needs a number here. Left empty it would come back as "0", and the
        // byte-for-byte comparison at the end would fail.
        file.replace("File Delete=\r\n", "File Delete=2\r\n");
        file.replace("Kanri Dir=\r\n", "Kanri Dir=D:\\" + QByteArray::fromHex("95B68F91") + "\\\r\n");  // 文書
        file.replace("MAS_LEFT=\r\n", "MAS_LEFT=1200\r\n");
        // These bytes have no regular meaning in the code page; 0x81 opens a two-byte character,
        // but the blank after it cannot complete one. The trailing blank must survive too.
        file.replace("TAG3_DAT=\r\n", "TAG3_DAT=\x80\xA0\xFD|\x81 \r\n");
        // ① and ㈱ are vendor extensions that plain Shift_JIS lacks, and 81 60 maps to the
        // full-width tilde in code page 932, so a near-identical codec would fail here.
        file.replace("TAG10_DAT=\r\n", "TAG10_DAT=\x87\x40\x87\x8A\x81\x60\r\n");  // ①㈱～
        const Settings settings = readFile(dir, file + "kanri dir=dropped\r\n");
        QCOMPARE(settings.Kanri_Dir, QStringLiteral("D:\\文書\\"));
        QCOMPARE(settings.value(QStringLiteral("TAG10_DAT")), QStringLiteral("①㈱～"));
        const IniWriteResult written = Ini_File_WRITE(settings);
        QVERIFY2(written.ok, qPrintable(written.error));
        QCOMPARE(dir.read(QStringLiteral("KVRFILE.INI")), file);
    }

    void valueWithoutCodePage932FormIsRefused()
    {
        test::TestDirectory dir;
        Settings settings = readFile(dir, kFreshFile);
        // The é has no code page 932 form. The write must stop and name the key rather than store
        // a substitute character, which would point to another directory.
        settings.setValue(QStringLiteral("Kanri Dir"), QStringLiteral("/home/josé/"));
        const IniWriteResult written = Ini_File_WRITE(settings);
        QVERIFY(!written.ok);
        QVERIFY2(written.error.contains(QStringLiteral("Kanri Dir")), qPrintable(written.error));
        QCOMPARE(dir.read(QStringLiteral("KVRFILE.INI")), kFreshFile);
    }

    // The limit counts characters, not bytes, and applies to lines that match a key. The six
    // characters of "Temp1=" count towards it: 6 + 32761 is still read, one more ends the reading.
    void longLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("readOn");
        const QByteArray key = "Temp1=";
        QTest::newRow("keyed line of 32767 characters") << key + QByteArray(32767 - key.size(), 'x') << true;
        QTest::newRow("keyed line of 32768 characters") << key + QByteArray(32768 - key.size(), 'x') << false;
        // 32761 two-byte characters plus the key make 65528 bytes but 32767 characters, so the
        // line is accepted.
        QTest::newRow("32767 two-byte characters")
            << key + QByteArray::fromHex("8EA6").repeated(32767 - key.size()) << true;
        QTest::newRow("unkeyed line of 40000 characters") << QByteArray(40000, 'x') << true;
    }
    void longLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, readOn);
        test::TestDirectory dir;
        // The long line sits between markers: BK_2 shows that rows read before it stay, BK_3
        // whether reading went on, and the empty File Delete, which turns into "0", whether the
        // values were applied.
        const Settings settings =
            readFile(dir, "Tenkai Option=1\r\nBK_2=before\r\n" + line + "\r\nBK_3=after\r\nFile Delete=\r\n");
        QCOMPARE(settings.value(QStringLiteral("BK_2")), QStringLiteral("before"));
        QCOMPARE(settings.value(QStringLiteral("BK_3")), readOn ? QStringLiteral("after") : QString());
        // After an aborted read the row for Tenkai Option was already filled, yet the variable
        // keeps its start value 0, because applying comes after the last line.
        QCOMPARE(settings.Tenkai_Option, quint8(readOn ? 1 : 0));
        QCOMPARE(settings.value(QStringLiteral("File Delete")), readOn ? QStringLiteral("0") : QString());
        if (readOn && line.startsWith("Temp1="))
            QCOMPARE(settings.value(QStringLiteral("Temp1")).size(), 32767 - 6);
    }

    void writeFailingHalfWayKeepsTheOldFile_data()
    {
        QTest::addColumn<qint64>("failAfterBytes");
        QTest::newRow("nothing written") << qint64(0);
        QTest::newRow("half-way") << qint64(200);
        QTest::newRow("all but the last byte") << qint64(kFreshFile.size() + 8 - 1);
    }
    void writeFailingHalfWayKeepsTheOldFile()
    {
        QFETCH(qint64, failAfterBytes);
        test::TestDirectory dir;
        const QByteArray old = "Kanri Dir=D:\\old\r\n";
        Settings settings = readFile(dir, old);
        // The new value must differ from the one on disk, or an overwritten file could pass for
        // the old one.
        settings.setValue(QStringLiteral("Kanri Dir"), QStringLiteral("D:\\newer"));
        test::FailingFileWriter fullDisk;
        fullDisk.failAfterBytes = failAfterBytes;
        const IniWriteResult written = Ini_File_WRITE(settings, fullDisk);
        QVERIFY(!written.ok);
        QVERIFY(!written.error.isEmpty());
        QCOMPARE(dir.read(QStringLiteral("KVRFILE.INI")), old);
        // Hidden files are listed too, so a temporary file left behind by the failed write would
        // show up even under a dot name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("KVRFILE.INI")});
    }

    // The application path is state shared by the whole program. The first check needs it to be
    // unset by earlier tests, and the null string at the end returns it to the executable's
    // directory.
    void appPathHasTrailingSeparator()
    {
        QCOMPARE(App_Path_GET(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        setAppPath(QStringLiteral("/tmp/elsewhere"));
        QCOMPARE(App_Path_GET(), QStringLiteral("/tmp/elsewhere/"));
        setAppPath(QString());
        QCOMPARE(App_Path_GET(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }
};

// applicationDirPath needs a QCoreApplication, which this macro creates without requiring a
// display.
QTEST_GUILESS_MAIN(SettingsFileTest)
#include "settingsfile_test.moc"
