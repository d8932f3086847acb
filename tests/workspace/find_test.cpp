// "文書の検索" through the real windows: Ctrl+F opens it, typing lists the
// members and the folders that hold the text (width and case folded), a hit
// selects its node and member in the workspace window, and the archives
// whose file is missing or damaged are named once above the hits, not
// counted among them, a missing one's name showing the listing's box. An open
// window follows check-ins, deletions and renames without a keystroke, and
// an archive changed or added outside Kavrun at the next one, which looks at
// that archive's file alone; keystrokes over a store that does not change
// look at no archive's file. Member hits come a
// page at a time, "続きを表示" bringing the next. Down in the query moves into
// the hits; a header click sorts (sizes as numbers); every blank-separated
// word must match; a long name keeps its match in sight in a narrow column.

#include "support/checkin_workspace.h"

#include "ArchiveCheck.h"
#include "ArchiveWatch.h"
#include "ContentIndexer.h"
#include "ContentsListing.h"
#include "FileListView.h"
#include "FindWindow.h"
#include "LhaCommandRunner.h"
#include "MemberIndexer.h"
#include "TreeView.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace kvr;
using kvr::test::WorkspaceFixture;

namespace {

// root / 営業部 / 見積書 / 見積書 No.2 (archive), root / 見積もり控え, root / 総務 / 規程集 (archive).
struct FindStore {
    // Has to stay the first member. Members are initialised in the order of their declaration, and
    // the nodes below are made through the fixture, each after its parent.
    WorkspaceFixture fixture;
    Node* sales = fixture.addNode(fixture.root(), QStringLiteral("B0000001"), QStringLiteral("営業部"));
    Node* quotes = fixture.addNode(sales, QStringLiteral("B0000002"), QStringLiteral("見積書"));
    // Two of the three names contain 見積, one of them in a sub-folder of the archive. The third,
    // ファイル一覧.txt, serves the half-width query.
    Node* quoteArchive = fixture.addArchiveNode(quotes, QStringLiteral("#0000001"), QStringLiteral("見積書 No.2"),
                                                {{QStringLiteral("見積書.xls"), "xls"},
                                                 {QStringLiteral("ファイル一覧.txt"), "list"},
                                                 {QStringLiteral("sub/見積メモ.txt"), "memo"}});
    // Matches 見積 by its own name and has no children at the start. That makes it the target of the
    // check-in and the row that has to stay current below.
    Node* copies = fixture.addNode(fixture.root(), QStringLiteral("B0000003"), QStringLiteral("見積もり控え"));
    Node* general = fixture.addNode(fixture.root(), QStringLiteral("B0000004"), QStringLiteral("総務"));
    // Nothing here contains 見積, neither the node nor its members, so a search for it can name this
    // archive only when its file is missing.
    Node* rules = fixture.addArchiveNode(general, QStringLiteral("#0000002"), QStringLiteral("規程集"),
                                         {{QStringLiteral("abc.doc"), "abc"}, {QStringLiteral("File.TXT"), "file"}});

    FindWindow* open()
    {
        fixture.document->menuAction(QStringLiteral("nmuFind"))->trigger();
        // Names only: the contents (findcontents_test) are indexed behind the window, at their own pace.
        FindWindow* window = fixture.document->findWindow();
        if (!window->Option_Scope(FindWindow::Scope::Names)->isChecked())
            window->Option_Scope(FindWindow::Scope::Names)->click();
        return window;
    }
    // "ﾌｧｲﾙ名|ﾌｫﾙﾀﾞｰ" of each row after typing the query.
    QStringList rowsFor(const QString& query)
    {
        open()->Text_Find()->setText(query);
        return rowsShown();
    }
    // "ﾌｧｲﾙ名|ﾌｫﾙﾀﾞｰ" of each row the window shows now.
    QStringList rowsShown() const
    {
        FindWindow* window = fixture.document->findWindow();
        QStringList rows;
        for (int i = 0; i < window->List_Find()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = window->List_Find()->topLevelItem(i);
            rows.append(item->text(0) + QLatin1Char('|') + item->text(1));
        }
        return rows;
    }
    QString path(const char* below) const { return fixture.root()->text + QString::fromUtf8(below); }
};

}  // namespace

