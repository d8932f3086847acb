// TreeView1 and its model: the view follows every change of the node tree,
// shows a node's selected picture only while it is selected, hands in-place
// edits to the rename handler and turns the right button into a pop-up
// request that leaves the selection alone.

#include "NodeTreeModel.h"
#include "TreeView.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using kvr::Node;
using kvr::NodeTree;
using kvr::NodeTreeModel;
using kvr::TreeView;

namespace {

// One 16 by 16 picture of a single colour, so sampling any one pixel is enough to tell which
// picture an icon hands out.
QIcon solid(QColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Root, two folders under it and an archive under the second folder.
struct SmallTree {
    // Each test declares the fixture before its model or view, so the tree is destroyed after the
    // objects built on it.
    NodeTree tree;
    // These pointers are null until fill() runs, and nothing here resets them when a node is
    // removed or the tree is cleared.
    Node* root = nullptr;
    Node* folder1 = nullptr;
    Node* folder2 = nullptr;
    Node* archive = nullptr;

    // Kept apart from construction so that a test can attach a model or view to the empty tree
    // first and watch the nodes arrive. The two numbers in each call are the normal and the
    // selected picture.
    void fill()
    {
        tree.add(nullptr, "A1", "root", 4, 4, &root);
        tree.add(root, "B0000001", "folder one", 1, 2, &folder1);
        tree.add(root, "B0000002", "folder two", 1, 2, &folder2);
        tree.add(folder2, "#0000001", "archive", 3, 3, &archive);
    }
};

}  // namespace

// Every slot builds its own SmallTree, so the tests share no state and do not depend on the order
// they run in.
class TreeViewTest : public QObject {
    Q_OBJECT
private slots:
    void modelFollowsTreeChanges();
    void bulkLoadShowsWholeTreeAfterwards();
    void selectedPictureShowsOnlyWhileSelected();
    void inPlaceEditGoesThroughRenameHandler();
    void refusedRenameKeepsText();
    void rightPressKeepsSelectionAndAsksForPopup();
    void leftClickReportsNode();
    void deleteKeyIsReported();
    void announcedDragFormatIsReportedOthersNot();
    void ensureVisibleExpandsOnlyAncestors();
};

void TreeViewTest::modelFollowsTreeChanges()
{
    SmallTree fixture;
    NodeTreeModel model(fixture.tree);
    // Attached while the tree is still empty: the tester rechecks the model's structure on its
    // change signals and turns any inconsistency into a test failure, so it covers the inserts,
    // the removal and the clear below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fixture.fill();
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(model.rowCount(root), 2);
    // Children keep the order in which they were added, so the second folder is row 1.
    const QModelIndex folder2 = model.index(1, 0, root);
    QCOMPARE(NodeTreeModel::nodeAt(folder2), fixture.folder2);
    QCOMPARE(model.parent(model.index(0, 0, folder2)), folder2);

    fixture.tree.setText(fixture.folder1, "renamed");
    QCOMPARE(model.data(model.index(0, 0, root)).toString(), QStringLiteral("renamed"));

    // Removing folder1 moves folder2 from row 1 to row 0. The folder2 index taken earlier is out
    // of date from here on, so the checks ask the model for a new one. The root's index still
    // holds because its row did not change.
    QVERIFY(fixture.tree.removeLeaf(fixture.folder1));
    QCOMPARE(model.rowCount(root), 1);
    QCOMPARE(NodeTreeModel::nodeAt(model.index(0, 0, root)), fixture.folder2);
    QCOMPARE(model.indexOf(fixture.archive).row(), 0);

    fixture.tree.clear();
    QCOMPARE(model.rowCount(), 0);
}

void TreeViewTest::bulkLoadShowsWholeTreeAfterwards()
{
    SmallTree fixture;
    TreeView view(fixture.tree);
    // The spy has to exist before the load begins, or inserts announced during it would go
    // uncounted.
    QSignalSpy inserted(view.nodeModel(), &QAbstractItemModel::rowsInserted);
    view.nodeModel()->beginBulkLoad();
    fixture.fill();
    view.nodeModel()->endBulkLoad();
    // Nodes added between beginBulkLoad() and endBulkLoad() are not announced row by row; the
    // finished tree simply has to be there at the end.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(view.nodeModel()->rowCount(), 1);
    QCOMPARE(view.nodeModel()->indexOf(fixture.archive).parent(), view.nodeModel()->indexOf(fixture.folder2));
}

void TreeViewTest::selectedPictureShowsOnlyWhileSelected()
{
    SmallTree fixture;
    TreeView view(fixture.tree);
    // Picture numbers count from one: a folder with pictures 1 and 2 gets red and green, and the
    // root's 4 is the last entry, yellow.
    view.setImageList({solid(Qt::red), solid(Qt::green), solid(Qt::blue), solid(Qt::yellow)});
    fixture.fill();
    const QIcon icon =
        view.nodeModel()->data(view.nodeModel()->indexOf(fixture.folder1), Qt::DecorationRole).value<QIcon>();
    // Both pictures sit in one QIcon under different modes, so painting a row as selected is
    // enough to switch the picture. The model does not have to know the selection.
    QCOMPARE(icon.pixmap(16, QIcon::Normal).toImage().pixelColor(8, 8), QColor(Qt::red));
    QCOMPARE(icon.pixmap(16, QIcon::Selected).toImage().pixelColor(8, 8), QColor(Qt::green));
    const QIcon rootIcon =
        view.nodeModel()->data(view.nodeModel()->indexOf(fixture.root), Qt::DecorationRole).value<QIcon>();
    QCOMPARE(rootIcon.pixmap(16, QIcon::Selected).toImage().pixelColor(8, 8), QColor(Qt::yellow));
}

void TreeViewTest::inPlaceEditGoesThroughRenameHandler()
{
    SmallTree fixture;
    TreeView view(fixture.tree);
    fixture.fill();
    QList<QPair<Node*, QString>> asked;
    // The handler makes the change itself and returns true for an accepted edit. It stores trimmed
    // text, so the test can tell what the handler wrote from what the editor held.
    view.nodeModel()->setRenameHandler([&](Node* node, const QString& text) {
        asked.append({node, text});
        fixture.tree.setText(node, text.trimmed());
        return true;
    });
    view.show();
    // The in-place editor is opened on a real, exposed window, with the node's ancestors expanded
    // and the node current before F2 is sent.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.ensureVisible(fixture.folder1);
    view.selectNode(fixture.folder1);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_F2);
    // Item views create their editor as a child of the viewport, not of the view itself.
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral(" 会議資料 "));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits after Return through the event loop, so the handler may not have run
    // yet when keyClick() comes back. The retrying compare waits for it.
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked[0].first, fixture.folder1);
    // The handler receives the text with its outer spaces, exactly as typed; trimming is its own
    // decision.
    QCOMPARE(asked[0].second, QStringLiteral(" 会議資料 "));
    QCOMPARE(fixture.folder1->text, QStringLiteral("会議資料"));
}

