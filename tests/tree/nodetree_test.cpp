// The node model: keys unique across the tree, node order kept through
// removals, and the notifications a view follows.

#include "NodeTree.h"

#include <QtTest>

using namespace kvr;

namespace {

// Lists the keys in tree order and checks indexOf along the way. If indexOf gave 3 for the node at
// position 2, an extra "<indexOf 3>" entry would follow its key and make the caller's comparison
// fail.
QStringList keysInOrder(const NodeTree& tree)
{
    QStringList keys;
    for (int i = 0; i < tree.size(); ++i) {
        keys << tree.at(i)->key;
        if (tree.indexOf(tree.at(i)) != i)
            keys << QStringLiteral("<indexOf %1>").arg(tree.indexOf(tree.at(i)));
    }
    return keys;
}

// A1 ─ B0000001 ─ #0000001
//    │          └ #0000002
//    └ B0000002
struct SampleTree {
    NodeTree tree;
    Node* root = nullptr;
    Node* docs = nullptr;
    Node* first = nullptr;
    Node* second = nullptr;
    Node* other = nullptr;
    // #0000002 is added last although its parent comes second, so the order of insertion differs
    // from a walk down the branches and tests can tell the two apart.
    SampleTree()
    {
        tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("tanaka"), 4, 4, &root);
        tree.add(root, QStringLiteral("B0000001"), QStringLiteral("Docs"), 1, 2, &docs);
        tree.add(docs, QStringLiteral("#0000001"), QStringLiteral("#0000001"), 3, 3, &first);
        tree.add(root, QStringLiteral("B0000002"), QStringLiteral("Other"), 1, 2, &other);
        tree.add(docs, QStringLiteral("#0000002"), QStringLiteral("#0000002"), 3, 3, &second);
    }
};

}  // namespace

class NodeTreeTest : public QObject {
    Q_OBJECT
private slots:
    // The tree's order is the order of adding, while each node's children list holds only its own,
    // in the order they were added.
    void addKeepsInsertionOrderAndStructure()
    {
        SampleTree s;
        QCOMPARE(keysInOrder(s.tree), (QStringList{"A1", "B0000001", "#0000001", "B0000002", "#0000002"}));
        QCOMPARE(s.tree.topLevel(), QVector<Node*>{s.root});
        QCOMPARE(s.root->children, (QVector<Node*>{s.docs, s.other}));
        QCOMPARE(s.docs->children, (QVector<Node*>{s.first, s.second}));
        QCOMPARE(s.second->parent, s.docs);
        QCOMPARE(s.tree.find(QStringLiteral("#0000002")), s.second);
        QCOMPARE(s.tree.find(QStringLiteral("#0000003")), nullptr);
    }

