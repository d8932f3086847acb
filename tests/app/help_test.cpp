// The help viewer over the program's own help file: it opens on the search
// page, finds topics, follows links between topics, reports a missing or
// empty help file inside itself, and the help names every command a user has.

#include "HelpBook.h"
#include "HelpWindow.h"
#include "TestDirectory.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>

using namespace kvr;
using kvr::test::TestDirectory;

namespace {

// Drives a real HelpWindow, or its HelpBook alone, and compares the outcome with the help file in
// the source tree or with small files written for one test. Window tests open a help file, look up
// the widgets by object name through HelpControls, then type, select or follow a link and read the
// state back. Book tests skip the window and check loading, finding and page text directly. Tests
// with a _data partner run once per row. No state passes from one test to the next, since each
// builds its own window, book or directory.
QString sourceHelpFile()
{
    // The macro is a string literal, so the path is joined at compile time. It points into the
    // source tree, which means the tests read the help as it is edited there, not an installed
    // copy.
    return QStringLiteral(KAVRUN_SOURCE_DIR "/resources/help/Kvr.html");
}

// Looks the widgets up by object name, so renaming one in the viewer leaves a null pointer here.
// Call complete() before using the members: resultTitles() dereferences results without a check of
// its own.
struct HelpControls {
    QTabWidget* tabs = nullptr;
    QLineEdit* searchField = nullptr;
    QListWidget* results = nullptr;
    QTextBrowser* browser = nullptr;

    explicit HelpControls(const HelpWindow& window)
        : tabs(window.findChild<QTabWidget*>(QStringLiteral("helpTabs"))),
          searchField(window.findChild<QLineEdit*>(QStringLiteral("searchField"))),
          results(window.findChild<QListWidget*>(QStringLiteral("searchResults"))),
          browser(window.findChild<QTextBrowser*>(QStringLiteral("helpBrowser")))
    {
    }
    bool complete() const { return tabs && searchField && results && browser; }
    QStringList resultTitles() const
    {
        QStringList titles;
        for (int i = 0; i < results->count(); ++i)
            titles.append(results->item(i)->text());
        return titles;
    }
};

// Scans the top-level windows, because a message box counts as one even when it has a parent. A
// box that exists but is hidden does not count.
bool anyMessageBoxShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); });
}

}  // namespace

// Qt Test runs the private slots in this order and calls a slot ending in _data first, to fill the
// table for the test of the same name.
class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnSearchPage();
    void findsTopic_data();
    void findsTopic();
    void followsLinksBetweenTopics();
    void unreadableHelpReportedInWindow_data();
    void unreadableHelpReportedInWindow();
    void helpNamesEveryCommand_data();
    void helpNamesEveryCommand();
    void noBlankBetweenJapaneseCharacters();
    void helpFileLocation_data();
    void helpFileLocation();
};

void HelpTest::opensOnSearchPage()
{
    HelpWindow window;
    window.openHelp(sourceHelpFile());
    window.show();
    // Waits for the window to be active, not just exposed: QApplication::focusWidget() is null
    // while no window of the program is active, and the focus check below would fail.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    HelpControls controls(window);
    QVERIFY(controls.complete());
    QCOMPARE(controls.tabs->tabText(controls.tabs->currentIndex()), QStringLiteral("検索"));
    QVERIFY(controls.searchField->isEnabled());
    QCOMPARE(QApplication::focusWidget(), controls.searchField);
    // Before a word is typed the search lists every topic, the first on show.
    QCOMPARE(controls.results->count(), window.book().topics().size());
    // With a single topic, "lists every topic" and "shows the first" would hold for almost any
    // viewer.
    QVERIFY(window.book().topics().size() > 1);
    QCOMPARE(window.currentTopic(), 0);
    QVERIFY(controls.browser->toPlainText().contains(window.book().topics().first().title));
}

