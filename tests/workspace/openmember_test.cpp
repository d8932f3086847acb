// "開く" through the real window: a double click, Enter or the list's pop-up
// menu extracts the one member into the session's private folder, read-only,
// and hands it to the opener (scripted here); a missing archive, a damaged
// member and a type no application takes each end in their box.

#include "support/checkin_workspace.h"

#include "FakeArchiver.h"
#include "FileListView.h"
#include "MemberOpening.h"
#include "Unlha.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvr;
using kvr::test::WorkspaceFixture;

namespace {

// Stands in for the desktop's opener and starts no program. It reads the copy during the call
// itself, so a test can compare the bytes later whatever has become of the file since.
class ScriptedOpener : public DocumentOpener {
public:
    void open(const QString& path, Failed failed) override
    {
        opened.append(path);
        QFile file(path);
        // A copy that cannot be read still adds an empty entry, so opened[i] and contents[i]
        // always belong to the same call.
        contents.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        // The failure is reported before open() returns, so the box is there as soon as the
        // trigger comes back and the tests need not wait for it.
        if (!answer)
            failed({});
    }
    // When false, the call is still recorded before it fails. That is why the "no application" row
    // expects one open and a box.
    bool answer = true;
    QStringList opened;
    QList<QByteArray> contents;
};

// One archive, "#0000001", already listed in the window with a ScriptedOpener set. The archive has
// to exist before nodeClick(), since that fills the list current() searches.
struct OpenStore {
    WorkspaceFixture fixture;
    ScriptedOpener opener;
    Node* archive = nullptr;
    // Static, because the default constructor needs the text for the arguments of the constructor
    // it delegates to, when no member such as report exists yet. Both calls use the same
    // arguments, so report equals what was put in the archive.
    static QByteArray reportText() { return kvr::test::textContent(60000, 7); }
    QByteArray report = reportText();

    // The default members cover the cases the tests need: a large text, its namesake in "sub/", a
    // tiny file, and a name whose leading blanks the list does not show.
    OpenStore()
        : OpenStore({{QStringLiteral("報告.txt"), reportText()},
                     {QStringLiteral("sub/報告.txt"), "the other one"},
                     {QStringLiteral("a.bin"), "zz"},
                     {QStringLiteral("  blanks first.txt"), "blanks"}})
    {
    }
    explicit OpenStore(const QMap<QString, QByteArray>& members)
    {
        fixture.model.setDocumentOpener(opener);
        archive = fixture.addArchiveNode(fixture.root(), QStringLiteral("#0000001"), QStringLiteral("報告"), members);
        fixture.select(archive);
        fixture.model.nodeClick(*fixture.document, archive);
    }
    // Used to remove or replace the file behind the window's back once it has been listed.
    QString archivePath() const { return fixture.kanriPath() + QStringLiteral("#0000001.LZH"); }
    // Makes the listed member of this folder part and name the current item.
    QTreeWidgetItem* current(const QString& folder, const QString& name)
    {
        // The folder part is compared with its closing slash, "sub/", and is empty for a member at
        // the top. The name is the one the list shows, so leading blanks must be left out.
        FileListView* list = fixture.document->List_File();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row).text == name && list->item(row).subItem1 == folder) {
                // Enter and the menu action work on the current item, so this has to come before
                // either of them.
                list->setCurrentItem(list->topLevelItem(row));
                return list->topLevelItem(row);
            }
        // With no match the current item stays as it was. Callers check for null, or the next
        // trigger would open the member chosen before.
        return nullptr;
    }
};