    // The error travels as an int, so the enum needs no registration as a column type.
    void addRefuses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("foreignParent");
        QTest::addColumn<int>("error");
        QTest::newRow("a key the tree holds") << "B0000001" << false << int(NodeTree::AddError::DuplicateKey);
        QTest::newRow("a parent of another tree") << "B0000009" << true << int(NodeTree::AddError::NoSuchParent);
    }
    void addRefuses()
    {
        QFETCH(QString, key);
        QFETCH(bool, foreignParent);
        QFETCH(int, error);
        SampleTree s;
        SampleTree elsewhere;
        int notified = 0;
        s.tree.onAdded = [&](Node*) { ++notified; };
        // Starts as a real node, so the null checked below proves that a refused add resets the
        // pointer.
        Node* added = s.root;
        const NodeTree::AddError result =
            s.tree.add(foreignParent ? elsewhere.docs : s.root, key, QStringLiteral("x"), 1, 2, &added);
        QCOMPARE(int(result), error);
        QCOMPARE(added, nullptr);
        QCOMPARE(notified, 0);
        QCOMPARE(s.tree.size(), 5);
        QCOMPARE(s.root->children.size(), 2);
    }

    void removeLeafKeepsTheRestInOrder()
    {
        SampleTree s;
        QVector<QPair<Node*, int>> aboutToRemove;
        QList<int> sizesBefore;
        int removed = 0;
        // Receives the parent and the node's row among that parent's children, not its index in
        // the whole tree. The size is noted to show that the call comes before the removal.
        s.tree.onAboutToRemove = [&](Node* parent, int row) {
            aboutToRemove.append({parent, row});
            sizesBefore << s.tree.size();
        };
        s.tree.onRemoved = [&] { ++removed; };

        // The refused removal must not notify: aboutToRemove holds a single entry after the next,
        // successful one.
        QVERIFY(!s.tree.removeLeaf(s.docs));  // still holds archive nodes
        QVERIFY(s.tree.removeLeaf(s.first));
        QCOMPARE(aboutToRemove, (QVector<QPair<Node*, int>>{{s.docs, 0}}));
        QCOMPARE(removed, 1);
        QCOMPARE(keysInOrder(s.tree), (QStringList{"A1", "B0000001", "B0000002", "#0000002"}));
        QCOMPARE(s.docs->children, QVector<Node*>{s.second});
        QCOMPARE(s.tree.find(QStringLiteral("#0000001")), nullptr);

        // The key is free again, and a new node goes to the end of the order.
        Node* again = nullptr;
        QCOMPARE(s.tree.add(s.other, QStringLiteral("#0000001"), QStringLiteral("#0000001"), 3, 3, &again),
                 NodeTree::AddError::None);
        // The four remaining nodes take positions 0 to 3, so the new one gets 4 rather than the
        // place its key had before.
        QCOMPARE(s.tree.indexOf(again), 4);
        QVERIFY(s.tree.removeLeaf(s.second));
        // Its two archive nodes are gone, so the same call that was refused earlier now succeeds.
        QVERIFY(s.tree.removeLeaf(s.docs));
        QCOMPARE(keysInOrder(s.tree), (QStringList{"A1", "B0000002", "#0000001"}));
        QCOMPARE(aboutToRemove.last(), (QPair<Node*, int>{s.root, 0}));
        QCOMPARE(s.root->children, QVector<Node*>{s.other});
        // #0000001 goes at size 5, the new node brings the tree back to 5, #0000002 goes at 5 and
        // B0000001 at 4.
        QCOMPARE(sizesBefore, (QList<int>{5, 5, 4}));  // told before each change
    }

    void nodesOfAnotherTreeAreNotFound()
    {
        SampleTree s;
        SampleTree elsewhere;
        QCOMPARE(s.tree.indexOf(elsewhere.other), -1);
        QCOMPARE(s.tree.indexOf(nullptr), -1);
        // The node is a leaf in its own tree, so the refusal can only come from its belonging
        // elsewhere.
        QVERIFY(!s.tree.removeLeaf(elsewhere.second));
        QCOMPARE(elsewhere.tree.size(), 5);
    }

    void textChangesAndResetsAreNotified()
    {
        SampleTree s;
        QList<Node*> changed;
        int resets = 0;
        s.tree.onTextChanged = [&](Node* node) { changed << node; };
        s.tree.onReset = [&] { ++resets; };
        s.tree.setText(s.other, QStringLiteral("見積書"));
        QCOMPARE(s.other->text, QStringLiteral("見積書"));
        QCOMPARE(changed, QList<Node*>{s.other});
        // Clearing five nodes gives one reset rather than a notice for each, and frees their keys,
        // so A1 can be added again below.
        s.tree.clear();
        QCOMPARE(resets, 1);
        QCOMPARE(s.tree.size(), 0);
        QVERIFY(s.tree.topLevel().isEmpty());
        QVERIFY(!s.tree.contains(QStringLiteral("A1")));
        QCOMPARE(s.tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("x"), 4, 4), NodeTree::AddError::None);
    }
};

// Runs with a QCoreApplication only, since the node model needs no window system.
QTEST_GUILESS_MAIN(NodeTreeTest)
#include "nodetree_test.moc"
