// The member index without a window: folded matching through the trigram
// index, the table and the names kept in memory, archives read again when their file
// changes (in size, or in time alone), missing and damaged archives named,
// and an index file that is damaged, of another layout or deleted rebuilt
// from the archives. Queries come a page at a time; MemberIndexer builds on
// its thread while queries answer from what is indexed, and reads an archive
// changed behind its back at the next check.

#include "ContentIndex.h"
#include "DocumentSearch.h"
#include "LhaCommandRunner.h"
#include "LibraryArchiver.h"
#include "MemberIndex.h"
#include "MemberIndexer.h"
#include "ScriptedPrompter.h"
#include "TestDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

using namespace kvr;
using kvr::test::ScriptedPrompter;
using kvr::test::TestDirectory;

namespace {

// Names stored in the two archives of the fixture store.
const QStringList kFirstArchive = {QStringLiteral("ファイル一覧.txt"), QStringLiteral("abc.doc"),
                                   QStringLiteral("見積書 No.2.xls"), QStringLiteral("sub/100%_done.txt")};
const QStringList kSecondArchive = {QStringLiteral("ABC報告.doc"), QStringLiteral("議事録.txt")};

class Store {
public:
    Store()
    {
        QDir().mkpath(kanri());
        write(QStringLiteral("#0000001"), kFirstArchive);
        write(QStringLiteral("#0000002"), kSecondArchive);
    }

    QString kanri() const { return directory.path() + QStringLiteral("kanri/"); }
    QString archive(const QString& key) const { return kanri() + key + QStringLiteral(".LZH"); }
    QString indexFile() const { return directory.path() + QLatin1String(kMemberIndexFileName); }
    QVector<ArchiveSource> sources(const QStringList& keys) const
    {
        QVector<ArchiveSource> list;
        for (const QString& key : keys)
            list.append({key, archive(key)});
        return list;
    }

    // Adds these members to the archive (made when missing), with the library.
    void write(const QString& key, const QStringList& names)
    {
        const QString base = directory.path() + QStringLiteral("source/");
        for (const QString& name : names) {
            directory.write(QStringLiteral("source/") + name, name.toUtf8());
            QVERIFY(Lha_Command_EXEC(archiver, prompter, QStringLiteral("a"), QStringLiteral(" -x1r0"), archive(key),
                                     base, base + name));
        }
        QDir(base).removeRecursively();
    }

    TestDirectory directory;
    ScriptedPrompter prompter;
    LibraryArchiver archiver;
};

QStringList namesOf(const QVector<IndexedMember>& members)
{
    QStringList names;
    for (const IndexedMember& member : members)
        names.append(member.key + QLatin1Char(':') + member.name);
    return names;
}

}  // namespace

class MemberIndexTest : public QObject {
    Q_OBJECT
private slots:
    void foldedMatching_data();
    void foldedMatching();
    void sizesAndDatesComeFromTheArchive();
    void changedArchiveIsReadAgain();
    void archiveRewrittenToTheSameSizeIsReadAgain();
    void missingAndDamagedArchivesAreNamed();
    void unusableIndexFileIsRebuilt_data();
    void unusableIndexFileIsRebuilt();
    void keepsItsFileWhileTheContentIndexerWrites();
    void pagesTogetherGiveEveryHit_data();
    void pagesTogetherGiveEveryHit();
    void queryAnswersWhileTheIndexerIsHeld();
    void indexerReadsAnArchiveChangedOutside();
};

