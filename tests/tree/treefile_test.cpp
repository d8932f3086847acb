// KVRTree.KVR: the byte layout against records built by hand, the faults a
// file can hold, the save's rotation to KVRTree.KVB, and the copies kept of a
// file found from Kavrun for Windows and of a file that failed to load.

#include "FailingFileWriter.h"
#include "TestDirectory.h"

#include "NodeTree.h"
#include "TreeFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace kvr;

namespace {

// The width counts bytes, not characters, so a kanji in code page 932 uses two. Callers must pass
// at most width bytes, because a longer value is not cut and would shift every field after it.
QByteArray padded(const QByteArray& bytes, int width)
{
    return bytes + QByteArray(width - bytes.size(), ' ');
}

// One 128-byte slot written from the layout, independently of the code
// under test: count, owner, parent key, text, key, image, selected image.
QByteArray slot(qint32 count, const QByteArray& owner, const QByteArray& parent, const QByteArray& text,
                const QByteArray& key, quint8 image, quint8 selectedImage)
{
    // The fields start at fixed offsets: count 0, owner 4, parent key 24, text 44, key 74, images
    // 94 and 95. Tests below index the bytes with these numbers.
    QByteArray record;
    // Made unsigned so that the shifts are well defined for a negative count too. The low byte
    // goes first: a count of 3 becomes 03 00 00 00.
    const auto value = static_cast<quint32>(count);
    for (int i = 0; i < 4; ++i)
        record += static_cast<char>(value >> (8 * i) & 0xFF);
    record += padded(owner, 20) + padded(parent, 20) + padded(text, 30) + padded(key, 20);
    record += static_cast<char>(image);
    record += static_cast<char>(selectedImage);
    // 96 bytes carry data; these 32 zero bytes fill the slot up to 128.
    return record + QByteArray(32, '\0');
}

QByteArray fixture(const QString& name)
{
    // Aborts the whole run when the file cannot be opened, because an empty array would pass for a
    // valid empty tree file and mislead the tests that use it.
    QFile file(QStringLiteral(KAVRUN_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The root and two folders under it.
void buildSmallTree(NodeTree& tree)
{
    Node* root = nullptr;
    // The order of the calls matters: later tests take the root as at(0) and the folders as at(1)
    // and at(2), and the golden bytes list them in the same order.
    tree.add(nullptr, QStringLiteral("A1"), QStringLiteral("tanaka"), 4, 4, &root);
    tree.add(root, QStringLiteral("B0000001"), QStringLiteral("Docs"), 1, 2);
    tree.add(root, QStringLiteral("B0000002"), QStringLiteral("見積書"), 1, 2);
}

// The bytes buildSmallTree() must produce when saved. The total of 3 and the owner are repeated in
// every slot, and the root, having no parent, carries OYA in the parent field.
QByteArray smallTreeGolden()
{
    // Given as raw bytes so that the expected text does not pass through the conversion being
    // tested.
    const QByteArray mitsumorisho = QByteArray::fromHex("8CA990CF8F91");  // 見積書
    return slot(3, "tanaka", "OYA", "tanaka", "A1", 4, 4) + slot(3, "tanaka", "A1", "Docs", "B0000001", 1, 2)
        + slot(3, "tanaka", "A1", mitsumorisho, "B0000002", 1, 2);
}

// Files other than the tree file, its backup, the digest of the last file
// written and the copy of the file found first: what a save left behind.
QStringList strayFiles(const QString& directory)
{
    // Hidden files are listed too, so a leftover temporary file with a leading dot is also found.
    QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden);
    for (const char* expected : {"KVRTree.KVR", "KVRTree.KVB", "KVRTree.KVR.sha256", "KVRTree.KVR.before-kavrun"})
        names.removeAll(QLatin1String(expected));
    return names;
}

// A fixed load time makes the name of the kept copy predictable: the time is written without
// separators, so 09:30:05 ends the name as 093005.
const QDateTime kLoadTime(QDate(2026, 12, 20), QTime(9, 30, 5));
const QString kDamagedName = QStringLiteral("KVRTree.KVR.damaged-20261220093005");

}  // namespace

// The save and load functions take no directory, so tests that use them create a TestDirectory
// first and look for the files there. Tests of the bytes alone call encodeTreeFile() and
// decodeTreeFile() and touch no tree file on disk.
class TreeFileTest : public QObject {
    Q_OBJECT
private slots:
    void savedBytesFollowTheLayout()
    {
        test::TestDirectory dir;
        NodeTree tree;
        buildSmallTree(tree);
        const TreeSaveResult saved = Tree_File_SAVE(tree, QStringLiteral("tanaka"));
        QVERIFY2(saved.ok, qPrintable(saved.error));
        QCOMPARE(dir.read(QStringLiteral("KVRTree.KVR")), smallTreeGolden());
    }

    void goldenFileLoadsBack()
    {
        // Offsets 94 and 95 of the first slot are the root's two images. Changing them to 9 and 7
        // while still expecting 4 and 4 shows that the loader sets the root's pictures itself.
        QByteArray golden = smallTreeGolden();
        golden[94] = 9;  // the root's stored images are not used
        golden[95] = 7;
        NodeTree tree;
        const TreeLoadResult loaded = decodeTreeFile(golden, tree);
        QVERIFY2(loaded.ok, qPrintable(loaded.error));
        QCOMPARE(tree.size(), 3);
        const Node* root = tree.at(0);
        QCOMPARE(root->key, QStringLiteral("A1"));
        QCOMPARE(root->text, QStringLiteral("tanaka"));
        // OYA in the parent field marks a top-level node; it is not looked up as a key.
        QCOMPARE(root->parent, nullptr);
        QCOMPARE(root->image, 4);
        QCOMPARE(root->selectedImage, 4);
        QCOMPARE(tree.topLevel().size(), 1);
        QCOMPARE(root->children.size(), 2);
        // Nodes stand in the tree in the order of their records, so at(2) is the third slot.
        QCOMPARE(tree.at(2)->text, QStringLiteral("見積書"));
        QCOMPARE(tree.at(2)->parent, root);
        QCOMPARE(tree.at(2)->image, 1);
        QCOMPARE(tree.at(2)->selectedImage, 2);
    }

    void textFieldCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("field");
        // Fifteen two-byte kanji are exactly the 30 bytes of the text field, so one more character
        // of any width has to be cut.
        const QString fifteen = QStringLiteral("一二三四五六七八九十百千万億兆");
        const QByteArray fifteenBytes =
            QByteArray::fromHex("88EA93F18E4F8E6C8CDC985A8EB594AA8BE38F5C955390E7969C89AD929B");
        QTest::newRow("15 kanji fill the field") << fifteen << fifteenBytes;
        QTest::newRow("a 16th kanji is cut") << fifteen + QStringLiteral("京") << fifteenBytes;
        // The letter moves every kanji by one byte: 1 + 14 * 2 = 29 bytes fit, and the fifteenth
        // kanji would need bytes 30 and 31. Half a character must not be written, so a space takes
        // the last byte.
        QTest::newRow("a kanji split at byte 30 is dropped")
            << QStringLiteral("a") + fifteen << QByteArray("a") + fifteenBytes.left(28) + ' ';
        // Two kanji take 4 bytes and six half-width characters, the voicing mark among them, take
        // 6. That makes 10 bytes, followed by 20 spaces.
        QTest::newRow("half-width katakana take one byte")
            << QStringLiteral("新規ﾌｫﾙﾀﾞｰ") << padded(QByteArray::fromHex("90568B4BCCABD9C0DEB0"), 30);
        QTest::newRow("ASCII longer than the field") << QString(40, QLatin1Char('x')) << QByteArray(30, 'x');
    }
    void textFieldCut()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, field);
        NodeTree tree;
        tree.add(nullptr, QStringLiteral("A1"), text, 4, 4);
        QByteArray bytes;
        QString error;
        QVERIFY2(encodeTreeFile(tree, QStringLiteral("u"), bytes, error), qPrintable(error));
        // The text field begins after count, owner and parent key: 4 + 20 + 20 = 44.
        QCOMPARE(bytes.mid(44, 30), field);
    }

    void ownerIsCutTo20Bytes()
    {
        const QString longName = QStringLiteral("abcdefghijklmnopqrstuvwxy");  // 25 bytes
        NodeTree tree;
        Node* root = nullptr;
        tree.add(nullptr, QStringLiteral("A1"), longName, 4, 4, &root);
        tree.add(root, QStringLiteral("B0000001"), QStringLiteral("x"), 1, 2);
        QByteArray bytes;
        QString error;
        QVERIFY(encodeTreeFile(tree, longName, bytes, error));
        // The owner field starts at byte 4 of every slot, and the second slot starts at 128. Both
        // must hold the same first 20 bytes.
        QCOMPARE(bytes.mid(4, 20), QByteArray("abcdefghijklmnopqrst"));
        QCOMPARE(bytes.mid(128 + 4, 20), QByteArray("abcdefghijklmnopqrst"));
        // The same 25-byte name used as the root's text stays whole, because that field has room
        // for 30.
        QCOMPARE(bytes.mid(44, 30), padded("abcdefghijklmnopqrstuvwxy", 30));
    }

    void missingFileGivesTheRoot()
    {
        test::TestDirectory dir;
        NodeTree tree;
        // A missing file counts as a first start, not as an error: the load succeeds and makes a
        // root with the given name. An existing but empty file is treated as a failure, as the
        // table of faulty files shows.
        const TreeLoadResult loaded = Tree_File_LOAD(tree, QStringLiteral("KVR_Root"));
        QVERIFY(loaded.ok);
        QCOMPARE(tree.size(), 1);
        QCOMPARE(tree.at(0)->key, QStringLiteral("A1"));
        QCOMPARE(tree.at(0)->text, QStringLiteral("KVR_Root"));
        QCOMPARE(tree.at(0)->image, 4);
        QCOMPARE(tree.at(0)->selectedImage, 4);
    }

    void faultyFiles_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("errorStart");
        const QStringList rootAndDocs{QStringLiteral("A1"), QStringLiteral("B0000001")};
        // A file that yields no node leaves the root of a first start.
        const QStringList rootOnly{QStringLiteral("A1")};
        // Nodes read before the fault stay in the tree, so the root and the first folder are still
        // expected although the load reports failure.
        QTest::newRow("parent missing") << "tree-parent-missing.kvr" << false << rootAndDocs
                                        << QStringLiteral("要素が見つかりません。");
        // With an unusable count no record is taken over, and the tree is left with just the root.
        QTest::newRow("count zero") << "tree-count-zero.kvr" << false << rootOnly << QStringLiteral("オブジェクト変数");
        QTest::newRow("count above 32767")
            << "tree-count-overflow.kvr" << false << rootOnly << QStringLiteral("オーバーフローしました。");
        QTest::newRow("count negative") << "tree-count-negative.kvr" << false << rootOnly
                                        << QStringLiteral("オブジェクト変数");
        QTest::newRow("truncated") << "tree-truncated.kvr" << false << rootAndDocs
                                   << QStringLiteral("ファイルにこれ以上データがありません。");
        QTest::newRow("duplicate key") << "tree-duplicate-key.kvr" << false << rootAndDocs
                                       << QStringLiteral("キーがコレクション内で一意ではありません。");
        // A record's data ends at byte 96, so a last slot without its 32 filler bytes is complete
        // and loads without an error.
        QTest::newRow("last slot ends after its record")
            << "tree-last-slot-short.kvr" << true << rootAndDocs << QString();
        // An empty fixture name stands for a file of zero bytes. The empty errorStart matches any
        // message, so this row only requires that there is one.
        QTest::newRow("empty file") << "" << false << rootOnly << QString();
    }
    void faultyFiles()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, ok);
        QFETCH(QStringList, keys);
        QFETCH(QString, errorStart);
        test::TestDirectory dir;
        // The fetched variable hides the helper of the same name, hence the leading colons.
        const QByteArray bytes = fixture.isEmpty() ? QByteArray() : ::fixture(fixture);
        dir.write(QStringLiteral("KVRTree.KVR"), bytes);
        NodeTree tree;
        const TreeLoadResult loaded = Tree_File_LOAD(tree, QStringLiteral("tanaka"), kLoadTime);
        QCOMPARE(loaded.ok, ok);
        // An error text must be present exactly when the load fails.
        QCOMPARE(loaded.error.isEmpty(), ok);
        // Only the beginning is compared, because details such as the record and key follow it.
        QVERIFY2(loaded.error.startsWith(errorStart), qPrintable(loaded.error));
        // The file that failed is kept whole under a name no save touches.
        QCOMPARE(loaded.keptCopy, ok ? QString() : dir.filePath(kDamagedName));
        QCOMPARE(QFile::exists(dir.filePath(kDamagedName)), !ok);
        // The copy must equal the input byte for byte, even where part of the file was readable.
        if (!ok)
            QCOMPARE(dir.read(kDamagedName), bytes);
        // Compares keys in tree order, so a missing, an extra and a misplaced node all show up.
        QStringList loadedKeys;
        for (int i = 0; i < tree.size(); ++i)
            loadedKeys << tree.at(i)->key;
        QCOMPARE(loadedKeys, keys);
    }

    void fifteenKanjiLoad()
    {
        NodeTree tree;
        // Decoding needs no directory, and the node is looked up by key, so its position in the
        // file does not matter here.
        QVERIFY(decodeTreeFile(fixture(QStringLiteral("tree-15-kanji.kvr")), tree).ok);
        QCOMPARE(tree.find(QStringLiteral("B0000001"))->text, QStringLiteral("一二三四五六七八九十百千万億兆"));
    }

    void originalFilesSaveBackUnchanged_data()
    {
        QTest::addColumn<QString>("fixture");
        // 0x5C is also the backslash in ASCII. As the second byte of a kanji it must be kept as
        // part of the character.
        QTest::newRow("kanji with 0x5C trail bytes") << "tree-15-kanji.kvr";
        // Bytes that have no character must still survive the way into a QString and back, or
        // opening and saving would alter the user's file.
        QTest::newRow("bytes that are not code page 932") << "tree-garbled-text.kvr";
    }
    void originalFilesSaveBackUnchanged()
    {
        QFETCH(QString, fixture);
        const QByteArray original = ::fixture(fixture);
        NodeTree tree;
        QVERIFY(decodeTreeFile(original, tree).ok);
        QByteArray saved;
        QString error;
        // The owner is written from this argument, not taken from the loaded file, so the result
        // can only match a fixture that carries the same owner.
        QVERIFY2(encodeTreeFile(tree, QStringLiteral("tanaka"), saved, error), qPrintable(error));
        // Compared as spaced hex so that a mismatch can be read in the test output.
        QCOMPARE(saved.toHex(' '), original.toHex(' '));
    }

    void saveRotatesToBackup()
    {
        test::TestDirectory dir;
        NodeTree tree;
        buildSmallTree(tree);
        QVERIFY(Tree_File_SAVE(tree, QStringLiteral("tanaka")).ok);
        // The first save finds no earlier tree file, so there is nothing to rotate into the
        // backup.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("KVRTree.KVB"))));
        const QByteArray first = dir.read(QStringLiteral("KVRTree.KVR"));

        tree.add(tree.at(1), QStringLiteral("#0000001"), QStringLiteral("#0000001"), 3, 3);
        QVERIFY(Tree_File_SAVE(tree, QStringLiteral("tanaka")).ok);
        const QByteArray second = dir.read(QStringLiteral("KVRTree.KVR"));
        // The added archive makes four records, and the count, though repeated in each, adds no
        // slot of its own.
        QCOMPARE(second.size(), 4 * 128);
        QCOMPARE(dir.read(QStringLiteral("KVRTree.KVB")), first);

        tree.setText(tree.at(1), QStringLiteral("Renamed"));
        QVERIFY(Tree_File_SAVE(tree, QStringLiteral("tanaka")).ok);
        // The backup goes back one save only: after the third save it holds the second file, and
        // the first is gone.
        QCOMPARE(dir.read(QStringLiteral("KVRTree.KVB")), second);
        QCOMPARE(strayFiles(dir.path()), QStringList());
    }

    void failedSaveChangesNothing_data()
    {
        // Each row fails the save either by a limit on the bytes written or by a text that cannot
        // be encoded. An empty badText means a harmless text is used.
        QTest::addColumn<qint64>("failAfterBytes");
        QTest::addColumn<QString>("badText");
        QTest::addColumn<QString>("errorHolds");
        QTest::newRow("disk full at once") << qint64(0) << QString() << QString();
        QTest::newRow("disk full half-way") << qint64(200) << QString() << QString();
        // The new tree has four slots, 512 bytes in all, so a limit of 511 is one byte short of
        // the whole file.
        QTest::newRow("disk full before the last byte") << qint64(4 * 128 - 1) << QString() << QString();
        // The message has to quote the text, so that the user can find the node to rename.
        QTest::newRow("text without a code page 932 form")
            << qint64(-1) << QStringLiteral("Café 😀") << QStringLiteral("Café 😀");
    }
    void failedSaveChangesNothing()
    {
        QFETCH(qint64, failAfterBytes);
        QFETCH(QString, badText);
        QFETCH(QString, errorHolds);
        test::TestDirectory dir;
        const QByteArray oldTree = smallTreeGolden();
        // Deliberately different from the old tree, so that a backup overwritten by a rotation
        // would be noticed.
        const QByteArray oldBackup = fixture(QStringLiteral("tree-15-kanji.kvr"));
        dir.write(QStringLiteral("KVRTree.KVR"), oldTree);
        dir.write(QStringLiteral("KVRTree.KVB"), oldBackup);

        NodeTree tree;
        buildSmallTree(tree);
        // Makes the tree in memory differ from the file on disk; otherwise a save that went
        // through could look like one that changed nothing.
        tree.add(tree.at(2), QStringLiteral("C0000003"), badText.isEmpty() ? QStringLiteral("ok") : badText, 1, 2);
        test::FailingFileWriter fullDisk;
        fullDisk.failAfterBytes = failAfterBytes;
        const TreeSaveResult saved = Tree_File_SAVE(tree, QStringLiteral("tanaka"), fullDisk);

        QVERIFY(!saved.ok);
        QVERIFY(!saved.error.isEmpty());
        // An empty errorHolds is contained in every message, so only the row with the bad text
        // makes a demand here.
        QVERIFY2(saved.error.contains(errorHolds), qPrintable(saved.error));
        QCOMPARE(dir.read(QStringLiteral("KVRTree.KVR")), oldTree);
        QCOMPARE(dir.read(QStringLiteral("KVRTree.KVB")), oldBackup);
        // Neither a partly written nor a temporary file may be left after the failure.
        QCOMPARE(strayFiles(dir.path()), QStringList());
        // The tree in memory keeps all its nodes, so the user can correct the cause and save
        // again.
        QCOMPARE(tree.size(), 4);
    }

    void loadErrorBoxIsReadable_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        const QByteArray root = slot(2, "tanaka", "OYA", "tanaka", "A1", 4, 4);
        const QString kept = QStringLiteral("\n読み込めなかったツリーファイルを次の名前で残しました:\n");
        // Bytes without a character are shown as hex in angle brackets: 0xFF has none, and 0x81
        // would need a second byte but is followed by padding. Records are numbered from one, so
        // the second slot is record 2.
        QTest::newRow("parent key with bytes that are not code page 932")
            << root + slot(2, "tanaka", "B\xFF\x81", "x", "B0000001", 1, 2)
            << QStringLiteral("Form Load ERROR \n要素が見つかりません。\n\n(レコード 2: 親キー B<FF><81>)") + kept;
        // A key that can be decoded is shown as text: the four bytes are the two kanji in the
        // message. The third slot repeats the key of the second, so record 3 is the one named.
        QTest::newRow("duplicate key in kanji")
            << slot(3, "tanaka", "OYA", "tanaka", "A1", 4, 4)
                + slot(3, "tanaka", "A1", "x", QByteArray::fromHex("8CA990CF"), 1, 2)
                + slot(3, "tanaka", "A1", "y", QByteArray::fromHex("8CA990CF"), 1, 2)
            << QStringLiteral("Form Load ERROR \nキーがコレクション内で一意ではありません。\n\n(レコード 3: キー 見積)")
                + kept;
        // With no record read there is no number or key to name, and the line in brackets is left
        // out.
        QTest::newRow("a file without a record")
            << QByteArray() << QStringLiteral("Form Load ERROR \nファイルにこれ以上データがありません。\n") + kept;
    }
    void loadErrorBoxIsReadable()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        test::TestDirectory dir;
        dir.write(QStringLiteral("KVRTree.KVR"), file);
        NodeTree tree;
        const MessageBoxRequest box = treeLoadFailedBox(Tree_File_LOAD(tree, QStringLiteral("tanaka"), kLoadTime));
        // The box ends with the full path of the kept copy, which is why the directory is added
        // here and not in the table.
        QCOMPARE(box.text, text + dir.filePath(kDamagedName));
        QCOMPARE(box.title, QStringLiteral("KVR Load Error"));
        QCOMPARE(box.icon, BoxIcon::Question);
        QCOMPARE(box.buttons, BoxButtons::Ok);
    }

    void damagedFileKeptAgainGetsItsOwnName()
    {
        test::TestDirectory dir;
        // Five bytes are too short for a record, so the load fails and the file is kept.
        dir.write(QStringLiteral("KVRTree.KVR"), QByteArray("first"));
        NodeTree tree;
        QCOMPARE(Tree_File_LOAD(tree, QStringLiteral("tanaka"), kLoadTime).keptCopy, dir.filePath(kDamagedName));
        dir.write(QStringLiteral("KVRTree.KVR"), QByteArray("second"));
        // The same load time gives the same name, which is already taken. The second copy gets -2
        // at its end and the first stays as it was.
        QCOMPARE(Tree_File_LOAD(tree, QStringLiteral("tanaka"), kLoadTime).keptCopy,
                 dir.filePath(kDamagedName + QStringLiteral("-2")));
        QCOMPARE(dir.read(kDamagedName), QByteArray("first"));
        QCOMPARE(dir.read(kDamagedName + QStringLiteral("-2")), QByteArray("second"));
    }

    // The copy of the tree file found before Kavrun first saved over it.
    void fileFoundFirstIsKeptOnce_data()
    {
        QTest::addColumn<bool>("kavrunSavedBefore");  // a save before the foreign file arrives
        QTest::addColumn<QByteArray>("found");        // written as KVRTree.KVR; empty: none
        QTest::addColumn<QByteArray>("copyBefore");   // an existing copy; empty: none
        QTest::addColumn<QByteArray>("copyAfter");    // empty: no copy
        const QByteArray windows = fixture(QStringLiteral("tree-15-kanji.kvr"));
        QTest::newRow("a file copied from Kavrun for Windows") << false << windows << QByteArray() << windows;
        // The file put in place after a save is no longer the one this program wrote, so it must
        // be kept like a file found on first use.
        QTest::newRow("copied over a tree Kavrun wrote") << true << windows << QByteArray() << windows;
        // Files the program wrote itself need no such copy; the backup already covers them.
        QTest::newRow("only trees Kavrun wrote") << true << QByteArray() << QByteArray() << QByteArray();
        // An existing copy is not replaced, even by a different file.
        QTest::newRow("a copy made before stays as it was")
            << false << windows << QByteArray("older") << QByteArray("older");
    }
    void fileFoundFirstIsKeptOnce()
    {
        QFETCH(bool, kavrunSavedBefore);
        QFETCH(QByteArray, found);
        QFETCH(QByteArray, copyBefore);
        QFETCH(QByteArray, copyAfter);
        test::TestDirectory dir;
        NodeTree tree;
        buildSmallTree(tree);
        // The order matters: the save comes first, and the found file then overwrites its result,
        // as a user copying a file into the folder would do.
        if (kavrunSavedBefore)
            QVERIFY(Tree_File_SAVE(tree, QStringLiteral("tanaka")).ok);
        if (!found.isEmpty())
            dir.write(QStringLiteral("KVRTree.KVR"), found);
        if (!copyBefore.isEmpty())
            dir.write(QStringLiteral("KVRTree.KVR.before-kavrun"), copyBefore);

        // Three saves are more than the single backup can cover. The first can move the found file
        // into the backup and the next replaces it there, so after the loop only the separate copy
        // can still hold it.
        for (const char* text : {"one", "two", "three"}) {
            // The size grows from 3 to 5 over the rounds, which gives the unique keys C3, C4 and
            // C5.
            tree.add(tree.at(1), QStringLiteral("C%1").arg(tree.size()), QLatin1String(text), 1, 2);
            const TreeSaveResult saved = Tree_File_SAVE(tree, QStringLiteral("tanaka"));
            QVERIFY2(saved.ok, qPrintable(saved.error));
        }
        const QString copy = dir.filePath(QStringLiteral("KVRTree.KVR.before-kavrun"));
        QCOMPARE(QFile::exists(copy), !copyAfter.isEmpty());
        if (!copyAfter.isEmpty())
            QCOMPARE(dir.read(QStringLiteral("KVRTree.KVR.before-kavrun")), copyAfter);
        // Confirms that the backup has moved on from the found file, so the copy checked above was
        // really needed.
        QVERIFY(dir.read(QStringLiteral("KVRTree.KVB")) != found);
        QCOMPARE(strayFiles(dir.path()), QStringList());
    }

    void fileFoundFirstThatCannotBeKeptIsNotReplaced()
    {
        test::TestDirectory dir;
        const QByteArray windows = fixture(QStringLiteral("tree-15-kanji.kvr"));
        dir.write(QStringLiteral("KVRTree.KVR"), windows);
        NodeTree tree;
        buildSmallTree(tree);
        // The copy is the first file written: failing it at once fails the save before the tree file.
        test::FailingFileWriter fullDisk;
        fullDisk.failAfterBytes = 0;
        QVERIFY(!Tree_File_SAVE(tree, QStringLiteral("tanaka"), fullDisk).ok);
        // Without a copy the save must stop: the found file stays in place unchanged, and neither
        // a partial copy nor a backup appears.
        QCOMPARE(dir.read(QStringLiteral("KVRTree.KVR")), windows);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("KVRTree.KVR.before-kavrun"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("KVRTree.KVB"))));
    }

    // Every cut of a valid file and random bytes: a result, never a crash,
    // and every node loaded stands in the file.
    void badInputNeverCrashes()
    {
        // Two good slots and a third node under the first folder give a valid file three levels
        // deep, 384 bytes long.
        const QByteArray valid = fixture(QStringLiteral("tree-duplicate-key.kvr")).left(2 * 128)
            + slot(3, "tanaka", "B0000001", "x", "#0000001", 3, 3);
        QList<QByteArray> inputs;
        // Runs from the empty file up to and including the full length, so both ends are tried:
        // 385 inputs.
        for (int length = 0; length <= valid.size(); ++length)
            inputs << valid.left(length);
        // The fixed seed gives the same inputs in every run, so a failure can be repeated.
        QRandomGenerator random(2024);
        for (int i = 0; i < 200; ++i) {
            QByteArray bytes = valid;
            // Overwrites up to four bytes of the valid file. A position may be drawn twice or
            // receive the value it already had, so some inputs change less.
            for (int flips = 0; flips < 4; ++flips)
                bytes[random.bounded(static_cast<int>(bytes.size()))] = static_cast<char>(random.bounded(256));
            inputs << bytes;
            // The upper bound is exclusive: lengths run from 1 to 599 bytes, from less than one
            // record to more than four slots.
            QByteArray noise(random.bounded(1, 600), '\0');
            for (char& c : noise)
                c = static_cast<char>(random.bounded(256));
            inputs << noise;
        }
        for (const QByteArray& bytes : inputs) {
            NodeTree tree;
            const TreeLoadResult loaded = decodeTreeFile(bytes, tree);
            QCOMPARE(loaded.error.isEmpty(), loaded.ok);
            // Each node needs a slot of its own, and only the last slot may lack its 32 filler
            // bytes. One node therefore needs 96 bytes: 128 <= 96 + 32 holds, while 95 bytes must
            // give none. For empty input the tree must stay empty, as decodeTreeFile() itself adds
            // no root.
            QVERIFY(tree.size() * 128 <= bytes.size() + 32);
        }
    }
};

// Nothing here opens a window, so a QCoreApplication is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(TreeFileTest)
#include "treefile_test.moc"
