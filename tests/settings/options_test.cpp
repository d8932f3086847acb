// The settings dialog "環境設定": what its load shows, what the option buttons
// change at once, what OK stores in the variables, the table and KVRFILE.INI,
// how the directory picker's outcome reaches its two text boxes, and the
// names a screen reader gives those boxes.

#include "Options.h"
#include "OptionsApply.h"
#include "FailingFileWriter.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "SharedStoreDialog.h"
#include "SharedStoreSetting.h"
#include "TestDirectory.h"
#include "Twips.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>

using namespace kvr;
using kvr::test::FailingFileWriter;
using kvr::test::ScriptedPrompter;
using kvr::test::TestDirectory;
using Outcome = DirectoryChoice::Outcome;

// Lets the outcome enum serve as a column type in a QTest table, where cells are kept as QVariant.
// The macro belongs at global scope, so the type is written with its full namespace instead of the
// alias.
Q_DECLARE_METATYPE(kvr::DirectoryChoice::Outcome)

namespace {

// Gives a table prepared by Ini_Table_INIT without reading any file. Tests that need what
// KVRFILE.INI holds call Ini_File_READ afterwards; the others set variables and rows by hand.
Settings freshSettings()
{
    Settings settings;
    Ini_Table_INIT(settings);
    return settings;
}

// Produces the bytes expected in KVRFILE.INI, which is compared as raw bytes and not as text. Qt
// looks the encoding up by name at run time, so the Qt build in use has to know windows-31j.
QByteArray cp932(const QString& text)
{
    QStringEncoder encoder("windows-31j");
    // encode() hands back a lazy object that refers to the encoder. The QByteArray return type
    // forces the conversion while the encoder still exists; an auto return type would leave a
    // dangling reference.
    return encoder.encode(text);
}

}  // namespace

// Drives the real dialog with simulated clicks and keys, while ScriptedPrompter plays the
// directory picker and collects the message boxes. In the slots, settings, prompter and dirSelect
// are declared before the dialog because it works on these very objects: the tests read its
// changes from them afterwards. Keep that order, so that they are destroyed after the dialog.
class OptionsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs a slot with its table through the _data suffix and runs the slot once per row,
    // with init and cleanup around each run. Renaming one of a pair alone leaves QFETCH without
    // its columns.
    void controlsSitInTheirContainers_data();
    void controlsSitInTheirContainers();
    void loadShowsTheVariables_data();
    void loadShowsTheVariables();
    void optionClickHoldsAfterCancel_data();
    void optionClickHoldsAfterCancel();
    void enterPressesNothing();
    void okStoresModeAndDeletion_data();
    void okStoresModeAndDeletion();
    void sharedStoreConnectionIsKeptPerUser();
    void directoryTexts_data();
    void directoryTexts();
    void lhaFileNoNormalised_data();
    void lhaFileNoNormalised();
    void pickerOutcomeReachesTextBox_data();
    void pickerOutcomeReachesTextBox();
    void settingsFileAfterOk();
    void failedWriteKeepsValuesAndSaysSo_data();
    void failedWriteKeepsValuesAndSaysSo();
    void pickerRefusesWhatTheFileCannotCarry_data();
    void pickerRefusesWhatTheFileCannotCarry();
    void windowsPathsStayAsTheFileHeldThem_data();
    void windowsPathsStayAsTheFileHeldThem();

private:
    // Exists from init to cleanup, so each table row starts with an empty directory. Ini_File_READ
    // and the dialog's OK use the KVRFILE.INI in it without being told a path, so no test may call
    // them before init has run.
    TestDirectory* m_directory = nullptr;
};

void OptionsTest::init()
{
    m_directory = new TestDirectory;
    // A failure in init keeps the test body from running, so no test works on settings without its
    // own directory.
    QVERIFY(m_directory->isValid());
}

void OptionsTest::cleanup()
{
    // Runs after a failed check too, since QVERIFY and QCOMPARE only return from the test slot. By
    // then the slot's dialog and settings, being locals, are already destroyed.
    delete m_directory;
    m_directory = nullptr;
}