class FindTest : public QObject {
    Q_OBJECT
private slots:
    void ctrlFOpensTheWindow();
    void typingListsFoldersThenMembers();
    void enterOnAMemberSelectsItsNodeAndMember();
    void doubleClickOnAFolderSelectsIt();
    void widthAndCaseAreFolded_data();
    void widthAndCaseAreFolded();
    void unsearchableArchivesStandOnceAboveTheHits_data();
    void unsearchableArchivesStandOnceAboveTheHits();
    void openWindowFollowsTheStore_data();
    void openWindowFollowsTheStore();
    void archiveChangedOutsideShowsAtTheNextQuery_data();
    void archiveChangedOutsideShowsAtTheNextQuery();
    void typingLooksAtNoArchiveFile();
    void memberHitsComeAPageAtATime();
    void downMovesFromTheQueryIntoTheHits();
    void headerClickSortsSizesAsNumbers();
    void everyWordMustMatch();
    void aLongNameKeepsItsMatchInSight_data();
    void aLongNameKeepsItsMatchInSight();
};

void FindTest::ctrlFOpensTheWindow()
{
    FindStore store;
    QWidget* document = store.fixture.document.get();
    document->activateWindow();
    // Qt delivers a shortcut only within the active window; without this wait the key press could
    // be lost.
    QVERIFY(QTest::qWaitForWindowActive(document));
    QTest::keyClick(document, Qt::Key_F, Qt::ControlModifier);
    FindWindow* window = store.fixture.document->findWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("文書の検索"));
    QTreeWidget* list = window->List_Find();
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("ﾌｧｲﾙ名"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("ﾌｫﾙﾀﾞｰ"));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("ｻｲｽﾞ"));
    QCOMPARE(list->headerItem()->text(3), QStringLiteral("日付"));
    // An empty query lists nothing rather than everything.
    QCOMPARE(list->topLevelItemCount(), 0);
}

// Nodes come first and members after them. The second column of a node is its own path; that of a
// member is the path of its archive node. 見積メモ.txt therefore shows the same path as 見積書.xls,
// without the "sub/" it has inside the archive.
void FindTest::typingListsFoldersThenMembers()
{
    FindStore store;
    QCOMPARE(
        store.rowsFor(QStringLiteral("見積")),
        (QStringList{
            "見積書|" + store.path("/営業部/見積書"), "見積書 No.2|" + store.path("/営業部/見積書/見積書 No.2"),
            "見積もり控え|" + store.path("/見積もり控え"), "見積メモ.txt|" + store.path("/営業部/見積書/見積書 No.2"),
            "見積書.xls|" + store.path("/営業部/見積書/見積書 No.2")}));
    FindWindow* window = store.fixture.document->findWindow();
    QCOMPARE(window->Label_Count()->text(), QStringLiteral("5 件"));
    // A member row carries its size; typing on narrows the list.
    QCOMPARE(window->List_Find()->topLevelItem(3)->text(2), QStringLiteral("4"));
    QVERIFY(!window->List_Find()->topLevelItem(3)->text(3).isEmpty());
    // One more character leaves 見積メモ.txt as the single hit.
    window->Text_Find()->setText(QStringLiteral("見積メ"));
    QCOMPARE(window->List_Find()->topLevelItemCount(), 1);
}

void FindTest::enterOnAMemberSelectsItsNodeAndMember()
{
    FindStore store;
    QVERIFY(store.rowsFor(QStringLiteral("見積メモ")).size() == 1);
    FindWindow* window = store.fixture.document->findWindow();
    window->List_Find()->setCurrentItem(window->List_Find()->topLevelItem(0));
    QTest::keyClick(window->List_Find(), Qt::Key_Return);
    QCOMPARE(store.fixture.document->selectedNode(), store.quoteArchive);
    FileListView* list = store.fixture.document->List_File();
    QVERIFY(store.fixture.model.listShowsMembers());
    QCOMPARE(list->count(), 3);
    QVERIFY(list->currentItem());
    const FileListItem current = list->item(list->indexOfTopLevelItem(list->currentItem()));
    QCOMPARE(current.text, QStringLiteral("見積メモ.txt"));
    QCOMPARE(current.subItem1, QStringLiteral("sub/"));
    // The user goes on from the member's row: it has the focus, in the window now in front.
    QTRY_VERIFY(list->hasFocus());
    QVERIFY(store.fixture.prompter.boxes.isEmpty());
}