// The permission bits of a path, without the file type: a regular file of st_mode 0100444 gives
// 0444.
mode_t modeOf(const QString& path)
{
    // Zeroed first, so a path stat() cannot examine gives 0 and not leftover bytes of the stack.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// The CRC-16 that LHA headers carry: start value 0, low bit first, no final inversion. The single
// byte 0x80 is shifted right seven times to 0x01, and the eighth step yields 0xA001. Empty input
// gives 0, which is what a link member stores.
quint16 crc16(const QByteArray& bytes)
{
    quint16 crc = 0;
    for (const char byte : bytes) {
        // Without the cast to quint8, a byte from 0x80 up would be sign-extended where char is
        // signed, and would disturb the high half of the sum.
        crc = static_cast<quint16>(crc ^ static_cast<quint8>(byte));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<quint16>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

// Appends the low 16 bits, low byte first, as LHA headers want them: 0x1234 becomes 34 12. Higher
// bits are dropped.
void put16(QByteArray& out, quint32 value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so the four bytes come out in little-endian order: 0x11223344 becomes 44 33 22
// 11.
void put32(QByteArray& out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A level-2 member written byte by byte: the library's own "a" takes no name a
// command line cannot carry, so the hostile names come in an archive made here.
// A link is a -lhd- member "name|target" of a Unix writer.
QByteArray level2Member(const QByteArray& name, const QByteArray& data, const QByteArray& linkTarget = {})
{
    // An empty target means an ordinary file, so a link with an empty target cannot be made here.
    const bool link = !linkTarget.isEmpty();
    QByteArray header;
    // Holds the place of the header's total size, which is known only at the end and is then
    // written over these two bytes.
    put16(header, 0);
    header += link ? "-lhd-" : "-lh0-";
    // Packed size, then original size. They are equal because -lh0- stores the data as it is; a
    // link has no data and both are 0.
    put32(header, static_cast<quint32>(data.size()));
    put32(header, static_cast<quint32>(data.size()));
    put32(header, 1262304000);
    header += '\x20';
    header += '\x02';
    // The sum covers the data alone. The extraction checks against it, so it must be taken from
    // the same bytes that are appended after the header.
    put16(header, crc16(data));
    header += 'U';
    const QByteArray stored = link ? name + '|' + linkTarget : name;
    // The size of an extended header counts its type byte, its content and the two-byte size of
    // the next one. For "*.txt" that is 1 + 5 + 2 = 8.
    put16(header, static_cast<quint32>(1 + stored.size() + 2));
    header += '\x01';
    header += stored;
    // The next extended header, the Unix mode: one type byte, two bytes of mode, two bytes of the
    // following size.
    put16(header, 1 + 2 + 2);
    header += '\x50';
    // The file type is part of the mode: 0120777 is a symbolic link, 0100644 a regular file.
    put16(header, link ? 0120777 : 0100644);
    // A next size of 0 ends the chain of extended headers.
    put16(header, 0);
    // A header beginning with a zero byte would be taken for the end of the archive. The header is
    // 34 bytes plus the stored name, so a name of 222 bytes would make 256, low byte 0; one byte
    // of padding makes it 257.
    if ((header.size() & 0xFF) == 0)
        header += '\0';
    // The total counts these two bytes as well. For "*.txt" it is 34 + 5 = 39, written as 27 00 in
    // hexadecimal.
    header[0] = static_cast<char>(header.size() & 0xFF);
    header[1] = static_cast<char>(header.size() >> 8);
    return header + data;
}

}  // namespace

// Qt Test calls the private slots in the order declared, and a slot with a _data partner once for
// each row. Each test makes its own store or folder, so none depends on one that ran before.
class OpenMemberTest : public QObject {
    Q_OBJECT
private slots:
    void doubleClickOpensAReadOnlyPrivateCopy();
    void enterAndPopupMenuOpenTheCurrentMember();
    void wildcardCharactersAreJustCharactersOfTheName_data();
    void wildcardCharactersAreJustCharactersOfTheName();
    void failuresEndInTheirBox_data();
    void failuresEndInTheirBox();
    void nameTooLongIsTheLibrarysVerdict_data();
    void nameTooLongIsTheLibrarysVerdict();
    void privateFolderGoesWithTheSession();
    void hostileNamesOpenThemselvesAlone_data();
    void hostileNamesOpenThemselvesAlone();
    void secondOpenOfAnUnchangedMemberReusesItsCopy();
    void foldersOfEndedSessionsAreRemoved();
    void endingSignalsRemoveTheCopies_data();
    void endingSignalsRemoveTheCopies();
    void sessionKilledOutrightIsClearedByTheNext();
    void openerExitStatusIsWaitedFor_data();
    void openerExitStatusIsWaitedFor();
};

namespace {

// This test program, run again as a Kavrun session of its own: it opens a
// member through the window, reports the copy on its standard output and waits
// in its event loop for what ends it. Its temporary directory is `temporary`,
// so its session folder is found there and nowhere else.
constexpr char kChildMode[] = "KAVRUN_OPEN_MEMBER_SESSION";

// The parent's handle on such a session. The constructor returns once the child has named its
// copy, or has ended or kept silent too long; copy is then empty, so tests check that the file
// exists before going on.
struct OpenedSession {
    QProcess process;
    QString copy;
    QString folder;  // the session's folder holding the copy

    explicit OpenedSession(const QString& temporary)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kChildMode), QStringLiteral("1"));
        // QDir::tempPath() follows TMPDIR on Unix. Without this the child would work in the real
        // temporary directory, among the folders of other sessions.
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        process.setProcessEnvironment(environment);
        // Errors of the child go straight to the test's own output, which leaves its standard
        // output for the one line with the path.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
        // Data may come in pieces, so the loop goes on until a whole line is there. It also ends
        // when the child exits or sends nothing for 20 seconds.
        while (process.waitForReadyRead(20000) && !process.canReadLine()) {
        }
        copy = QString::fromUtf8(process.readLine()).trimmed();
        // Goes up two levels, from the file to the folder of this open and on to the session's
        // folder. This holds for a member at the top of the archive such as a.bin; one in "sub/"
        // would need a third step.
        folder = QFileInfo(QFileInfo(copy).absolutePath()).absolutePath();
    }
    ~OpenedSession()
    {
        // A failed check returns from the test early, so the child may still be running here. The
        // temporary directory is declared before the session in the tests and is thus removed only
        // after the child has ended.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Sends `signal` and waits for the end; true when the process ended by it.
    bool endBy(int signal)
    {
        ::kill(static_cast<pid_t>(process.processId()), signal);
        // For a process ended by a signal QProcess gives CrashExit, with the signal's number as
        // exit code. A child that caught the signal and left through exit() counts as a normal
        // exit and gives false.
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::CrashExit
            && process.exitCode() == signal;
    }
};

QStringList sessionFolders(const QString& temporary)
{
    // The name filter leaves out whatever else the child may put into its temporary directory.
    return QDir(temporary).entryList({QStringLiteral("kavrun-*")}, QDir::Dirs | QDir::Hidden);
}

// The child's side. It prints nothing unless the open succeeded; the exit codes 2 and 3 tell a
// member that was not listed from an open that did not reach the opener.
int runOpenedSession(int argc, char** argv)
{
    QApplication application(argc, argv);
    OpenStore store;
    if (!store.current(QString(), QStringLiteral("a.bin")))
        return 2;
    store.fixture.document->menuAction(QStringLiteral("mnuList_Open"))->trigger();
    if (store.opener.opened.size() != 1)
        return 3;
    std::printf("%s\n", QFile::encodeName(store.opener.opened[0]).constData());
    // Standard output is a pipe here and therefore buffered. Unflushed, the line would stay in the
    // child while it waits in exec(), and the parent would wait out its 20 seconds.
    std::fflush(stdout);
    return QApplication::exec();
}

}  // namespace

void OpenMemberTest::doubleClickOpensAReadOnlyPrivateCopy()
{
    OpenStore store;
    QTreeWidgetItem* item = store.current(QString(), QStringLiteral("報告.txt"));
    QVERIFY(item);
    FileListView* list = store.fixture.document->List_File();
    const QRect row = list->visualItemRect(item);
    QVERIFY(row.isValid());
    // A real double click begins with a single one. The whole sequence must lead to exactly one
    // open, so the first click may open nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());

    QCOMPARE(store.opener.opened.size(), 1);
    QCOMPARE(store.opener.contents[0], store.report);
    const QString copy = store.opener.opened[0];
    QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("報告.txt"));
    // No write bit for owner, group or others; which read bits are set is left open.
    QCOMPARE(modeOf(copy) & 0222, mode_t(0));
    // The session's folder: below the system's temporary directory, this user's alone.
    const QString session = QFileInfo(QFileInfo(copy).absolutePath()).absolutePath();
    QVERIFY(session.startsWith(QDir::tempPath() + QStringLiteral("/kavrun-")));
    QCOMPARE(modeOf(session), mode_t(0700));
    // Nothing but the one member was written: not its namesake in "sub/", not the archive's neighbours.
    QCOMPARE(QDir(QFileInfo(copy).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("報告.txt")});
    QVERIFY(store.fixture.prompter.boxes.isEmpty());
}

// Three ways to the same opening. The contents are compared at the end as one list, so their order
// must be the order of the opens.
void OpenMemberTest::enterAndPopupMenuOpenTheCurrentMember()
{
    OpenStore store;
    FileListView* list = store.fixture.document->List_File();
    QVERIFY(store.current(QStringLiteral("sub/"), QStringLiteral("報告.txt")));
    // Key_Return is the main key and Key_Enter the one of the keypad. Qt tells them apart, so both
    // are tried in this test.
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(store.current(QString(), QStringLiteral("a.bin")));
    QAction* open = store.fixture.document->menuAction(QStringLiteral("mnuList_Open"));
    QVERIFY(open);
    QCOMPARE(open->text(), QStringLiteral("開く(&O)"));
    // The menu must hold this very action. Triggering it then does what choosing it in the pop-up
    // does, with no menu to be shown.
    QVERIFY(store.fixture.document->mnuList_Popup()->actions().contains(open));
    open->trigger();
    // The list shows "blanks first.txt"; the archive holds "  blanks first.txt".
    QVERIFY(store.current(QString(), QStringLiteral("blanks first.txt")));
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(store.opener.contents, (QList<QByteArray>{"the other one", "zz", "blanks"}));
    // The stored folder is kept below the folder of the open, so the copy ends in "/sub/" and its
    // name.
    QVERIFY(store.opener.opened[0].endsWith(QStringLiteral("/sub/報告.txt")));
    // Two opens, two folders: the copies never meet.
    QVERIFY(QFileInfo(store.opener.opened[0]).absolutePath() != QFileInfo(store.opener.opened[1]).absolutePath());
}

void OpenMemberTest::wildcardCharactersAreJustCharactersOfTheName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("star") << QString() << "a*.txt" << QByteArray("star");
    QTest::newRow("question mark") << QString() << "a?.txt" << QByteArray("question");
    QTest::newRow("star alone") << QString() << "*" << QByteArray("alone");
    QTest::newRow("star in a folder") << "sub/"
                                      << "a*.txt" << QByteArray("deeper star");
}