void OptionsTest::controlsSitInTheirContainers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    // The QRect merely carries four numbers, left, top, width and height in twips, relative to the
    // container named in the same row. It is converted to pixels before it is compared.
    QTest::addColumn<QRect>("placeInTwips");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Frame1") << "Frame1"
                            << "Options" << QRect(180, 180, 5895, 2475) << "チェックアウト関係";
    QTest::newRow("Frame2") << "Frame2"
                            << "Frame1" << QRect(300, 240, 5295, 1755) << "解凍ｵﾌﾟｼｮﾝ";
    QTest::newRow("Option1") << "Option1"
                             << "Frame2" << QRect(240, 360, 2175, 180) << "ディレクトリ付解凍";
    QTest::newRow("Option2") << "Option2"
                             << "Frame2" << QRect(240, 660, 1935, 255) << "指定ディレクトリ解凍";
    QTest::newRow("Label1") << "Label1"
                            << "Frame2" << QRect(540, 1020, 1755, 255) << "解凍ディレクトリ設定";
    // A text box's caption is what a screen reader names it by: its label, not its frame.
    QTest::newRow("Text1") << "Text1"
                           << "Frame2" << QRect(2220, 960, 2895, 270) << "解凍ディレクトリ設定";
    // The index in parentheses is part of the object name, which findChild matches as a whole. The
    // same index is the argument of Options::Command1().
    QTest::newRow("Command1(0)") << "Command1(0)"
                                 << "Frame2" << QRect(3600, 1320, 1515, 315) << "ディレクトリ選択";
    QTest::newRow("Frame3") << "Frame3"
                            << "Options" << QRect(180, 2760, 5895, 1635) << "チェックイン関係";
    QTest::newRow("Check1") << "Check1"
                            << "Frame3" << QRect(420, 360, 1755, 255) << "既存ファイル削除";
    QTest::newRow("Label4") << "Label4"
                            << "Frame3" << QRect(420, 900, 1995, 255) << "文書管理ディレクトリ設定";
    QTest::newRow("Text3") << "Text3"
                           << "Frame3" << QRect(420, 1200, 3135, 255) << "文書管理ディレクトリ設定";
    // This button belongs to the dialog itself although it lies over Frame3. It lines up with
    // Text3: Frame3 starts at 2760 and Text3 at 1200 inside it, which gives 3960, the top used
    // here.
    QTest::newRow("Command1(1)") << "Command1(1)"
                                 << "Options" << QRect(3900, 3960, 1515, 315) << "ディレクトリ選択";
    QTest::newRow("cmdCancel") << "cmdCancel"
                               << "Options" << QRect(3780, 4500, 1095, 375) << "ｷｬﾝｾﾙ";
    QTest::newRow("cmdOK") << "cmdOK"
                           << "Options" << QRect(4980, 4500, 1095, 375) << "OK";
}

void OptionsTest::controlsSitInTheirContainers()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, placeInTwips);
    QFETCH(QString, caption);

    Settings settings = freshSettings();
    ScriptedPrompter prompter;
    QString dirSelect;
    // The dialog is never shown in this test, so title, parents, positions and captions must all
    // be in place when the constructor returns.
    Options dialog(settings, prompter, dirSelect);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("環境設定"));

    auto* control = dialog.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), container);
    // Both sides go through twips::toPixels, so the test holds at whatever scale that function
    // uses. It checks that the dialog uses the right twips, not that the conversion itself is
    // right.
    QCOMPARE(control->geometry(),
             twips::toPixels(placeInTwips.x(), placeInTwips.y(), placeInTwips.width(), placeInTwips.height()));

    QString shown;
    // Each kind of control keeps its caption elsewhere. QAbstractButton covers radio buttons,
    // check boxes and push buttons alike. A control of another kind leaves shown empty and fails
    // the last comparison, since no row expects an empty caption.
    if (auto* box = qobject_cast<QGroupBox*>(control))
        shown = box->title();
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        shown = button->text();
    else if (auto* label = qobject_cast<QLabel*>(control))
        shown = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QVERIFY2(edit->isReadOnly(), "the directories change only through the picker");
        // Qt keeps ownership of the returned interface, so it must not be deleted here. Asking for
        // the Name gives what is announced for the box, independent of the directory it displays.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(spoken);
        shown = spoken->text(QAccessible::Name);
    }
    QCOMPARE(shown, caption);
}

void OptionsTest::loadShowsTheVariables_data()
{
    // Only mode 1 selects Option1; any other number selects Option2 and is set to 0 in the
    // variable during load. Only deletion value 1 ticks Check1, so 0, 2 and 3 all show it
    // unticked.
    QTest::addColumn<int>("tenkaiOption");
    QTest::addColumn<int>("fileDelete");
    QTest::addColumn<bool>("option1");
    QTest::addColumn<int>("optionAfterLoad");
    QTest::addColumn<bool>("check1");

    QTest::newRow("with folders, delete") << 1 << 1 << true << 1 << true;
    QTest::newRow("into directory, keep") << 0 << 2 << false << 0 << false;
    QTest::newRow("other mode becomes 0, deletion not set") << 7 << 0 << false << 0 << false;
    QTest::newRow("255 becomes 0") << 255 << 3 << false << 0 << false;
}

void OptionsTest::loadShowsTheVariables()
{
    QFETCH(int, tenkaiOption);
    QFETCH(int, fileDelete);
    QFETCH(bool, option1);
    QFETCH(int, optionAfterLoad);
    QFETCH(bool, check1);

    Settings settings = freshSettings();
    settings.Tenkai_Option = static_cast<quint8>(tenkaiOption);
    settings.File_Delete = static_cast<quint8>(fileDelete);
    // The blanks at both ends show that load copies the variable into Text1 untrimmed.
    settings.Tenkai_Dir = QStringLiteral(" /srv/展開 ");
    settings.Kanri_Dir = QStringLiteral("/srv/kanri");
    ScriptedPrompter prompter;
    QString dirSelect;
    Options dialog(settings, prompter, dirSelect);

    QCOMPARE(dialog.Option1()->isChecked(), option1);
    QCOMPARE(dialog.Option2()->isChecked(), !option1);
    QCOMPARE(int(settings.Tenkai_Option), optionAfterLoad);
    QCOMPARE(dialog.Check1()->isChecked(), check1);
    QCOMPARE(dialog.Text1()->text(), QStringLiteral(" /srv/展開 "));
    QCOMPARE(dialog.Text3()->text(), QStringLiteral("/srv/kanri"));
    // Load may correct the variable, as in 7 becoming 0, but it must not touch the table: the row
    // is still as empty as freshSettings left it.
    QCOMPARE(settings.value(QStringLiteral("Tenkai Option")), QString());
}

