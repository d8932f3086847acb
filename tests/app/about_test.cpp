// The version window: its controls where the layout puts them, its frame,
// closing it, and what "ｼｽﾃﾑ情報(&S)..." starts or says.

#include "About.h"
#include "ScriptedPrompter.h"
#include "Twips.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kvr;
using namespace kvr::test;

namespace {

// A temporary stand-in for the machine: the registry file and folders of
// programs that report their own name to a marker file when started.
class FakeMachine {
public:
    // The bin folder is made at once, so the search path names a real folder even in a row that
    // puts no program there.
    FakeMachine() { QDir(m_dir.path()).mkpath(QStringLiteral("bin")); }

    QString root() const { return m_dir.path(); }
    QString storeFile() const { return m_dir.filePath(QStringLiteral("Kavrun.ini")); }
    QString searchPath() const { return m_dir.filePath(QStringLiteral("bin")); }
    // The file comes into being when one of the fake programs runs; until then its absence means
    // that nothing was started.
    QString marker() const { return m_dir.filePath(QStringLiteral("started")); }

    // A program at root/relativePath; "bin/…" puts it on the search path.
    QString addProgram(const QString& relativePath) const
    {
        const QString path = m_dir.filePath(relativePath);
        // Opening a file does not create its folder, so tools, msinfo or bin must exist before the
        // program is written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // The empty path tells the caller that the program could not be written;
        // systemInformation() stops the row on it.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/bin/sh\nprintf '%s' \"${0##*/}\" > '" + QFile::encodeName(marker()) + "'\n");
        // Closing flushes the script and gives up the write handle; the system may refuse to
        // execute a file that is still open for writing.
        file.close();
        // A newly created file has no execute permission, and without it the program could be
        // neither found as an executable nor started.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // The store's text; "<root>" stands for the machine's folder.
    void writeStore(QString text) const
    {
        // The temporary folder has a different name in each run, so the rows cannot spell it out.
        // The text comes in by value, which leaves the caller's string as it was.
        text.replace(QStringLiteral("<root>"), root());
        QFile file(storeFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QString started() const
    {
        // A marker that cannot be opened gives an empty string, the same value the rows use for
        // "no program started".
        QFile file(marker());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    // The destructor deletes the folder with all its contents, so the machine must outlive the
    // window that looks things up in it.
    QTemporaryDir m_dir;
};

QRect twipsRect(int left, int top, int width, int height)
{
    return twips::toPixels(left, top, width, height);
}

}  // namespace

// Each test builds its own About around a ScriptedPrompter, which collects the requested message
// boxes in boxes, so a box can be checked without anyone answering it. Qt Test runs the private
// slots by itself and feeds each name_data() to the slot called name().
class AboutTest : public QObject {
    Q_OBJECT

private slots:
    // PATH belongs to the whole process. init() and cleanup() run around every data row, even a
    // failing one, so the PATH set by systemInformation() does not leak into the next row.
    void init() { m_savedPath = qgetenv("PATH"); }
    void cleanup() { qputenv("PATH", m_savedPath); }

    void controls_data();
    void controls();
    void titleIsEighteenPointBlack();
    void iconShowsProgramIconOnGrey();
    void etchedSeparator_data();
    void etchedSeparator();
    void fixedDialogCentredOverOpener();
    void closes_data();
    void closes();
    void systemInformation_data();
    void systemInformation();

private:
    QByteArray m_savedPath;
};

void AboutTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("place");

    // Positions are written in twips. Where a pixel is 15 twips, as at 96 dots per inch, this is a
    // square of 36 pixels at 16,16. The empty text switches off the text check for this row, since
    // the label carries a picture.
    QTest::newRow("picIcon") << "picIcon"
                             << "QLabel"
                             << "" << twipsRect(240, 240, 540, 540);
    QTest::newRow("lblTitle") << "lblTitle"
                              << "QLabel"
                              << "Kavrun" << twipsRect(1050, 240, 4185, 480);
    QTest::newRow("lblVersion") << "lblVersion"
                                << "QLabel"
                                << "Ver1.00  10/MAR/1999" << twipsRect(1050, 780, 4092, 225);
    QTest::newRow("cmdSysInfo") << "cmdSysInfo"
                                << "QPushButton"
                                << "ｼｽﾃﾑ情報(&S)..." << twipsRect(2460, 2640, 1452, 345);
    QTest::newRow("cmdOK") << "cmdOK"
                           << "QPushButton"
                           << "OK" << twipsRect(4200, 2640, 1467, 345);
    QTest::newRow("Label6") << "Label6"
                            << "QLabel"
                            << "KVRに関する一般的な質問、お問い合わせは、E-Mail をご利用ください。"
                            << twipsRect(180, 3240, 5535, 255);
}

void AboutTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, place);

