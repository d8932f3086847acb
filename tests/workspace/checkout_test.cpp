// Check-out in the real workspace window: the selected archive node's archive
// is extracted by the real archiver into Text1's directory or Tenkai_Dir, with
// or without its stored folders, after the confirmation; and the one-off
// extraction directory is set through the directory picker.

#include "ArchiverTestSupport.h"
#include "CheckOut.h"
#include "support/checkin_workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

using namespace kvr;
using namespace kvr::test;
using lzh::test::buildArchive;
using lzh::test::Bytes;
using lzh::test::FixtureMember;

namespace {

// The expected boxes are compared as whole values, and comparing a list of them also fixes how
// many boxes came and in which order. This one is the question of a check-out, so a test has to
// queue its answer before the click.
const MessageBoxRequest Confirm{QStringLiteral("選択されたフォルダの展開を実行しますか"), QStringLiteral("KVR 確認"),
                                BoxIcon::None, BoxButtons::YesNo, BoxAnswer::No};
// Comes last when a check-out went through, also after overwrites the user declined. The fields
// left out here keep the defaults of MessageBoxRequest.
const MessageBoxRequest Finished{QStringLiteral("フォルダ展開が終了しました"), QStringLiteral("KVR 確認"),
                                 BoxIcon::Information};
const MessageBoxRequest Cancelled{QStringLiteral("選択されたフォルダの展開処理を中止しました"),
                                  QStringLiteral("KVR 展開中止"), BoxIcon::Question};
// Stands alone in the list of boxes: a wrong node is turned away before the question is asked.
const MessageBoxRequest Refused{
    QStringLiteral("このフォルダーは展開できません\nデータ管理フォルダーを選択してください"),
    QStringLiteral("KVR Folder Error"), BoxIcon::Stop};
// Second box of a run that failed. A third box, which differs by cause, follows it, and Finished
// does not come.
const MessageBoxRequest RunFailed{QStringLiteral("'UNLHA.DLL'の実行で異常終了をしました。"),
                                  QStringLiteral("KVR Error"), BoxIcon::Exclamation};

// The keys are stored paths with '/' between the folders. Their last parts differ, so extracting
// by name alone still gives three files. The bytes of deep.bin begin with a zero, hence the
// explicit length 4: taken as a C string the literal would end at once and be empty.
const QMap<QString, QByteArray> StoredMembers{{QStringLiteral("top.txt"), "top level"},
                                              {QStringLiteral("報告/①.txt"), "in a folder"},
                                              {QStringLiteral("報告/下/deep.bin"), QByteArray("\0\1\2\3", 4)}};

// Root, one folder B0000001 and the archive node #0000003 under it.
Node* archiveNode(WorkspaceFixture& workspace)
{
    // The archive goes under a folder and not under the root, so that refusesRootAndFolders can
    // select a folder that does hold an archive and still expect the refusal.
    Node* folder = workspace.addNode(workspace.root(), QStringLiteral("B0000001"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ1"));
    // The archive lies in the kanri directory under the node's key plus ".LZH", here #0000003.LZH.
    // Tests that damage, replace or remove it build that path themselves, so the key must stay in
    // step with them.
    return workspace.addArchiveNode(folder, QStringLiteral("#0000003"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ1 No.1"),
                                    StoredMembers);
}

}  // namespace

// Each test builds its own WorkspaceFixture, and so does each row of a data-driven one, so rows do
// not see one another's files or settings. The usual course is to prepare settings and Text1,
// select a node, queue the answers in the prompter and then click: 0 checks in, 1 checks out, 2
// opens the directory picker and 6 empties Text1. The answers have to be queued first because the
// boxes come up during the click.
class CheckOutTest : public QObject {
    Q_OBJECT
private slots:
    void refusesRootAndFolders_data();
    void refusesRootAndFolders();
    void extractsWithOrWithoutFolders_data();
    void extractsWithOrWithoutFolders();
    void choosesAndCompletesDestination_data();
    void choosesAndCompletesDestination();
    void answerNoExtractsNothing();
    void asksBeforeOverwriting_data();
    void asksBeforeOverwriting();
    void failedRunSaysWhatIsWrong_data();
    void failedRunSaysWhatIsWrong();
    void checkedInFilesComeBack();
    void namesComeBackAsTheSystemHasThem_data();
    void namesComeBackAsTheSystemHasThem();
    void directoryPickerSetsText1_data();
    void directoryPickerSetsText1();
    void emptyingText1FallsBackToTenkaiDir();
    void completionsOfBothEmpty();
    void programFilesInTheProgramDirectoryAreKept_data();
    void programFilesInTheProgramDirectoryAreKept();
    void archivesOfTheStoreAreKept();
    void namesThatDecodeAlikeAreTold();
};

// 87 54 and FA 4A are the NEC and IBM codes of Ⅰ: both members come out as
// one file, and the box after the check-out names both.
void CheckOutTest::namesThatDecodeAlikeAreTold()
{
    WorkspaceFixture workspace;
    // The node is selected while its first archive is still in place, and the file is exchanged
    // afterwards. The warning expected below therefore also shows that the archive is read during
    // the check-out and not when the node is selected.
    workspace.select(archiveNode(workspace));
    // The names are passed as raw bytes, so that no conversion from Unicode can turn the two codes
    // into one before they reach the archive.
    auto member = [](const std::string& name, const std::string& data) {
        FixtureMember stored;
        stored.name = name;
        stored.data = Bytes(data.begin(), data.end());
        return stored;
    };
    // A \x escape takes as many hex digits as follow it. The '.' after \x54 and \x4A is none, so
    // both escapes end there and the extension survives.
    const Bytes archive = buildArchive({member("\x87\x54.txt", "nec"), member("\xFA\x4A.txt", "ibm")});
    QFile file(workspace.kanriPath() + QStringLiteral("#0000003.LZH"));
    // Truncate drops the archive the fixture stored, whose tail could otherwise remain behind the
    // new bytes.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(archive.data()), static_cast<qint64>(archive.size()));
    // Closing writes out what QFile still buffers, so the check-out finds the complete archive.
    file.close();
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.click(1);

    const QList<MessageBoxRequest>& boxes = workspace.prompter.boxes;
    // The size is checked before the elements: a failing QCOMPARE returns from the test, so the
    // indexes 0 to 2 are in range below.
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes[0], Confirm);
    // The clash counts as a warning and not as a failed run: the icon is Information and Finished
    // still follows, where a failure would bring RunFailed.
    QCOMPARE(boxes[1].icon, BoxIcon::Information);
    QCOMPARE(boxes[1].buttons, BoxButtons::Ok);
    QVERIFY2(boxes[1].text.contains(QStringLiteral("警告")), qPrintable(boxes[1].text));
    QVERIFY2(boxes[1].text.contains(QStringLiteral("87 54")) && boxes[1].text.contains(QStringLiteral("FA 4A")),
             qPrintable(boxes[1].text));
    QCOMPARE(boxes[2], Finished);
}

void CheckOutTest::refusesRootAndFolders_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("root") << "A1";
    QTest::newRow("folder holding the archive") << "B0000001";
}

// No answer is queued, since the refusal has to come without the question.
void CheckOutTest::refusesRootAndFolders()
{
    QFETCH(QString, key);
    WorkspaceFixture workspace;
    archiveNode(workspace);
    workspace.select(workspace.model.tree().find(key));
    // A check-out may complete this directory with its separator, as answerNoExtractsNothing
    // shows. A refused one has to leave it as found, so the value is kept for the comparison at
    // the end.
    const QString kanriBefore = workspace.settings.Kanri_Dir;
    workspace.click(1);
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>{Refused});
    // With Text1 empty the fixture's check-outs go to "out" below the program directory, so its
    // absence shows that nothing was extracted there.
    QVERIFY(!QFileInfo::exists(workspace.appPath() + QStringLiteral("out")));
    QCOMPARE(workspace.settings.Kanri_Dir, kanriBefore);
}