void OptionsTest::optionClickHoldsAfterCancel_data()
{
    QTest::addColumn<int>("tenkaiOption");
    // Object names joined by commas, clicked from left to right. Only the state after the last
    // click is compared: for "Option2,Option1" the variable goes from 1 to 0 and back to 1.
    QTest::addColumn<QString>("click");
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<int>("expected");

    QTest::newRow("into directory, then ｷｬﾝｾﾙ") << 1 << "Option2" << false << 0;
    QTest::newRow("into directory, then Esc") << 1 << "Option2" << true << 0;
    QTest::newRow("with folders, then ｷｬﾝｾﾙ") << 0 << "Option1" << false << 1;
    QTest::newRow("back and forth, then Esc") << 1 << "Option2,Option1" << true << 1;
}

void OptionsTest::optionClickHoldsAfterCancel()
{
    QFETCH(int, tenkaiOption);
    QFETCH(QString, click);
    QFETCH(bool, byEscape);
    QFETCH(int, expected);

    Settings settings = freshSettings();
    settings.Tenkai_Option = static_cast<quint8>(tenkaiOption);
    // The row starts in agreement with the variable so that the two can be seen to part. Starting
    // from 1, a click on Option2 makes the variable 0 while the row must still read " 1" after the
    // dialog is left.
    settings.setValue(QStringLiteral("Tenkai Option"), QStringLiteral(" %1").arg(tenkaiOption));
    ScriptedPrompter prompter;
    QString dirSelect;
    Options dialog(settings, prompter, dirSelect);
    dialog.show();
    // Simulated mouse and key events need a window that is really on screen, and the later
    // isVisible checks mean something only if the dialog was visible first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    for (const QString& name : click.split(u','))
        QTest::mouseClick(dialog.findChild<QRadioButton*>(name), Qt::LeftButton);
    // Compared before the dialog is closed, which proves that the click itself changes the
    // variable. The same comparison after closing proves that cancelling does not put the old mode
    // back.
    QCOMPARE(int(settings.Tenkai_Option), expected);

    if (byEscape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog.cmdCancel(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(int(settings.Tenkai_Option), expected);
    QCOMPARE(settings.value(QStringLiteral("Tenkai Option")), QStringLiteral(" %1").arg(tenkaiOption));
    // The directory was empty at the start of this row, so a file found here could only come from
    // the dialog.
    QVERIFY(!QFile::exists(m_directory->filePath(QStringLiteral("KVRFILE.INI"))));
}

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter then presses one of
// them even when the focus is elsewhere. The loop therefore tries a radio button, the check box
// and a text box.
void OptionsTest::enterPressesNothing()
{
    // cmdOK is not the default button: Enter on any control stores nothing.
    Settings settings = freshSettings();
    ScriptedPrompter prompter;
    QString dirSelect;
    Options dialog(settings, prompter, dirSelect);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    for (QWidget* focus : {static_cast<QWidget*>(dialog.Option2()), static_cast<QWidget*>(dialog.Check1()),
                           static_cast<QWidget*>(dialog.Text1())}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
    }
    // A picker button pressed by Enter would leave the dialog open and so pass the visibility
    // check; the count of picks catches that case.
    QCOMPARE(prompter.directoryPicks, 0);
    QVERIFY(!QFile::exists(m_directory->filePath(QStringLiteral("KVRFILE.INI"))));
}

void OptionsTest::sharedStoreConnectionIsKeptPerUser()
{
    // The connection is kept outside the test directory, so cleanup does not remove it. It is
    // cleared here because an earlier run that stopped at a failed check may have left one behind.
    writeSharedStoreConnection(QString());
    Settings settings = freshSettings();
    ScriptedPrompter prompter;
    QString dirSelect;
    Options dialog(settings, prompter, dirSelect);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The button opens 共有文書庫, whose OK hands the text back.
    QTimer::singleShot(0, this, [] {
        // Runs inside the event loop of the modal dialog, which by then is the active modal
        // widget. A QVERIFY that fails here leaves only this lambda, not the test slot.
        auto* shared = qobject_cast<SharedStoreDialog*>(QApplication::activeModalWidget());
        QVERIFY(shared);
        shared->Text1()->setText(QStringLiteral(" host=db.office dbname=kavrun password=secret "));
        shared->cmdOK()->click();
    });
    // This click returns only once the modal dialog has closed, so the timer that fills it in and
    // closes it has to be queued beforehand. With the order reversed the test would hang.
    QTest::mouseClick(dialog.cmdSharedStore(), Qt::LeftButton);
    // The text comes back without its outer blanks. The inner dialog accepts the password; the
    // refusal happens only at the OK of the settings dialog.
    QCOMPARE(dialog.sharedStoreConnection(), QStringLiteral("host=db.office dbname=kavrun password=secret"));
    // A password would lie in the settings in the clear: refused, the dialog stays.
    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QCOMPARE(prompter.boxes.size(), 1);
    QCOMPARE(prompter.boxes.first().title, QStringLiteral("KVR 共有文書庫"));
    // The refused OK must leave the store untouched, not keep the connection with the password cut
    // out.
    QVERIFY(readSharedStoreConnection().isEmpty());

    // Replaces the refused text directly, without opening the inner dialog again. The same open
    // dialog must now accept OK, so a refusal does not block later attempts.
    dialog.setSharedStoreConnection(QStringLiteral("service=office sslmode=verify-full"));
    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(readSharedStoreConnection(), QStringLiteral("service=office sslmode=verify-full"));
    // Per user, never in the settings file Kavrun for Windows reads.
    QVERIFY(!m_directory->read(QStringLiteral("KVRFILE.INI")).contains("service="));
    // Leaves no connection behind in the user's own settings for later tests or programs.
    writeSharedStoreConnection(QString());
}

void OptionsTest::okStoresModeAndDeletion_data()
{
    QTest::addColumn<int>("tenkaiOption");
    QTest::addColumn<int>("fileDelete");
    QTest::addColumn<QString>("click");  // controls clicked before OK
    // The mode row is stored with a leading blank, " 0" or " 1", while the deletion row is a bare
    // "1" or "2". The comparisons are exact, so the blank counts.
    QTest::addColumn<QString>("optionRow");
    QTest::addColumn<QString>("deleteRow");
    QTest::addColumn<int>("fileDeleteAfter");

    QTest::newRow("as they were, with folders") << 1 << 1 << ""
                                                << " 1"
                                                << "1" << 1;
    QTest::newRow("as they were, into directory") << 0 << 2 << ""
                                                  << " 0"
                                                  << "2" << 2;
    QTest::newRow("deletion not set stores 2") << 1 << 0 << ""
                                               << " 1"
                                               << "2" << 2;
    // Two steps lead to this result: load turns 9 into 0 and selects Option2, then OK stores " 0"
    // from that selection.
    QTest::newRow("other mode stores 0") << 9 << 2 << ""
                                         << " 0"
                                         << "2" << 2;
    // Check1 starts unticked because the deletion value is 2, so a single click ticks it and OK
    // stores 1. The next row goes the opposite way, from 1 to 2.
    QTest::newRow("switch mode, tick deletion") << 0 << 2 << "Option1,Check1"
                                                << " 1"
                                                << "1" << 1;
    QTest::newRow("switch mode, untick deletion") << 1 << 1 << "Option2,Check1"
                                                  << " 0"
                                                  << "2" << 2;
}

void OptionsTest::okStoresModeAndDeletion()
{
    QFETCH(int, tenkaiOption);
    QFETCH(int, fileDelete);
    QFETCH(QString, click);
    QFETCH(QString, optionRow);
    QFETCH(QString, deleteRow);
    QFETCH(int, fileDeleteAfter);

    Settings settings = freshSettings();
    settings.Tenkai_Option = static_cast<quint8>(tenkaiOption);
    settings.File_Delete = static_cast<quint8>(fileDelete);
    ScriptedPrompter prompter;
    QString dirSelect;
    Options dialog(settings, prompter, dirSelect);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Splitting an empty string gives one empty name, not none. SkipEmptyParts makes the rows
    // without clicks go straight to OK.
    for (const QString& name : click.split(u',', Qt::SkipEmptyParts))
        QTest::mouseClick(dialog.findChild<QAbstractButton*>(name), Qt::LeftButton);
    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);

    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(settings.value(QStringLiteral("Tenkai Option")), optionRow);
    QCOMPARE(settings.value(QStringLiteral("File Delete")), deleteRow);
    // Variable and row must agree after OK: " 1" trimmed and converted is 1.
    QCOMPARE(int(settings.Tenkai_Option), optionRow.trimmed().toInt());
    QCOMPARE(int(settings.File_Delete), fileDeleteAfter);
    QVERIFY(prompter.boxes.isEmpty());

    // What the file says comes back the same at the next start.
    Settings reread = freshSettings();
    Ini_File_READ(reread);
    // The leading blank has to survive writing and reading, so the reader must not trim the row.
    QCOMPARE(reread.value(QStringLiteral("Tenkai Option")), optionRow);
    QCOMPARE(int(reread.Tenkai_Option), int(settings.Tenkai_Option));
    QCOMPARE(int(reread.File_Delete), fileDeleteAfter);
}

void OptionsTest::directoryTexts_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<QString>("tenkaiDir");
    QTest::addColumn<QString>("tenkaiDirRow");
    QTest::addColumn<QString>("kanriDir");
    QTest::addColumn<QString>("kanriDirRow");

    // Before: Tenkai_Dir "/old/out" (row "/old/out"), Kanri_Dir "/old/kanri/" (row "/old/kanri").
    QTest::newRow("both empty leave everything") << ""
                                                 << ""
                                                 << "/old/out"
                                                 << "/old/out"
                                                 << "/old/kanri/"
                                                 << "/old/kanri";
    QTest::newRow("plain paths") << "/srv/out"
                                 << "/srv/kanri"
                                 << "/srv/out"
                                 << "/srv/out"
                                 << "/srv/kanri"
                                 << "/srv/kanri";
    // The two directories are treated differently. For Text1 only the row is trimmed and the
    // variable keeps the blanks; for Text3 both lose them.
    QTest::newRow("blanks: variable keeps them for Text1 only") << "  /srv/展開 先 "
                                                                << " /srv/文書 "
                                                                << "  /srv/展開 先 "
                                                                << "/srv/展開 先"
                                                                << "/srv/文書"
                                                                << "/srv/文書";
    QTest::newRow("empty Text1, new Text3") << ""
                                            << "/srv/kanri"
                                            << "/old/out"
                                            << "/old/out"
                                            << "/srv/kanri"
                                            << "/srv/kanri";
    // Only spaces are cut off. A tab at either end stays in both the variable and the row.
    QTest::newRow("tabs are not blanks") << "\t/srv/out"
                                         << "/srv/kanri\t"
                                         << "\t/srv/out"
                                         << "\t/srv/out"
                                         << "/srv/kanri\t"
                                         << "/srv/kanri\t";
}