void OpenMemberTest::wildcardCharactersAreJustCharactersOfTheName()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    // Every other member here is a name the opened one would match as a pattern.
    OpenStore store({{QStringLiteral("a*.txt"), "star"},
                     {QStringLiteral("a?.txt"), "question"},
                     {QStringLiteral("ab.txt"), "plain"},
                     {QStringLiteral("*"), "alone"},
                     {QStringLiteral("sub/a*.txt"), "deeper star"},
                     {QStringLiteral("sub/ab.txt"), "deeper plain"}});
    QVERIFY(store.current(folder, name));
    QTest::keyClick(store.fixture.document->List_File(), Qt::Key_Return);

    // value(0) gives an empty box when there is none, where [0] must not be used on an empty list.
    QVERIFY2(store.fixture.prompter.boxes.isEmpty(), qPrintable(store.fixture.prompter.boxes.value(0).text));
    QCOMPARE(store.opener.contents, QList<QByteArray>{content});
    QCOMPARE(QFileInfo(store.opener.opened[0]).fileName(), name);
    // The member's folder holds the member alone.
    QDir top(QFileInfo(store.opener.opened[0]).absolutePath());
    // For a member in "sub/" the copy's own folder is "sub", and a file wrongly extracted beside
    // it would go unseen. One level up is the folder made for this open.
    if (!folder.isEmpty())
        QVERIFY(top.cdUp());
    QStringList written;
    // Walks hidden entries and subfolders too, so any additional file shows up in the comparison.
    QDirIterator walk(top.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        written.append(top.relativeFilePath(walk.next()));
    // QDirIterator promises no order. Once sorted, "sub" stands before "sub/a*.txt", which is why
    // the folder, less its slash, is put in front of the expected list.
    written.sort();
    QStringList expected{folder + name};
    if (!folder.isEmpty())
        expected.prepend(folder.chopped(1));
    QCOMPARE(written, expected);
}