// The expected names are in the order of QMap keys, because they are compared with files.keys().
// QString orders by code unit, so ①.txt (U+2460) comes after top.txt and, inside 報告, before 下
// (U+4E0B).
void CheckOutTest::extractsWithOrWithoutFolders_data()
{
    QTest::addColumn<QString>("tenkaiOption");
    QTest::addColumn<QStringList>("expectedFiles");
    QTest::newRow("1: stored folders") << "1" << QStringList{"top.txt", "報告/①.txt", "報告/下/deep.bin"};
    QTest::newRow("0: names only") << "0" << QStringList{"deep.bin", "top.txt", "①.txt"};
    QTest::newRow("2 counts as not 1") << "2" << QStringList{"deep.bin", "top.txt", "①.txt"};
}

void CheckOutTest::extractsWithOrWithoutFolders()
{
    QFETCH(QString, tenkaiOption);
    QFETCH(QStringList, expectedFiles);
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("Tenkai Option"), tenkaiOption);
    workspace.select(archiveNode(workspace));
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.click(1);

    QCOMPARE(workspace.prompter.boxes, (QList<MessageBoxRequest>{Confirm, Finished}));
    const QMap<QString, QByteArray> files = WorkspaceFixture::filesUnder(workspace.appPath() + QStringLiteral("out"));
    QCOMPARE(files.keys(), expectedFiles);
    // With option 1 a member is looked up by its full path, otherwise by the part after the last
    // '/': 報告/下/deep.bin becomes deep.bin. A missing file would give an empty array, which matches
    // none of the stored contents.
    for (auto it = StoredMembers.begin(); it != StoredMembers.end(); ++it)
        QCOMPARE(files.value(tenkaiOption == "1" ? it.key() : it.key().section(QLatin1Char('/'), -1)), it.value());
}