void OptionsTest::directoryTexts()
{
    QFETCH(QString, text1);
    QFETCH(QString, text3);
    QFETCH(QString, tenkaiDir);
    QFETCH(QString, tenkaiDirRow);
    QFETCH(QString, kanriDir);
    QFETCH(QString, kanriDirRow);

    Settings settings = freshSettings();
    settings.Tenkai_Dir = QStringLiteral("/old/out");
    settings.setValue(QStringLiteral("Tenkai Dir"), QStringLiteral("/old/out"));
    settings.Kanri_Dir = QStringLiteral("/old/kanri/");  // completed in place by a check-in
    settings.setValue(QStringLiteral("Kanri Dir"), QStringLiteral("/old/kanri"));

    // Calls the storing step directly, because the dialog's text boxes are read-only and could not
    // be filled with these texts by typing. The initialiser is positional: the texts are the third
    // and fourth fields, so a reordered OptionsInput would change what is tested.
    const IniWriteResult written = storeOptions(settings, OptionsInput{true, false, text1, text3, false});
    // The write really happens in the test directory. Checking it first makes a write error show
    // its own message instead of a confusing difference further down.
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(settings.Tenkai_Dir, tenkaiDir);
    QCOMPARE(settings.value(QStringLiteral("Tenkai Dir")), tenkaiDirRow);
    QCOMPARE(settings.Kanri_Dir, kanriDir);
    QCOMPARE(settings.value(QStringLiteral("Kanri Dir")), kanriDirRow);
}

