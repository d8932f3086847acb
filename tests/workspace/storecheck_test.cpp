// "文書庫の検査" through the real window: every archive is tested member by
// member with the progress window, and one report names the archive nodes
// whose file is missing, the archive files no node names and the damaged
// members. The store is left exactly as it was.

#include "support/checkin_workspace.h"

#include "ProgressWindow.h"
#include "StoreCheckWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace kvr;
using kvr::test::WorkspaceFixture;

namespace {

// Joins the three columns of a row with bars, so a whole report compares as one string list, order
// included. An empty column leaves two bars side by side, as in "ツリーにない書庫ファイル||#0000009.lzh".
QStringList rowsOf(const StoreCheckWindow* window)
{
    QStringList rows;
    for (int i = 0; i < window->List_Check()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = window->List_Check()->topLevelItem(i);
        rows.append(item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2));
    }
    return rows;
}

}  // namespace

class StoreCheckTest : public QObject {
    Q_OBJECT
private slots:
    void reportsMissingUnnamedAndDamaged();
    void soundStoreSaysSo();
    void windowsDocumentDirectoryIsRefused();
};

// Puts one fault of each kind into a single store beside one good archive, so the expected rows
// also prove that the good archive and the intact b.txt are not reported.
void StoreCheckTest::reportsMissingUnnamedAndDamaged()
{
    WorkspaceFixture fixture;
    // Without a delay the progress window can come up even in a check as short as this one; the
    // progressShown test at the end depends on it.
    fixture.document->setProgressShowDelay(0);
    Node* folder = fixture.addNode(fixture.root(), QStringLiteral("B0000001"), QStringLiteral("経理"));
    fixture.addArchiveNode(folder, QStringLiteral("#0000001"), QStringLiteral("良い書庫"), {{"good.txt", "good"}});
    fixture.addArchiveNode(folder, QStringLiteral("#0000002"), QStringLiteral("消えた書庫"), {{"gone.txt", "gone"}});
    // The fixture adds members in key order, which puts a.txt in front. Its 40000 bytes keep the
    // packed data long enough for offset 2000 to fall inside it and well before b.txt.
    fixture.addArchiveNode(folder, QStringLiteral("#0000003"), QStringLiteral("傷んだ書庫"),
                           {{"a.txt", kvr::test::textContent(40000, 3)}, {"b.txt", "short and sound"}});
    const QString kanri = fixture.kanriPath();
    // The node stays in the tree while its file goes, which is the "missing" case.
    QVERIFY(QFile::remove(kanri + QStringLiteral("#0000002.LZH")));
    // a.txt is stored first: a byte inside its packed data.
    QByteArray bytes = fixture.directory.read(QStringLiteral("kanri/#0000003.LZH"));
    // XOR with a non-zero value changes the byte whatever it was, and the archive keeps its
    // length.
    bytes[2000] = static_cast<char>(bytes[2000] ^ 0x5A);
    fixture.directory.write(QStringLiteral("kanri/#0000003.LZH"), bytes);
    // A sound archive under a number no node has: it must be reported for its name alone. The
    // lower-case extension differs from the .LZH of the others, so the search has to accept this
    // spelling too.
    QVERIFY(QFile::copy(kanri + QStringLiteral("#0000001.LZH"), kanri + QStringLiteral("#0000009.lzh")));
    fixture.directory.write(QStringLiteral("kanri/notes.txt"), "not an archive name");
    // Taken after the damage is done and before the check runs, so the later comparison shows
    // changes made by the check itself.
    const QMap<QString, QByteArray> before = WorkspaceFixture::filesUnder(kanri);

    bool progressShown = false;
    QTimer watch;
    // A timer of interval 0 fires whenever events are processed, so it sees the progress window
    // while trigger() is still running. The flag is set and never cleared, because the window may
    // be gone again by the time the test looks.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("ProgressWindow") && widget->isVisible()
                && widget->windowTitle() == QStringLiteral("文書庫の検査"))
                progressShown = true;
    });
    watch.start(0);
    fixture.document->menuAction(QStringLiteral("nmuCheck"))->trigger();
    watch.stop();

    StoreCheckWindow* window = fixture.document->storeCheckWindow();
    // QVERIFY leaves the function on failure, so the lines below never use a null window.
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("文書庫の検査"));
    const QString path = fixture.root()->text + QStringLiteral("/経理/");
    // Rows for nodes come first, in tree order, then files without a node. The missing file is
    // shown with .lzh although it was created as .LZH, while the damaged one keeps its spelling on
    // disk. The unnamed file has no tree path and appears without its directory.
    QCOMPARE(rowsOf(window),
             (QStringList{"書庫ファイルがありません|" + path + "消えた書庫|" + kanri + "#0000002.lzh",
                          "壊れたファイル: a.txt|" + path + "傷んだ書庫|" + kanri + "#0000003.LZH",
                          "ツリーにない書庫ファイル||#0000009.lzh"}));
    // Three nodes less the one without a file make 2 archives tested; the unnamed copy is not
    // counted. The 3 problems are one missing file, one damaged member and one unnamed file.
    QCOMPARE(window->Label_Summary()->text(), QStringLiteral("2 個の書庫を検査しました。問題が 3 件見つかりました。"));
    QCOMPARE(WorkspaceFixture::filesUnder(kanri), before);
    QVERIFY(fixture.prompter.boxes.isEmpty());
    QVERIFY(progressShown);
}

// A check that finds nothing still opens the report window, with an empty list and the result in
// the summary.
void StoreCheckTest::soundStoreSaysSo()
{
    WorkspaceFixture fixture;
    fixture.document->setProgressShowDelay(0);
    fixture.addArchiveNode(fixture.root(), QStringLiteral("#0000001"), QStringLiteral("書庫"), {{"a.txt", "a"}});
    fixture.document->menuAction(QStringLiteral("nmuCheck"))->trigger();
    StoreCheckWindow* window = fixture.document->storeCheckWindow();
    QVERIFY(window);
    QCOMPARE(window->List_Check()->topLevelItemCount(), 0);
    QCOMPARE(window->Label_Summary()->text(), QStringLiteral("1 個の書庫を検査しました。問題はありません。"));
}

// Settings of Kavrun for Windows: the check would call every archive missing.
void StoreCheckTest::windowsDocumentDirectoryIsRefused()
{
    WorkspaceFixture fixture;
    fixture.document->setProgressShowDelay(0);
    fixture.addArchiveNode(fixture.root(), QStringLiteral("#0000001"), QStringLiteral("書庫"), {{"a.txt", "a"}});
    // Changes the setting alone: the archive still lies in the fixture's kanri/, so a report here
    // would wrongly call it missing.
    fixture.setSetting(QStringLiteral("Kanri Dir"), QStringLiteral("D:\\文書管理\\"));
    fixture.document->menuAction(QStringLiteral("nmuCheck"))->trigger();
    QCOMPARE(fixture.document->storeCheckWindow(), nullptr);
    // Has to come before the calls of first(), which need a non-empty list; a failed comparison
    // ends the test here.
    QCOMPARE(fixture.prompter.boxes.size(), 1);
    QVERIFY2(fixture.prompter.boxes.first().text.contains(QStringLiteral("D:\\文書管理\\")),
             qPrintable(fixture.prompter.boxes.first().text));
    QVERIFY(fixture.prompter.boxes.first().text.contains(QStringLiteral("Kavrun for Windows のパス")));
}

QTEST_MAIN(StoreCheckTest)
#include "storecheck_test.moc"