void FindTest::doubleClickOnAFolderSelectsIt()
{
    FindStore store;
    QCOMPARE(store.rowsFor(QStringLiteral("控え")).size(), 1);
    QTreeWidget* list = store.fixture.document->findWindow()->List_Find();
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    // visualItemRect gives viewport coordinates, so the mouse events go to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(store.fixture.document->selectedNode(), store.copies);
}

// Each query differs from the stored name in width, in case or in both, and must still find
// exactly one row. "ＡＢＣ" for instance has to match "abc.doc" in spite of both differences.
void FindTest::widthAndCaseAreFolded_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("found");
    QTest::newRow("half-width katakana") << "ﾌｧｲﾙ"
                                         << "ファイル一覧.txt";
    QTest::newRow("full-width latin") << "ＡＢＣ"
                                      << "abc.doc";
    QTest::newRow("case") << "file.txt"
                          << "File.TXT";
    QTest::newRow("full-width, two characters") << "Ａｂ"
                                                << "abc.doc";
}

void FindTest::widthAndCaseAreFolded()
{
    QFETCH(QString, query);
    QFETCH(QString, found);
    FindStore store;
    const QStringList rows = store.rowsFor(query);
    QCOMPARE(rows.size(), 1);
    // Takes the name in front of the "|"; the path is checked by other tests.
    QCOMPARE(rows[0].section(QLatin1Char('|'), 0, 0), found);
}

void FindTest::unsearchableArchivesStandOnceAboveTheHits_data()
{
    QTest::addColumn<int>("scopeIndex");
    QTest::newRow("names") << static_cast<int>(FindWindow::Scope::Names);
    QTest::newRow("contents") << static_cast<int>(FindWindow::Scope::Contents);
    QTest::newRow("both") << static_cast<int>(FindWindow::Scope::Both);
}

void FindTest::unsearchableArchivesStandOnceAboveTheHits()
{
    QFETCH(int, scopeIndex);
    const auto scope = static_cast<FindWindow::Scope>(scopeIndex);
    FindStore store;
    // 規程集's file is gone; 報告書綴's is damaged after its first member.
    QVERIFY(QFile::remove(store.fixture.kanriPath() + QStringLiteral("#0000002.LZH")));
    store.fixture.addArchiveNode(store.general, QStringLiteral("#0000003"), QStringLiteral("報告書綴"),
                                 {{QStringLiteral("見積の報告.txt"), QStringLiteral("見積の報告").toUtf8()}});
    QFile damaged(store.fixture.kanriPath() + QStringLiteral("#0000003.LZH"));
    QVERIFY(damaged.open(QIODevice::ReadWrite));
    const QByteArray bytes = damaged.readAll();
    damaged.resize(0);
    damaged.write(bytes.left(bytes.size() - 1) + bytes.left(30));
    damaged.close();

    FindWindow* window = store.open();
    window->Option_Scope(scope)->click();
    if (scope != FindWindow::Scope::Names) {
        store.fixture.model.contentIndexer().update(
            {{QStringLiteral("#0000001"), store.fixture.kanriPath() + QStringLiteral("#0000001.LZH")},
             {QStringLiteral("#0000003"), store.fixture.kanriPath() + QStringLiteral("#0000003.LZH")}});
        QVERIFY(store.fixture.model.contentIndexer().waitUntilIdle(60000));
    }
    window->Text_Find()->setText(QStringLiteral("見積"));
    const QStringList rows = store.rowsShown();
    // The hits alone are rows, and the count is theirs.
    if (scope == FindWindow::Scope::Names)
        QCOMPARE(rows,
                 (QStringList{"見積書|" + store.path("/営業部/見積書"),
                              "見積書 No.2|" + store.path("/営業部/見積書/見積書 No.2"),
                              "見積もり控え|" + store.path("/見積もり控え"),
                              "見積メモ.txt|" + store.path("/営業部/見積書/見積書 No.2"),
                              "見積書.xls|" + store.path("/営業部/見積書/見積書 No.2"),
                              "見積の報告.txt|" + store.path("/総務/報告書綴")}));
    for (const QString& row : rows)
        QVERIFY2(!row.contains(QStringLiteral("規程集")) && !row.startsWith(QStringLiteral("書庫")), qPrintable(row));
    QCOMPARE(window->Label_Count()->text(), QStringLiteral("%1 件").arg(rows.size()));

    // Each archive is named once in the line above the hits, with what is wrong with it.
    QLabel* warnings = window->Label_Warnings();
    QVERIFY(warnings->isVisible());
    const QString line = warnings->text();
    QCOMPARE(line.count(QStringLiteral(">規程集</a>")), 1);
    QCOMPARE(line.count(QStringLiteral(">報告書綴</a>")), 1);
    QVERIFY2(line.indexOf(QStringLiteral("書庫ファイルがありません: ")) < line.indexOf(QStringLiteral(">規程集<")),
             qPrintable(line));
    QVERIFY2(line.indexOf(QStringLiteral("書庫ファイルが壊れています")) < line.indexOf(QStringLiteral(">報告書綴<")),
             qPrintable(line));
    QVERIFY(warnings->toolTip().contains(store.path("/総務/規程集")));
    QVERIFY(window->List_Find()->geometry().top() > warnings->geometry().top());

    // The missing archive's name shows its node, and the listing names the file it looked for.
    QVERIFY(kvr::test::followFirstLink(warnings));
    QCOMPARE(store.fixture.document->selectedNode(), store.rules);
    // The click looks for the archive under its name in lower case first.
    const ContentsListing listing =
        readArchiveContents(store.fixture.archiver, store.fixture.kanriPath() + QStringLiteral("#0000002.lzh"));
    QVERIFY(listing.box);
    QCOMPARE(store.fixture.prompter.boxes, QList<MessageBoxRequest>{*listing.box});

    // A query without a hit names them still; an empty one clears the line.
    window->Text_Find()->setText(QStringLiteral("該当なし"));
    QCOMPARE(window->List_Find()->topLevelItemCount(), 0);
    QCOMPARE(window->Label_Count()->text(), QStringLiteral("0 件"));
    QCOMPARE(warnings->text().count(QStringLiteral("</a>")), 2);
    window->Text_Find()->clear();
    QVERIFY(!warnings->isVisible());
}