void OpenMemberTest::failuresEndInTheirBox_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("text");
    // How often the opener is called. It is 1 for "no application", since the member is extracted
    // before anyone finds that no program takes it. An empty text means that no box may appear.
    QTest::addColumn<int>("opened");
    QTest::newRow("no application") << "application"
                                    << "「報告.txt」を開くアプリケーションが見つかりません。" << 1;
    QTest::newRow("missing archive") << "missing"
                                     << "書庫ファイルが見つからないため「報告.txt」を開けません。\n%1" << 0;
    QTest::newRow("damaged member") << "damaged"
                                    << "「報告.txt」は書庫の中で壊れているため開けません。" << 0;
    QTest::newRow("member gone") << "gone"
                                 << "「報告.txt」は書庫にありません。" << 0;
    QTest::newRow("archive damaged after the member") << "damaged later"
                                                      << "" << 1;
    QTest::newRow("name too long for Linux") << "long name"
                                             << "「" + kvr::test::longWindowsName()
            + "」は名前がこのファイルシステムには長すぎるため開けません。\n" + kvr::test::longWindowsName()
                                             << 0;
}

void OpenMemberTest::failuresEndInTheirBox()
{
    QFETCH(QString, failure);
    QFETCH(QString, text);
    QFETCH(int, opened);
    OpenStore store;
    if (failure == QLatin1String("long name")) {
        store.fixture.directory.write(QStringLiteral("kanri/#0000001.LZH"), kvr::test::archiveWithTheLongWindowsName());
        // The archive was replaced after the constructor had listed it, so the node is clicked
        // again to list the long name.
        store.fixture.model.nodeClick(*store.fixture.document, store.archive);
        QVERIFY(store.current(QString(), kvr::test::longWindowsName()));
    } else {
        QVERIFY(store.current(QString(), QStringLiteral("報告.txt")));
    }
    // Read before any damage is done. Since the damage comes after the listing, the list still
    // shows the member and the trouble is met only on opening.
    const QByteArray good = store.fixture.directory.read(QStringLiteral("kanri/#0000001.LZH"));
    if (failure == QLatin1String("application")) {
        store.opener.answer = false;
    } else if (failure == QLatin1String("missing")) {
        QVERIFY(QFile::remove(store.archivePath()));
    } else if (failure == QLatin1String("damaged later")) {
        // A broken header where the end mark was: every member is whole.
        store.fixture.directory.write(QStringLiteral("kanri/#0000001.LZH"),
                                      good.left(good.size() - 1) + QByteArray("\x19\x7F-lh5-\x01\x02\x03\x04\x05\x06"));
    } else if (failure == QLatin1String("damaged")) {
        // 報告.txt is the first member: a byte in the middle of its packed data.
        QByteArray bytes = good;
        // The exclusive or with a value other than zero changes the byte whatever it was; 0x00,
        // for one, becomes 0x5A.
        bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x5A);
        store.fixture.directory.write(QStringLiteral("kanri/#0000001.LZH"), bytes);
    } else if (failure == QLatin1String("gone")) {
        // Another archive took the file's place since it was listed.
        QVERIFY(QFile::remove(store.archivePath()));
        // A second fixture has its own directory, so it can make an archive of the same number.
        // The listed file is removed first because QFile::copy() does not overwrite.
        WorkspaceFixture other;
        other.addArchiveNode(other.root(), QStringLiteral("#0000001"), QStringLiteral("x"), {{"other.txt", "x"}});
        QVERIFY(QFile::copy(other.kanriPath() + QStringLiteral("#0000001.LZH"), store.archivePath()));
    }
    store.fixture.document->menuAction(QStringLiteral("mnuList_Open"))->trigger();

    // Checked before the boxes, with the text of the first box as message, so an unexpected
    // refusal says why.
    QVERIFY2(store.opener.opened.size() == opened,
             qPrintable(store.fixture.prompter.boxes.isEmpty() ? QString() : store.fixture.prompter.boxes[0].text));
    if (text.isEmpty()) {
        QVERIFY(store.fixture.prompter.boxes.isEmpty());
        QCOMPARE(store.opener.contents[0], store.report);
        return;
    }
    QCOMPARE(store.fixture.prompter.boxes.size(), 1);
    // The archive the list shows, as it was found when listed.
    const QString archive = store.fixture.kanriPath() + QStringLiteral("#0000001.LZH");
    // arg() is called only where there is a place for it; on a text without %1 it would print a
    // warning.
    QCOMPARE(store.fixture.prompter.boxes[0].text, text.contains(QLatin1String("%1")) ? text.arg(archive) : text);
    QCOMPARE(store.fixture.prompter.boxes[0].title, QStringLiteral("開く"));
}

