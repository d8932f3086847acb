// The workspace window's Help menu: "ﾊﾞｰｼﾞｮﾝ情報(&A)" shows About modally over
// the workspace window, "ﾄﾋﾟｯｸの検索(&S)" opens the help viewer on its search
// page with the help file beside the program.

#include "Document.h"
#include "HelpWindow.h"
#include "LibraryArchiver.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace kvr;
using namespace kvr::test;

namespace {

// The workspace window over a program directory of its own, shown.
struct WorkspaceFixture {
    TestDirectory directory;
    Settings settings;
    ScriptedPrompter prompter;
    LibraryArchiver archiver{&prompter};
    Workspace model{settings, prompter, archiver};
    ShellHelpWindows help{prompter};
    Document document{model, help};

    WorkspaceFixture()
    {
        Ini_Table_INIT(settings);
        document.show();
    }
};

}  // namespace

class HelpMenuTest : public QObject {
    Q_OBJECT

private slots:
    void aboutIsModalOverWorkspace();
    void helpTopicsOpenViewerOnSearchPage();
};

void HelpMenuTest::aboutIsModalOverWorkspace()
{
    WorkspaceFixture workspace;
    QVERIFY(QTest::qWaitForWindowExposed(&workspace.document));

    QString shownName;
    bool modal = false;
    QWidget* parent = nullptr;
    QTimer::singleShot(0, this, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        shownName = box->objectName();
        modal = box->isModal();
        parent = box->parentWidget();
        if (auto* ok = box->findChild<QPushButton*>(QStringLiteral("cmdOK")))
            ok->click();
    });
    QAction* about = workspace.document.menuAction(QStringLiteral("mnuHelpAbout"));
    QVERIFY(about);
    about->trigger();  // returns once About has closed

    QCOMPARE(shownName, QStringLiteral("About"));
    QVERIFY(modal);
    QCOMPARE(parent, &workspace.document);
    QVERIFY(!QApplication::activeModalWidget());
}

void HelpMenuTest::helpTopicsOpenViewerOnSearchPage()
{
    WorkspaceFixture workspace;
    QFile source(QStringLiteral(KAVRUN_SOURCE_DIR "/resources/help/Kvr.html"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    workspace.directory.write(QStringLiteral("Kvr.html"), source.readAll());
    QVERIFY(QTest::qWaitForWindowExposed(&workspace.document));

    QAction* topics = workspace.document.menuAction(QStringLiteral("mnuHelpSearchForHelpOn"));
    QVERIFY(topics);
    topics->trigger();

    HelpWindow* viewer = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* help = qobject_cast<HelpWindow*>(window); help && help->isVisible())
            viewer = help;
    }
    QVERIFY(viewer);
    QVERIFY(!viewer->book().topics().isEmpty());
    auto* tabs = viewer->findChild<QTabWidget*>(QStringLiteral("helpTabs"));
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("検索"));
    QVERIFY(workspace.prompter.boxes.isEmpty());
    // It opens over the window it was asked from, not at the screen's corner.
    QVERIFY(viewer->frameGeometry().contains(workspace.document.frameGeometry().center()));

    // Asking again brings the same viewer forward.
    topics->trigger();
    int viewers = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        viewers += qobject_cast<HelpWindow*>(window) && window->isVisible() ? 1 : 0;
    QCOMPARE(viewers, 1);
    viewer->close();
}

QTEST_MAIN(HelpMenuTest)
#include "helpmenu_test.moc"