// Text1 wins when it is not empty; otherwise Tenkai_Dir is used. A missing separator is added to
// the directory that is used, and Tenkai_Dir itself changes only in that case.
void CheckOutTest::choosesAndCompletesDestination_data()
{
    QTest::addColumn<QString>("text1");      // relative to the program directory, or empty
    QTest::addColumn<QString>("tenkaiDir");  // likewise
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("tenkaiDirAfter");
    QTest::newRow("Text1 without separator") << "once"
                                             << "out/"
                                             << "once/"
                                             << "out/";
    // Here Tenkai_Dir lacks its separator and goes on lacking it: with Text1 filled the setting is
    // not used, so it is not completed either.
    QTest::newRow("Text1 with separator") << "once/"
                                          << "out"
                                          << "once/"
                                          << "out";
    QTest::newRow("Text1 empty: Tenkai_Dir, completed") << ""
                                                        << "out"
                                                        << "out/"
                                                        << "out/";
    QTest::newRow("Text1 empty: Tenkai_Dir as it is") << ""
                                                      << "out/"
                                                      << "out/"
                                                      << "out/";
}

void CheckOutTest::choosesAndCompletesDestination()
{
    QFETCH(QString, text1);
    QFETCH(QString, tenkaiDir);
    QFETCH(QString, destination);
    QFETCH(QString, tenkaiDirAfter);
    WorkspaceFixture workspace;
    const QString tenkaiSetting = workspace.appPath() + tenkaiDir;
    workspace.setSetting(QStringLiteral("Tenkai Dir"), tenkaiSetting);
    workspace.setSetting(QStringLiteral("Tenkai Option"), QStringLiteral("0"));
    // An empty row value has to stay empty. Joined to the program directory it would name that
    // directory and count as a filled Text1.
    const QString shown = text1.isEmpty() ? QString() : workspace.appPath() + text1;
    workspace.document->Text1()->setText(shown);
    workspace.select(archiveNode(workspace));
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.click(1);

    // Counting the files is enough to tell which directory was used; their contents are checked by
    // extractsWithOrWithoutFolders.
    QCOMPARE(WorkspaceFixture::filesUnder(workspace.appPath() + destination).size(), 3);
    // The separator is added to the destination and not to what the user sees: "once" is still
    // shown as "once".
    QCOMPARE(workspace.document->Text1()->text(), shown);
    // The value in memory may have been completed from "out" to "out/", while the stored "Tenkai
    // Dir" keeps the text it was given: the completion is not written back.
    QCOMPARE(workspace.settings.Tenkai_Dir, workspace.appPath() + tenkaiDirAfter);
    QCOMPARE(workspace.settings.value(QStringLiteral("Tenkai Dir")), tenkaiSetting);
}

void CheckOutTest::answerNoExtractsNothing()
{
    WorkspaceFixture workspace;
    // Taking off the trailing separator gives the completion something to do; Tenkai Dir is set
    // without one for the same reason.
    workspace.setSetting(QStringLiteral("Kanri Dir"), workspace.kanriPath().chopped(1));
    workspace.setSetting(QStringLiteral("Tenkai Dir"), workspace.appPath() + QStringLiteral("out"));
    workspace.select(archiveNode(workspace));
    workspace.prompter.setNextAnswer(BoxAnswer::No);
    workspace.click(1);

    QCOMPARE(workspace.prompter.boxes, (QList<MessageBoxRequest>{Confirm, Cancelled}));
    // Completing Tenkai_Dir changes a text and makes no directory.
    QVERIFY(!QFileInfo::exists(workspace.appPath() + QStringLiteral("out")));
    // The completions happened before the question.
    QCOMPARE(workspace.settings.Kanri_Dir, workspace.kanriPath());
    QCOMPARE(workspace.settings.Tenkai_Dir, workspace.appPath() + QStringLiteral("out/"));
}

