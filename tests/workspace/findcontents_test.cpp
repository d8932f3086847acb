// "文書の検索" over the documents' texts through the real windows: 両方 by
// default, the content index built behind the window while it answers, a
// content hit with its member, node and highlighted snippet, the passages of
// the selected hit, Enter and 開く on it, a member that could not be read
// (named above the hits, not among them), the choice of ファイル名 / 内容,
// 中止 of the index build, a check-in found without a keystroke, and an
// archive added outside Kavrun found after the next query.

#include "support/checkin_workspace.h"

#include "ContentIndex.h"
#include "ContentIndexer.h"
#include "DocumentOpener.h"
#include "FileListView.h"
#include "FindWindow.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace kvr;
using kvr::test::WorkspaceFixture;

namespace {

// Takes the place of the opener behind 開く: it notes the path and drops the failure callback, so a
// test can look at what would have been opened and no program is started.
class RecordingOpener : public DocumentOpener {
public:
    void open(const QString& path, Failed) override { opened.append(path); }
    QStringList opened;
};

constexpr int kSnippetColumn = 4;
// Item role under which the window keeps the snippet as HTML, with the match marked. The number is
// repeated here, so it has to follow the window's own.
constexpr int kSnippetHtmlRole = Qt::UserRole + 1;

// root / 総務 / 議事録 (archive of a minutes file, a memo about contracts and a broken .docx).
struct ContentStore {
    // Members are initialised in the order they stand here: the fixture has to exist before the
    // nodes are made in it, and general before minutes, which hangs under it.
    WorkspaceFixture fixture;
    RecordingOpener opener;
    Node* general = fixture.addNode(fixture.root(), QStringLiteral("B0000001"), QStringLiteral("総務"));
    // Three members with one part each: 2027/定例会.txt gives the content hits and lies in a folder,
    // memo.txt has a name that its text does not hold, and 壊れた.docx starts like a zip but is none,
    // so its text cannot be read. The minutes are given as raw bytes while the tests look for
    // Unicode text, so a hit also shows that the bytes were decoded.
    Node* minutes = fixture.addArchiveNode(
        general, QStringLiteral("#0000001"), QStringLiteral("議事録"),
        {{QStringLiteral("2027/定例会.txt"),
          QByteArray(
              "\x96\x7b\x93\xfa\x82\xcc\x8b\x63\x91\xe8\x82\xcd\x8c\x5f\x96\xf1\x82\xcc\x90\xdd\x92\xe8\x81\x42\r\n"
              "\x8e\x9f\x89\xf1\x82\xe0\x8c\x5f\x96\xf1\x82\xf0\x8a\x6d\x94\x46\x82\xb7\x82\xe9\x81\x42\r\n")},
         {QStringLiteral("memo.txt"), QByteArray("nothing to see")},
         {QStringLiteral("壊れた.docx"), QByteArray("PK\x03\x04 not a zip")}});

    ContentStore() { fixture.model.setDocumentOpener(opener); }

    // Goes through the menu action as a user does; trigger() runs its slots before it returns, so
    // findWindow() can be asked right after.
    FindWindow* open()
    {
        fixture.document->menuAction(QStringLiteral("nmuFind"))->trigger();
        return fixture.document->findWindow();
    }
    // Types the query once the index holds every archive.
    FindWindow* search(const QString& query)
    {
        FindWindow* window = open();
        // Names one archive alone: a test that adds more has to call update() itself with its own
        // list. Waiting here, before the query is set, lets callers read the hits at once instead
        // of polling for them.
        fixture.model.contentIndexer().update(
            {{QStringLiteral("#0000001"), fixture.kanriPath() + QStringLiteral("#0000001.LZH")}});
        // A QVERIFY cannot stand in a function that returns a value, so a timeout comes back as a
        // null window, which callers have to check before they use it.
        if (!fixture.model.contentIndexer().waitUntilIdle(60000))
            return nullptr;
        window->Text_Find()->setText(query);
        return window;
    }
    // "ﾌｧｲﾙ名|内容" of each hit.
    QStringList rows(FindWindow* window) const
    {
        // A hit by name alone ends in a bare bar, such as "memo.txt|", which tells it from a
        // content hit like "memo.txt|nothing to see".
        QStringList shown;
        for (int i = 0; i < window->List_Find()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = window->List_Find()->topLevelItem(i);
            shown.append(item->text(0) + QLatin1Char('|') + item->text(kSnippetColumn));
        }
        return shown;
    }
};

}  // namespace