void OptionsTest::lhaFileNoNormalised_data()
{
    // Halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14, -2.5 gives -2. Leading blanks
    // are skipped and text after the number is ignored, so "  41.6kb " is read as 41.6 and becomes
    // 42. Without a leading number the result is 0, not the previous value.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("storedRow");
    QTest::addColumn<int>("variable");

    // Lha_File_No is 7 before OK.
    QTest::newRow("half goes down to even") << "12.5"
                                            << "12" << 12;
    QTest::newRow("half goes up to even") << "13.5"
                                          << "14" << 14;
    QTest::newRow("negative half") << "-2.5"
                                   << "-2" << -2;
    QTest::newRow("blanks and tail") << "  41.6kb "
                                     << "42" << 42;
    QTest::newRow("no leading number") << "abc"
                                       << "0" << 0;
    QTest::newRow("empty") << ""
                           << "0" << 0;
    QTest::newRow("only blanks") << "   "
                                 << "0" << 0;
    QTest::newRow("largest") << "2147483647"
                             << "2147483647" << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int and the minus sign is
    // applied only after the literal has been read.
    QTest::newRow("smallest") << "-2147483648"
                              << "-2147483648" << int(-2147483647 - 1);
    // A number the variable cannot hold: row and variable stay as they were.
    QTest::newRow("above range kept") << "2147483648"
                                      << "2147483648" << 7;
    QTest::newRow("below range kept") << "-2147483649"
                                      << "-2147483649" << 7;
    // The value itself lies only half above the maximum, but rounding to even gives 2147483648,
    // one too many. The range must therefore be checked after rounding.
    QTest::newRow("rounds out of range kept") << "2147483647.5"
                                              << "2147483647.5" << 7;
}

void OptionsTest::lhaFileNoNormalised()
{
    QFETCH(QString, row);
    QFETCH(QString, storedRow);
    QFETCH(int, variable);

    Settings settings = freshSettings();
    // No row that is normalised yields 7, so a 7 at the end can only mean that the variable was
    // left alone.
    settings.Lha_File_No = 7;
    settings.setValue(QStringLiteral("LHA_FILE_NO"), row);

    // The input says nothing about this number: storing the options normalises the row each time,
    // whatever was changed. Both directory texts are empty and so leave the directories as they
    // are.
    QVERIFY(storeOptions(settings, OptionsInput{false, true, QString(), QString(), true}).ok);
    QCOMPARE(settings.value(QStringLiteral("LHA_FILE_NO")), storedRow);
    QCOMPARE(settings.Lha_File_No, qint32(variable));
}