void MemberIndexTest::foldedMatching_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("half-width katakana finds full-width") << "ﾌｧｲﾙ" << QStringList{"#0000001:ファイル一覧.txt"};
    QTest::newRow("full-width latin finds ascii, any case")
        << "ＡＢＣ" << QStringList{"#0000001:abc.doc", "#0000002:ABC報告.doc"};
    QTest::newRow("upper case finds lower") << "ABC.DOC" << QStringList{"#0000001:abc.doc"};
    QTest::newRow("two characters, scanned") << "見積" << QStringList{"#0000001:見積書 No.2.xls"};
    QTest::newRow("one character, scanned") << "録" << QStringList{"#0000002:議事録.txt"};
    QTest::newRow("blank inside a name") << "書 no" << QStringList{"#0000001:見積書 No.2.xls"};
    QTest::newRow("words in any order, indexed and scanned") << "報告 abc" << QStringList{"#0000002:ABC報告.doc"};
    QTest::newRow("full-width blank separates words") << "doc\u3000報告" << QStringList{"#0000002:ABC報告.doc"};
    QTest::newRow("two indexed words") << "ﾌｧｲﾙ txt" << QStringList{"#0000001:ファイル一覧.txt"};
    QTest::newRow("one word missing") << "abc 議事" << QStringList{};
    QTest::newRow("blanks only") << " \u3000 " << QStringList{};
    QTest::newRow("stored folder") << "sub/" << QStringList{"#0000001:sub/100%_done.txt"};
    QTest::newRow("percent is no wildcard") << "%" << QStringList{"#0000001:sub/100%_done.txt"};
    QTest::newRow("underscore is no wildcard") << "_" << QStringList{"#0000001:sub/100%_done.txt"};
    QTest::newRow("quote in the query") << "a\"b" << QStringList{};
    QTest::newRow("nothing") << "存在しない" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void MemberIndexTest::foldedMatching()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    Store store;
    {
        // Short words are looked for in the names kept in memory since the file was made…
        MemberIndex index(store.indexFile());
        index.refresh(store.sources({QStringLiteral("#0000001"), QStringLiteral("#0000002")}));
        QCOMPARE(namesOf(index.find(query)), found);
        QVERIFY(index.persistent());
    }
    // …in the table, in a later session until the names are read in, and in those.
    MemberIndex index(store.indexFile());
    QCOMPARE(namesOf(index.find(query)), found);
    index.loadNames();
    QCOMPARE(namesOf(index.find(query)), found);
}

void MemberIndexTest::sizesAndDatesComeFromTheArchive()
{
    Store store;
    MemberIndex index(store.indexFile());
    index.refresh(store.sources({QStringLiteral("#0000002")}));
    const QVector<IndexedMember> found = index.find(QStringLiteral("議事録"));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].size, static_cast<quint32>(QStringLiteral("議事録.txt").toUtf8().size()));
    // MS-DOS times have two-second steps.
    QVERIFY(qAbs(found[0].modified.secsTo(QDateTime::currentDateTime())) < 120);
}

void MemberIndexTest::changedArchiveIsReadAgain()
{
    Store store;
    const QVector<ArchiveSource> both = store.sources({QStringLiteral("#0000001"), QStringLiteral("#0000002")});
    {
        MemberIndex index(store.indexFile());
        index.refresh(both);
        QCOMPARE(namesOf(index.find(QStringLiteral("追加"))), QStringList{});
    }
    // A later session: the archive grew meanwhile.
    QTest::qWait(20);
    store.write(QStringLiteral("#0000002"), {QStringLiteral("追加分.txt")});
    MemberIndex index(store.indexFile());
    // The names in memory follow what is read again and what is forgotten.
    index.loadNames();
    index.refresh(both);
    QCOMPARE(namesOf(index.find(QStringLiteral("追加"))), QStringList{"#0000002:追加分.txt"});
    QCOMPARE(namesOf(index.find(QStringLiteral("録"))), QStringList{"#0000002:議事録.txt"});
    // An archive no node names any more is forgotten.
    index.refresh(store.sources({QStringLiteral("#0000001")}));
    QCOMPARE(namesOf(index.find(QStringLiteral("追加"))), QStringList{});
    QCOMPARE(namesOf(index.find(QStringLiteral("録"))), QStringList{});
    QCOMPARE(namesOf(index.find(QStringLiteral("abc"))), QStringList{"#0000001:abc.doc"});
    QCOMPARE(namesOf(index.find(QStringLiteral("c"))), QStringList{"#0000001:abc.doc"});
}

// The index tells a changed archive by its size and its time: an archive
// written again with other members of the same length keeps its size.
void MemberIndexTest::archiveRewrittenToTheSameSizeIsReadAgain()
{
    Store store;
    const QString key = QStringLiteral("#0000002");
    const QString path = store.archive(key);
    {
        MemberIndex index(store.indexFile());
        index.refresh(store.sources({key}));
        QCOMPARE(namesOf(index.find(QStringLiteral("議事録"))), QStringList{"#0000002:議事録.txt"});
    }
    const qint64 size = QFileInfo(path).size();
    const QDateTime written = QFileInfo(path).lastModified();
    QVERIFY(QFile::remove(path));
    store.write(key, {QStringLiteral("XYZ報告.doc"), QStringLiteral("報告書.txt")});
    QCOMPARE(QFileInfo(path).size(), size);
    // Ten seconds later, whatever the file system's clock steps.
    QFile archive(path);
    QVERIFY(archive.open(QIODevice::ReadWrite));
    QVERIFY(archive.setFileTime(written.addSecs(10), QFileDevice::FileModificationTime));
    archive.close();

    MemberIndex index(store.indexFile());
    index.refresh(store.sources({key}));
    QCOMPARE(namesOf(index.find(QStringLiteral("議事録"))), QStringList{});
    QCOMPARE(namesOf(index.find(QStringLiteral("報告書"))), QStringList{"#0000002:報告書.txt"});
}

