// The workspace window: every control, caption, tooltip and place; the menus,
// the toolbar and the pop-up menu; which operation each event starts; the
// file list's columns and items; and the window's load step, with its
// "KVR Load Error" box.

#include "Document.h"
#include "FileListView.h"
#include "GraphicalButton.h"
#include "IdleArchiver.h"
#include "ImageLists.h"
#include "ProgressWindow.h"
#include "RecordingHelpWindows.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"
#include "TreeFile.h"
#include "TreeView.h"
#include "Twips.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

using namespace kvr;
using kvr::test::IdleArchiver;
using kvr::test::RecordingHelpWindows;
using kvr::test::ScriptedPrompter;
using kvr::test::TestDirectory;

namespace {

// One node of a tree file under construction. Keys are read as Latin-1, while the text is read as
// UTF-8 and may hold Japanese.
struct TreeRecord {
    const char* parent;  // nullptr for the root
    const char* key;
    const char* text;
    int image;
    int selectedImage;
};

// Builds a real NodeTree and encodes it, so the tests feed the window the same format the program
// writes. A parent is looked up by key among the nodes added so far, so a record has to come after
// its parent.
QByteArray treeFileOf(std::initializer_list<TreeRecord> records)
{
    NodeTree tree;
    for (const TreeRecord& record : records)
        tree.add(record.parent ? tree.find(QString::fromLatin1(record.parent)) : nullptr,
                 QString::fromLatin1(record.key), QString::fromUtf8(record.text), record.image, record.selectedImage);
    QByteArray bytes;
    QString error;
    encodeTreeFile(tree, QStringLiteral("tester"), bytes, error);
    return bytes;
}

// Root, two folders, an archive under the second.
QByteArray smallTreeFile()
{
    // loadFailure_data overwrites bytes of this file by slot number, counting from 0: slot 1 is
    // B0000001 and slot 2 is B0000002. Reordering or adding records here changes what those
    // patches hit.
    return treeFileOf({{nullptr, "A1", "root", 4, 4},
                       {"A1", "B0000001", "folder one", 1, 2},
                       {"A1", "B0000002", "folder two", 1, 2},
                       {"B0000002", "#0000001", "archive", 3, 3}});
}

// A loaded workspace window in its own program directory.
struct WorkspaceFixture {
    // The order of the members matters. The model is built from settings, prompter and archiver,
    // and the window from model and help, so each comes after what it uses. Destruction runs the
    // other way, and the window goes first.
    TestDirectory directory;
    Settings settings;
    ScriptedPrompter prompter;
    IdleArchiver archiver;
    Workspace model{settings, prompter, archiver};
    RecordingHelpWindows help;
    std::unique_ptr<Document> document;

    // A null array means that no tree file is written at all, which is the first start of the
    // program. An array that is empty but not null would still create a file.
    explicit WorkspaceFixture(const QByteArray& treeFile = QByteArray())
    {
        if (!treeFile.isNull())
            directory.write(QStringLiteral("KVRTree.KVR"), treeFile);
        // The tree file is on disk and the settings are filled before the window is made, because
        // load() reads the tree. Boxes it brings up go to the prompter, where tests find them
        // after construction.
        Ini_Table_INIT(settings);
        document = std::make_unique<Document>(model, help);
        document->load();
        document->show();
    }

    Node* node(const char* key) const { return model.tree().find(QString::fromLatin1(key)); }
    // Returns a point in the coordinates of the tree's viewport, to which the tests send their
    // events. The node is scrolled into view first, since an event outside the visible part would
    // not reach it; calling this may therefore move the view.
    QPoint nodeCentre(const char* key) const
    {
        document->TreeView1()->ensureVisible(node(key));
        return document->TreeView1()->nodeRect(node(key)).center();
    }
};

// Operations may open modal windows of their own (the settings dialog, the
// version window); close each as it appears so a routing test never blocks.
class ModalCloser {
public:
    // A modal dialog runs an event loop of its own inside the click that opened it. The timer
    // still fires in that loop, so the window is closed from within and the click can return to
    // the test.
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // A dialog is rejected, so that it ends as if cancelled and its operation changes
                // nothing; other modal windows are just closed.
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        // The timer keeps firing until this object is destroyed, so a second window opened after
        // the first is closed too.
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

}  // namespace

// Each test builds a new WorkspaceFixture, and each row of a data-driven test does so again, so no
// state passes between them. What a control starts is mostly observed through the signal
// operationStarted, whose first argument is the operation's name; boxes are recorded by the
// scripted prompter instead of being shown.
class DocumentTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void controls_data();
    void controls();
    void windowIsFixedAtItsDesignSize();
    void command1HasNoIndexFive();
    void checkButtonsPointTowardTheirSides();
    void menus_data();
    void menus();
    void frameShowsFileToolsAndHelpMenus();
    void toolbarButtons();
    void toolbarSeparatorStartsNothing();
    void picturesAreDrawn();

    void routing_data();
    void routing();
    void exitIsRequestedByMenuAndByClosing();
    void closingWaitsForARunningOperation();
    void controlsWithoutCaptionHaveAccessibleNames();
    void progressKeepsTheFileNameOfALongPath();
    void clearListButtonEmptiesOnlyAFilledList();
    void clearDirectoryButtonEmptiesText1();
    void text1IsReadOnly();
    void deleteKeyDeletesOnlyInTree();
    void popupLeavesSelectionAndActsOnSelectedNode();
    void leftClickOnNodeRunsNodeClick();
    void listDragOntoTreeChecksInSelectedNode();
    void otherDragsOntoTreeStartNothing();
    void listDragNeedsLeftButtonAlone();
    void filesDroppedOnListAreHandedOn();
    void labelEditIsCommittedAsNodeText();