class FindContentsTest : public QObject {
    Q_OBJECT
private slots:
    void bothIsTheDefault()
    {
        ContentStore store;
        FindWindow* window = store.open();
        QVERIFY(window->Option_Scope(FindWindow::Scope::Both)->isChecked());
        QVERIFY(window->Option_Scope(FindWindow::Scope::Names)->isVisible());
        QCOMPARE(window->List_Find()->headerItem()->text(kSnippetColumn), QStringLiteral("内容"));
    }

    void aContentHitShowsItsSnippetAndPassages()
    {
        ContentStore store;
        // The word stands in both lines of the minutes and in no file name, so a single hit is
        // expected: one row for the member, not one for each place.
        FindWindow* window = store.search(QStringLiteral("契約"));
        QVERIFY(window);
        QTreeWidget* list = window->List_Find();
        QVERIFY(list->topLevelItemCount() >= 1);
        const QTreeWidgetItem* hit = list->topLevelItem(0);
        QCOMPARE(hit->text(0), QStringLiteral("定例会.txt"));
        QCOMPARE(hit->text(1), store.fixture.root()->text + QStringLiteral("/総務/議事録"));
        QVERIFY2(hit->text(kSnippetColumn).contains(QStringLiteral("契約の設定")),
                 qPrintable(hit->text(kSnippetColumn)));
        QVERIFY(hit->data(kSnippetColumn, kSnippetHtmlRole).toString().contains(QStringLiteral(">契約</span>")));
        // The member that could not be read is named above the hits, with
        // its reason in the tooltip; it is no hit and is not counted.
        QCOMPARE(store.rows(window), QStringList{hit->text(0) + QLatin1Char('|') + hit->text(kSnippetColumn)});
        QCOMPARE(window->Label_Count()->text(), QStringLiteral("1 件"));
        QLabel* warnings = window->Label_Warnings();
        QVERIFY(warnings->isVisible());
        QVERIFY2(warnings->text().contains(QStringLiteral("内容を読めなかったファイル: <a href=\"0\">壊れた.docx</a>")),
                 qPrintable(warnings->text()));
        QVERIFY2(
            warnings->toolTip().startsWith(QStringLiteral("内容を読めなかったファイル: ") + store.fixture.root()->text
                                           + QStringLiteral("/総務/議事録/壊れた.docx (")),
            qPrintable(warnings->toolTip()));
        // Its name shows it in the archive's listing.
        QVERIFY(kvr::test::followFirstLink(warnings));
        QCOMPARE(store.fixture.document->selectedNode(), store.minutes);
        QVERIFY(store.fixture.document->List_File()->currentItem());
        QCOMPARE(store.fixture.document->List_File()->currentItem()->text(0), QStringLiteral("壊れた.docx"));

        // Selecting the hit fills the passages. The snippet is checked for the first place alone,
        // while the passages have to give both lines of the minutes.
        list->setCurrentItem(list->topLevelItem(0));
        const QString passages = window->Text_Passages()->toPlainText();
        QVERIFY2(passages.contains(QStringLiteral("本日の議題は契約の設定。")), qPrintable(passages));
        QVERIFY(passages.contains(QStringLiteral("次回も契約を確認する。")));
        QVERIFY(window->Text_Passages()->toHtml().contains(QStringLiteral("background-color:#ffe14d")));

        // The link above has already selected the archive node, so the node check would pass
        // without Enter; the current member, which was 壊れた.docx until now, is what proves the
        // move.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(store.fixture.document->selectedNode(), store.minutes);
        QTreeWidgetItem* member = store.fixture.document->List_File()->currentItem();
        QVERIFY(member);
        QCOMPARE(member->text(0), QStringLiteral("定例会.txt"));

        QVERIFY(window->Command_Open()->isEnabled());
        window->Command_Open()->click();
        QTRY_COMPARE(store.opener.opened.size(), 1);
        QVERIFY(store.opener.opened[0].endsWith(QStringLiteral("/2027/定例会.txt")));
    }