// The too-long box follows what the library told of the member, not a second guess from its name.
void OpenMemberTest::nameTooLongIsTheLibrarysVerdict_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<int>("cause");  // told with UNLHA_CANNOT_WRITE; -1: nothing told
    QTest::addColumn<QString>("text");
    const QString longName = kvr::test::longWindowsName();
    // The rows cross name and cause: a short name told too long gets the too-long box, while a
    // name that really is too long gets the general one unless the library gave that cause.
    QTest::newRow("told too long") << "報告.txt" << int(UNLHA_CAUSE_NAME_TOO_LONG)
                                   << "「報告.txt」は名前がこのファイルシステムには長すぎるため開けません。\n報告.txt";
    QTest::newRow("told another cause") << longName << int(UNLHA_CAUSE_OTHER)
                                        << "「" + longName + "」を書庫から取り出せませんでした。\nreport nobody reads";
    QTest::newRow("nothing told") << longName << -1
                                  << "「" + longName + "」を書庫から取り出せませんでした。\nreport nobody reads";
}

void OpenMemberTest::nameTooLongIsTheLibrarysVerdict()
{
    QFETCH(QString, storedName);
    QFETCH(int, cause);
    QFETCH(QString, text);
    QTemporaryDir store;
    const QString archivePath = store.filePath(QStringLiteral("#0000001.LZH"));
    // An empty file is enough to stand at the path, as the member and the outcome of the
    // extraction come from FakeArchiver.
    QFile archiveFile(archivePath);
    QVERIFY(archiveFile.open(QIODevice::WriteOnly));
    archiveFile.close();
    kvr::test::FakeArchiver archiver;
    const QByteArray stored = toCp932(storedName).value();
    archiver.members = {stored + '\0'};
    // The same result in all rows. Only memberFailures differs, and with cause -1 it stays empty.
    archiver.unlhaResult = UNLHA_CANNOT_WRITE;
    if (cause >= 0)
        archiver.memberFailures = {
            {storedName, UNLHA_CANNOT_WRITE, cause, storedName + QStringLiteral(": cannot write")}};
    ScriptedOpener opener;
    OpenedMembersFolder folder;

    // Called directly, with neither window nor model, so the box comes back in the result instead
    // of going to a prompter.
    const MemberOpenResult result = openArchiveMember(archiver, opener, folder, archivePath, stored, {});

    QVERIFY(result.path.isEmpty());
    QVERIFY(result.box.has_value());
    QCOMPARE(result.box->text, text);
    QCOMPARE(result.box->title, QStringLiteral("開く"));
    QVERIFY(opener.opened.isEmpty());
}