    void listColumnsAfterLoad();
    void listViewShowsNamesOnly();
    void listItemsKeepTextSubItemAndIcon();
    void sortedListOrdersByNameIgnoringCase();

    void loadWithoutTreeFileGivesRoot();
    void loadShowsTreeFileNodes();
    void loadMakesLastNodeVisibleOnly();
    void loadFailure_data();
    void loadFailure();
};

// Qt Test calls this once before the other tests. Test mode redirects the writable standard
// locations, so a window made here does not touch the user's own files.
void DocumentTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Places are given in twips, 1440 to the inch. At 96 dots per inch 15 twips make one pixel, so the
// toolbar's 9540 by 420 is 636 by 28 pixels.
void DocumentTest::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QRect>("placeTwips");

    // The name serves both as the row's title and as the object name the test searches for, so it
    // has to match the control's exactly, index in brackets included.
    auto row = [](const char* name, const char* kind, const char* caption, const char* tooltip, int left, int top,
                  int width, int height) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << QString::fromUtf8(caption)
                            << QString::fromUtf8(tooltip) << QRect(left, top, width, height);
    };
    row("Toolbar1", "QToolBar", "", "", 0, 0, 9540, 420);
    row("TreeView1", "kvr::TreeView", "", "管理ツリービュー", 120, 480, 3915, 2895);
    row("Command1(0)", "kvr::GraphicalButton", "Check IN", "ﾁｪｯｸｲﾝ", 4140, 600, 735, 1215);
    row("Command1(1)", "kvr::GraphicalButton", "Check OUT", "ﾁｪｯｸｱｳﾄ", 4140, 2040, 735, 1215);
    row("List_File", "kvr::FileListView", "", "リスト", 4980, 480, 4455, 2895);
    row("Label1", "QLabel", "一時的ファイル展開ディレクトリ", "", 120, 3660, 2595, 195);
    row("Text1", "QLineEdit", "", "", 120, 3900, 3915, 255);
    row("Command1(2)", "QPushButton", "展開ディレクトリ選択", "一時的に解凍するﾌｫﾙﾀﾞｰを変更", 120, 4260, 1815, 360);
    row("Command1(6)", "QPushButton", "展開ﾃﾞｨﾚｸﾄﾘ消去", "", 2400, 4260, 1635, 360);
    row("Command1(3)", "QPushButton", "登録ファイル", "複数ﾌｧｲﾙを一元化登録", 7800, 3720, 1575, 360);
    row("Command1(4)", "QPushButton", "選択ファイル取消", "ﾘｽﾄﾌｧｲﾙ初期化", 7800, 4260, 1575, 360);
    // Lines have no height of their own: one pixel each, 45 twips apart.
    row("Line1(0)", "QFrame", "", "", 120, 3540, 9300, 0);
    row("Line1(1)", "QFrame", "", "", 120, 3585, 9300, 0);
}

void DocumentTest::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, tooltip);
    QFETCH(QRect, placeTwips);

    WorkspaceFixture workspace;
    auto* control = workspace.document->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // className() gives the exact class with its namespace, so a plain QPushButton in place of
    // kvr::GraphicalButton fails although the latter is derived from it.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->toolTip(), tooltip);
    // The cast also succeeds for the graphical buttons, so their captions are compared here. For
    // controls that are neither button nor label the row itself must leave the caption empty,
    // which keeps the table from claiming a caption nobody checks.
    if (auto* button = qobject_cast<QPushButton*>(control))
        QCOMPARE(button->text(), caption);
    else if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), caption);
    else
        QVERIFY(caption.isEmpty());

    // The position and both sizes are compared one by one, because the height of the two lines
    // needs a rule of its own.
    const QRect expected = twips::toPixels(placeTwips.x(), placeTwips.y(), placeTwips.width(), placeTwips.height());
    QCOMPARE(control->pos(), expected.topLeft());
    QCOMPARE(control->width(), expected.width());
    if (placeTwips.height() > 0)
        QCOMPARE(control->height(), expected.height());
    else
        QCOMPARE(control->height(), 1);
}

// Equal minimum and maximum sizes are what keep the window from being resized. At 15 twips to the
// pixel the design size is 636 by 317.
void DocumentTest::windowIsFixedAtItsDesignSize()
{
    WorkspaceFixture workspace;
    const QSize design = twips::toPixels(9540, 4755);
    QCOMPARE(workspace.document->size(), design);
    QCOMPARE(workspace.document->minimumSize(), design);
    QCOMPARE(workspace.document->maximumSize(), design);
    QCOMPARE(workspace.document->windowTitle(), QStringLiteral("Document"));
}

// Goes one step beyond both ends, from -1 to 7, so that indexes out of range are also shown to
// give null. The accessor and the search by object name have to agree for each index.
void DocumentTest::command1HasNoIndexFive()
{
    WorkspaceFixture workspace;
    QList<int> present;
    for (int index = -1; index <= 7; ++index) {
        QPushButton* button = workspace.document->Command1(index);
        QCOMPARE(button != nullptr,
                 workspace.document->findChild<QPushButton*>(QStringLiteral("Command1(%1)").arg(index)) != nullptr);
        if (button)
            present.append(index);
    }
    QCOMPARE(present, (QList<int>{0, 1, 2, 3, 4, 6}));
}