// Check-in puts the new file into an archive node "見積もり控え No.1" below the selected folder. The
// deletion takes an archive away together with its members. The rename makes 総務 match a query it
// did not match before.
void FindTest::openWindowFollowsTheStore_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("row");  // the row the change adds ("+...") or takes away ("-...")
    QTest::newRow("check-in") << "checkin"
                              << "+見積依頼.txt|/見積もり控え/見積もり控え No.1";
    QTest::newRow("deletion") << "delete"
                              << "-見積書.xls|/営業部/見積書/見積書 No.2";
    QTest::newRow("rename") << "rename"
                            << "+見積の総務|/見積の総務";
}

void FindTest::openWindowFollowsTheStore()
{
    QFETCH(QString, change);
    QFETCH(QString, row);
    FindStore store;
    // Drops the sign and puts the root's text in front of the path: "+見積の総務|/見積の総務" becomes
    // "見積の総務|", the root's text and "/見積の総務".
    const QString expected = row.mid(1).replace(QStringLiteral("|/"), QStringLiteral("|") + store.path("/"));
    const QStringList before = store.rowsFor(QStringLiteral("見積"));
    // A row to be taken away must be there beforehand, and a row to be added must not. Otherwise
    // the check after the change would prove nothing.
    QCOMPARE(before.contains(expected), row.startsWith(QLatin1Char('-')));
    const QString current = "見積もり控え|" + store.path("/見積もり控え");
    QTreeWidget* list = store.fixture.document->findWindow()->List_Find();
    // The rows were read in the order of the items, so an index in the list of strings is also the
    // index of the item.
    list->setCurrentItem(list->topLevelItem(static_cast<int>(before.indexOf(current))));
    // The user works in the workspace window; the search window stays open with its query.
    WorkspaceFixture& fixture = store.fixture;
    if (change == QLatin1String("checkin")) {
        // The files go into the list, the target folder is selected, and button 0 checks them in.
        fixture.pickFiles({fixture.writeSource(QStringLiteral("見積依頼.txt"), "request")});
        fixture.select(store.copies);
        fixture.click(0);
    } else if (change == QLatin1String("delete")) {
        fixture.select(store.quoteArchive);
        // The answer has to be waiting before the menu item runs, because the question is put
        // during the call.
        fixture.prompter.setNextAnswer(BoxAnswer::Yes);
        fixture.document->menuAction(QStringLiteral("nmuFolder(1)"))->trigger();
    } else {
        TreeView* tree = fixture.document->TreeView1();
        fixture.select(store.general);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_F2);
        // The in-place editor is a child of the tree's viewport and exists only while a name is
        // being edited.
        auto* editor = tree->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("見積の総務"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(store.general->text, QStringLiteral("見積の総務"));
    }
    QVERIFY(fixture.document->findWindow()->isVisible());

    // Read without typing, so the rows have to come from the window's own refresh.
    const QStringList shown = store.rowsShown();
    QCOMPARE(shown.contains(expected), row.startsWith(QLatin1Char('+')));
    QVERIFY(list->currentItem());
    // The selection follows the row, not the position. After the deletion 見積もり控え moves up from
    // index 2 to 1, since 見積書 No.2 above it is gone, and it must still be current.
    QCOMPARE(shown.value(list->indexOfTopLevelItem(list->currentItem())), current);
    // What a new keystroke would list.
    QCOMPARE(shown, store.rowsFor(QStringLiteral("見積")));
}