void OpenMemberTest::privateFolderGoesWithTheSession()
{
    QString root;
    {
        OpenedMembersFolder folder;
        // Kept outside the block, since the folder object is gone when the path is looked at
        // again.
        root = folder.path();
        QVERIFY(!root.isEmpty());
        const QString member = folder.newSubfolder() + QStringLiteral("/read-only.txt");
        QFile file(member);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Read-only like the copies of opened members, which must not keep the folder from being
        // removed.
        QFile::setPermissions(member, QFileDevice::ReadOwner);
    }
    QVERIFY(!QFileInfo::exists(root));
}

void OpenMemberTest::hostileNamesOpenThemselvesAlone_data()
{
    QTest::addColumn<QByteArray>("name");   // as stored
    QTest::addColumn<QByteArray>("opens");  // the content opened; empty: a box
    QTest::addColumn<QString>("box");
    QTest::newRow("double quote breaking out") << QByteArray("x\" -p1 \"*") << QByteArray("quote break") << "";
    QTest::newRow("double quotes") << QByteArray("say \"hi\".txt") << QByteArray("quotes") << "";
    QTest::newRow("leading dash") << QByteArray("-x0 -p1.txt") << QByteArray("dash") << "";
    QTest::newRow("star") << QByteArray("*.txt") << QByteArray("star") << "";
    QTest::newRow("question mark") << QByteArray("?.txt") << QByteArray("question") << "";
    QTest::newRow("command substitution") << QByteArray("$(touch pwned).txt") << QByteArray("dollar") << "";
    QTest::newRow("newline")
        << QByteArray("two\nlines.txt") << QByteArray()
        << "「two\nlines.txt」は名前をこのシステムのファイル名にできないため開けません。\ntwo\nlines.txt";
    // Opening a link gives the content of the member it points to, under the link's own name.
    QTest::newRow("link to a member") << QByteArray("alias.txt") << QByteArray("the target") << "";
    QTest::newRow("link out of the archive")
        << QByteArray("dangling.txt") << QByteArray()
        << "「dangling.txt」はリンクで、リンク先「../missing.txt」は書庫にないため開けません。";
}

