// The workspace window opens the settings dialog from its two menu items, and
// the picker's last result is one Dir_Select for every opening.

#include "Document.h"
#include "IdleArchiver.h"
#include "Options.h"
#include "RecordingHelpWindows.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDirectory.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kvr;
using kvr::test::IdleArchiver;
using kvr::test::RecordingHelpWindows;
using kvr::test::ScriptedPrompter;
using kvr::test::TestDirectory;
using Outcome = DirectoryChoice::Outcome;

namespace {

// Triggers the menu item and lets `drive` work the dialog it opens modally.
// Returns false when no settings dialog came up; the dialog is always closed.
bool openOptions(QAction* action, const std::function<void(Options&)>& drive)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Options*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        opened = true;
        drive(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    action->trigger();
    return opened;
}

}  // namespace

class WorkspaceOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void menuItemsOpenTheDialog_data();
    void menuItemsOpenTheDialog();
};

void WorkspaceOptionsTest::menuItemsOpenTheDialog_data()
{
    QTest::addColumn<QString>("menuItem");

    QTest::newRow("環境設定(&O)") << "mnuToolsOptions";
    QTest::newRow("pop-up 環境設定") << "mnuCC_Option";
}

void WorkspaceOptionsTest::menuItemsOpenTheDialog()
{
    QFETCH(QString, menuItem);

    TestDirectory directory;
    QVERIFY(directory.isValid());
    Settings settings;
    Ini_Table_INIT(settings);
    settings.Tenkai_Dir = QStringLiteral("/old/out");
    ScriptedPrompter prompter;
    IdleArchiver archiver;
    Workspace workspace(settings, prompter, archiver);
    RecordingHelpWindows help;
    Document document(workspace, help);
    document.show();
    QVERIFY(QTest::qWaitForWindowExposed(&document));
    QAction* action = document.menuAction(menuItem);
    QVERIFY(action);

    QString shownFirst;
    QWidget* opener = nullptr;
    prompter.setNextDirectory({Outcome::Chosen, QStringLiteral("/srv/選んだ")});
    QVERIFY(openOptions(action, [&](Options& dialog) {
        opener = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
        shownFirst = dialog.Text1()->text();
        QTest::mouseClick(dialog.Command1(0), Qt::LeftButton);
        QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    }));
    QCOMPARE(opener, document.window());
    QCOMPARE(shownFirst, QStringLiteral("/old/out"));
    QCOMPARE(settings.Tenkai_Dir, QStringLiteral("/srv/選んだ"));
    QCOMPARE(workspace.state().Dir_Select, QStringLiteral("/srv/選んだ"));
    QVERIFY(directory.read(QStringLiteral("KVRFILE.INI")).contains("Tenkai Dir=/srv/"));

    // A fresh dialog shows the stored value; closing the picker through its
    // frame hands back the previous pick, now for the other directory.
    QString shownAgain;
    QString kanriBox;
    prompter.setNextDirectory({Outcome::ClosedByFrame, QString()});
    QVERIFY(openOptions(action, [&](Options& dialog) {
        shownAgain = dialog.Text1()->text();
        QTest::mouseClick(dialog.Command1(1), Qt::LeftButton);
        kanriBox = dialog.Text3()->text();
    }));
    QCOMPARE(shownAgain, QStringLiteral("/srv/選んだ"));
    QCOMPARE(kanriBox, QStringLiteral("/srv/選んだ"));
    QCOMPARE(prompter.directoryPicks, 2);
    QVERIFY(prompter.boxes.isEmpty());
}

QTEST_MAIN(WorkspaceOptionsTest)
#include "options_test.moc"