void DocumentTest::checkButtonsPointTowardTheirSides()
{
    WorkspaceFixture workspace;
    auto* checkIn = qobject_cast<GraphicalButton*>(workspace.document->Command1(0));
    auto* checkOut = qobject_cast<GraphicalButton*>(workspace.document->Command1(1));
    QVERIFY(checkIn && checkOut);
    QCOMPARE(checkIn->pointing(), GraphicalButton::Pointing::Left);
    QCOMPARE(checkOut->pointing(), GraphicalButton::Pointing::Right);

    // The triangle's tip is drawn on its side of the picture area.
    const QImage picture = checkIn->grab().toImage();
    // Looks for dark pixels in the upper half of one column, so that the lower half of the button
    // has no influence. The background is sampled near the left edge at half height, and a pixel
    // counts if it differs from that and its grey value is below 100.
    auto inkInColumn = [&](int x) {
        const QColor background = picture.pixelColor(2, picture.height() / 2);
        for (int y = 0; y < picture.height() / 2; ++y)
            if (picture.pixelColor(x, y) != background && qGray(picture.pixel(x, y)) < 100)
                return true;
        return false;
    };
    int firstInk = -1;
    // Five pixels on either side are skipped so that the button's frame is not taken for the
    // picture. The search stops at the first column with ink.
    for (int x = 5; x < picture.width() - 5 && firstInk < 0; ++x)
        if (inkInColumn(x))
            firstInk = x;
    // firstInk is still -1 if nothing dark was found, so this fails when no picture was drawn.
    QVERIFY(firstInk > 0);
    QVERIFY(firstInk < picture.width() / 2);
}

// items and captions run in parallel and need the same length in each row, since the test indexes
// both with one counter. A "-" stands for a separator, which has an object name but no caption to
// compare.
void DocumentTest::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("nmuFile") << "nmuFile"
                             << QStringList{"nmuFolder(0)", "nmuFolder(1)",    "nmuFile_Kugiri0", "nmuFind",
                                            "nmuCheck",     "nmuFile_Kugiri1", "nmuFileClse"}
                             << "ﾌｧｲﾙ(&F)" << QStringList{"フォルダ作成(&C)",  "フォルダ削除(&D)",    "-",
                                                          "文書の検索(&F)...", "文書庫の検査(&V)...", "-",
                                                          "KVRの終了(&X)"};
    QTest::newRow("mnuTools") << "mnuTools"
                              << QStringList{"mnuToolsOptions", "mnuTools_Kugiri0", "mnuToolsMoveShared",
                                             "mnuToolsExportShared"}
                              << "設定(&T)"
                              << QStringList{"環境設定(&O)", "-", "共有文書庫へ移す(&M)...",
                                             "KVRTree.KVR に書き出す(&E)..."};
    QTest::newRow("mnuHelp") << "mnuHelp" << QStringList{"mnuHelpSearchForHelpOn", "mnuHelpBar0", "mnuHelpAbout"}
                             << "ﾍﾙﾌﾟ(&H)" << QStringList{"ﾄﾋﾟｯｸの検索(&S)", "-", "ﾊﾞｰｼﾞｮﾝ情報(&A)"};
    QTest::newRow("mnuRight_Clic") << "mnuRight_Clic"
                                   << QStringList{"mnuCC_Folder", "mnuCC_Folder_Delete", "mnuCC_Folder_Sepa",
                                                  "mnuCC_Option"}
                                   << "Right_Clic" << QStringList{"ﾌｫﾙﾀﾞｰ作成", "ﾌｫﾙﾀﾞｰ削除", "-", "環境設定"};
}

void DocumentTest::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QString, title);
    QFETCH(QStringList, captions);

    WorkspaceFixture workspace;
    QAction* top = workspace.document->menuAction(menu);
    QVERIFY(top && top->menu());
    QCOMPARE(top->text(), title);
    const QList<QAction*> actions = top->menu()->actions();
    QCOMPARE(actions.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        // The same action object is expected from the menu and from the lookup by name. Other
        // tests trigger items through the lookup, and this ties them to what the user sees.
        QCOMPARE(actions[i], workspace.document->menuAction(items[i]));
        QCOMPARE(actions[i]->objectName(), items[i]);
        if (captions[i] == QLatin1String("-"))
            QVERIFY(actions[i]->isSeparator());
        else
            QCOMPARE(actions[i]->text(), captions[i]);
        // The search is the one item with a shortcut.
        QCOMPARE(actions[i]->shortcut(),
                 items[i] == QLatin1String("nmuFind") ? QKeySequence(Qt::CTRL | Qt::Key_F) : QKeySequence());
    }
}

// The pop-up menu is kept out of the frame: its top action is hidden and disabled. Its own items
// still work, as routing triggers them.
void DocumentTest::frameShowsFileToolsAndHelpMenus()
{
    WorkspaceFixture workspace;
    QStringList titles;
    for (QMenu* menu : workspace.document->frameMenus())
        titles.append(menu->objectName());
    QCOMPARE(titles, (QStringList{"nmuFile", "mnuTools", "mnuHelp"}));
    QCOMPARE(workspace.document->mnuRight_Clic(), workspace.document->menuAction("mnuRight_Clic")->menu());
    QVERIFY(!workspace.document->menuAction("mnuRight_Clic")->isVisible());
    QVERIFY(!workspace.document->menuAction("mnuRight_Clic")->isEnabled());
}

// toolbarButton counts from 1 and the toolbar's action list from 0, hence index - 1. Button 1 is
// the separator, so creating and deleting are 2 and 3.
void DocumentTest::toolbarButtons()
{
    WorkspaceFixture workspace;
    QToolBar* toolbar = workspace.document->Toolbar1();
    QCOMPARE(toolbar->actions().size(), 3);
    for (int index = 1; index <= 3; ++index)
        QCOMPARE(toolbar->actions()[index - 1], workspace.document->toolbarButton(index));
    QVERIFY(workspace.document->toolbarButton(1)->isSeparator());
    QCOMPARE(workspace.document->toolbarButton(2)->toolTip(), QStringLiteral("ﾌｫﾙﾀﾞ作成"));
    QCOMPARE(workspace.document->toolbarButton(3)->toolTip(), QStringLiteral("ﾌｫﾙﾀﾞ削除"));
    // QIcon has no comparison of its own, so both icons are drawn at 16 pixels and the images
    // compared.
    QCOMPARE(workspace.document->toolbarButton(2)->icon().pixmap(16).toImage(), ImageList2()[0].pixmap(16).toImage());
    QCOMPARE(workspace.document->toolbarButton(3)->icon().pixmap(16).toImage(), ImageList2()[1].pixmap(16).toImage());
}