// Every member here is a name another would match as a pattern, split into
// switches at or pass to a shell; opened, each one is extracted alone.
void OpenMemberTest::hostileNamesOpenThemselvesAlone()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, opens);
    QFETCH(QString, box);
    // All of them lie in one archive, so each opened name has the others beside it to be mixed up
    // with. The name with a newline is listed too, though opening it ends in a box.
    const QList<QPair<QByteArray, QByteArray>> files{{"x\" -p1 \"*", "quote break"}, {"say \"hi\".txt", "quotes"},
                                                     {"-x0 -p1.txt", "dash"},        {"*.txt", "star"},
                                                     {"?.txt", "question"},          {"$(touch pwned).txt", "dollar"},
                                                     {"two\nlines.txt", "newline"},  {"target.txt", "the target"}};
    QByteArray archive;
    for (const auto& [stored, data] : files)
        archive += level2Member(stored, data);
    archive += level2Member("alias.txt", {}, "target.txt");
    archive += level2Member("dangling.txt", {}, "../missing.txt");
    // A zero byte where the next header would begin marks the end of the archive.
    archive += '\0';
    WorkspaceFixture fixture;
    ScriptedOpener opener;
    fixture.model.setDocumentOpener(opener);
    fixture.directory.write(QStringLiteral("kanri/#0000001.LZH"), archive);
    // Only the node is added; the archive was already written by hand under the node's number.
    Node* node = fixture.addNode(fixture.root(), QStringLiteral("#0000001"), QStringLiteral("書庫"));
    fixture.select(node);
    fixture.model.nodeClick(*fixture.document, node);
    // Looked up by the stored bytes and not by the text shown, because those are what tell the
    // members apart. A name not listed gives -1 and stops the test before openMember().
    const int index = static_cast<int>(fixture.model.listedMembers().storedBytes.indexOf(name));
    QVERIFY(index >= 0);
    fixture.model.openMember(index);

    if (opens.isEmpty()) {
        QVERIFY(opener.opened.isEmpty());
        QCOMPARE(fixture.prompter.boxes.size(), 1);
        QCOMPARE(fixture.prompter.boxes[0].text, box);
        QCOMPARE(fixture.prompter.boxes[0].title, QStringLiteral("開く"));
        return;
    }
    QVERIFY2(fixture.prompter.boxes.isEmpty(), qPrintable(fixture.prompter.boxes.value(0).text));
    QCOMPARE(opener.contents, QList<QByteArray>{opens});
    const QDir copyFolder(QFileInfo(opener.opened[0]).absolutePath());
    // One entry also for "alias.txt": its target may not be left beside it.
    QCOMPARE(copyFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    // A relative path, looked for in the working directory. That is where a shell running the
    // name's "touch pwned" would have put the file.
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
}