void FindTest::archiveChangedOutsideShowsAtTheNextQuery_data()
{
    QTest::addColumn<bool>("added");
    QTest::newRow("a member added to an archive") << false;
    QTest::newRow("an archive put where its node's file was missing") << true;
}

void FindTest::archiveChangedOutsideShowsAtTheNextQuery()
{
    QFETCH(bool, added);
    FindStore store;
    if (!ArchiveWatch(store.fixture.kanriPath()).watching())
        QSKIP("no inotify watch to be had here: every file is looked at in the background instead");
    const QString archive = store.fixture.kanriPath() + QStringLiteral("#0000002.LZH");
    if (added)
        QVERIFY(QFile::remove(archive));
    QCOMPARE(store.rowsFor(QStringLiteral("追加")), QStringList{});
    const auto idle = [&] { return store.fixture.model.memberIndexer().waitUntilIdle(10000); };
    QVERIFY(idle());
    // Another program writes the archive: in place, or elsewhere and then moved in.
    QTest::qWait(20);
    const QString source = store.fixture.writeSource(QStringLiteral("追加分.txt"), "added");
    const QString written = added ? store.fixture.appPath() + QStringLiteral("elsewhere.lzh") : archive;
    QVERIFY(Lha_Command_EXEC(store.fixture.archiver, store.fixture.prompter, QStringLiteral("a"),
                             QStringLiteral(" -x1r0"), written, QFileInfo(source).path() + QLatin1Char('/'), source));
    if (added)
        QVERIFY(QFile::rename(written, archive));
    // The next query reads it before it answers, looking at that archive's
    // file once and at no other.
    const quint64 looked = archiveFilesLookedAt();
    QCOMPARE(store.rowsFor(QStringLiteral("追加分")), QStringList{"追加分.txt|" + store.path("/総務/規程集")});
    QVERIFY(idle());
    QCOMPARE(archiveFilesLookedAt() - looked, 1u);
}

// Keystrokes over a store that does not change look at no archive's file.
void FindTest::typingLooksAtNoArchiveFile()
{
    FindStore store;
    if (!ArchiveWatch(store.fixture.kanriPath()).watching())
        QSKIP("no inotify watch to be had here: every file is looked at in the background instead");
    FindWindow* window = store.open();
    window->Option_Scope(FindWindow::Scope::Both)->click();
    window->Text_Find()->setText(QStringLiteral("見積"));
    QVERIFY(store.fixture.model.memberIndexer().waitUntilIdle(10000));
    QVERIFY(store.fixture.model.contentIndexer().waitUntilIdle(60000));
    const quint64 looked = archiveFilesLookedAt();
    for (const char* query : {"見", "見積書", "abc", "x", "規程"}) {
        window->Text_Find()->setText(QString::fromUtf8(query));
        QVERIFY(window->List_Find()->topLevelItemCount() > 0 || QByteArray(query) == "x");
    }
    QVERIFY(store.fixture.model.memberIndexer().waitUntilIdle(10000));
    QVERIFY(store.fixture.model.contentIndexer().waitUntilIdle(60000));
    QCOMPARE(archiveFilesLookedAt(), looked);
}