// The marked column holds the text as the help writes it, not as the query does. The query
// "kvrfile.ini" therefore expects "KVRFILE.INI" to be marked, which shows that matching ignores
// case.
void HelpTest::findsTopic_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("topic");   // the id of a topic that must be found
    QTest::addColumn<QString>("marked");  // the text marked in the topic shown

    QTest::newRow("check-out") << "チェックアウト"
                               << "checkout"
                               << "チェックアウト";
    QTest::newRow("tree backup file") << "KVRTree.KVB"
                                      << "files"
                                      << "KVRTree.KVB";
    QTest::newRow("settings file, other case") << "kvrfile.ini"
                                               << "files"
                                               << "KVRFILE.INI";
    QTest::newRow("archive file name") << "#nnnnnnn.LZH"
                                       << "files"
                                       << "#nnnnnnn.LZH";
    // Both words must occur in the topic, but the mark covers just the first one, 書庫ファイル.
    QTest::newRow("two words, both in the topic") << "書庫ファイル Str_Dat="
                                                  << "folder-delete"
                                                  << "書庫ファイル";
    // U+3000 is the blank a Japanese input method types. It has to split the query like an
    // ordinary blank; taken as part of a word, the query would be one long string to look for.
    QTest::newRow("words split by a full-width blank") << "既存ファイル削除\u3000チェックイン"
                                                       << "checkin"
                                                       << "既存ファイル削除";
    QTest::newRow("settings dialog") << "文書管理ディレクトリ設定"
                                     << "settings"
                                     << "文書管理ディレクトリ設定";
    QTest::newRow("system information") << "MSINFO32.EXE"
                                        << "about"
                                        << "MSINFO32.EXE";
    QTest::newRow("moving over") << "移行"
                                 << "migrate-from-windows"
                                 << "移行";
    QTest::newRow("moving house") << "引っ越し"
                                  << "migrate-from-windows"
                                  << "引っ越し";
    QTest::newRow("Windows, other case") << "windows"
                                         << "migrate-from-windows"
                                         << "Windows";
    QTest::newRow("the copy of the tree file") << "before-kavrun"
                                               << "migrate-from-windows"
                                               << "before-kavrun";
}

void HelpTest::findsTopic()
{
    QFETCH(QString, query);
    QFETCH(QString, topic);
    QFETCH(QString, marked);

    HelpWindow window;
    window.openHelp(sourceHelpFile());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HelpControls controls(window);
    QVERIFY(controls.complete());
    // A negative index means that the help has no topic with this id. It must be ruled out here,
    // because the index is used on topics() below.
    const int wanted = window.book().indexOf(topic);
    QVERIFY2(wanted >= 0, qPrintable(topic));

    controls.searchField->setText(query);
    QVERIFY(controls.resultTitles().contains(window.book().topics()[wanted].title));
    // An unfiltered list would contain the wanted title too, so the list must also have become
    // shorter.
    QVERIFY(controls.results->count() < window.book().topics().size());

    const QList<QListWidgetItem*> items =
        controls.results->findItems(window.book().topics()[wanted].title, Qt::MatchExactly);
    // Exactly one row may carry the title. With two of the same name, the row selected next could
    // belong to another topic and the index check would mislead.
    QCOMPARE(items.size(), 1);
    // Making the row current is enough to show its topic; no click or Enter key is sent. The
    // viewer marks the hit by selecting it, so the browser's text cursor returns the marked text.
    controls.results->setCurrentItem(items.first());
    QCOMPARE(window.currentTopic(), wanted);
    QCOMPARE(controls.browser->textCursor().selectedText(), marked);
}

void HelpTest::followsLinksBetweenTopics()
{
    HelpWindow window;
    window.openHelp(sourceHelpFile());
    HelpControls controls(window);
    QVERIFY(controls.complete());

    // Emits the browser's own signal instead of clicking, so the test needs neither a shown window
    // nor the position of a link on the page.
    emit controls.browser->anchorClicked(QUrl(QStringLiteral("#checkin")));
    QCOMPARE(window.currentTopic(), window.book().indexOf(QStringLiteral("checkin")));
    QVERIFY(controls.browser->toPlainText().contains(QStringLiteral("チェックインできないとき")));

    // A link to no topic leaves the page as it was.
    emit controls.browser->anchorClicked(QUrl(QStringLiteral("#no-such-topic")));
    QCOMPARE(window.currentTopic(), window.book().indexOf(QStringLiteral("checkin")));
}

void HelpTest::unreadableHelpReportedInWindow_data()
{
    QTest::addColumn<QByteArray>("content");  // empty: no file
    QTest::addColumn<QString>("report");

    QTest::newRow("missing help file") << QByteArray() << "ヘルプファイルが見つかりません";
    // The heading stands outside a section with an id, which is how the small file of the blank
    // test below declares its topic.
    QTest::newRow("help file without topics")
        << QByteArray("<html><body><h2>x</h2></body></html>") << "ヘルプファイルにトピックがありません";
}