// A null QByteArray in topAfter or deepAfter stands for "replaced by the archive's content"; other
// values are the planted text that has to survive. With the answers yes, no the first goes to
// top.txt, which ends as "top level", and the second to deep.bin, which stays "mine too".
void CheckOutTest::asksBeforeOverwriting_data()
{
    QTest::addColumn<QList<int>>("answers");  // OverwriteAnswer per question
    QTest::addColumn<QByteArray>("topAfter");
    QTest::addColumn<QByteArray>("deepAfter");
    QTest::addColumn<int>("questions");
    const int yes = int(OverwriteAnswer::Yes), no = int(OverwriteAnswer::No);
    QTest::newRow("no keeps the file") << QList<int>{no, no} << QByteArray("mine") << QByteArray("mine too") << 2;
    QTest::newRow("yes replaces it") << QList<int>{yes, no} << QByteArray() << QByteArray("mine too") << 2;
    // One queued answer has to serve both files: the second is replaced without a question of its
    // own, so the count is 1.
    QTest::newRow("yes to all asks once")
        << QList<int>{int(OverwriteAnswer::YesToAll)} << QByteArray() << QByteArray() << 1;
    QTest::newRow("no to all asks once") << QList<int>{int(OverwriteAnswer::NoToAll)} << QByteArray("mine")
                                         << QByteArray("mine too") << 1;
}

void CheckOutTest::asksBeforeOverwriting()
{
    QFETCH(QList<int>, answers);
    QFETCH(QByteArray, topAfter);
    QFETCH(QByteArray, deepAfter);
    QFETCH(int, questions);
    WorkspaceFixture workspace;
    // With names only, deep.bin lands directly in out/ and meets the planted file. With its stored
    // folders it would go to 報告/下/ and raise no question.
    workspace.setSetting(QStringLiteral("Tenkai Option"), QStringLiteral("0"));
    // Two of the three members find a file in their way. The third, ①.txt, finds none and is
    // extracted whatever the answers are.
    workspace.directory.write(QStringLiteral("out/top.txt"), "mine");
    workspace.directory.write(QStringLiteral("out/deep.bin"), "mine too");
    workspace.select(archiveNode(workspace));
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    for (int answer : answers)
        workspace.prompter.setNextOverwrite(OverwriteAnswer(answer));
    workspace.click(1);

    QCOMPARE(workspace.prompter.overwriteQuestions.size(), questions);
    // The question has to give the full path of the file at stake, not just the member's name.
    for (const QString& asked : workspace.prompter.overwriteQuestions)
        QVERIFY2(asked.startsWith(workspace.appPath() + QStringLiteral("out/")), qPrintable(asked));
    QCOMPARE(workspace.directory.read(QStringLiteral("out/top.txt")),
             topAfter.isNull() ? QByteArray("top level") : topAfter);
    QCOMPARE(workspace.directory.read(QStringLiteral("out/deep.bin")),
             deepAfter.isNull() ? QByteArray("\0\1\2\3", 4) : deepAfter);
    QCOMPARE(workspace.directory.read(QStringLiteral("out/①.txt")), QByteArray("in a folder"));
    // Keeping a file at the user's wish is no failure: the run ends with Finished even when both
    // answers were No.
    QCOMPARE(workspace.prompter.boxes.last(), Finished);
}

// The column "archive" says what is done to the archive file before the check-out, "stored"
// leaving it as it is. The expected starts end with a line break because the box goes on with
// details that depend on the case.
void CheckOutTest::failedRunSaysWhatIsWrong_data()
{
    QTest::addColumn<QString>("archive");  // gone, text, damaged, or as stored
    QTest::addColumn<bool>("destinationBelowPlainFile");
    QTest::addColumn<QString>("expectedStart");
    QTest::addColumn<QString>("named");  // a member the box names
    QTest::newRow("archive gone") << "gone" << false << "管理ファイルが見つからないため展開できませんでした\n"
                                  << "";
    QTest::newRow("destination below a plain file")
        << "stored" << true << "展開先のディレクトリに書き込めないため展開できませんでした\n"
        << "";
    QTest::newRow("archive file that is no archive")
        << "text" << false << "管理ファイルが書庫として読めないため展開できませんでした\n"
        << "";
    QTest::newRow("member whose data is damaged")
        << "damaged" << false << "管理ファイルが壊れているため、展開できなかったファイルがあります\n"
        << "";
    // Linux file systems commonly limit a name to 255 bytes, not characters, and a Japanese letter
    // mostly takes three bytes in UTF-8, so 100 of them need about 300. A name Windows accepts can
    // therefore be refused here.
    QTest::newRow("member name too long for Linux")
        << "long name" << false << "名前がこのファイルシステムには長すぎるため展開できなかったファイルがあります\n"
        << longWindowsName();
    // Extracted with its folders, a folder entry of that name is refused too, and named.
    QTest::newRow("folder name too long for Linux")
        << "long folder" << false << "名前がこのファイルシステムには長すぎるため展開できなかったファイルがあります\n"
        << longWindowsName() + QLatin1Char('/');
}