// The separator is tried in two ways, by a click on its widget and by triggering its action, since
// either could reach a handler that maps buttons to operations.
void DocumentTest::toolbarSeparatorStartsNothing()
{
    WorkspaceFixture workspace;
    QSignalSpy started(workspace.document.get(), &Document::operationStarted);
    QWidget* separator = workspace.document->Toolbar1()->widgetForAction(workspace.document->toolbarButton(1));
    QVERIFY(separator);
    QTest::mouseClick(separator, Qt::LeftButton);
    workspace.document->toolbarButton(1)->trigger();
    QCOMPARE(started.count(), 0);
}

void DocumentTest::picturesAreDrawn()
{
    // A missing picture (or a missing SVG plug-in) shows as an empty icon.
    const QList<QIcon> pictures = ImageList1() + ImageList2() + QList<QIcon>{programIcon()};
    QCOMPARE(pictures.size(), 8);
    for (const QIcon& picture : pictures) {
        const QImage image = picture.pixmap(16, 16).toImage();
        QVERIFY(!image.isNull());
        int opaque = 0;
        // Counts the pixels that are not fully transparent. At 16 by 16 there are 256, and more
        // than 40 must be drawn, so an icon that loads but stays blank fails too.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY(opaque > 40);
    }
    QVERIFY(!listDragIcon().isNull());
    QCOMPARE(listDragIcon().size(), QSize(32, 32));
}

// The form of the control's name decides how the test works it: an object name of a push button,
// "Toolbar1(n)" for a toolbar button, and otherwise the name of a menu item. Several controls
// share an operation; creating a folder can start from the toolbar, the File menu and the pop-up
// menu.
void DocumentTest::routing_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("operation");

    QTest::newRow("Check IN") << "Command1(0)"
                              << "List_File_CHECKIN";
    QTest::newRow("Check OUT") << "Command1(1)"
                               << "Tree_Folder_CHECKOUT";
    QTest::newRow("extraction directory") << "Command1(2)"
                                          << "Tenkai_Dir_SELECT";
    QTest::newRow("files to check in") << "Command1(3)"
                                       << "List_File_OPEN";
    QTest::newRow("toolbar create") << "Toolbar1(2)"
                                    << "Tree_Folder_CREATE";
    QTest::newRow("toolbar delete") << "Toolbar1(3)"
                                    << "Tree_Folder_DELETE";
    QTest::newRow("menu create") << "nmuFolder(0)"
                                 << "Tree_Folder_CREATE";
    QTest::newRow("menu delete") << "nmuFolder(1)"
                                 << "Tree_Folder_DELETE";
    QTest::newRow("options") << "mnuToolsOptions"
                             << "showOptions";
    QTest::newRow("help topics") << "mnuHelpSearchForHelpOn"
                                 << "showHelpTopics";
    QTest::newRow("about") << "mnuHelpAbout"
                           << "showAbout";
    QTest::newRow("pop-up create") << "mnuCC_Folder"
                                   << "Tree_Folder_CREATE";
    QTest::newRow("pop-up delete") << "mnuCC_Folder_Delete"
                                   << "Tree_Folder_DELETE";
    QTest::newRow("pop-up options") << "mnuCC_Option"
                                    << "showOptions";
}

void DocumentTest::routing()
{
    QFETCH(QString, control);
    QFETCH(QString, operation);

    // A tree with a selected folder gives the operations that work on a node something to act on.
    WorkspaceFixture workspace(smallTreeFile());
    workspace.document->selectNode(workspace.node("B0000001"));
    QSignalSpy started(workspace.document.get(), &Document::operationStarted);
    QSignalSpy exit(workspace.document.get(), &Document::exitRequested);
    // Has to exist before the control is worked, because an operation that opens a modal window
    // does not return until that window is closed.
    ModalCloser closer;
    if (auto* button = workspace.document->findChild<QPushButton*>(control)) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (control.startsWith(QLatin1String("Toolbar1"))) {
        // "Toolbar1(" has nine characters, so position 9 holds the digit: "Toolbar1(2)" gives 2.
        QAction* action = workspace.document->toolbarButton(control.mid(9, 1).toInt());
        QTest::mouseClick(workspace.document->Toolbar1()->widgetForAction(action), Qt::LeftButton);
    } else {
        QAction* action = workspace.document->menuAction(control);
        QVERIFY(action);
        action->trigger();
    }
    // One operation may start others, so at least one signal is asked for and the first has to be
    // the expected one.
    QVERIFY(started.count() >= 1);
    QCOMPARE(started[0][0].toString(), operation);
    QCOMPARE(exit.count(), 0);
    // The Help menu's items reach the windows the frame handed over.
    if (operation.startsWith(QLatin1String("show")) && operation != QLatin1String("showOptions")) {
        QCOMPARE(workspace.help.shown, QStringList{operation});
        QCOMPARE(workspace.help.lastOpener, workspace.document.get());
    }
}

// The counts add up: the menu item makes the first request and closing the window the second.
// Leaving is reported by a signal of its own and does not appear among the operations.
void DocumentTest::exitIsRequestedByMenuAndByClosing()
{
    WorkspaceFixture workspace;
    QSignalSpy exit(workspace.document.get(), &Document::exitRequested);
    QSignalSpy started(workspace.document.get(), &Document::operationStarted);
    workspace.document->menuAction("nmuFileClse")->trigger();
    QCOMPARE(exit.count(), 1);
    workspace.document->close();
    QCOMPARE(exit.count(), 2);
    QCOMPARE(started.count(), 0);
}