void FindTest::memberHitsComeAPageAtATime()
{
    // 2,500 hits, as the search gives them: a page, then the rest on asking.
    const auto member = [](int i) {
        FindHit hit;
        hit.key = QStringLiteral("#0000001");
        hit.folder = QStringLiteral("root/書庫");
        hit.name = QStringLiteral("見積%1.txt").arg(i);
        return hit;
    };
    constexpr int total = 2500;
    QVector<int> offsetsAsked;
    FindWindow window([&](const QString&) {
        QVector<FindHit> page;
        for (int i = 0; i < FindWindow::kNamePage; ++i)
            page.append(member(i));
        return page;
    });
    window.setMoreNames(
        [&](const QString&, int offset) {
            offsetsAsked.append(offset);
            QVector<FindHit> page;
            for (int i = offset; i < std::min(total, offset + FindWindow::kNamePage); ++i)
                page.append(member(i));
            return page;
        },
        nullptr);
    window.show();
    window.Text_Find()->setText(QStringLiteral("見積"));
    QTreeWidget* list = window.List_Find();
    QCOMPARE(list->topLevelItemCount(), FindWindow::kNamePage);
    QVERIFY(window.Command_More()->isVisible());
    QCOMPARE(window.Label_Count()->text(), QStringLiteral("1000 件 以上"));
    window.Command_More()->click();
    QCOMPARE(list->topLevelItemCount(), 2000);
    window.Command_More()->click();
    QCOMPARE(list->topLevelItemCount(), total);
    QCOMPARE(offsetsAsked, (QVector<int>{1000, 2000}));
    QVERIFY(!window.Command_More()->isVisible());
    QCOMPARE(window.Label_Count()->text(), QStringLiteral("2500 件"));
    QCOMPARE(list->topLevelItem(total - 1)->text(0), QStringLiteral("見積2499.txt"));
}

void FindTest::downMovesFromTheQueryIntoTheHits()
{
    FindStore store;
    FindWindow* window = store.open();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QLineEdit* text = window->Text_Find();
    text->setFocus();
    // Nothing listed: Down stays in the query.
    QTest::keyClick(text, Qt::Key_Down);
    QVERIFY(text->hasFocus());
    text->setText(QStringLiteral("見積"));
    QVERIFY(window->List_Find()->topLevelItemCount() > 1);
    QVERIFY(!window->List_Find()->currentItem());
    QTest::keyClick(text, Qt::Key_Down);
    QVERIFY(window->List_Find()->hasFocus());
    QCOMPARE(window->List_Find()->currentItem(), window->List_Find()->topLevelItem(0));
    QVERIFY(window->List_Find()->topLevelItem(0)->isSelected());
    // From there Down walks the hits.
    QTest::keyClick(window->List_Find(), Qt::Key_Down);
    QCOMPARE(window->List_Find()->currentItem(), window->List_Find()->topLevelItem(1));
}