void HelpTest::unreadableHelpReportedInWindow()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, report);

    TestDirectory dir;
    // For the empty row just the path is formed and nothing is written, so the viewer is given the
    // name of a file that does not exist. Both rows expect that path in the report.
    const QString helpFile =
        content.isEmpty() ? dir.filePath(QStringLiteral("Kvr.html")) : dir.write(QStringLiteral("Kvr.html"), content);
    HelpWindow window;
    window.openHelp(helpFile);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Lets the event loop run a little longer, so that a message box opened by a delayed call
    // would be up before the check at the end.
    QTest::qWait(50);

    HelpControls controls(window);
    QVERIFY(controls.complete());
    const QString shown = controls.browser->toPlainText();
    QVERIFY2(shown.contains(report), qPrintable(shown));
    QVERIFY2(shown.contains(helpFile), qPrintable(shown));
    // The report is shown on the tab at index 1, with the search field disabled and no results,
    // since there is nothing to search.
    QCOMPARE(controls.tabs->currentIndex(), 1);
    QVERIFY(!controls.searchField->isEnabled());
    QCOMPARE(controls.results->count(), 0);
    QVERIFY(!anyMessageBoxShown());
}

void HelpTest::helpNamesEveryCommand_data()
{
    // What the user sees on the menus, buttons and dialogs, without access keys.
    QTest::addColumn<QString>("caption");
    // Half-width and full-width spellings, such as ﾌｫﾙﾀﾞ作成 and フォルダ作成, are separate rows because
    // the user meets both on screen. A new or renamed caption needs its row here and its mention
    // in the help.
    const char* captions[] = {
        "フォルダ作成",
        "フォルダ削除",
        "KVRの終了",
        "環境設定",
        "ﾄﾋﾟｯｸの検索",
        "ﾊﾞｰｼﾞｮﾝ情報",
        "ﾌｫﾙﾀﾞｰ作成",
        "ﾌｫﾙﾀﾞｰ削除",
        "ﾌｫﾙﾀﾞ作成",
        "ﾌｫﾙﾀﾞ削除",
        "Check IN",
        "Check OUT",
        "登録ファイル",
        "選択ファイル取消",
        "展開ディレクトリ選択",
        "展開ﾃﾞｨﾚｸﾄﾘ消去",
        "一時的ファイル展開ディレクトリ",
        "ディレクトリ付解凍",
        "指定ディレクトリ解凍",
        "解凍ディレクトリ設定",
        "既存ファイル削除",
        "文書管理ディレクトリ設定",
        "ｼｽﾃﾑ情報",
        "KVRFILE.INI",
        "KVRTree.KVR",
        "KVRTree.KVB",
        ".LZH",
        // Kavrun's own windows and what they show.
        "文書の検索",
        "続きを表示",
        "書庫ファイルがありません",
        "書庫ファイルが壊れています",
        "内容を読めなかったファイル",
        "文書庫の検査",
        "ツリーに戻す",
        "中止",
        // Check-in keeps the files it could not archive and says so.
        "次のファイルは登録できなかったため、元の場所に残しました",
        "空いている管理番号がないためチェックインできません",
    };
    // The caption serves as the row's name as well, so a failure tells directly which command the
    // help does not mention.
    for (const char* caption : captions)
        QTest::newRow(caption) << QString::fromUtf8(caption);
}

void HelpTest::helpNamesEveryCommand()
{
    QFETCH(QString, caption);
    HelpBook book;
    // Loads the book without a window and asks it directly; one topic found is enough for the
    // caption to pass.
    QCOMPARE(book.load(sourceHelpFile()), HelpBook::LoadResult::Loaded);
    QVERIFY2(!book.find(caption).isEmpty(), qPrintable(caption));
}