void CheckOutTest::failedRunSaysWhatIsWrong()
{
    QFETCH(QString, archive);
    QFETCH(bool, destinationBelowPlainFile);
    QFETCH(QString, expectedStart);
    QFETCH(QString, named);
    WorkspaceFixture workspace;
    Node* folder = workspace.addNode(workspace.root(), QStringLiteral("B0000001"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ1"));
    // The single member is large so that the middle of the archive file, where the damaged row
    // changes a byte, lies in the member's data and not in its header.
    Node* node = workspace.addArchiveNode(folder, QStringLiteral("#0000003"), QStringLiteral("新規ﾌｫﾙﾀﾞｰ1 No.1"),
                                          {{QStringLiteral("big.txt"), textContent(40000, 6)}});
    const QString archivePath = workspace.kanriPath() + QStringLiteral("#0000003.LZH");
    // The node stays in the tree; just the file behind it is gone.
    if (archive == "gone")
        QFile::remove(archivePath);
    if (archive == "text")
        workspace.directory.write(QStringLiteral("kanri/#0000003.LZH"), "not an archive at all");
    if (archive == "long name")
        workspace.directory.write(QStringLiteral("kanri/#0000003.LZH"), archiveWithTheLongWindowsName());
    // -lhd- is the LHA method of a directory entry. Option 1 keeps the stored folders, so this
    // name has to be created on disk.
    if (archive == "long folder") {
        workspace.setSetting(QStringLiteral("Tenkai Option"), QStringLiteral("1"));
        workspace.directory.write(QStringLiteral("kanri/#0000003.LZH"), archiveWithTheLongWindowsName("-lhd-"));
    }
    if (archive == "damaged") {
        QFile file(archivePath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 middle = file.size() / 2;
        file.seek(middle);
        const QByteArray byte = file.read(1);
        // Reading moved the position on by one, so it is set back for the new byte to replace the
        // one just read.
        file.seek(middle);
        // An XOR with a value other than zero changes whichever byte is there: 00 becomes 5A, and
        // 5A becomes 00. The file keeps its length, and leaving the block closes it before the
        // check-out.
        file.write(QByteArray(1, static_cast<char>(byte.at(0) ^ 0x5A)));
    }
    workspace.directory.write(QStringLiteral("plain"), "not a directory");
    // No directory can be made below a regular file. Unlike a directory without write permission,
    // this also stops a test that runs as root.
    if (destinationBelowPlainFile)
        workspace.document->Text1()->setText(workspace.appPath() + QStringLiteral("plain/out"));
    workspace.select(node);
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.click(1);

    // The failure and its cause; never the box that says the extraction finished.
    QCOMPARE(workspace.prompter.boxes.size(), 3);
    QCOMPARE(workspace.prompter.boxes[0], Confirm);
    QCOMPARE(workspace.prompter.boxes[1], RunFailed);
    QVERIFY2(workspace.prompter.boxes[2].text.startsWith(expectedStart), qPrintable(workspace.prompter.boxes[2].text));
    // Splitting into lines asks for the name as a line of its own; a longer path that merely
    // contains it would not do.
    if (!named.isEmpty())
        QVERIFY2(workspace.prompter.boxes[2].text.split(QLatin1Char('\n')).contains(named),
                 qPrintable(workspace.prompter.boxes[2].text));
    QCOMPARE(workspace.prompter.boxes[2].icon, BoxIcon::Exclamation);
    // The plain file must not have been replaced by a directory to make room for the destination.
    QCOMPARE(workspace.directory.read(QStringLiteral("plain")), QByteArray("not a directory"));
}

void CheckOutTest::checkedInFilesComeBack()
{
    WorkspaceFixture workspace;
    // With the sources deleted by the check-in, the contents compared at the end can come from the
    // archive alone.
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    Node* folder = workspace.addNode(workspace.root(), QStringLiteral("B0000001"), QStringLiteral("文書"));
    // The three cover a name outside ASCII, binary data and an empty file. The same map serves
    // later as the expected result.
    QMap<QString, QByteArray> sources{{QStringLiteral("見積①.txt"), textContent(150000, 4)},
                                      {QStringLiteral("table.bin"), binaryContent(90000, 5)},
                                      {QStringLiteral("empty"), QByteArray()}};
    QStringList paths;
    for (auto it = sources.begin(); it != sources.end(); ++it)
        paths.append(workspace.writeSource(it.key(), it.value()));
    workspace.pickFiles(paths);
    workspace.select(folder);
    workspace.click(0);
    for (const QString& path : paths)
        QVERIFY(!QFileInfo::exists(path));

    // The check-in has added the new archive node below the folder, so the folder's first child is
    // the one to check out.
    workspace.select(folder->children.first());
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.click(1);
    QCOMPARE(WorkspaceFixture::filesUnder(workspace.appPath() + QStringLiteral("out")), sources);
    // The list covers the check-in as well, so it also shows that the check-in brought up no box.
    QCOMPARE(workspace.prompter.boxes, (QList<MessageBoxRequest>{Confirm, Finished}));
}

void CheckOutTest::namesComeBackAsTheSystemHasThem_data()
{
    QTest::addColumn<QString>("folder");         // below sources/
    QTest::addColumn<QStringList>("names");      // picked together, or alone when one
    QTest::addColumn<QString>("destination");    // below out/, set in Text1
    QTest::addColumn<QStringList>("extracted");  // the names as their members list them
    // Code page 932 takes 〜 (U+301C) and − (U+2212) one way only: the members
    // list ～ and －, the paths around them stay as they are.
    QTest::newRow("〜 in the folder, a name and the destination")
        << "4月〜6月" << QStringList{"4月〜6月.xlsx", "memo.txt"} << "4月〜6月"
        << QStringList{"4月～6月.xlsx", "memo.txt"};
    QTest::newRow("− and ¥ in the folders, − in a name")
        << "x−y/¥100" << QStringList{"A−B.txt"} << "¥ と −" << QStringList{"A－B.txt"};
    // Blanks at the end are part of a name on Linux. Trimming a path on the way would look for the
    // source in "d" or extract into "e".
    QTest::newRow("blanks ending the folder, a name and the destination")
        << "d " << QStringList{"a ", "b.txt"} << "e " << QStringList{"a ", "b.txt"};
}

void CheckOutTest::namesComeBackAsTheSystemHasThem()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, names);
    QFETCH(QString, destination);
    QFETCH(QStringList, extracted);
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    Node* node = workspace.addNode(workspace.root(), QStringLiteral("B0000001"), QStringLiteral("文書"));
    QStringList paths;
    QMap<QString, QByteArray> expected;
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray content = textContent(3000 + i, 20 + i);
        // The file is written under the name the system has and expected back under the name its
        // member lists, so names[i] and extracted[i] belong together.
        paths.append(workspace.writeSource(folder + QLatin1Char('/') + names[i], content));
        expected.insert(extracted[i], content);
    }
    workspace.pickFiles(paths);
    workspace.select(node);
    workspace.click(0);
    // Read back in their stored form, the members are recognised: the sources go.
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    for (const QString& path : paths)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));

    workspace.document->Text1()->setText(workspace.appPath() + QStringLiteral("out/") + destination);
    workspace.select(node->children.first());
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.click(1);
    QCOMPARE(workspace.prompter.boxes, (QList<MessageBoxRequest>{Confirm, Finished}));
    QCOMPARE(WorkspaceFixture::filesUnder(workspace.appPath() + QStringLiteral("out/") + destination), expected);
    // Into that directory and no other of a similar name.
    QCOMPARE(QDir(workspace.appPath() + QStringLiteral("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{destination});
}

void CheckOutTest::directoryPickerSetsText1_data()
{
    using Outcome = DirectoryChoice::Outcome;
    QTest::addColumn<QString>("shownBefore");
    QTest::addColumn<QList<DirectoryChoice>>("choices");
    QTest::addColumn<QString>("shownAfter");
    QTest::newRow("chosen") << "" << QList<DirectoryChoice>{{Outcome::Chosen, "/srv/展開"}} << "/srv/展開";
    // The outcome decides, not the text: two blanks are set as they are because the directory was
    // chosen.
    QTest::newRow("a blank chosen is not a cancel")
        << "/old" << QList<DirectoryChoice>{{Outcome::Chosen, "  "}} << "  ";
    QTest::newRow("cancelled keeps Text1") << "/old" << QList<DirectoryChoice>{{Outcome::Cancelled, {}}} << "/old";
    QTest::newRow("cancelled keeps an empty Text1") << "" << QList<DirectoryChoice>{{Outcome::Cancelled, {}}} << "";
    // Closing by the frame brings no result of its own but repeats the last one. With no earlier
    // pick that is the empty result, which is set and empties Text1.
    QTest::newRow("closed by its frame at first: the empty result")
        << "/old" << QList<DirectoryChoice>{{Outcome::ClosedByFrame, {}}} << "";
    // "/a" is chosen, then a cancel keeps it. The frame repeats that cancel, so "/a" stays instead
    // of being emptied.
    QTest::newRow("closed by its frame after a cancel: still the cancel")
        << "" << QList<DirectoryChoice>{{Outcome::Chosen, "/a"}, {Outcome::Cancelled, {}}, {Outcome::ClosedByFrame, {}}}
        << "/a";
    // Used as it stands it would name a directory below the working directory.
    QTest::newRow("a typed Windows path is refused")
        << "/old" << QList<DirectoryChoice>{{Outcome::Chosen, "C:\\Temp"}} << "/old";
}

void CheckOutTest::directoryPickerSetsText1()
{
    QFETCH(QString, shownBefore);
    QFETCH(QList<DirectoryChoice>, choices);
    QFETCH(QString, shownAfter);
    WorkspaceFixture workspace;
    workspace.document->Text1()->setText(shownBefore);
    // The picks run one after another in the same window, since what closing by the frame does
    // depends on the pick before it.
    for (const DirectoryChoice& choice : choices) {
        workspace.prompter.setNextDirectory(choice);
        workspace.click(2);
    }
    QCOMPARE(workspace.prompter.directoryPicks, choices.size());
    QCOMPARE(workspace.document->Text1()->text(), shownAfter);
    // A backslash marks the row with the Windows path, which is refused with a box; the other rows
    // must bring up none.
    const bool windows = choices.last().path.contains(u'\\');
    QCOMPARE(workspace.prompter.boxes.size(), windows ? 1 : 0);
    if (windows)
        QVERIFY2(workspace.prompter.boxes.first().text.contains(QStringLiteral("Kavrun for Windows のパス")),
                 qPrintable(workspace.prompter.boxes.first().text));
}

void CheckOutTest::emptyingText1FallsBackToTenkaiDir()
{
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("Tenkai Option"), QStringLiteral("0"));
    workspace.select(archiveNode(workspace));
    workspace.prompter.setNextDirectory(
        {DirectoryChoice::Outcome::Chosen, workspace.appPath() + QStringLiteral("once")});
    workspace.click(2);
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.click(1);
    // Without this click the second check-out would go to "once" again. The two counts below show
    // one extraction in each directory.
    workspace.click(6);
    QCOMPARE(workspace.document->Text1()->text(), QString());
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.click(1);

    QCOMPARE(WorkspaceFixture::filesUnder(workspace.appPath() + QStringLiteral("once")).size(), 3);
    QCOMPARE(WorkspaceFixture::filesUnder(workspace.appPath() + QStringLiteral("out")).size(), 3);
}

void CheckOutTest::completionsOfBothEmpty()
{
    // Extracting into the file-system root is not something a test may do, so
    // the answer is No: the completion to "/" has happened by then.
    WorkspaceFixture workspace;
    workspace.settings.Tenkai_Dir.clear();
    workspace.select(archiveNode(workspace));
    workspace.prompter.setNextAnswer(BoxAnswer::No);
    workspace.click(1);
    QCOMPARE(workspace.settings.Tenkai_Dir, QStringLiteral("/"));
    QString tenkai;
    // The same rule without a window: both directories are empty, and the separator added to an
    // empty text gives "/". The second argument is changed as well, which is how the setting gets
    // completed.
    QCOMPARE(checkOutDestination(QString(), tenkai), QStringLiteral("/"));
    QCOMPARE(tenkai, QStringLiteral("/"));
}

// The names lie at the top level of the archive, so both options aim them at the same paths in the
// program directory.
void CheckOutTest::programFilesInTheProgramDirectoryAreKept_data()
{
    QTest::addColumn<QString>("tenkaiOption");
    QTest::newRow("with the stored folders") << "1";
    QTest::newRow("into the directory alone") << "0";
}

// An archive holding files named as Kavrun's own, checked out into the program
// directory with every overwrite allowed: those stay as they were (a replaced
// lock would let a second Kavrun run on the tree), each one named, and the
// other members extract.
void CheckOutTest::programFilesInTheProgramDirectoryAreKept()
{
    QFETCH(QString, tenkaiOption);
    WorkspaceFixture workspace;
    workspace.setSetting(QStringLiteral("Tenkai Option"), tenkaiOption);
    const QStringList own{QStringLiteral("KVRFILE.INI"), QStringLiteral("KVRTree.KVR"),
                          QStringLiteral("KVRTree.KVB"), QStringLiteral("KVRTree.KVR.sha256"),
                          QStringLiteral("Kavrun.lock"), QStringLiteral("KVRFind.db")};
    QMap<QString, QByteArray> members{{QStringLiteral("readme.txt"), "from the archive"}};
    for (const QString& name : own)
        members.insert(name, "from a hostile archive");
    workspace.directory.write(QStringLiteral("KVRFILE.INI"), "[Settings]");
    workspace.directory.write(QStringLiteral("KVRTree.KVR"), "the tree");
    Node* node =
        workspace.addArchiveNode(workspace.root(), QStringLiteral("#0000003"), QStringLiteral("書庫"), members);
    // Taken once the fixture, the two written files and the archive node are in place, so that a
    // difference found later comes from the check-out. Files of the list that do not exist yet are
    // left out.
    QMap<QString, QByteArray> before;
    for (const QString& name : own)
        if (QFileInfo::exists(workspace.appPath() + name))
            before.insert(name, workspace.directory.read(name));

    workspace.document->Text1()->setText(workspace.appPath());
    workspace.select(node);
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    // With overwriting allowed in advance, a file that stays cannot be explained by a declined
    // question.
    workspace.prompter.setNextOverwrite(OverwriteAnswer::YesToAll);
    workspace.click(1);

    // Checks both directions: a file that existed keeps its content, and one that did not must not
    // be created from the archive.
    for (const QString& name : own) {
        const bool existed = before.contains(name);
        QCOMPARE(QFileInfo::exists(workspace.appPath() + name), existed);
        if (existed)
            QCOMPARE(workspace.directory.read(name), before.value(name));
    }
    QCOMPARE(workspace.directory.read(QStringLiteral("readme.txt")), QByteArray("from the archive"));
    // keys() returns the names sorted, so KVRFind.db comes second here although it is last in own.
    // The expected box is built with that order.
    QStringList skipped = members.keys();
    skipped.removeOne(QStringLiteral("readme.txt"));
    QCOMPARE(
        workspace.prompter.boxes,
        (QList<MessageBoxRequest>{Confirm, RunFailed, checkoutbox::programFilesKept(workspace.appPath(), skipped)}));
}

// Checked out into the document management directory, a member named like an
// archive of the store (in any case of its suffix, the one being read among
// them) is skipped and named; the store's archives stay as they were.
void CheckOutTest::archivesOfTheStoreAreKept()
{
    WorkspaceFixture workspace;
    Node* other = workspace.addArchiveNode(workspace.root(), QStringLiteral("#0000002"), QStringLiteral("別の書庫"),
                                           {{QStringLiteral("kept.txt"), "the other document"}});
    QVERIFY(other);
    // A node whose archive file is gone: a member must not become its document.
    QVERIFY(workspace.addNode(workspace.root(), QStringLiteral("#0000009"), QStringLiteral("消えた書庫")));
    const QMap<QString, QByteArray> members{{QStringLiteral("#0000001.LZH"), "over the archive being read"},
                                            {QStringLiteral("#0000002.LZH"), "over another archive"},
                                            {QStringLiteral("#0000002.lzh"), "beside it, in another case"},
                                            {QStringLiteral("#0000009.LZH"), "as the missing archive"},
                                            {QStringLiteral("readme.txt"), "from the archive"}};
    // The key makes the node's own archive #0000001.LZH, which is also the name of one of its
    // members: extracted, that member would write over the file being read.
    Node* node =
        workspace.addArchiveNode(workspace.root(), QStringLiteral("#0000001"), QStringLiteral("書庫"), members);
    const QByteArray first = workspace.directory.read(QStringLiteral("kanri/#0000001.LZH"));
    const QByteArray second = workspace.directory.read(QStringLiteral("kanri/#0000002.LZH"));

    workspace.document->Text1()->setText(workspace.kanriPath());
    workspace.select(node);
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);
    workspace.prompter.setNextOverwrite(OverwriteAnswer::YesToAll);
    workspace.click(1);

    QCOMPARE(workspace.directory.read(QStringLiteral("kanri/#0000001.LZH")), first);
    QCOMPARE(workspace.directory.read(QStringLiteral("kanri/#0000002.LZH")), second);
    // On a case-sensitive file system #0000002.lzh would be a second file beside #0000002.LZH,
    // which comparing the archives alone would not notice.
    for (const QString& planted : {QStringLiteral("#0000002.lzh"), QStringLiteral("#0000009.LZH")})
        QVERIFY2(!QFileInfo::exists(workspace.kanriPath() + planted), qPrintable(planted));
    QCOMPARE(workspace.directory.read(QStringLiteral("kanri/readme.txt")), QByteArray("from the archive"));
    QStringList skipped = members.keys();
    skipped.removeOne(QStringLiteral("readme.txt"));
    QCOMPARE(
        workspace.prompter.boxes,
        (QList<MessageBoxRequest>{Confirm, RunFailed, checkoutbox::programFilesKept(workspace.kanriPath(), skipped)}));
}

// QTEST_MAIN supplies main() with the application object that widgets need. The .moc include after
// it is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(CheckOutTest)
#include "checkout_test.moc"
