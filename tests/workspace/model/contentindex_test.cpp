// The content index without a worker or a window: bigram matching of one-,
// two- and longer queries (every document that holds the text, and none
// that only holds its characters apart), folding, Latin words, several words,
// ranking, snippets and passages, replacing an archive's texts, and the
// members that could not be read.

#include "ContentIndex.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace kvr;
using text::MemberText;

namespace {

// Both members hold UTF-8 literals, so every use goes through QString::fromUtf8 before it reaches
// the index.
struct Document {
    const char* name;
    const char* text;
};

// One archive ("#0000001") of these documents.
const Document kDocuments[] = {
    {"keiyaku.txt", "本契約の設定について。\n甲と乙は契約する。"},
    {"apart.txt", "設 定。契、約"},        // the characters, never side by side
    {"run-end.txt", "見積設"},             // 設 as the last character of a run
    {"alone.txt", "abc 設 def"},           // 設 as a run of its own
    {"halfwidth.txt", "ｶﾞｲﾄﾞﾗｲﾝ を参照"},  // half-width katakana with voiced marks
    {"latin.txt", "Qt Settings and ＦＵＬＬ width"},
    {"mixed.txt", "Qt設定の画面"},
    {"twice.txt", "議事録、議事録、議事録"},
    {"once.txt", "これは議事録です"},
};

// The set drops the ranking order and would hide a document returned twice, so tests that care
// about either look at the hits themselves.
QSet<QString> namesOf(const QVector<ContentHit>& hits)
{
    QSet<QString> names;
    for (const ContentHit& hit : hits)
        names.insert(hit.name);
    return names;
}

// A snippet or passage as the index marks it, written with [ and ] for the marks.
QString marks(const char* text)
{
    // Both brackets are replaced wherever they stand, so an expected text can't hold a literal [
    // or ].
    return QString::fromUtf8(text).replace(QLatin1Char('['), kMatchStart).replace(QLatin1Char(']'), kMatchEnd);
}

QSet<QString> set(const QStringList& names)
{
    return QSet<QString>(names.begin(), names.end());
}

}  // namespace