// A Japanese sentence broken across source lines reads as one: wherever the
// source breaks a line between two Japanese characters (tags aside), the
// browser shows no blank between them, in a small file and in the program's
// own help. Blanks the source writes between Japanese words stay.
void HelpTest::noBlankBetweenJapaneseCharacters()
{
    TestDirectory dir;
    // The first break is followed by indentation and the second by a tag; both must vanish. The
    // breaks on either side of "Check IN" touch Latin letters and stay as one blank, as does the
    // blank written in "で 終わり".
    const QString small = dir.write(QStringLiteral("Kvr.html"),
                                    "<section id=\"a\"><h2>題</h2><p>文書を\n    登録し\n<b>ます</b>。\n"
                                    "Check IN\nで 終わり</p></section>");
    const QString japanese = japaneseCharacter();
    // Matches a Japanese character, tags, the line break with blanks around it, tags again and
    // another Japanese character. From "し\n<b>ま" it captures し and ま. The capture numbers used
    // below hold only while the inserted pattern has no capturing group of its own.
    const QRegularExpression brokenLine(
        QStringLiteral("(%1)(?:</?\\w+[^>]*>)*[ \\t]*\\n\\s*(?:</?\\w+[^>]*>)*(%1)").arg(japanese));
    for (const QString& helpFile : {small, sourceHelpFile()}) {
        QFile file(helpFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString source = QString::fromUtf8(file.readAll());
        HelpBook book;
        QCOMPARE(book.load(helpFile), HelpBook::LoadResult::Loaded);
        QString shownText;
        for (int index = 0; index < book.topics().size(); ++index) {
            // Lays the page out as rich text, as the browser does, so blanks are judged in the
            // text a reader sees and not in the markup. The added line end keeps two topics from
            // running together.
            QTextDocument shown;
            shown.setHtml(book.page(index));
            shownText += shown.toPlainText() + QLatin1Char('\n');
        }
        int breaks = 0;
        for (auto it = brokenLine.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString blank = match.captured(1) + QLatin1Char(' ') + match.captured(2);
            // When the source also writes this pair with a real blank somewhere, the shown text
            // may rightly contain it, so the pair proves nothing and is skipped.
            if (source.contains(blank))
                continue;
            ++breaks;
            QVERIFY2(!shownText.contains(blank), qPrintable(helpFile + QLatin1String(": ") + blank));
        }
        // Guards against an empty pass: if the pattern matched nothing, the loop above would
        // succeed without a check. The small file yields two breaks, "を 登" and "し ま".
        QVERIFY(breaks > 0);
    }
    HelpBook book;
    QCOMPARE(book.load(small), HelpBook::LoadResult::Loaded);
    // The plain text used for searching follows the same rule, with one blank between the heading
    // and the paragraph.
    QCOMPARE(book.topics()[0].plainText, QStringLiteral("題 文書を登録します。 Check IN で 終わり"));
}

void HelpTest::helpFileLocation_data()
{
    QTest::addColumn<bool>("beside");       // a help file in the program directory
    QTest::addColumn<bool>("installed");    // one in the second installed directory
    QTest::addColumn<QString>("expected");  // "beside" or "installed"

    QTest::newRow("beside the program wins") << true << true << "beside";
    QTest::newRow("installed copy when none beside") << false << true << "installed";
    // With no help file anywhere the path beside the program is still returned, so the viewer has
    // a path to name in its report.
    QTest::newRow("neither: the program directory, reported missing") << false << false << "beside";
}

void HelpTest::helpFileLocation()
{
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(QString, expected);

    TestDirectory dir;
    QDir(dir.path()).mkpath(QStringLiteral("program"));
    QDir(dir.path()).mkpath(QStringLiteral("share/kavrun/help"));
    if (beside)
        dir.write(QStringLiteral("program/Kvr.html"), "x");
    if (installed)
        dir.write(QStringLiteral("share/kavrun/help/Kvr.html"), "x");

    // The program directory is passed with its trailing slash, and the expected path below simply
    // appends the file name to it.
    const QString programDirectory = dir.filePath(QStringLiteral("program")) + u'/';
    // The first directory does not exist, so the lookup must go on to the second one instead of
    // stopping at the first entry.
    const QStringList installedDirectories = {dir.filePath(QStringLiteral("absent")),
                                              dir.filePath(QStringLiteral("share/kavrun/help"))};
    const QString wanted = expected == QLatin1String("beside")
        ? programDirectory + QStringLiteral("Kvr.html")
        : dir.filePath(QStringLiteral("share/kavrun/help/Kvr.html"));
    QCOMPARE(helpFilePath(programDirectory, installedDirectories), wanted);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(HelpTest)
#include "help_test.moc"