// The rows follow two steps. A choice puts the path in dirSelect, a cancel puts a single blank
// there, and a frame close leaves it unchanged. Then the box takes over dirSelect unless it is
// that single blank. With "/prev" and a frame close the box shows "/prev"; after an earlier cancel
// it keeps "/old/out".
void OptionsTest::pickerOutcomeReachesTextBox_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("dirSelectBefore");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("dirSelectAfter");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("variableAfterOk");

    // Text1 shows "/old/out" and Text3 "/old/kanri" when the picker opens.
    QTest::newRow("Text1 chosen") << 0 << "" << Outcome::Chosen << "/srv/新しい"
                                  << "/srv/新しい"
                                  << "/srv/新しい"
                                  << "/srv/新しい";
    // The box shows the choice with its blanks; they disappear from the variable only when OK
    // stores it.
    QTest::newRow("Text3 chosen with blanks") << 1 << "" << Outcome::Chosen << " /srv/k "
                                              << " /srv/k "
                                              << " /srv/k "
                                              << "/srv/k";
    QTest::newRow("Text1 cancelled") << 0 << "/prev" << Outcome::Cancelled << ""
                                     << " "
                                     << "/old/out"
                                     << "/old/out";
    QTest::newRow("Text3 cancelled") << 1 << "" << Outcome::Cancelled << ""
                                     << " "
                                     << "/old/kanri"
                                     << "/old/kanri";
    // The box becomes empty, yet OK does not store an empty text, so the variable still holds
    // "/old/out" afterwards.
    QTest::newRow("Text1 frame close before first use empties the box") << 0 << "" << Outcome::ClosedByFrame << ""
                                                                        << ""
                                                                        << ""
                                                                        << "/old/out";
    QTest::newRow("Text3 frame close before first use empties the box") << 1 << "" << Outcome::ClosedByFrame << ""
                                                                        << ""
                                                                        << ""
                                                                        << "/old/kanri";
    QTest::newRow("frame close repeats the previous pick") << 1 << "/prev" << Outcome::ClosedByFrame << ""
                                                           << "/prev"
                                                           << "/prev"
                                                           << "/prev";
    QTest::newRow("frame close after a cancel keeps the box") << 0 << " " << Outcome::ClosedByFrame << ""
                                                              << " "
                                                              << "/old/out"
                                                              << "/old/out";
}

void OptionsTest::pickerOutcomeReachesTextBox()
{
    QFETCH(int, button);
    QFETCH(QString, dirSelectBefore);
    QFETCH(Outcome, outcome);
    QFETCH(QString, chosen);
    QFETCH(QString, dirSelectAfter);
    QFETCH(QString, boxText);
    QFETCH(QString, variableAfterOk);

    Settings settings = freshSettings();
    settings.Tenkai_Dir = QStringLiteral("/old/out");
    settings.Kanri_Dir = QStringLiteral("/old/kanri");
    ScriptedPrompter prompter;
    // The answer has to be queued before the click, since the picker is asked for it while the
    // click is being handled.
    prompter.setNextDirectory({outcome, chosen});
    QString dirSelect = dirSelectBefore;
    Options dialog(settings, prompter, dirSelect);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTest::mouseClick(dialog.Command1(button), Qt::LeftButton);
    QCOMPARE(prompter.directoryPicks, 1);
    // dirSelect belongs to the caller and outlives a single pick. This is how a later frame close
    // can repeat an earlier choice.
    QCOMPARE(dirSelect, dirSelectAfter);
    QLineEdit* changed = button == 0 ? dialog.Text1() : dialog.Text3();
    QLineEdit* other = button == 0 ? dialog.Text3() : dialog.Text1();
    QCOMPARE(changed->text(), boxText);
    // Both buttons share one dirSelect, so it matters that a pick reaches only the box belonging
    // to its button.
    QCOMPARE(other->text(), button == 0 ? QStringLiteral("/old/kanri") : QStringLiteral("/old/out"));

    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    QCOMPARE(button == 0 ? settings.Tenkai_Dir : settings.Kanri_Dir, variableAfterOk);
}

void OptionsTest::settingsFileAfterOk()
{
    // Rows the dialog does not own come back exactly as the file held them.
    const QByteArray before = cp932(
        QStringLiteral("[Check OUT]=\r\nTenkai Option= 0\r\nTenkai Dir=/old/out\r\nLHA_FILE_NO=12.5\r\nBK_2=keep me\r\n"
                       "File Delete=1\r\nVer Ini=1.0\r\nKanri Dir=/old/kanri\r\nMAS_LEFT=120\r\nTAG10_DAT=十\r\n"));
    // The file holds only 10 of the 37 rows. OK writes the whole table, so the missing rows must
    // appear afterwards as a key with nothing behind the equals sign.
    m_directory->write(QStringLiteral("KVRFILE.INI"), before);
    Settings settings = freshSettings();
    Ini_File_READ(settings);
    QCOMPARE(settings.Kanri_Dir, QStringLiteral("/old/kanri"));

    ScriptedPrompter prompter;
    // Two answers are queued, and they are used in the order of the two Command1 clicks below:
    // first the directory for Text1, then the one for Text3.
    prompter.setNextDirectory({Outcome::Chosen, QStringLiteral(" /srv/展開 ")});
    prompter.setNextDirectory({Outcome::Chosen, QStringLiteral("/srv/文書管理 ")});
    QString dirSelect;
    Options dialog(settings, prompter, dirSelect);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.Option1(), Qt::LeftButton);
    QTest::mouseClick(dialog.Check1(), Qt::LeftButton);
    QTest::mouseClick(dialog.Command1(0), Qt::LeftButton);
    QTest::mouseClick(dialog.Command1(1), Qt::LeftButton);
    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    QVERIFY(prompter.boxes.isEmpty());

    // The expected file is built from the table's own keys in table order, each followed by an
    // equals sign, and the values are then added to the rows that have one.
    QStringList lines;
    for (const IniRow& row : std::as_const(settings.IniData))
        lines << row.key + u'=';
    // Row numbers count from 1, so row 2 is lines[1]. Rows 2, 3, 4, 9 and 11 get values that OK
    // stored; rows 5, 10, 22 and 37 repeat what the file held before.
    auto set = [&](int row, const QString& value) { lines[row - 1] += value; };
    set(2, QStringLiteral(" 1"));
    set(3, QStringLiteral("/srv/展開"));
    set(4, QStringLiteral("12"));
    set(5, QStringLiteral("keep me"));
    set(9, QStringLiteral("2"));
    set(10, QStringLiteral("1.0"));
    set(11, QStringLiteral("/srv/文書管理"));
    set(22, QStringLiteral("120"));
    set(37, QStringLiteral("十"));
    // A row added to or removed from the table fails here, and the row numbers used above then
    // have to be counted again.
    QCOMPARE(lines.size(), 37);
    // Byte for byte: CP932 text, CRLF between the rows and one more CRLF after the last.
    QCOMPARE(m_directory->read(QStringLiteral("KVRFILE.INI")), cp932(lines.join(QStringLiteral("\r\n")) + "\r\n"));
    QCOMPARE(settings.Tenkai_Dir, QStringLiteral(" /srv/展開 "));
    QCOMPARE(settings.Kanri_Dir, QStringLiteral("/srv/文書管理"));
    // The file said 12.5 and nobody touched it in the dialog; OK alone rounds it to 12.
    QCOMPARE(settings.Lha_File_No, 12);
}