// Qt Test runs all functions and data rows on one object, so the directory and its database files
// outlive a single test. What is fresh each time is the m_index object and the content of
// "#0000001", which init() writes again.
class ContentIndexTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row. From the second run on, the database
    // already exists, and a new beginArchive to commitArchive round puts the full set of documents
    // back, even after a test that replaced or forgot the archive.
    void init()
    {
        QVERIFY(m_directory.isValid());
        m_index = std::make_unique<ContentIndex>(m_directory.filePath(QLatin1String(kContentIndexFileName)));
        m_index->beginArchive(QStringLiteral("#0000001"));
        for (const Document& document : kDocuments)
            m_index->addMember(
                QStringLiteral("#0000001"),
                {QString::fromUtf8(document.name), MemberText::State::Text, QString::fromUtf8(document.text), {}});
        // A failed member carries a reason in place of text. It is the one entry that
        // unreadDocuments() is expected to return.
        m_index->addMember(
            QStringLiteral("#0000001"),
            {QStringLiteral("broken.docx"), MemberText::State::Failed, {}, QStringLiteral("壊れています")});
        // A member that isn't text at all has no reason and must not be counted among the unread
        // ones.
        m_index->addMember(QStringLiteral("#0000001"),
                           {QStringLiteral("logo.png"), MemberText::State::NotText, {}, {}});
        m_index->commitArchive(QStringLiteral("#0000001"), {QStringLiteral("/k/#0000001.LZH"), {10, 20}});
    }
    // Closes the index before the next init() opens the same file. Without this, make_unique would
    // build the new index while the old one still had the database open.
    void cleanup() { m_index.reset(); }

    void queries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one kanji everywhere it stands")
            << QStringLiteral("設") << QStringList{"keiyaku.txt", "apart.txt", "run-end.txt", "alone.txt", "mixed.txt"};
        // apart.txt holds 設 and 定 with a space between them, so it must stay out although it has
        // both characters.
        QTest::newRow("two characters side by side only")
            << QStringLiteral("設定") << QStringList{"keiyaku.txt", "mixed.txt"};
        QTest::newRow("two characters across kanji and kana") << QStringLiteral("約す") << QStringList{"keiyaku.txt"};
        QTest::newRow("three characters as a phrase") << QStringLiteral("契約の") << QStringList{"keiyaku.txt"};
        // keiyaku.txt holds 契約, 約の, の設, 設定 and する, but not 定す. One absent pair is enough to rule
        // the phrase out.
        QTest::newRow("a phrase that only its bigrams hold apart") << QStringLiteral("契約の設定する") << QStringList{};
        QTest::newRow("one hiragana") << QStringLiteral("す") << QStringList{"keiyaku.txt", "once.txt"};
        QTest::newRow("half-width query finds full-width text")
            << QStringLiteral("ｶﾞｲﾄﾞ") << QStringList{"halfwidth.txt"};
        // The text spells the word with eight half-width characters, two of them separate voiced
        // marks, and the query with six full-width ones. Both have to fold to the same form to
        // meet.
        QTest::newRow("full-width query finds half-width text")
            << QStringLiteral("ガイドライン") << QStringList{"halfwidth.txt"};
        QTest::newRow("Latin word, any case") << QStringLiteral("settings") << QStringList{"latin.txt"};
        QTest::newRow("Latin word start") << QStringLiteral("SETT") << QStringList{"latin.txt"};
        QTest::newRow("full-width letters fold") << QStringLiteral("full") << QStringList{"latin.txt"};
        QTest::newRow("Latin and kanji in one word") << QStringLiteral("qt設定") << QStringList{"mixed.txt"};
        // latin.txt also has "Qt", but 画面 stands only in mixed.txt, so words are combined with
        // AND.
        QTest::newRow("several words all match") << QStringLiteral("qt 画面") << QStringList{"mixed.txt"};
        QTest::newRow("ideographic space separates words")
            << QStringLiteral("契約\u3000甲") << QStringList{"keiyaku.txt"};
        // 設 alone matches five documents and "qt" two; mixed.txt is the only one in both groups.
        QTest::newRow("one character and a word") << QStringLiteral("設 qt") << QStringList{"mixed.txt"};
        QTest::newRow("two single characters") << QStringLiteral("甲 乙") << QStringList{"keiyaku.txt"};
        // 契約 is in keiyaku.txt and 画面 in mixed.txt. Each word is found somewhere, but no single
        // document has both.
        QTest::newRow("several words, one missing") << QStringLiteral("契約 画面") << QStringList{};
        // Several texts contain these marks, yet a query with nothing but punctuation gives no
        // hits rather than all documents.
        QTest::newRow("punctuation only") << QStringLiteral("。、") << QStringList{};
    }
    void queries()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // The limit of 1000 lies far above the number of documents, so paging can't cut the
        // result.
        QCOMPARE(namesOf(m_index->find(query, 1000)), set(expected));
    }

    void ranksByBm25AndPages()
    {
        // twice.txt holds the word three times and once.txt once, which puts twice.txt first.
        const QVector<ContentHit> hits = m_index->find(QStringLiteral("議事録"), 1000);
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits[0].name, QStringLiteral("twice.txt"));
        // Limit 1 with offset 1 skips the best hit and returns the second. value(0) yields an
        // empty hit if the page is empty, so the comparison fails instead of reading out of range.
        QCOMPARE(m_index->find(QStringLiteral("議事録"), 1, 1).value(0).name, QStringLiteral("once.txt"));
    }

    void snippetsAndPassagesMarkTheMatch()
    {
        const QVector<ContentHit> hits = m_index->find(QStringLiteral("契約"), 10);
        QCOMPARE(hits.size(), 1);
        QVERIFY2(hits[0].snippet.contains(QString(kMatchStart) + QStringLiteral("契約") + kMatchEnd),
                 qPrintable(hits[0].snippet));
        // Both lines of keiyaku.txt hold the word, so each comes back as its own passage, in text
        // order and without its line break.
        const QStringList lines = m_index->passages(hits[0].id, QStringLiteral("契約"));
        QCOMPARE(lines,
                 (QStringList{QStringLiteral("本\x02契約\x03の設定について。"),
                              QStringLiteral("甲と乙は\x02契約\x03する。")}));
    }

    void replacingAnArchiveDropsItsOldTexts()
    {
        m_index->beginArchive(QStringLiteral("#0000001"));
        m_index->addMember(QStringLiteral("#0000001"),
                           {QStringLiteral("new.txt"), MemberText::State::Text, QStringLiteral("新しい見積"), {}});
        m_index->commitArchive(QStringLiteral("#0000001"), {QStringLiteral("/k/#0000001.LZH"), {11, 21}});
        QVERIFY(m_index->find(QStringLiteral("契約"), 10).isEmpty());
        // run-end.txt of the old set also held 見積, so finding new.txt alone shows that the old
        // texts are gone.
        QCOMPARE(namesOf(m_index->find(QStringLiteral("見積"), 10)), set({"new.txt"}));
        QCOMPARE(m_index->archives().value(QStringLiteral("#0000001")).stamp, (ArchiveFileStamp{11, 21}));
        // The failed broken.docx belonged to the replaced content, so its entry has to go with it.
        QVERIFY(m_index->unreadDocuments().isEmpty());

        // Beginning an archive and rolling back must leave the committed texts as they were, so 見積
        // is still found afterwards.
        m_index->beginArchive(QStringLiteral("#0000001"));
        m_index->rollbackArchive();
        QCOMPARE(namesOf(m_index->find(QStringLiteral("見積"), 10)), set({"new.txt"}));

        m_index->forget({QStringLiteral("#0000001")});
        QVERIFY(m_index->find(QStringLiteral("見積"), 10).isEmpty());
        QVERIFY(m_index->archives().isEmpty());
    }

    void unreadMembersKeepTheirReasonAcrossSessions()
    {
        // The first index must be closed before a second one opens the same file; what the second
        // finds can then only come from the disk. cleanup() resetting the empty pointer again does
        // no harm.
        m_index.reset();
        ContentIndex reopened(m_directory.filePath(QLatin1String(kContentIndexFileName)));
        const QVector<UnreadDocument> unread = reopened.unreadDocuments();
        QCOMPARE(unread.size(), 1);
        QCOMPARE(unread[0].name, QStringLiteral("broken.docx"));
        QCOMPARE(unread[0].reason, QStringLiteral("壊れています"));
        QCOMPARE(reopened.archives().size(), 1);
        QCOMPARE(namesOf(reopened.find(QStringLiteral("設定"), 10)), set({"keiyaku.txt", "mixed.txt"}));
    }

    // Texts in pieces of 16 bytes: a match that runs across pieces, a
    // character at either edge of one, a word cut where no clean cut was.
    // "本契約の設|定について|甲と乙は契|約する" (five characters of 3 bytes a
    // piece); "alpha beta gamma| delta"; "abcdefghijklmnop|qrstuvwxyz" (no
    // clean cut in the window: cut inside the word). A snippet takes what it
    // needs of the pieces around the match's, "…" where the line goes on.
    void piecesKeepEveryMatch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("snippet");  // of the first hit
        // 設 ends the first piece and 定 begins the second. The expected snippet runs to the end of
        // the third piece, and its "…" stands for the fourth.
        QTest::newRow("two characters across a cut")
            << QStringLiteral("設定") << QStringList{"cjk.txt"} << marks("本契約の[設定]について甲と乙は契…");
        QTest::newRow("a phrase across three pieces") << QStringLiteral("設定について甲") << QStringList{"cjk.txt"}
                                                      << marks("本契約の[設定について甲]と乙は契約する");
        // The match lies in the third and fourth pieces. The snippet starts with the second, so
        // the "…" is in front and none follows the end of the text.
        QTest::newRow("a phrase across the last cut")
            << QStringLiteral("契約する") << QStringList{"cjk.txt"} << marks("…定について甲と乙は[契約する]");
        QTest::newRow("one character that begins a piece")
            << QStringLiteral("定") << QStringList{"cjk.txt"} << marks("本契約の設[定]について甲と乙は契…");
        QTest::newRow("one character that ends a piece")
            << QStringLiteral("設") << QStringList{"cjk.txt"} << marks("本契約の[設]定について…");
        // 本 is in the first piece and 乙 in the third, so words are combined per document, not per
        // piece. The snippet shows the surroundings of 本 and stops before 乙.
        QTest::newRow("two characters of two pieces")
            << QStringLiteral("本 乙") << QStringList{"cjk.txt"} << marks("[本]契約の設定について…");
        QTest::newRow("characters of two documents are no hit")
            << QStringLiteral("本 delta") << QStringList{} << QString();
        // The query names 乙 first, but the marks follow the order of the text.
        QTest::newRow("one character of another document")
            << QStringLiteral("乙 甲") << QStringList{"cjk.txt"} << marks("…定について[甲]と[乙]は契約する");
        QTest::newRow("two words of two pieces")
            << QStringLiteral("gamma delta") << QStringList{"latin.txt"} << marks("alpha beta [gamma] [delta]");
        QTest::newRow("no word starts inside a word at a clean cut")
            << QStringLiteral("amma") << QStringList{} << QString();
        // The second piece of word.txt begins with "qrs", but that is the middle of a word and
        // must not count as a word start.
        QTest::newRow("nor at a cut inside a word") << QStringLiteral("qrs") << QStringList{} << QString();
        // The query has 20 letters: 16 fill the first piece and "qrst" opens the second.
        QTest::newRow("a word across a cut inside it")
            << QStringLiteral("abcdefghijklmnopqrst") << QStringList{"word.txt"}
            << marks("[abcdefghijklmnopqrst]uvwxyz");
    }
    void piecesKeepEveryMatch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QFETCH(QString, snippet);
        // The second argument sets the piece size to 16 bytes. The separate file keeps these
        // pieces apart from the index that init() fills.
        ContentIndex index(m_directory.filePath(QStringLiteral("pieces.db")), 16);
        index.beginArchive(QStringLiteral("#0000002"));
        for (const Document& document :
             {Document{"cjk.txt", "本契約の設定について甲と乙は契約する"},
              Document{"latin.txt", "alpha beta gamma delta"}, Document{"word.txt", "abcdefghijklmnopqrstuvwxyz"}})
            index.addMember(
                QStringLiteral("#0000002"),
                {QString::fromUtf8(document.name), MemberText::State::Text, QString::fromUtf8(document.text), {}});
        index.commitArchive(QStringLiteral("#0000002"), {QStringLiteral("/k/#0000002.LZH"), {1, 2}});
        const QVector<ContentHit> hits = index.find(query, 100);
        QCOMPARE(namesOf(hits), set(expected));
        // Rows that expect no hit have no snippet to compare; their empty snippet column goes
        // unused.
        if (!hits.isEmpty()) {
            QCOMPARE(hits[0].snippet, snippet);
            // The snippet of a later page is the same.
            QCOMPARE(index.snippets(query, {hits[0].id}).value(hits[0].id), snippet);
        }
        // Checked in every row, whatever its query: the pieces must join to the exact UTF-8 bytes
        // of the document, with nothing lost or doubled at a cut.
        QCOMPARE(index.text(index.find(QStringLiteral("契約"), 1).value(0).id),
                 QStringLiteral("本契約の設定について甲と乙は契約する").toUtf8());

        // Forgotten, every piece goes.
        index.forget({QStringLiteral("#0000002")});
        QVERIFY(index.find(query, 100).isEmpty());
        // Some rows never had a hit, so their own query would prove nothing here. 設 was in cjk.txt
        // for certain and shows that its pieces are gone.
        QVERIFY(index.find(QStringLiteral("設"), 100).isEmpty());
    }

    // Each line that holds a match once, whole, though pieces cut it:
    // "甲の契約\n" | "乙の設定と" | "契約\n丙\n".
    void passagesAcrossPieces()
    {
        ContentIndex index(m_directory.filePath(QStringLiteral("passages.db")), 16);
        index.beginArchive(QStringLiteral("#0000003"));
        index.addMember(QStringLiteral("#0000003"),
                        {QStringLiteral("lines.txt"),
                         MemberText::State::Text,
                         QStringLiteral("甲の契約\n乙の設定と契約\n丙\n"),
                         {}});
        index.commitArchive(QStringLiteral("#0000003"), {QStringLiteral("/k/#0000003.LZH"), {1, 2}});
        const qint64 id = index.find(QStringLiteral("契約"), 1).value(0).id;
        // The second match lies wholly in the third piece while its line begins in the second, so
        // the line has to be put together from both.
        QCOMPARE(index.passages(id, QStringLiteral("契約")),
                 (QStringList{marks("甲の[契約]"), marks("乙の設定と[契約]")}));
        // A line needs only one of the words to be listed, and the lines keep the order of the
        // text although the query names 丙 first.
        QCOMPARE(index.passages(id, QStringLiteral("丙 と")), (QStringList{marks("乙の設定[と]契約"), marks("[丙]")}));
        // Here the match itself crosses the cut: 定と ends the second piece and 契 begins the third.
        QCOMPARE(index.passages(id, QStringLiteral("定と契")), QStringList{marks("乙の設[定と契]約")});
    }

private:
    // Declared before m_index so that it is destroyed after it; the directory is removed only once
    // the index is closed.
    QTemporaryDir m_directory;
    std::unique_ptr<ContentIndex> m_index;
};

QTEST_GUILESS_MAIN(ContentIndexTest)
#include "contentindex_test.moc"