    void oneAndTwoCharacterQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        // Short queries have to work down to one character: 契 is found inside 契約, while ば stands
        // nowhere in the minutes.
        QTest::newRow("one kanji") << QStringLiteral("契") << true;
        QTest::newRow("one kana") << QStringLiteral("ば") << false;
        QTest::newRow("two characters") << QStringLiteral("議題") << true;
        // Both characters stand in 議題は契約, but not side by side, so a search that looked for them
        // singly would report a false hit.
        QTest::newRow("two characters apart") << QStringLiteral("議約") << false;
    }
    void oneAndTwoCharacterQueries()
    {
        QFETCH(QString, query);
        QFETCH(bool, found);
        ContentStore store;
        FindWindow* window = store.search(query);
        QVERIFY(window);
        const QStringList rows = store.rows(window);
        // The name 定例会.txt holds none of the queries, so a row that starts with it can come from
        // the text alone, although names are searched too.
        QCOMPARE(std::any_of(rows.begin(), rows.end(),
                             [](const QString& row) { return row.startsWith(QStringLiteral("定例会.txt|")); }),
                 found);
    }

    void snippetsBeyondTheFirstFollowWithoutAKeystroke()
    {
        ContentStore store;
        QMap<QString, QByteArray> members;
        for (int i = 0; i < Workspace::kSnippetsAtOnce + 20; ++i)
            members.insert(QStringLiteral("%1.txt").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("第%1回 見積の確認").arg(i).toUtf8());
        store.fixture.addArchiveNode(store.general, QStringLiteral("#0000002"), QStringLiteral("見積"), members);
        FindWindow* window = store.open();
        window->Option_Scope(FindWindow::Scope::Contents)->click();
        store.fixture.model.contentIndexer().update(
            {{QStringLiteral("#0000001"), store.fixture.kanriPath() + QStringLiteral("#0000001.LZH")},
             {QStringLiteral("#0000002"), store.fixture.kanriPath() + QStringLiteral("#0000002.LZH")}});
        QVERIFY(store.fixture.model.contentIndexer().waitUntilIdle(60000));
        window->Text_Find()->setText(QStringLiteral("見積の確認"));
        // The hits themselves are complete at once, without waiting; the snippets of the last 20
        // may still be empty.
        QCOMPARE(store.rows(window).size(), Workspace::kSnippetsAtOnce + 20);
        // Reads the rows anew on each call, since QTRY_VERIFY repeats it while the event loop
        // runs. The query is not touched again, so the late snippets have to come by themselves.
        auto allHaveTheirSnippet = [&] {
            const QStringList rows = store.rows(window);
            return std::all_of(rows.begin(), rows.end(),
                               [](const QString& row) { return row.contains(QStringLiteral("見積の確認")); });
        };
        QTRY_VERIFY(allHaveTheirSnippet());
    }

    void theChoiceSaysWhatIsSearched()
    {
        ContentStore store;
        FindWindow* window = store.search(QStringLiteral("memo"));
        QVERIFY(window);
        // memo.txt by its name; no text holds "memo".
        QCOMPARE(store.rows(window), QStringList{QStringLiteral("memo.txt|")});
        window->Text_Find()->setText(QStringLiteral("nothing"));
        QCOMPARE(store.rows(window), QStringList{QStringLiteral("memo.txt|nothing to see")});
        window->Option_Scope(FindWindow::Scope::Names)->click();
        QVERIFY(store.rows(window).isEmpty());
        window->Option_Scope(FindWindow::Scope::Contents)->click();
        QCOMPARE(store.rows(window), QStringList{QStringLiteral("memo.txt|nothing to see")});
        window->Text_Find()->setText(QStringLiteral("memo"));
        QVERIFY(store.rows(window).isEmpty());
    }

    // A KVRText.db that is not a database, or one damaged while the window
    // reads it: the search goes on, the file is built afresh from the
    // archives (the user is told once), and the hits come back.
    void aDamagedContentIndexIsBuiltAfresh_data()
    {
        QTest::addColumn<bool>("whileOpen");
        QTest::newRow("garbage before the first search") << false;
        QTest::newRow("damaged while open") << true;
    }
    void aDamagedContentIndexIsBuiltAfresh()
    {
        QFETCH(bool, whileOpen);
        ContentStore store;
        const QString database = store.fixture.appPath() + QLatin1String(kContentIndexFileName);
        // Overwrites the side files as well as the database, because SQLite could still answer
        // from intact pages in a -wal file that was left. A QVERIFY that fails in here leaves just
        // the lambda, and the test runs on with the failure noted.
        auto damage = [&] {
            for (const QString& path :
                 {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm")}) {
                QFile file(path);
                if (!file.exists())
                    continue;
                // Keeps the size of a larger file and brings a smaller one up to 8192 bytes, so an
                // empty -wal gets 8192 bytes of garbage instead of none.
                const qint64 size = std::max<qint64>(file.size(), 8192);
                QVERIFY(file.open(QIODevice::WriteOnly));
                QVERIFY(file.write(QByteArray(size, '\x5a')) == size);
            }
        };
        const QString query = QStringLiteral("契約");
        FindWindow* window = nullptr;
        if (whileOpen) {
            window = store.search(query);
            QVERIFY(window);
            QVERIFY(!store.rows(window).isEmpty());
            // Emptied first, because setting the same text again is no change for the line edit
            // and would start no search on the damaged file.
            window->Text_Find()->clear();
            damage();
            window->Text_Find()->setText(query);
        } else {
            QFile garbage(database);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write(QByteArray(8192, '\x5a'));
            garbage.close();
            window = store.search(query);
            QVERIFY(window);
        }
        auto rebuiltBoxes = [&] {
            return std::count_if(store.fixture.prompter.boxes.begin(), store.fixture.prompter.boxes.end(),
                                 [](const MessageBoxRequest& box) {
                                     return box.text.contains(QStringLiteral("KVRText.db が壊れていたため"));
                                 });
        };
        QCOMPARE(rebuiltBoxes(), 1);
        // One try: hand the archive over again, wait, and type the query afresh. It is repeated as
        // a whole, since a try may still meet the index before it is filled again.
        auto hitsComeBack = [&] {
            store.fixture.model.contentIndexer().update(
                {{QStringLiteral("#0000001"), store.fixture.kanriPath() + QStringLiteral("#0000001.LZH")}});
            store.fixture.model.contentIndexer().waitUntilIdle(60000);
            window->Text_Find()->clear();
            window->Text_Find()->setText(query);
            const QStringList rows = store.rows(window);
            return !rows.isEmpty() && rows[0].startsWith(QStringLiteral("定例会.txt|"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(hitsComeBack(), 20000);
        QCOMPARE(rebuiltBoxes(), 1);
        {
            // The rebuilt index has to stand at the same path: a SQLite file starts with these 15
            // characters and a zero byte, which make up the 16 bytes read here.
            QFile file(database);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.read(16).startsWith("SQLite format 3"));
        }
    }

    // 中止 in the indexing line stops the content index's build: the line says
    // so and the search answers from what is indexed; the next query goes on
    // with the build.
    void stopInTheIndexingLineStopsTheBuild()
    {
        ContentStore store;
        // Large texts, so that the build takes a while.
        QByteArray large;
        // About 50 bytes of text and up to 6 digits a line make roughly 11 MB for each member,
        // enough to leave time for a click on 中止.
        for (int line = 0; line < 200000; ++line)
            large += QStringLiteral("第%1行 見積書の合計と部署 invoice total\r\n").arg(line).toUtf8();
        // Gives the keys #0000002 to #0000004. marker stands at the very end of each text, so a
        // hit shows that the text was indexed to its end.
        for (int i = 0; i < 3; ++i)
            store.fixture.addArchiveNode(store.general, QStringLiteral("#%1").arg(i + 2, 7, 10, QLatin1Char('0')),
                                         QStringLiteral("大きい文書 %1").arg(i),
                                         {{QStringLiteral("large.txt"), large + "marker"}});
        FindWindow* window = store.open();
        window->Option_Scope(FindWindow::Scope::Contents)->click();
        window->Text_Find()->setText(QStringLiteral("marker"));
        QPushButton* stop = window->Command_StopIndexing();
        QTRY_VERIFY_WITH_TIMEOUT(stop->isVisible(), 20000);
        QVERIFY2(window->Label_Indexing()->text().startsWith(QStringLiteral("内容の索引を作っています")),
                 qPrintable(window->Label_Indexing()->text()));
        QTest::mouseClick(stop, Qt::LeftButton);

        ContentIndexer& indexer = store.fixture.model.contentIndexer();
        // Checked without waiting: the flag, the button and the line have to change within the
        // click itself.
        QVERIFY(indexer.progress().stopped);
        QVERIFY(!stop->isVisible());
        QCOMPARE(window->Label_Indexing()->text(),
                 QStringLiteral("内容の索引作りを中止しました。索引にある文書だけを検索しています。"));
        // Nothing more is read: the large texts are not all searchable.
        QVERIFY(indexer.waitUntilIdle(60000));
        // The blank makes the text differ from the last query, so the window searches again. How
        // many large texts were done before the stop depends on the machine, hence fewer than
        // three instead of a fixed number.
        window->Text_Find()->setText(QStringLiteral("marker "));
        QVERIFY2(store.rows(window).size() < 3, qPrintable(store.rows(window).join(QLatin1Char('\n'))));
        QVERIFY(!indexer.progress().stopped);  // the query went on with the build
        QVERIFY(indexer.waitUntilIdle(60000));
        window->Text_Find()->setText(QStringLiteral("marker"));
        QCOMPARE(store.rows(window).size(), 3);
        QTRY_VERIFY(!window->Label_Indexing()->isVisible());
    }

    // Another program puts the archive back where its node's file was
    // missing: the next query has it read, and the hits follow.
    void anArchiveAddedOutsideIsFoundAtTheNextQuery()
    {
        ContentStore store;
        const QString archive = store.fixture.kanriPath() + QStringLiteral("#0000001.LZH");
        const QString aside = store.fixture.appPath() + QStringLiteral("aside.lzh");
        QVERIFY(QFile::rename(archive, aside));
        FindWindow* window = store.open();
        window->Option_Scope(FindWindow::Scope::Contents)->click();
        const QString query = QStringLiteral("契約");
        window->Text_Find()->setText(query);
        QVERIFY(store.fixture.model.contentIndexer().waitUntilIdle(60000));
        // The first query was typed before the indexer was done; this second one shows that a
        // finished index holds no hit either.
        window->Text_Find()->clear();
        window->Text_Find()->setText(query);
        QVERIFY(store.rows(window).isEmpty());
        QVERIFY(QFile::rename(aside, archive));
        window->Text_Find()->clear();
        window->Text_Find()->setText(query);
        QTRY_COMPARE_WITH_TIMEOUT(store.rows(window).size(), 1, 20000);
        QVERIFY(store.rows(window).constFirst().startsWith(QStringLiteral("定例会.txt|")));
    }

    // KVRText.db cannot be made beside the program (a folder holds its
    // name): the index goes to a folder of the session's own and the hits
    // come as before; without that either, the user is told that contents
    // cannot be searched, and names still can.
    void anIndexThatCannotBeMadeBesideTheProgram_data()
    {
        QTest::addColumn<bool>("sessionFolder");
        QTest::addColumn<QString>("told");
        QTest::newRow("in a folder of the session") << true << QStringLiteral("今回は索引を一時フォルダーに作ります");
        QTest::newRow("nowhere") << false << QStringLiteral("今回は文書の内容を検索できません");
    }
    void anIndexThatCannotBeMadeBesideTheProgram()
    {
        QFETCH(bool, sessionFolder);
        QFETCH(QString, told);
        ContentStore store;
        QVERIFY(QDir().mkpath(store.fixture.appPath() + QLatin1String(kContentIndexFileName)));
        // On Unix, Qt takes the temporary folder from TMPDIR. The old value is kept to be put
        // back, and the helper folder is made before the variable changes, as it needs a working
        // one itself.
        const QByteArray temporary = qgetenv("TMPDIR");
        QTemporaryDir notAFolder;
        QFile file(notAFolder.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // TMPDIR names a plain file, below which no folder can be made, so the second place for
        // the index fails as well.
        if (!sessionFolder)
            qputenv("TMPDIR", QFile::encodeName(file.fileName()));
        FindWindow* window = store.search(QStringLiteral("契約"));
        // Put back before the checks below: a failed QVERIFY leaves the test at once, and later
        // tests would run with the broken TMPDIR. A null array means the variable was not set, so
        // it is removed again instead of being set empty.
        if (!sessionFolder)
            temporary.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", temporary);
        QVERIFY(window);
        const auto boxes = std::count_if(store.fixture.prompter.boxes.begin(), store.fixture.prompter.boxes.end(),
                                         [&](const MessageBoxRequest& box) { return box.text.contains(told); });
        QCOMPARE(boxes, 1);
        if (sessionFolder) {
            const QStringList rows = store.rows(window);
            QVERIFY2(!rows.isEmpty() && rows[0].startsWith(QStringLiteral("定例会.txt|")), qPrintable(rows.join('\n')));
        } else {
            QVERIFY(store.rows(window).isEmpty());
            window->Text_Find()->setText(QStringLiteral("memo"));
            QCOMPARE(store.rows(window), QStringList{QStringLiteral("memo.txt|")});
        }
    }

    void aCheckInIsFoundWithoutAKeystroke()
    {
        ContentStore store;
        FindWindow* window = store.search(QStringLiteral("新製品"));
        QVERIFY(window);
        QVERIFY(store.rows(window).isEmpty());
        window->Option_Scope(FindWindow::Scope::Contents)->click();
        Node* folder = store.fixture.addNode(store.general, QStringLiteral("B0000002"), QStringLiteral("企画"));
        store.fixture.select(folder);
        store.fixture.pickFiles(
            {store.fixture.writeSource(QStringLiteral("企画書.txt"), QStringLiteral("新製品の企画").toUtf8())});
        store.fixture.click(0);  // Check IN
        // The query is left alone after the check-in, so the row has to come from the window
        // following the index. The name 企画書.txt does not hold the word, so this is a content hit.
        QTRY_COMPARE_WITH_TIMEOUT(store.rows(window).size(), 1, 20000);
        QCOMPARE(window->List_Find()->topLevelItem(0)->text(0), QStringLiteral("企画書.txt"));
    }
};

QTEST_MAIN(FindContentsTest)
#include "findcontents_test.moc"