    ScriptedPrompter prompter;
    // Naming a store file that does not exist keeps the settings of the computer running the test
    // out of the window.
    About about(prompter, SystemInfo(QStringLiteral("/nonexistent/Kavrun.ini")), nullptr);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QWidget* control = about.findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // className() gives the exact class, so a subclass with its own Q_OBJECT would fail here
    // although findChild() accepts it.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QVERIFY(control->isVisible());
    // geometry() is relative to the parent widget, so these places hold for controls laid directly
    // on the window.
    QCOMPARE(control->geometry(), place);
    // The texts are compared with their access-key marks, so the "&" in "(&S)" has to be present.
    if (auto* label = qobject_cast<QLabel*>(control); label && !text.isEmpty())
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(control))
        QCOMPARE(button->text(), text);
}

void AboutTest::titleIsEighteenPointBlack()
{
    ScriptedPrompter prompter;
    About about(prompter, SystemInfo(), nullptr);
    auto* title = about.findChild<QLabel*>(QStringLiteral("lblTitle"));
    QVERIFY(title);
    // pointSizeF() returns -1 for a font sized in pixels, so this holds only if the title's size
    // was given in points.
    QCOMPARE(title->font().pointSizeF(), 18.0);
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::black));
    auto* version = about.findChild<QLabel*>(QStringLiteral("lblVersion"));
    QVERIFY(version);
    // The flags may also carry a vertical alignment, hence the test of one bit instead of a
    // comparison.
    QVERIFY(version->alignment() & Qt::AlignHCenter);
}

void AboutTest::iconShowsProgramIconOnGrey()
{
    ScriptedPrompter prompter;
    About about(prompter, SystemInfo(), nullptr);
    auto* icon = about.findChild<QLabel*>(QStringLiteral("picIcon"));
    QVERIFY(icon);
    QVERIFY(!icon->pixmap().isNull());
    // A label paints its Window colour only when it fills its own background; the right palette
    // colour alone would leave the grey invisible.
    QVERIFY(icon->autoFillBackground());
    QCOMPARE(icon->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
}

void AboutTest::etchedSeparator_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("y");
    QTest::addColumn<QColor>("colour");

    // The two lines lie 15 twips apart, one pixel at 96 dots per inch: rows 162 and 163. Grey
    // directly above white gives the engraved look, so swapping the colours or leaving a gap would
    // spoil it.
    QTest::newRow("grey line above") << "Line1(1)" << 2430 << QColor(0x80, 0x80, 0x80);
    QTest::newRow("white line below") << "Line1(0)" << 2445 << QColor(Qt::white);
}

void AboutTest::etchedSeparator()
{
    QFETCH(QString, name);
    QFETCH(int, y);
    QFETCH(QColor, colour);

    ScriptedPrompter prompter;
    About about(prompter, SystemInfo(), nullptr);
    auto* line = about.findChild<QFrame*>(name);
    QVERIFY(line);
    QCOMPARE(line->x(), twips::toPixelsX(225));
    // The right end is converted from its own twips position, not from a converted width, so
    // rounding cannot shift the end point.
    QCOMPARE(line->x() + line->width(), twips::toPixelsX(5657));
    QCOMPARE(line->y(), twips::toPixelsY(y));
    QCOMPARE(line->height(), 1);
    QCOMPARE(line->palette().color(QPalette::Window), colour);
}