void MemberIndexTest::missingAndDamagedArchivesAreNamed()
{
    Store store;
    MemberIndex index(store.indexFile());
    // A good member, then a header whose checksum is wrong.
    QFile archive(store.archive(QStringLiteral("#0000002")));
    QVERIFY(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    archive.resize(0);
    archive.write(bytes.left(bytes.size() - 1) + bytes.left(30));
    archive.close();
    store.directory.write(QStringLiteral("kanri/#0000003.LZH"), "no archive here");
    index.refresh(store.sources({QStringLiteral("#0000001"), QStringLiteral("#0000002"), QStringLiteral("#0000003"),
                                 QStringLiteral("#0000004")}));
    const QVector<ArchiveCondition> unreadable = index.unreadable();
    QCOMPARE(unreadable.size(), 3);
    QCOMPARE(unreadable[0].key, QStringLiteral("#0000002"));
    QCOMPARE(unreadable[0].state, ArchiveState::Damaged);
    QCOMPARE(unreadable[1].key, QStringLiteral("#0000003"));
    QCOMPARE(unreadable[1].state, ArchiveState::Damaged);
    QCOMPARE(unreadable[2].key, QStringLiteral("#0000004"));
    QCOMPARE(unreadable[2].state, ArchiveState::Missing);
    // The members before the damage are still found.
    QCOMPARE(namesOf(index.find(QStringLiteral("議事録"))), QStringList{"#0000002:議事録.txt"});
}

void MemberIndexTest::unusableIndexFileIsRebuilt_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("deleted") << "delete";
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("other layout") << "layout";
    QTest::newRow("archive stamps lost") << "stamps";
    QTest::newRow("damaged inside") << "pages";
}

void MemberIndexTest::unusableIndexFileIsRebuilt()
{
    QFETCH(QString, damage);
    Store store;
    const QVector<ArchiveSource> both = store.sources({QStringLiteral("#0000001"), QStringLiteral("#0000002")});
    {
        MemberIndex index(store.indexFile());
        index.refresh(both);
    }
    QVERIFY(QFileInfo::exists(store.indexFile()));
    if (damage == QLatin1String("delete")) {
        QVERIFY(QFile::remove(store.indexFile()));
    } else if (damage == QLatin1String("garbage")) {
        QFile file(store.indexFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    } else if (damage == QLatin1String("pages")) {
        // The page of an index no query reads overwritten: only a check of
        // the whole file sees it.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(store.indexFile()).constData(), &db), SQLITE_OK);
        sqlite3_stmt* page = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = 'members_by_key'", -1, &page, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(page), SQLITE_ROW);
        const qint64 number = sqlite3_column_int64(page, 0);
        sqlite3_finalize(page);
        sqlite3_close(db);
        QFile file(store.indexFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek((number - 1) * 4096));
        file.write(QByteArray(4096, '\x5a'));
    } else {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(store.indexFile()).constData(), &db), SQLITE_OK);
        // Without its stamp an archive is read again, its old rows replaced, not doubled.
        const char* sql = damage == QLatin1String("layout") ? "PRAGMA user_version = 99" : "DELETE FROM archives";
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    MemberIndex index(store.indexFile());
    index.refresh(both);
    QVERIFY(index.persistent());
    QCOMPARE(namesOf(index.find(QStringLiteral("ＡＢＣ"))), (QStringList{"#0000001:abc.doc", "#0000002:ABC報告.doc"}));
    QVERIFY(QFileInfo::exists(store.indexFile()));
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(store.indexFile()).constData(), &db), SQLITE_OK);
    char** result = nullptr;
    int rows = 0;
    int columns = 0;
    QCOMPARE(sqlite3_get_table(db, "PRAGMA quick_check", &result, &rows, &columns, nullptr), SQLITE_OK);
    const QString verdict = rows > 0 ? QString::fromUtf8(result[1]) : QString();
    sqlite3_free_table(result);
    sqlite3_close(db);
    QCOMPARE(verdict, QStringLiteral("ok"));
}