void OpenMemberTest::secondOpenOfAnUnchangedMemberReusesItsCopy()
{
    OpenStore store;
    QVERIFY(store.current(QString(), QStringLiteral("a.bin")));
    QAction* open = store.fixture.document->menuAction(QStringLiteral("mnuList_Open"));
    open->trigger();
    open->trigger();
    QCOMPARE(store.opener.opened.size(), 2);
    QCOMPARE(store.opener.opened[0], store.opener.opened[1]);
    // The archive written anew (another check-in of the same number): a new copy.
    QFile archive(store.archivePath());
    // The file must be open for setFileTime(). With Append its content stays as it is, so the time
    // alone has to bring about the new copy.
    QVERIFY(archive.open(QIODevice::ReadWrite | QIODevice::Append));
    QVERIFY(archive.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    archive.close();
    open->trigger();
    QCOMPARE(store.opener.opened.size(), 3);
    QVERIFY(store.opener.opened[2] != store.opener.opened[0]);
    QCOMPARE(store.opener.contents[2], QByteArray("zz"));
}

// A session's folder outlives a Kavrun killed outright; the next session
// removes it once no process holds its lock, and leaves a live one alone.
void OpenMemberTest::foldersOfEndedSessionsAreRemoved()
{
    QTemporaryDir temporary;
    // The user's name is part of the folder names, with "user" in its place when USER is not set.
    const QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
    // Three cases: a lock file nobody holds, one that is held, and a folder without any. Only the
    // first may be removed.
    const QString ended = temporary.filePath(QStringLiteral("kavrun-%1-ended1").arg(user));
    const QString live = temporary.filePath(QStringLiteral("kavrun-%1-alive1").arg(user));
    const QString other = temporary.filePath(QStringLiteral("kavrun-%1-nolock").arg(user));
    for (const QString& folder : {ended, live, other})
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/open-1")));
    for (const QString& folder : {ended, live}) {
        QFile lock(folder + QStringLiteral("/.kavrun-session"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
    }
    QFile copy(ended + QStringLiteral("/open-1/doc.txt"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.close();
    QFile::setPermissions(copy.fileName(), QFileDevice::ReadOwner);
    // flock() locks belong to the open file and not to the process. A second open() of the same
    // lock file conflicts with this one even inside this program, so no other process is needed to
    // play the live session.
    const int held = ::open(QFile::encodeName(live + QStringLiteral("/.kavrun-session")).constData(), O_RDONLY);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    // Must run while the lock is held, so the descriptor is closed only afterwards.
    OpenedMembersFolder::removeEndedSessions(temporary.path());
    ::close(held);

    QVERIFY(!QFileInfo::exists(ended));
    QVERIFY(QFileInfo::exists(live));
    QVERIFY(QFileInfo::exists(other));  // no lock of a session: not ours to remove
}

void OpenMemberTest::endingSignalsRemoveTheCopies_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// Ended by a signal, a session removes its copies first and then ends as the
// signal would have ended it, so whoever sent it sees that signal.
void OpenMemberTest::endingSignalsRemoveTheCopies()
{
    QFETCH(int, signal);
    QTemporaryDir temporary;
    OpenedSession session(temporary.path());
    QVERIFY2(QFileInfo(session.copy).isFile(), qPrintable(session.copy));
    // The child has made exactly one session folder, so the empty list at the end means that this
    // one went.
    QCOMPARE(sessionFolders(temporary.path()), QStringList{QFileInfo(session.folder).fileName()});

    QVERIFY(session.endBy(signal));
    QVERIFY(!QFileInfo::exists(session.copy));
    QVERIFY(!QFileInfo::exists(session.folder));
    QVERIFY(sessionFolders(temporary.path()).isEmpty());
}

// kill -9 leaves no chance to clean up: the copies stay until the next
// session, whose first open removes them.
void OpenMemberTest::sessionKilledOutrightIsClearedByTheNext()
{
    QTemporaryDir temporary;
    QString killedFolder;
    {
        OpenedSession killed(temporary.path());
        QVERIFY(QFileInfo(killed.copy).isFile());
        QVERIFY(killed.endBy(SIGKILL));
        // Proves that the copy was really left behind; otherwise its absence later would say
        // nothing about the next session.
        QVERIFY(QFileInfo(killed.copy).isFile());
        killedFolder = killed.folder;
    }
    OpenedSession next(temporary.path());
    QVERIFY(QFileInfo(next.copy).isFile());
    // The constructor returned after the child had reported its first open, so the clearing must
    // be done by then and nothing is waited for here.
    QVERIFY(!QFileInfo::exists(killedFolder));
    QCOMPARE(sessionFolders(temporary.path()), QStringList{QFileInfo(next.folder).fileName()});
    QVERIFY(next.endBy(SIGTERM));
    QVERIFY(sessionFolders(temporary.path()).isEmpty());
}

void OpenMemberTest::openerExitStatusIsWaitedFor_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // "-" expects no box, an empty text a box whose details are not compared, and any other text a
    // box with just these details.
    QTest::addColumn<QString>("details");
    // xdg-open finds no application for the type: it says so and exits 3.
    QTest::newRow("opener exits non-zero")
        << "sh" << QStringList{"-c", "echo 'no method available for opening' >&2; exit 3", "sh"}
        << "no method available for opening";
    // A program that cannot be started has to end in the same box as one that starts and fails.
    QTest::newRow("no opener at all") << "/nonexistent/xdg-open" << QStringList() << "";
    QTest::newRow("opener takes the file") << "true" << QStringList() << "-";
}

void OpenMemberTest::openerExitStatusIsWaitedFor()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, details);
    OpenStore store;
    DesktopDocumentOpener desktop(program, arguments);
    // Takes the place of the ScriptedOpener set by OpenStore, so a real process is started.
    store.fixture.model.setDocumentOpener(desktop);
    QVERIFY(store.current(QString(), QStringLiteral("報告.txt")));
    store.fixture.document->menuAction(QStringLiteral("mnuList_Open"))->trigger();
    if (details == QLatin1String("-")) {
        // Give the opener time to end: no box follows a success.
        QTest::qWait(300);
        QVERIFY(store.fixture.prompter.boxes.isEmpty());
        return;
    }
    // The failure is known only when the process has ended, so the event loop has to run until the
    // box comes.
    QTRY_COMPARE(store.fixture.prompter.boxes.size(), 1);
    const MessageBoxRequest& box = store.fixture.prompter.boxes[0];
    QCOMPARE(box.text, QStringLiteral("「報告.txt」を開くアプリケーションが見つかりません。"));
    QCOMPARE(box.title, QStringLiteral("開く"));
    QCOMPARE(box.icon, BoxIcon::Exclamation);
    if (!details.isEmpty())
        QCOMPARE(box.details, details);
}

// Written out instead of QTEST_MAIN, because the program must be able to turn into a session
// before any test starts.
int main(int argc, char** argv)
{
    // Asked before the QApplication below is made: a process can have only one, and
    // runOpenedSession() makes its own.
    if (qEnvironmentVariableIsSet(kChildMode))
        return runOpenedSession(argc, argv);
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    OpenMemberTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "openmember_test.moc"