void DocumentTest::closingWaitsForARunningOperation()
{
    WorkspaceFixture workspace;
    QSignalSpy exit(workspace.document.get(), &Document::exitRequested);
    {
        // The inner block sets the lifetime of the progress window. While it exists the document
        // refuses to close and asks for no exit; once the block ends, the same call succeeds.
        ProgressWindow progress(workspace.document.get(), QStringLiteral("チェックイン"));
        QVERIFY(!workspace.document->close());
        QCOMPARE(exit.count(), 0);
    }
    QVERIFY(workspace.document->close());
    QCOMPARE(exit.count(), 1);
}

// A screen reader names the controls that show no caption of their own.
void DocumentTest::controlsWithoutCaptionHaveAccessibleNames()
{
    // The tree and the list take the text of their tooltip, and Text1 that of the label above it.
    WorkspaceFixture workspace;
    QCOMPARE(workspace.document->TreeView1()->accessibleName(), QStringLiteral("管理ツリービュー"));
    QCOMPARE(workspace.document->List_File()->accessibleName(), QStringLiteral("リスト"));
    QCOMPARE(workspace.document->Text1()->accessibleName(), QStringLiteral("一時的ファイル展開ディレクトリ"));
}

void DocumentTest::progressKeepsTheFileNameOfALongPath()
{
    WorkspaceFixture workspace;
    ProgressWindow progress(workspace.document.get(), QStringLiteral("チェックイン"), 0);
    progress.begin(1, 100);
    // The path has 13 + 12 * 11 + 11 = 156 characters, meant to be too long for the window to show
    // whole.
    const QString longPath = QStringLiteral("/home/tanaka/") + QStringLiteral("経理部/2024年度/").repeated(12)
        + QStringLiteral("見積書-最終版.txt");
    progress.setCurrentFile(1, longPath);
    QVERIFY(progress.isVisible());
    // The middle is left out, so that the start of the path and, above all, the complete file name
    // stay readable.
    const QString shown = progress.shownFileName();
    QVERIFY2(shown.size() < longPath.size(), qPrintable(shown));
    QVERIFY2(shown.startsWith(QStringLiteral("/home/")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("/見積書-最終版.txt")), qPrintable(shown));
    progress.finish();
}

void DocumentTest::clearListButtonEmptiesOnlyAFilledList()
{
    WorkspaceFixture workspace;
    FileListView* list = workspace.document->List_File();
    // A reset of the model shows that the list was cleared even if there was nothing in it to
    // lose. Looking at the number of items could not tell the two apart in the empty case.
    QSignalSpy cleared(list->model(), &QAbstractItemModel::modelReset);
    QTest::mouseClick(workspace.document->Command1(4), Qt::LeftButton);
    QCOMPARE(cleared.count(), 0);

    // Added through the model, as the program does it, so that its list of files to check in and
    // the view are both filled. The button has to empty both, and without a question.
    workspace.model.List_File_ADD(*workspace.document, QStringLiteral("/docs/a.txt"));
    workspace.model.List_File_ADD(*workspace.document, QStringLiteral("/docs/b.txt"));
    QCOMPARE(list->count(), 2);
    QTest::mouseClick(workspace.document->Command1(4), Qt::LeftButton);
    QCOMPARE(list->count(), 0);
    QVERIFY(workspace.model.filesToCheckIn().isEmpty());
    QVERIFY(workspace.prompter.boxes.isEmpty());
}

void DocumentTest::clearDirectoryButtonEmptiesText1()
{
    WorkspaceFixture workspace;
    workspace.document->Text1()->setText(QStringLiteral("/tmp/展開/"));
    QTest::mouseClick(workspace.document->Command1(6), Qt::LeftButton);
    QCOMPARE(workspace.document->Text1()->text(), QString());
}

// Read-only concerns the keyboard: the program can still set the text, and neither letters nor
// Backspace change it afterwards.
void DocumentTest::text1IsReadOnly()
{
    WorkspaceFixture workspace;
    QLineEdit* text1 = workspace.document->Text1();
    text1->setText(QStringLiteral("/tmp/x/"));
    QTest::keyClicks(text1, "abc");
    QTest::keyClick(text1, Qt::Key_Backspace);
    QCOMPARE(text1->text(), QStringLiteral("/tmp/x/"));
}

// The three controls outside the tree are tried first, with the count still at 0. The key is then
// sent to the tree, which shows that it does work there.
void DocumentTest::deleteKeyDeletesOnlyInTree()
{
    WorkspaceFixture workspace(smallTreeFile());
    QSignalSpy started(workspace.document.get(), &Document::operationStarted);
    QTest::keyClick(workspace.document->List_File(), Qt::Key_Delete);
    QTest::keyClick(workspace.document->Text1(), Qt::Key_Delete);
    QTest::keyClick(workspace.document->Command1(3), Qt::Key_Delete);
    QCOMPARE(started.count(), 0);
    QTest::keyClick(workspace.document->TreeView1(), Qt::Key_Delete);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started[0][0].toString(), QStringLiteral("Tree_Folder_DELETE"));
}

// A right click on one folder while another is selected must not move the selection, and the
// menu's operation then applies to the selected folder, not to the one under the pointer.
void DocumentTest::popupLeavesSelectionAndActsOnSelectedNode()
{
    WorkspaceFixture workspace(smallTreeFile());
    // The tree has its final layout only when the window is on the screen, and the position of the
    // click depends on it.
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    Document* document = workspace.document.get();
    Node* selected = workspace.node("B0000001");
    document->selectNode(selected);
    QMenu* popup = document->mnuRight_Clic();

    QTest::mouseClick(document->TreeView1()->viewport(), Qt::RightButton, {}, workspace.nodeCentre("B0000002"));
    // The menu may open through the event loop a little after the click, so the check is repeated
    // until it is visible.
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(document->selectedNode(), selected);

    Node* selectedWhenStarted = nullptr;
    // The selection is recorded at the moment the operation is announced. Read after the trigger
    // it could already have been changed by the deletion.
    connect(document, &Document::operationStarted, this, [&] { selectedWhenStarted = document->selectedNode(); });
    document->menuAction("mnuCC_Folder_Delete")->trigger();
    popup->close();
    QCOMPARE(selectedWhenStarted, selected);
}