void TreeViewTest::refusedRenameKeepsText()
{
    SmallTree fixture;
    NodeTreeModel model(fixture.tree);
    fixture.fill();
    // A handler that returns false makes setData() fail, and the node keeps its text because
    // nobody else writes it.
    model.setRenameHandler([](Node*, const QString&) { return false; });
    QVERIFY(!model.setData(model.indexOf(fixture.folder2), QStringLiteral("other")));
    QCOMPARE(fixture.folder2->text, QStringLiteral("folder two"));
}

void TreeViewTest::rightPressKeepsSelectionAndAsksForPopup()
{
    SmallTree fixture;
    TreeView view(fixture.tree);
    fixture.fill();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Showing folder2 expands the root, which brings folder1 into view as well.
    view.ensureVisible(fixture.folder2);
    // Selected before the spies are made, so this step cannot add to their counts.
    view.selectNode(fixture.folder1);
    QSignalSpy popup(&view, &TreeView::popupRequested);
    QSignalSpy clicked(&view, &TreeView::nodeClicked);
    // nodeRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view.
    const QPoint onFolder2 = view.nodeRect(fixture.folder2).center();
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, onFolder2);
    // A click is a press and a release, yet it must ask for just one pop-up, at a global position
    // ready for showing a menu.
    QCOMPARE(popup.count(), 1);
    QCOMPARE(popup[0][0].toPoint(), view.viewport()->mapToGlobal(onFolder2));
    QCOMPARE(view.selectedNode(), fixture.folder1);
    QCOMPARE(clicked.count(), 0);
}