void OptionsTest::failedWriteKeepsValuesAndSaysSo_data()
{
    QTest::addColumn<QString>("kanriDir");
    QTest::addColumn<qint64>("failAfterBytes");

    QTest::newRow("disk fails half-way") << "/srv/kanri" << qint64(40);
    QTest::newRow("disk fails at once") << "/srv/kanri" << qint64(0);
}

void OptionsTest::failedWriteKeepsValuesAndSaysSo()
{
    QFETCH(QString, kanriDir);
    QFETCH(qint64, failAfterBytes);

    const QByteArray before = "Tenkai Option= 0\r\nKanri Dir=/old/kanri\r\n";
    m_directory->write(QStringLiteral("KVRFILE.INI"), before);
    Settings settings = freshSettings();
    Ini_File_READ(settings);
    ScriptedPrompter prompter;
    prompter.setNextDirectory({Outcome::Chosen, kanriDir});
    QString dirSelect;
    // Declared before the dialog, which keeps using this very object: the limit set later on,
    // after construction, still takes effect.
    FailingFileWriter fullDisk;
    Options dialog(settings, prompter, dirSelect, nullptr, fullDisk);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.Option1(), Qt::LeftButton);
    QTest::mouseClick(dialog.Command1(1), Qt::LeftButton);
    // Set only now, so that loading and picking run undisturbed and the failure falls on the write
    // started by OK.
    fullDisk.failAfterBytes = failAfterBytes;
    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);

    QCOMPARE(prompter.boxes.size(), 1);
    const MessageBoxRequest& box = prompter.boxes.first();
    QCOMPARE(box.icon, BoxIcon::Stop);
    QCOMPARE(box.buttons, BoxButtons::Ok);
    QVERIFY2(box.text.startsWith(QStringLiteral("設定ファイル KVRFILE.INI を保存できませんでした。\n")),
             qPrintable(box.text));
    // Only the presence of a reason is checked, at least one character after the line break,
    // because its wording is not fixed by this test.
    QVERIFY2(box.text.size() > box.text.indexOf(u'\n') + 1, "the reason follows on the second line");
    // A failed write does not hold the dialog open: it closes after the message, as it does after
    // a successful OK.
    QVERIFY(!dialog.isVisible());

    // The old file must survive whole, even when the write breaks off after some bytes. A writer
    // that emptied or overwrote it in place would fail here.
    QCOMPARE(m_directory->read(QStringLiteral("KVRFILE.INI")), before);
    // Variables and rows keep the new values although the file does not, so the running program
    // works with them while the next start reads the old ones.
    QCOMPARE(int(settings.Tenkai_Option), 1);
    QCOMPARE(settings.value(QStringLiteral("Tenkai Option")), QStringLiteral(" 1"));
    QCOMPARE(settings.Kanri_Dir, kanriDir);
    QCOMPARE(settings.value(QStringLiteral("Kanri Dir")), kanriDir);
}

void OptionsTest::pickerRefusesWhatTheFileCannotCarry_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("boxText");

    // The middle part shared by the messages: it closes the quoted path and ends with a line
    // break, after which the row names the offending character.
    const QString cannotStore = QStringLiteral("」は設定ファイルに保存できないため選択できません\n");
    // Code page 932 can store this character, but it comes back as a different one, and the path
    // would then name another directory. That is why a choice is refused for a changed character
    // as well as for one with no form at all.
    QTest::newRow("〜 in the extraction directory")
        << 0 << "/srv/4月〜6月"
        << "「/srv/4月〜6月" + cannotStore + "「〜」(U+301C) はコードページ 932 で保存すると 「～」(U+FF5E) になります";
    QTest::newRow("− in the document management directory")
        << 1 << "/srv/a−b"
        << "「/srv/a−b" + cannotStore + "「−」(U+2212) はコードページ 932 で保存すると 「－」(U+FF0D) になります";
    QTest::newRow("¥ reads back as a backslash")
        << 1 << "/srv/¥100"
        << "「/srv/¥100" + cannotStore + "「¥」(U+00A5) はコードページ 932 で保存すると 「\\」(U+005C) になります";
    // None of the three Korean characters can be stored; the message names only the first.
    QTest::newRow("a character without a form")
        << 1 << "/srv/한국어"
        << "「/srv/한국어" + cannotStore + "「한」(U+D55C) はコードページ 932 で表せません";
    // The emoji takes two UTF-16 units in a QString. The message must give the whole code point,
    // U+1F600, and not one of its halves.
    QTest::newRow("an emoji") << 0 << "/srv/😀"
                              << "「/srv/😀" + cannotStore + "「😀」(U+1F600) はコードページ 932 で表せません";
    // Every character here fits code page 932. The path is refused for its Windows form, with a
    // message of its own.
    QTest::newRow("a typed Windows path")
        << 0 << "C:\\Temp"
        << "「C:\\Temp」は Kavrun for Windows のパスのため選択できません\nこのシステムのディレクトリを選択してください";
}