void AboutTest::fixedDialogCentredOverOpener()
{
    QWidget opener;
    opener.setGeometry(100, 120, 600, 400);
    opener.show();
    QVERIFY(QTest::qWaitForWindowExposed(&opener));

    ScriptedPrompter prompter;
    About about(prompter, SystemInfo(), &opener);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));

    QCOMPARE(about.objectName(), QStringLiteral("About"));
    QCOMPARE(about.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 KVR"));
    QCOMPARE(about.size(), twips::toPixels(5835, 3630));
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    const Qt::WindowFlags flags = about.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(about.isModal());
    // The centre is taken from where the opener really is, because a window manager may not honour
    // the position asked for above.
    const QPoint openerCentre = QRect(opener.mapToGlobal(QPoint(0, 0)), opener.size()).center();
    // QRect::center() works in whole pixels and rounds for even sizes, so two centred windows may
    // differ by one. manhattanLength() adds the horizontal and vertical distances, so the slack is
    // one pixel in total.
    QVERIFY2((about.frameGeometry().center() - openerCentre).manhattanLength() <= 1,
             qPrintable(QStringLiteral("about centred at %1,%2, opener at %3,%4")
                            .arg(about.frameGeometry().center().x())
                            .arg(about.frameGeometry().center().y())
                            .arg(openerCentre.x())
                            .arg(openerCentre.y())));
}

void AboutTest::closes_data()
{
    QTest::addColumn<int>("key");  // 0: click cmdOK
    QTest::newRow("cmdOK clicked") << 0;
    QTest::newRow("Enter: OK is the default button") << int(Qt::Key_Return);
    QTest::newRow("Esc: OK is the cancel button") << int(Qt::Key_Escape);
}

void AboutTest::closes()
{
    QFETCH(int, key);

    ScriptedPrompter prompter;
    About about(prompter, SystemInfo(), nullptr);
    about.show();
    // Two of the rows press keys, so the window must be active and not merely on the screen.
    QVERIFY(QTest::qWaitForWindowActive(&about));
    // QDialog emits finished for accepting as well as rejecting, so one spy serves OK, Enter and
    // Esc alike.
    QSignalSpy finished(&about, &QDialog::finished);
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("cmdOK"));
    QVERIFY(ok);
    QVERIFY(ok->isDefault());
    // The key goes to the dialog itself and not to the button: QDialog turns Enter into a click on
    // the default button and Esc into a rejection.
    if (key == 0)
        QTest::mouseClick(ok, Qt::LeftButton);
    else
        QTest::keyClick(&about, Qt::Key(key));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!about.isVisible());
    QVERIFY(prompter.boxes.isEmpty());
}