// The content indexer holds a write transaction while the text worker reads
// an archive; the name index, in the same directory, still opens and writes
// its own file meanwhile, and the indexer's texts are kept as well.
void MemberIndexTest::keepsItsFileWhileTheContentIndexerWrites()
{
    Store store;
    const QString contentFile = store.directory.path() + QLatin1String(kContentIndexFileName);
    {
        ContentIndex contents(contentFile);
        contents.beginArchive(QStringLiteral("#0000001"));
        contents.addMember(QStringLiteral("#0000001"),
                           {QStringLiteral("a.txt"), text::MemberText::State::Text, QStringLiteral("本契約"), {}});
        MemberIndex index(store.indexFile());
        index.refresh(store.sources({QStringLiteral("#0000002")}));
        QVERIFY(index.persistent());
        QCOMPARE(namesOf(index.find(QStringLiteral("議事録"))), QStringList{"#0000002:議事録.txt"});
        contents.commitArchive(QStringLiteral("#0000001"), {store.archive(QStringLiteral("#0000001")), {}});
    }
    ContentIndex reopened(contentFile);
    QCOMPARE(reopened.find(QStringLiteral("契約"), 10).size(), 1);
}

void MemberIndexTest::pagesTogetherGiveEveryHit_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("page");
    QTest::newRow("scan, one character") << "." << 4;
    QTest::newRow("scan, pages of one") << "t" << 1;
    QTest::newRow("trigram index") << "txt" << 2;
    QTest::newRow("every word before the page is cut") << "t ." << 1;
}

void MemberIndexTest::pagesTogetherGiveEveryHit()
{
    QFETCH(QString, query);
    QFETCH(int, page);
    Store store;
    QStringList all;
    {
        MemberIndex written(store.indexFile());
        written.refresh(store.sources({QStringLiteral("#0000001"), QStringLiteral("#0000002")}));
        all = namesOf(written.find(query));
    }
    QVERIFY(all.size() > page);
    MemberIndex index(store.indexFile());
    // The table's pages, then those of the names read into memory.
    for (const bool namesRead : {false, true}) {
        if (namesRead)
            index.loadNames();
        QStringList paged;
        for (int offset = 0;; offset += page) {
            const QStringList names = namesOf(index.find(query, page, offset));
            QVERIFY(names.size() <= page);
            paged += names;
            if (names.size() < page)
                break;
        }
        QCOMPARE(paged, all);
    }
}

// 中止 holds the build back; a query meanwhile answers from what is indexed,
// and the build goes on when resumed.
void MemberIndexTest::queryAnswersWhileTheIndexerIsHeld()
{
    Store store;
    MemberIndex index(store.indexFile());
    index.refresh(store.sources({QStringLiteral("#0000001")}));
    MemberIndexer indexer(index);
    QSignalSpy indexed(&indexer, &MemberIndexer::indexed);
    indexer.stop();
    indexer.update(store.sources({QStringLiteral("#0000001"), QStringLiteral("#0000002")}));
    QVERIFY(indexer.waitUntilIdle(5000));
    QVERIFY(indexer.progress().stopped);
    QVERIFY(!indexer.built());
    QCOMPARE(namesOf(index.find(QStringLiteral("abc"))), QStringList{"#0000001:abc.doc"});
    indexer.resume();
    QTRY_VERIFY(indexer.built());
    QVERIFY(indexer.waitUntilIdle(5000));
    QCOMPARE(namesOf(index.find(QStringLiteral("abc"))), (QStringList{"#0000001:abc.doc", "#0000002:ABC報告.doc"}));
    QTRY_VERIFY(!indexed.isEmpty());
}

void MemberIndexTest::indexerReadsAnArchiveChangedOutside()
{
    Store store;
    const QVector<ArchiveSource> both = store.sources({QStringLiteral("#0000001"), QStringLiteral("#0000002")});
    MemberIndex index(store.indexFile());
    MemberIndexer indexer(index);
    indexer.update(both);
    QVERIFY(indexer.waitUntilIdle(5000));
    QCOMPARE(namesOf(index.find(QStringLiteral("追加"))), QStringList{});
    QTest::qWait(20);
    store.write(QStringLiteral("#0000002"), {QStringLiteral("追加分.txt")});
    // Nothing is looked at until the next check, which the next query asks for.
    QCOMPARE(namesOf(index.find(QStringLiteral("追加"))), QStringList{});
    indexer.update(both);
    QVERIFY(indexer.waitUntilIdle(5000));
    QCOMPARE(namesOf(index.find(QStringLiteral("追加"))), QStringList{"#0000002:追加分.txt"});
}

QTEST_GUILESS_MAIN(MemberIndexTest)
#include "memberindex_test.moc"