void OptionsTest::pickerRefusesWhatTheFileCannotCarry()
{
    QFETCH(int, button);
    QFETCH(QString, chosen);
    QFETCH(QString, boxText);

    const QByteArray before = "Tenkai Option= 0\r\nTenkai Dir=/old/out\r\nKanri Dir=/old/kanri\r\n";
    m_directory->write(QStringLiteral("KVRFILE.INI"), before);
    Settings settings = freshSettings();
    Ini_File_READ(settings);
    ScriptedPrompter prompter;
    prompter.setNextDirectory({Outcome::Chosen, chosen});
    QString dirSelect;
    Options dialog(settings, prompter, dirSelect);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.Command1(button), Qt::LeftButton);

    // The box appears at the pick, before OK is pressed, so a refused path never gets as far as
    // the text box.
    QCOMPARE(prompter.boxes.size(), 1);
    QCOMPARE(prompter.boxes.first(), test::stopBox(boxText, QStringLiteral("KVR 環境設定")));
    QCOMPARE(dialog.Text1()->text(), QStringLiteral("/old/out"));
    QCOMPARE(dialog.Text3()->text(), QStringLiteral("/old/kanri"));

    // OK still works after a refusal and stores the old directories. Reading the file again shows
    // that nothing of the refused path reached it.
    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    QCOMPARE(settings.Tenkai_Dir, QStringLiteral("/old/out"));
    QCOMPARE(settings.Kanri_Dir, QStringLiteral("/old/kanri"));
    Settings reread = freshSettings();
    Ini_File_READ(reread);
    QCOMPARE(reread.value(QStringLiteral("Tenkai Dir")), QStringLiteral("/old/out"));
    QCOMPARE(reread.value(QStringLiteral("Kanri Dir")), QStringLiteral("/old/kanri"));
}

void OptionsTest::windowsPathsStayAsTheFileHeldThem_data()
{
    QTest::addColumn<QString>("kanriPick");  // empty: Text3 left as it is
    QTest::addColumn<QByteArray>("tenkaiLine");
    QTest::addColumn<QByteArray>("kanriLine");

    const QByteArray tenkai = "Tenkai Dir=C:\\Temp\\";
    // OK trims what it stores: the blank shows that the row was not rewritten.
    const QByteArray kanri = "Kanri Dir=" + cp932(QStringLiteral("D:\\文書管理\\ "));
    QTest::newRow("OK without a change") << QString() << tenkai << kanri;
    QTest::newRow("a chosen document directory replaces only that one")
        << "/srv/文書管理" << tenkai << "Kanri Dir=" + cp932(QStringLiteral("/srv/文書管理"));
}

void OptionsTest::windowsPathsStayAsTheFileHeldThem()
{
    QFETCH(QString, kanriPick);
    QFETCH(QByteArray, tenkaiLine);
    QFETCH(QByteArray, kanriLine);

    // The document directory line ends with a blank after the backslash. OK would cut it off if it
    // stored the shown text again, so its survival marks an untouched row.
    m_directory->write(
        QStringLiteral("KVRFILE.INI"),
        cp932(QStringLiteral("Tenkai Dir=C:\\Temp\\\r\nFile Delete=1\r\nKanri Dir=D:\\文書管理\\ \r\n")));
    Settings settings = freshSettings();
    Ini_File_READ(settings);
    ScriptedPrompter prompter;
    QString dirSelect;
    Options dialog(settings, prompter, dirSelect);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.Text1()->text(), QStringLiteral("C:\\Temp\\"));
    QCOMPARE(dialog.Text3()->text(), QStringLiteral("D:\\文書管理\\ "));
    // The picker is clicked only in the row that has a choice; an unexpected pick in the other row
    // would have no answer queued for it.
    if (!kanriPick.isEmpty()) {
        prompter.setNextDirectory({Outcome::Chosen, kanriPick});
        QTest::mouseClick(dialog.Command1(1), Qt::LeftButton);
    }
    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    QVERIFY(prompter.boxes.isEmpty());

    // Splitting at the line feed leaves the carriage return on each line, hence the added '\r'
    // below. Bytes can be split this way because the second byte of a CP932 character is never
    // below 0x40.
    const QList<QByteArray> lines = m_directory->read(QStringLiteral("KVRFILE.INI")).split('\n');
    QVERIFY(lines.contains(tenkaiLine + '\r'));
    QVERIFY(lines.contains(kanriLine + '\r'));
    QVERIFY(lines.contains("File Delete=1\r"));
    QCOMPARE(settings.Tenkai_Dir, QStringLiteral("C:\\Temp\\"));
}

// Supplies main() with the application object that widgets need. The .moc include that follows is
// required because a class with Q_OBJECT is defined in this source file, and its name has to match
// the file's.
QTEST_MAIN(OptionsTest)
#include "options_test.moc"