void AboutTest::systemInformation_data()
{
    QTest::addColumn<QString>("store");         // the registry file's text; empty: no file
    QTest::addColumn<QStringList>("programs");  // programs on the machine, under its folder
    QTest::addColumn<QString>("started");       // the program that reports; empty: the box

    // Each header ends with a newline, so a row can append values and then a second section by
    // plain concatenation.
    const QString msinfo = QStringLiteral("[SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n");
    const QString location = QStringLiteral("[SOFTWARE\\Microsoft\\Shared Tools Location]\n");

    // hardinfo is on the search path too, so the row shows that the store is asked before PATH.
    QTest::newRow("store PATH names the tool") << msinfo + "PATH=<root>/tools/store-tool\n"
                                               << QStringList{"tools/store-tool", "bin/hardinfo"} << "store-tool";
    // MSINFO names a folder, not a program; MSINFO32.EXE is looked for inside it.
    QTest::newRow("store location holds MSINFO32.EXE")
        << location + "MSINFO=<root>/msinfo\n"
        << QStringList{"msinfo/MSINFO32.EXE", "bin/hardinfo"} << "MSINFO32.EXE";
    QTest::newRow("store PATH wins over location")
        << msinfo + "PATH=<root>/tools/store-tool\n" + location + "MSINFO=<root>/msinfo\n"
        << QStringList{"tools/store-tool", "msinfo/MSINFO32.EXE"} << "store-tool";
    // other.exe makes the folder exist without the wanted program, so finding the folder must not
    // be enough to end the search.
    QTest::newRow("location without MSINFO32.EXE: tool on PATH")
        << location + "MSINFO=<root>/msinfo\n"
        << QStringList{"msinfo/other.exe", "bin/kinfocenter"} << "kinfocenter";
    QTest::newRow("no store: tool on PATH") << "" << QStringList{"bin/gnome-system-monitor"} << "gnome-system-monitor";
    // The programs are listed in the opposite order to the expected preference, so the order of
    // creation cannot produce the result.
    QTest::newRow("hardinfo before gnome-system-monitor")
        << "" << QStringList{"bin/gnome-system-monitor", "bin/hardinfo"} << "hardinfo";
    QTest::newRow("nothing anywhere: the box") << "" << QStringList{} << "";
    // A PATH that is set is used as it stands: nothing else is tried.
    QTest::newRow("store PATH names a missing program: the box") << msinfo + "PATH=<root>/tools/absent\n"
                                                                 << QStringList{"bin/hardinfo"} << "";
    QTest::newRow("store PATH names a missing program, location set: the box")
        << msinfo + "PATH=<root>/tools/absent\n" + location + "MSINFO=<root>/msinfo\n"
        << QStringList{"msinfo/MSINFO32.EXE", "bin/hardinfo"} << "";
    QTest::newRow("store PATH is a 32-bit number: the box") << msinfo + "PATH=dword:0000001a\n"
                                                            << QStringList{"bin/hardinfo"} << "";
    // An empty value still counts as set, unlike an absent one: hardinfo is available but is not
    // started.
    QTest::newRow("store PATH is empty: the box") << msinfo + "PATH=\n" << QStringList{"bin/hardinfo"} << "";
    // With no program on the machine, this row shows that the bytes start nothing, but not whether
    // PATH would have been tried.
    QTest::newRow("store PATH is binary, nothing on PATH: the box") << msinfo + "PATH=hex:2f,62,69,6e\n"
                                                                    << QStringList{} << "";
    // Kavrun.ini is the store itself. It exists but has no execute permission, so the failure
    // comes from starting it and not from looking it up.
    QTest::newRow("store PATH names a file that will not start: the box") << msinfo + "PATH=<root>/Kavrun.ini\n"
                                                                          << QStringList{"bin/hardinfo"} << "";
    // The file holds a quoted string with the escape \0. The text behind it has to be dropped;
    // kept, it would make a path that names no program.
    QTest::newRow("store PATH cut at its NUL names the tool") << msinfo + "PATH=\"<root>/tools/store-tool\\0 --junk\"\n"
                                                              << QStringList{"tools/store-tool"} << "store-tool";
}

void AboutTest::systemInformation()
{
    QFETCH(QString, store);
    QFETCH(QStringList, programs);
    QFETCH(QString, started);

    FakeMachine machine;
    if (!store.isEmpty())
        machine.writeStore(store);
    for (const QString& program : programs)
        QVERIFY(!machine.addProgram(program).isEmpty());
    // PATH is replaced, not extended, so a hardinfo installed on the computer running the test
    // cannot be picked up. This has to happen before the click that starts the search.
    qputenv("PATH", QFile::encodeName(machine.searchPath()));

    ScriptedPrompter prompter;
    About about(prompter, SystemInfo(machine.storeFile()), nullptr);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* sysInfo = about.findChild<QPushButton*>(QStringLiteral("cmdSysInfo"));
    QVERIFY(sysInfo);
    QTest::mouseClick(sysInfo, Qt::LeftButton);

    if (started.isEmpty()) {
        QCOMPARE(prompter.boxes.size(), 1);
        QCOMPARE(prompter.boxes.first(),
                 box(QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません"), QStringLiteral("Kavrun"), BoxIcon::None));
        // A program started by mistake runs in its own process and needs time to write the marker;
        // checked at once, the marker would be absent in either case.
        QTest::qWait(200);
        QCOMPARE(machine.started(), QString());
    } else {
        // The program reports from another process some time after the click, so the marker is
        // read again until it matches or the time runs out.
        QTRY_COMPARE(machine.started(), started);
        QVERIFY(prompter.boxes.isEmpty());
    }
    // Neither outcome closes the version window.
    QVERIFY(about.isVisible());
}

QTEST_MAIN(AboutTest)
#include "about_test.moc"