void FindTest::headerClickSortsSizesAsNumbers()
{
    FindStore store;
    store.fixture.addArchiveNode(store.general, QStringLiteral("#0000003"), QStringLiteral("寸法"),
                                 {{QStringLiteral("寸法9.txt"), QByteArray(9, 'x')},
                                  {QStringLiteral("寸法10.txt"), QByteArray(10, 'x')},
                                  {QStringLiteral("寸法1000.txt"), QByteArray(1000, 'x')}});
    QTreeWidget* list = store.open()->List_Find();
    store.open()->Text_Find()->setText(QStringLiteral("寸法"));
    const auto column = [list](int shown) {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts.append(list->topLevelItem(i)->text(shown));
        return texts;
    };
    // The archive node first, then its members in the search's order.
    QCOMPARE(column(0).first(), QStringLiteral("寸法"));
    QHeaderView* header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    QCOMPARE(column(2), (QStringList{"", "9", "10", "1,000"}));
    QCOMPARE(column(0), (QStringList{"寸法", "寸法9.txt", "寸法10.txt", "寸法1000.txt"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    QCOMPARE(column(2), (QStringList{"1,000", "10", "9", ""}));
    // A hit still opens as itself after sorting, and a new query keeps the order.
    QCOMPARE(store.fixture.document->findWindow()->hit(0).name, QStringLiteral("寸法1000.txt"));
    store.open()->Text_Find()->setText(QStringLiteral("寸法1"));
    QCOMPARE(column(2), (QStringList{"1,000", "10"}));
}

void FindTest::everyWordMustMatch()
{
    FindStore store;
    store.fixture.addArchiveNode(store.general, QStringLiteral("#0000003"), QStringLiteral("月次"),
                                 {{QStringLiteral("報告書.txt"), "r"}, {QStringLiteral("報告.txt"), "s"}});
    FindWindow* window = store.open();
    QLineEdit* text = window->Text_Find();
    text->setFocus();
    text->setText(QStringLiteral("書"));
    QTest::keyClick(text, Qt::Key_Home);
    text->insert(QStringLiteral("報告"));
    QTest::keyClick(text, Qt::Key_Space);
    QCOMPARE(text->text(), QStringLiteral("報告 書"));
    QCOMPARE(store.rowsShown(), QStringList{"報告書.txt|" + store.path("/総務/月次")});
    // The full-width blank separates words too, in any order; a folder's name takes every word as well.
    QCOMPARE(store.rowsFor(QStringLiteral("書\u3000報告")), QStringList{"報告書.txt|" + store.path("/総務/月次")});
    QCOMPARE(store.rowsFor(QStringLiteral("月 次")), QStringList{"月次|" + store.path("/総務/月次")});
    QCOMPARE(store.rowsFor(QStringLiteral("報告 見積")), QStringList{});
}

void FindTest::aLongNameKeepsItsMatchInSight_data()
{
    const QString filler = QStringLiteral("第三四半期営業会議の議事録と配布資料一式");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("cut");  // where the shown text is cut: "right", "left" or "both"
    QTest::newRow("match at the start") << QStringLiteral("報告書") + filler + filler + ".txt"
                                        << QStringLiteral("報告書") << "right";
    QTest::newRow("match at the end") << filler + filler + QStringLiteral("報告書.txt") << QStringLiteral("報告書")
                                      << "left";
    QTest::newRow("match in the middle") << filler + filler + QStringLiteral("報告書") + filler + filler + ".txt"
                                         << QStringLiteral("報告書") << "both";
    // Half-width kana with a voiced mark fold into one full-width character each.
    QTest::newRow("folded match near the end")
        << filler + filler + QStringLiteral("レポート") + QStringLiteral("控え.txt") << QStringLiteral("ﾚﾎﾟｰﾄ")
        << "left";
}

void FindTest::aLongNameKeepsItsMatchInSight()
{
    QFETCH(QString, name);
    QFETCH(QString, query);
    QFETCH(QString, cut);
    FindStore store;
    store.fixture.addArchiveNode(store.general, QStringLiteral("#0000003"), QStringLiteral("月次"), {{name, "r"}});
    FindWindow* window = store.open();
    window->show();
    QTreeWidget* list = window->List_Find();
    list->setColumnWidth(0, 160);
    window->Text_Find()->setText(query);
    QCOMPARE(list->topLevelItemCount(), 1);
    const QString shown = window->shownText(0, 0);
    const QString ellipsis(QChar(0x2026));
    const QString match = query == QStringLiteral("ﾚﾎﾟｰﾄ") ? QStringLiteral("レポート") : query;
    QVERIFY2(shown.contains(match), qPrintable(shown));
    QCOMPARE(shown.startsWith(ellipsis), cut != "right");
    QCOMPARE(shown.endsWith(ellipsis), cut != "left");
    QVERIFY2(QFontMetrics(list->font()).horizontalAdvance(shown) < 160, qPrintable(shown));
    // The whole name is in the tooltip.
    QCOMPARE(list->topLevelItem(0)->toolTip(0), name);
    // A column wide enough shows it whole.
    list->setColumnWidth(0, QFontMetrics(list->font()).horizontalAdvance(name) + 60);
    QCOMPARE(window->shownText(0, 0), name);
}

QTEST_MAIN(FindTest)
#include "find_test.moc"