void TreeViewTest::leftClickReportsNode()
{
    SmallTree fixture;
    TreeView view(fixture.tree);
    fixture.fill();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Expands the root and folder2, so the archive and the root both have a rectangle to click.
    view.ensureVisible(fixture.archive);
    QSignalSpy clicked(&view, &TreeView::nodeClicked);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.nodeRect(fixture.archive).center());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked[0][0].value<Node*>(), fixture.archive);
    QCOMPARE(view.selectedNode(), fixture.archive);
    // The middle button on another node must not be reported: the count stays at the one left
    // click.
    QTest::mouseClick(view.viewport(), Qt::MiddleButton, {}, view.nodeRect(fixture.root).center());
    QCOMPARE(clicked.count(), 1);
}

void TreeViewTest::deleteKeyIsReported()
{
    SmallTree fixture;
    TreeView view(fixture.tree);
    fixture.fill();
    QSignalSpy deleted(&view, &TreeView::deleteKeyPressed);
    // Test keys are delivered straight to the widget, so this view need not be shown.
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QCOMPARE(deleted.count(), 1);
}

void TreeViewTest::announcedDragFormatIsReportedOthersNot()
{
    SmallTree fixture;
    TreeView view(fixture.tree);
    fixture.fill();
    view.setAnnouncedDragFormat(QStringLiteral("application/x-test-gesture"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy entered(&view, &TreeView::listDragEntered);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    // The drag events are built by hand and sent directly, since no real drag runs. Each event
    // only points to its QMimeData, which therefore has to outlive it.
    QDragEnterEvent foreign(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &foreign);
    QCOMPARE(entered.count(), 0);

    QMimeData gesture;
    // The payload is empty on purpose: the format name alone decides whether the drag is reported.
    gesture.setData(QStringLiteral("application/x-test-gesture"), QByteArray());
    QDragEnterEvent own(QPoint(5, 5), Qt::CopyAction, &gesture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &own);
    QCOMPARE(entered.count(), 1);
    // The view reports the drag but leaves the event unaccepted, so it does not offer itself as a
    // drop target.
    QVERIFY(!own.isAccepted());
}

void TreeViewTest::ensureVisibleExpandsOnlyAncestors()
{
    SmallTree fixture;
    TreeView view(fixture.tree);
    fixture.fill();
    Node* deep = nullptr;
    // Gives folder1 a child of its own; without one, finding it collapsed would prove little.
    fixture.tree.add(fixture.folder1, "C0000001", "deep", 1, 2, &deep);
    view.ensureVisible(fixture.archive);
    QVERIFY(view.isExpanded(view.nodeModel()->indexOf(fixture.root)));
    QVERIFY(view.isExpanded(view.nodeModel()->indexOf(fixture.folder2)));
    QVERIFY(!view.isExpanded(view.nodeModel()->indexOf(fixture.folder1)));
}

// Widgets need a full QApplication, which this macro creates before running the slots.
QTEST_MAIN(TreeViewTest)
#include "tree_view_test.moc"