void DocumentTest::leftClickOnNodeRunsNodeClick()
{
    WorkspaceFixture workspace(smallTreeFile());
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    QSignalSpy started(workspace.document.get(), &Document::operationStarted);
    Node* clickedSelected = nullptr;
    // Recorded inside the signal to prove the order: the clicked node is already selected when
    // nodeClick starts, so the operation can rely on the selection.
    connect(workspace.document.get(), &Document::operationStarted, this,
            [&] { clickedSelected = workspace.document->selectedNode(); });
    QTest::mouseClick(workspace.document->TreeView1()->viewport(), Qt::LeftButton, {},
                      workspace.nodeCentre("#0000001"));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started[0][0].toString(), QStringLiteral("nodeClick"));
    QCOMPARE(clickedSelected, workspace.node("#0000001"));
}

void DocumentTest::listDragOntoTreeChecksInSelectedNode()
{
    WorkspaceFixture workspace(smallTreeFile());
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    Document* document = workspace.document.get();
    document->selectNode(workspace.node("B0000001"));
    QSignalSpy started(document, &Document::operationStarted);
    Node* selectedWhenStarted = nullptr;
    connect(document, &Document::operationStarted, this, [&] { selectedWhenStarted = document->selectedNode(); });

    QMimeData gesture;
    // The list's own format marks the gesture. The data stays empty, and the check-in starts all
    // the same, so the presence of the format is what counts.
    gesture.setData(FileListView::dragFormat(), QByteArray());
    // The pointer enters over the other folder, then moves on over the root.
    QDragEnterEvent enter(workspace.nodeCentre("B0000002"), Qt::CopyAction, &gesture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(document->TreeView1()->viewport(), &enter);
    QDragEnterEvent again(workspace.nodeCentre("A1"), Qt::CopyAction, &gesture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(document->TreeView1()->viewport(), &again);
    QTRY_COMPARE(started.count(), 1);
    // A second start would come through the event loop, so the test gives it time before it
    // compares the count again. Entering twice during one drag has to check in once.
    QTest::qWait(50);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started[0][0].toString(), QStringLiteral("List_File_CHECKIN"));
    // The selected folder is the target, although the pointer passed over another folder and over
    // the root.
    QCOMPARE(selectedWhenStarted, workspace.node("B0000001"));
}

// Files dragged in from outside carry URLs and not the list's format, so the tree must not take
// them for a check-in. The wait lets a delayed start show itself before the count is compared.
void DocumentTest::otherDragsOntoTreeStartNothing()
{
    WorkspaceFixture workspace(smallTreeFile());
    Document* document = workspace.document.get();
    QSignalSpy started(document, &Document::operationStarted);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(workspace.directory.write("a.txt", "a"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(document->TreeView1()->viewport(), &enter);
    QTest::qWait(50);
    QCOMPARE(started.count(), 0);
}

void DocumentTest::listDragNeedsLeftButtonAlone()
{
    WorkspaceFixture workspace;
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    FileListView* list = workspace.document->List_File();
    QSignalSpy dragged(list, &FileListView::dragStarted);
    QSignalSpy started(workspace.document.get(), &Document::operationStarted);
    QWidget* viewport = list->viewport();
    // The two points are 60 + 40 = 100 pixels apart in Qt's Manhattan measure, far beyond the
    // usual distance of 10 at which a movement becomes a drag.
    const QPoint from(20, 20);
    const QPoint to(80, 60);

    // Sends a whole gesture of press, move and release. In a move event no button has changed,
    // hence NoButton there, and the buttons still down are given by held.
    auto move = [&](Qt::MouseButton pressed, Qt::MouseButtons held) {
        QMouseEvent press(QEvent::MouseButtonPress, from, viewport->mapToGlobal(from), pressed, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent moved(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &moved);
        QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), pressed, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    };
    move(Qt::RightButton, Qt::RightButton);
    // The left button alone starts a drag; with the right one held as well nothing may happen.
    move(Qt::LeftButton, Qt::LeftButton | Qt::RightButton);
    QCOMPARE(dragged.count(), 0);
    move(Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(dragged.count(), 1);
    // This drag ended without reaching the tree.
    QTest::qWait(50);
    // Starting a drag on the list is not yet a check-in, which needs the pointer to enter the
    // tree.
    QCOMPARE(started.count(), 0);
}

// The list accepts local files alone. A web address is turned away as it enters, so no drop of it
// can follow.
void DocumentTest::filesDroppedOnListAreHandedOn()
{
    WorkspaceFixture workspace;
    Document* document = workspace.document.get();
    QSignalSpy started(document, &Document::operationStarted);
    QWidget* viewport = document->List_File()->viewport();

    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    QDragEnterEvent remoteEnter(QPoint(10, 10), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &remoteEnter);
    QVERIFY(!remoteEnter.isAccepted());

    QMimeData files;
    // The second name holds a blank, which a URL carries in encoded form.
    files.setUrls({QUrl::fromLocalFile(workspace.directory.write("a.txt", "a")),
                   QUrl::fromLocalFile(workspace.directory.write("b b.txt", "b"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started[0][0].toString(), QStringLiteral("addDroppedFiles"));
}

void DocumentTest::labelEditIsCommittedAsNodeText()
{
    WorkspaceFixture workspace(smallTreeFile());
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    TreeView* tree = workspace.document->TreeView1();
    workspace.document->selectNode(workspace.node("B0000002"));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2);
    // Item views place their editor as a child of the viewport, which is why it is searched there
    // after F2 has opened it.
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("見積書"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The node of the tree is compared, not the displayed item, because the node is what gets
    // saved. The editor may hand over its text later through the event loop, so the check is
    // repeated.
    QTRY_COMPARE(workspace.node("B0000002")->text, QStringLiteral("見積書"));
}

void DocumentTest::listColumnsAfterLoad()
{
    WorkspaceFixture workspace;
    FileListView* list = workspace.document->List_File();
    QCOMPARE(list->columnCount(), 2);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("ﾌｧｲﾙ名"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("File Path"));
    // The two widths add up to 4454 twips, one less than the list's own width of 4455, so the
    // columns fill it without passing it.
    QCOMPARE(list->columnWidthTwips(0), 2227.5);
    QCOMPARE(list->columnWidthTwips(1), 2226.5);
    QCOMPARE(list->columnWidth(0), twips::toPixelsX(2227.5));
    QCOMPARE(list->view(), FileListView::View::Report);
    QVERIFY(!list->isHeaderHidden());
    QVERIFY(!list->isSorted());
    QCOMPARE(list->count(), 0);
}

// The list view hides the header and the path column; going back to the report view has to restore
// both.
void DocumentTest::listViewShowsNamesOnly()
{
    WorkspaceFixture workspace;
    FileListView* list = workspace.document->List_File();
    list->setView(FileListView::View::List);
    QVERIFY(list->isHeaderHidden());
    QVERIFY(list->isColumnHidden(1));
    list->setView(FileListView::View::Report);
    QVERIFY(!list->isHeaderHidden());
    QVERIFY(!list->isColumnHidden(1));
}

void DocumentTest::listItemsKeepTextSubItemAndIcon()
{
    WorkspaceFixture workspace;
    FileListView* list = workspace.document->List_File();
    // The third value is the number of the picture counted from 1, so 3 is ImageList1()[2], as
    // compared below.
    list->appendItem({"old.txt", "/old", 3});
    // ListItems.Add(1) and (2): the new items go ahead of those listed before.
    list->insertItem(1, {" a.txt ", "/docs", 3});
    list->insertItem(2, {"b.txt", "/docs", 3});
    QCOMPARE(list->items(),
             (QList<FileListItem>{{" a.txt ", "/docs", 3}, {"b.txt", "/docs", 3}, {"old.txt", "/old", 3}}));
    QCOMPARE(list->topLevelItem(0)->icon(0).pixmap(16).toImage(), ImageList1()[2].pixmap(16).toImage());
    // A position beyond the end appends. item() counts from 0, so the fourth item is item(3), and
    // an index out of range gives an empty item instead of failing.
    list->insertItem(99, {"last.txt", "", 3});
    QCOMPARE(list->item(3).text, QStringLiteral("last.txt"));
    QCOMPARE(list->item(7), FileListItem());
}

void DocumentTest::sortedListOrdersByNameIgnoringCase()
{
    WorkspaceFixture workspace;
    FileListView* list = workspace.document->List_File();
    for (const char* name : {"b.txt", "C.txt", "a.txt", "B2.txt"})
        list->appendItem({name, "/docs", 3});
    // The order ignores case and compares character by character: b.txt comes before B2.txt
    // because '.' (2E) is lower than '2' (32).
    list->setSorted(true);
    auto names = [list] {
        QStringList all;
        for (const FileListItem& item : list->items())
            all.append(item.text);
        return all;
    };
    QCOMPARE(names(), (QStringList{"a.txt", "b.txt", "B2.txt", "C.txt"}));
    // In a sorted list the position asked for is ignored: Z.txt is inserted at 1 and ends last.
    list->insertItem(1, {"Z.txt", "/docs", 3});
    list->insertItem(2, {"aa.txt", "/docs", 3});
    QCOMPARE(names(), (QStringList{"a.txt", "aa.txt", "b.txt", "B2.txt", "C.txt", "Z.txt"}));
    QVERIFY(list->isSorted());
}

// A missing tree file is the normal first start and no error, so no box appears. The root gets the
// fixed key A1 and the user's name as its text.
void DocumentTest::loadWithoutTreeFileGivesRoot()
{
    WorkspaceFixture workspace;
    NodeTree& tree = workspace.model.tree();
    QCOMPARE(tree.size(), 1);
    QCOMPARE(tree.at(0)->key, QStringLiteral("A1"));
    QCOMPARE(tree.at(0)->text, workspace.model.state().User_Name);
    QCOMPARE(workspace.model.state().User_Name, userNameFromSystem());
    QCOMPARE(tree.at(0)->image, 4);
    QCOMPARE(workspace.document->TreeView1()->model()->rowCount(), 1);
    QVERIFY(workspace.prompter.boxes.isEmpty());
}

// Reads through the view's model, so it shows that the loaded nodes reached the window with their
// nesting and not merely the tree in memory.
void DocumentTest::loadShowsTreeFileNodes()
{
    WorkspaceFixture workspace(smallTreeFile());
    QVERIFY(workspace.prompter.boxes.isEmpty());
    QAbstractItemModel* model = workspace.document->TreeView1()->model();
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex root = model->index(0, 0);
    QCOMPARE(root.data().toString(), QStringLiteral("root"));
    QCOMPARE(model->rowCount(root), 2);
    QCOMPARE(model->index(1, 0, root).data().toString(), QStringLiteral("folder two"));
    QCOMPARE(model->index(0, 0, model->index(1, 0, root)).data().toString(), QStringLiteral("archive"));
}

void DocumentTest::loadMakesLastNodeVisibleOnly()
{
    // B0000001 gets a child of its own, because a folder without children could not show whether
    // it was opened. The last record lies two folders deep below the second branch.
    WorkspaceFixture workspace(treeFileOf({{nullptr, "A1", "root", 4, 4},
                                           {"A1", "B0000001", "first", 1, 2},
                                           {"B0000001", "C0000001", "first inner", 1, 2},
                                           {"A1", "B0000002", "second", 1, 2},
                                           {"B0000002", "C0000002", "second inner", 1, 2},
                                           {"C0000002", "#0000001", "archive", 3, 3}}));
    QVERIFY(QTest::qWaitForWindowExposed(workspace.document.get()));
    TreeView* tree = workspace.document->TreeView1();
    // Making the last node visible opens the nodes above it, here three, and must leave the other
    // branch folded.
    for (const char* expanded : {"A1", "B0000002", "C0000002"})
        QVERIFY2(tree->isExpanded(tree->nodeModel()->indexOf(workspace.node(expanded))), expanded);
    QVERIFY(!tree->isExpanded(tree->nodeModel()->indexOf(workspace.node("B0000001"))));
    QVERIFY(tree->viewport()->rect().contains(tree->nodeRect(workspace.node("#0000001"))));
}

void DocumentTest::loadFailure_data()
{
    QTest::addColumn<QByteArray>("treeFile");
    QTest::addColumn<QStringList>("keysKept");

    // As the patches show, a record takes 128 bytes, with the parent's key at offset 24 and its
    // own key at 74, each 20 wide and filled up with blanks. Replacing 20 bytes by 20 keeps the
    // later records in place.
    QByteArray parentMissing = smallTreeFile();
    // Record 3 names a parent that no record before it added.
    parentMissing.replace(2 * 128 + 24, 20, QByteArray("B0000009").leftJustified(20, ' '));
    // The records before the faulty one stay loaded. The faulty one and the archive after it do
    // not.
    QTest::newRow("tree-parent-missing") << parentMissing << QStringList{"A1", "B0000001"};

    QByteArray duplicate = smallTreeFile();
    // Slot 2 now repeats the key of slot 1, so the load ends there with the same two nodes kept.
    duplicate.replace(2 * 128 + 74, 20, QByteArray("B0000001").leftJustified(20, ' '));
    QTest::newRow("tree-duplicate-key") << duplicate << QStringList{"A1", "B0000001"};

    QByteArray empty = smallTreeFile();
    // Clears the first four bytes of each of the four slots and leaves the rest, so the file keeps
    // its full length and is still unreadable as a tree.
    for (int slot = 0; slot < 4; ++slot)
        empty.replace(slot * 128, 4, QByteArray(4, '\0'));
    // No record loads: the window starts from the root of a first start, so
    // folders can be made again.
    QTest::newRow("tree-count-zero") << empty << QStringList{"A1"};
}

void DocumentTest::loadFailure()
{
    QFETCH(QByteArray, treeFile);
    QFETCH(QStringList, keysKept);

    WorkspaceFixture workspace(treeFile);
    QCOMPARE(workspace.prompter.boxes.size(), 1);
    const MessageBoxRequest& shown = workspace.prompter.boxes[0];
    QVERIFY2(shown.text.startsWith(QStringLiteral("Form Load ERROR \n")), qPrintable(shown.text));
    // Something has to follow the fixed first line, so an error without a description fails here.
    QVERIFY(shown.text.size() > QStringLiteral("Form Load ERROR \n").size());
    QCOMPARE(shown.title, QStringLiteral("KVR Load Error"));
    QCOMPARE(shown.icon, BoxIcon::Question);
    QCOMPARE(shown.buttons, BoxButtons::Ok);

    // The description is the load's own; the box then says where the
    // unreadable file was kept, and that copy holds it whole.
    NodeTree alone;
    // The same bytes are decoded once more into a separate tree to learn the expected description,
    // so the test does not repeat its wording.
    const TreeLoadResult direct = decodeTreeFile(treeFile, alone);
    QVERIFY(!direct.ok);
    QVERIFY2(shown.text.startsWith(QStringLiteral("Form Load ERROR \n") + direct.error + QStringLiteral("\n\n")),
             qPrintable(shown.text));
    // The last line of the box is the path of the copy. Its name begins with a fixed part and goes
    // on with something the test does not know, hence startsWith.
    const QString keptCopy = shown.text.section(u'\n', -1);
    QVERIFY2(keptCopy.startsWith(workspace.directory.filePath(QStringLiteral("KVRTree.KVR.damaged-"))),
             qPrintable(shown.text));
    QFile copy(keptCopy);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // Compared byte for byte with what was put there: the copy must not be a tree encoded anew
    // from the nodes that did load.
    QCOMPARE(copy.readAll(), treeFile);

    // The keys are collected in the tree's own order, so the comparison covers which nodes were
    // kept and how they follow one another.
    QStringList kept;
    for (int i = 0; i < workspace.model.tree().size(); ++i)
        kept.append(workspace.model.tree().at(i)->key);
    QCOMPARE(kept, keysKept);
    // rowCount() without a parent counts the top level alone, so a tree with a root gives 1
    // however many nodes lie below it.
    QCOMPARE(workspace.document->TreeView1()->model()->rowCount(), keysKept.isEmpty() ? 0 : 1);
    // The failure ends the load before the last node is made visible: the
    // root stays folded.
    TreeView* tree = workspace.document->TreeView1();
    if (!keysKept.isEmpty())
        QVERIFY(!tree->isExpanded(tree->nodeModel()->indexOf(workspace.node("A1"))));
}

// Supplies main() with the application object the widgets need. The .moc include has to follow
// because DocumentTest, with its Q_OBJECT, is defined in this source file.
QTEST_MAIN(DocumentTest)
#include "document_test.moc"
