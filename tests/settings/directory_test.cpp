// The directory picker "ディレクトリ選択" driven in its real window, and how its
// outcome becomes Dir_Select.

#include "Directory.h"
#include "DirectoryList.h"
#include "DirectorySelect.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kvr;
using Outcome = DirectoryChoice::Outcome;

// Qt Test keeps column values in QVariant, so the enum must be known to the meta-type system
// before addColumn and QFETCH use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(kvr::DirectoryChoice::Outcome)

namespace {

// Searches the whole tree, not just the top level. A name found twice gives null just like a
// missing one, so a test cannot go on with the wrong entry.
QTreeWidgetItem* itemNamed(DirectoryList* list, const QString& name)
{
    const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

// Gives the direct children in the order the list shows them, which lets a test check sorting.
// Without a current item the result is empty.
QStringList childrenOfCurrent(DirectoryList* list)
{
    QStringList names;
    QTreeWidgetItem* current = list->currentItem();
    for (int index = 0; current && index < current->childCount(); ++index)
        names << current->child(index)->text(0);
    return names;
}

// Opens an entry with real mouse events, so the list's own handling is tested and not a shortcut
// through its methods.
void openByDoubleClick(DirectoryList* list, QTreeWidgetItem* item)
{
    // The rectangle below is in viewport coordinates, so an entry scrolled out of sight would put
    // the click outside the visible area.
    list->scrollToItem(item);
    const QPoint centre = list->visualItemRect(item).center();
    // Item views receive mouse events on their viewport, not on the widget itself. Both clicks use
    // the point worked out beforehand.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

}  // namespace

class DirectoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void dirSelectFollowsOutcome_data();
    void dirSelectFollowsOutcome();

    void startsOnCurrentDirectory();
    void buttonsGiveTheirOutcome_data();
    void buttonsGiveTheirOutcome();
    void enterAndEscapeCloseNothing();
    void openingDirectoryShowsItsPath_data();
    void openingDirectoryShowsItsPath();
    void keyInListReplacesTypedText_data();
    void keyInListReplacesTypedText();
    void rootKeepsItsTrailingSeparator();
    void driveChangeMovesToItsRoot();
    void driveNotReadyStaysOnPrevious();
    void realDriveListStartsWithRoot();

private:
    // Shared by the tests, which only read it after initTestCase has filled it. QTemporaryDir
    // deletes the folder when the test object goes.
    QTemporaryDir m_tree;
    QString m_base;  // m_tree's path as the directory list reports it
    // The current directory belongs to the whole process, so it is remembered here and put back at
    // the end.
    QString m_previousCurrent;
};

void DirectoryTest::initTestCase()
{
    QVERIFY(m_tree.isValid());
    m_base = QDir::cleanPath(m_tree.path());
    // The folders are made in an order that is neither sorted nor grouped by case, so the sorted
    // list expected later cannot come from creation order. The first path creates both beta and
    // inner.
    for (const char* folder : {"beta/inner", "alpha", "日本語 フォルダ", "Gamma"})
        QVERIFY(QDir(m_base).mkpath(QString::fromUtf8(folder)));
    m_previousCurrent = QDir::currentPath();
    // A picker opens on the current directory, so this has to happen before the first one is
    // built.
    QVERIFY(QDir::setCurrent(m_base));
}

void DirectoryTest::cleanupTestCase()
{
    // Leaves the temporary folder before it is deleted together with the test object.
    QDir::setCurrent(m_previousCurrent);
}

void DirectoryTest::dirSelectFollowsOutcome_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("cancelled");

    // The blanks at both ends and the closing slash must survive, as the path is taken over
    // without trimming or cleaning.
    QTest::newRow("chosen, exactly as typed") << "" << Outcome::Chosen << " /a b/ "
                                              << " /a b/ " << false;
    // An empty choice overwrites the earlier pick and does not count as a cancel. This is why a
    // cancel needs a mark of its own, the single blank in the next row.
    QTest::newRow("chosen empty text") << "/prev" << Outcome::Chosen << ""
                                       << "" << false;
    QTest::newRow("cancel gives one blank") << "/prev" << Outcome::Cancelled << ""
                                            << " " << true;
    QTest::newRow("frame before first use stays empty") << "" << Outcome::ClosedByFrame << ""
                                                        << "" << false;
    // The path "/x" handed in with this outcome must be ignored, and "/prev" stays.
    QTest::newRow("frame keeps the previous pick") << "/prev" << Outcome::ClosedByFrame << "/x"
                                                   << "/prev" << false;
    // The cancel state lives in the string alone, so a blank left by an earlier cancel still
    // counts as cancelled after the window is closed by its frame.
    QTest::newRow("frame keeps a cancel") << " " << Outcome::ClosedByFrame << ""
                                          << " " << true;
}

void DirectoryTest::dirSelectFollowsOutcome()
{
    QFETCH(QString, before);
    QFETCH(Outcome, outcome);
    QFETCH(QString, path);
    QFETCH(QString, after);
    QFETCH(bool, cancelled);

    QString dirSelect = before;
    const QString& result = applyDirectoryChoice(dirSelect, DirectoryChoice{outcome, path});
    QCOMPARE(dirSelect, after);
    // Compares addresses, not text: the function must return a reference to the very string it was
    // given, not to a copy.
    QCOMPARE(&result, &dirSelect);
    QCOMPARE(isDirSelectCancelled(dirSelect), cancelled);
}

void DirectoryTest::startsOnCurrentDirectory()
{
    Directory picker;
    QCOMPARE(picker.windowTitle(), QStringLiteral("ディレクトリ選択"));
    QVERIFY(picker.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(picker.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes would fix the window's size, so a difference shows that it
    // can be resized.
    QVERIFY(picker.minimumSize() != picker.maximumSize());
    QCOMPARE(picker.Label3()->text(), QStringLiteral("選択ディレクトリ"));
    QCOMPARE(picker.Label1()->text(), QStringLiteral("ディレクトリ"));
    QCOMPARE(picker.Label2()->text(), QStringLiteral("ドライブ"));
    QCOMPARE(picker.Command1(0)->text(), QStringLiteral("OK"));
    QCOMPARE(picker.Command1(1)->text(), QStringLiteral("キャンセル"));

    QCOMPARE(picker.Dir1()->path(), m_base);
    QCOMPARE(picker.Text1()->text(), m_base);
    // The order ignores case: Gamma comes after beta, although a plain comparison of character
    // codes would put the capital G first.
    QCOMPARE(childrenOfCurrent(picker.Dir1()),
             (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("Gamma"),
                          QStringLiteral("日本語 フォルダ")}));
    const QString drive = picker.Drive1()->currentData().toString();
    // The selected drive must contain the start directory. A slash is added to both sides so that
    // /mnt/a does not match /mnt/ab. The root "/" already ends in one, and a second would give
    // "//", which no path here starts with.
    QVERIFY2(!drive.isEmpty() && (m_base + u'/').startsWith(drive.endsWith(u'/') ? drive : drive + u'/'),
             qPrintable(drive));
    // Closed by the frame is the state before any button is pressed, so closing the window needs
    // no button to record it.
    QCOMPARE(picker.choice().outcome, Outcome::ClosedByFrame);
}

void DirectoryTest::buttonsGiveTheirOutcome_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("close");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("path");

    // The typed text is returned as it stands. OK neither checks that the directory exists nor
    // trims the blanks.
    QTest::newRow("OK, a directory that does not exist") << " /no/such dir/ "
                                                         << "OK" << Outcome::Chosen << " /no/such dir/ ";
    // Backslash and half-width kana must pass through without being turned into a slash or
    // full-width letters.
    QTest::newRow("OK, Japanese relative text") << "相対\\ﾌｫﾙﾀﾞｰ"
                                                << "OK" << Outcome::Chosen << "相対\\ﾌｫﾙﾀﾞｰ";
    QTest::newRow("OK, emptied text") << ""
                                      << "OK" << Outcome::Chosen << "";
    // The typed "/srv/x" is dropped: a cancel and a close by the frame both give an empty path and
    // differ only in the outcome.
    QTest::newRow("キャンセル") << "/srv/x"
                                << "Cancel" << Outcome::Cancelled << "";
    QTest::newRow("frame") << "/srv/x"
                           << "Frame" << Outcome::ClosedByFrame << "";
}

void DirectoryTest::buttonsGiveTheirOutcome()
{
    QFETCH(QString, typed);
    QFETCH(QString, close);
    QFETCH(Outcome, outcome);
    QFETCH(QString, path);

    Directory picker;
    picker.show();
    // Mouse events need a window that is really on screen, so the test waits until it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.Text1()->setText(typed);
    // The word in the row picks the way out: a click on button 0 or 1, or, for any other word,
    // closing the window itself.
    if (close == u"OK")
        QTest::mouseClick(picker.Command1(0), Qt::LeftButton);
    else if (close == u"Cancel")
        QTest::mouseClick(picker.Command1(1), Qt::LeftButton);
    else
        QVERIFY(picker.close());
    QVERIFY(!picker.isVisible());
    QCOMPARE(picker.choice().outcome, outcome);
    // Read after the window is hidden, since the choice has to outlast closing for the caller to
    // use it.
    QCOMPARE(picker.choice().path, path);
}

void DirectoryTest::enterAndEscapeCloseNothing()
{
    Directory picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.Text1()->setText(QStringLiteral("/typed"));
    // The casts give the three different widgets one common type, which a braced list in a range
    // loop needs.
    for (QWidget* target : {static_cast<QWidget*>(picker.Text1()), static_cast<QWidget*>(picker.Command1(0)),
                            static_cast<QWidget*>(picker.Command1(1))}) {
        target->setFocus();
        // Return and Enter are two keys in Qt, the main one and the one on the keypad. In an
        // ordinary QDialog they would press the default button and Escape would reject the dialog.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(target, key);
        QVERIFY(picker.isVisible());
        // Checked after each widget's three keys, so a key that recorded a choice without closing
        // the window would fail too.
        QCOMPARE(picker.choice().outcome, Outcome::ClosedByFrame);
    }
    QCOMPARE(picker.Text1()->text(), QStringLiteral("/typed"));
}

void DirectoryTest::openingDirectoryShowsItsPath_data()
{
    QTest::addColumn<QStringList>("open");  // entries opened one after another
    QTest::addColumn<QString>("expected");  // relative to the start directory

    QTest::newRow("child") << QStringList{"beta"} << "beta";
    QTest::newRow("grandchild") << QStringList{"beta", "inner"} << "beta/inner";
    QTest::newRow("Japanese name with a blank") << QStringList{"日本語 フォルダ"} << "日本語 フォルダ";
    // The parent must still be listed after its child is opened, and only once, because itemNamed
    // gives null for a name found twice.
    QTest::newRow("down and back up the chain") << QStringList{"beta", "inner", "beta"} << "beta";
}

void DirectoryTest::openingDirectoryShowsItsPath()
{
    QFETCH(QStringList, open);
    QFETCH(QString, expected);

    Directory picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // Text typed earlier must give way to the path of the opened directory.
    picker.Text1()->setText(QStringLiteral("typed before"));
    for (const QString& name : std::as_const(open)) {
        // Each entry is looked up just before it is opened, so no item pointer is kept from before
        // an opening that may have rebuilt the list.
        QTreeWidgetItem* item = itemNamed(picker.Dir1(), name);
        QVERIFY2(item, qPrintable(name));
        openByDoubleClick(picker.Dir1(), item);
    }
    // For the last row the three openings lead to beta, beta/inner and beta again, so the full
    // path is m_base followed by /beta.
    const QString full = m_base + u'/' + expected;
    QCOMPARE(picker.Dir1()->path(), full);
    QCOMPARE(picker.Text1()->text(), full);

    // OK is pressed without further typing, to show that the path put into the text field is also
    // the one returned.
    QTest::mouseClick(picker.Command1(0), Qt::LeftButton);
    QCOMPARE(picker.choice().path, full);
}

void DirectoryTest::keyInListReplacesTypedText_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("arrow down") << int(Qt::Key_Down);
    QTest::newRow("letter") << int(Qt::Key_A);
    QTest::newRow("space") << int(Qt::Key_Space);
    // A modifier key moves nothing in the list, yet it replaces the typed text like the other
    // keys.
    QTest::newRow("shift alone") << int(Qt::Key_Shift);
}

void DirectoryTest::keyInListReplacesTypedText()
{
    QFETCH(int, key);

    Directory picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.Text1()->setText(QStringLiteral("/typed/path"));
    picker.Dir1()->setFocus();
    // Goes to the list itself, which was given the focus, so the text field does not see the key.
    QTest::keyClick(picker.Dir1(), Qt::Key(key));
    // The list's path, not the entry the key moved to.
    QCOMPARE(picker.Text1()->text(), m_base);
    QCOMPARE(picker.Dir1()->path(), m_base);
}

void DirectoryTest::rootKeepsItsTrailingSeparator()
{
    Directory picker;
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // The first top-level entry is the root, with the chain down to the current directory below
    // it.
    QTreeWidgetItem* root = picker.Dir1()->topLevelItem(0);
    QVERIFY(root);
    QCOMPARE(root->text(0), QStringLiteral("/"));
    openByDoubleClick(picker.Dir1(), root);
    // Other directories show no closing slash, but the root consists of nothing else: removing it
    // would leave an empty text.
    QCOMPARE(picker.Text1()->text(), QStringLiteral("/"));
    QCOMPARE(picker.Drive1()->currentData().toString(), QStringLiteral("/"));
    QTest::mouseClick(picker.Command1(0), Qt::LeftButton);
    QCOMPARE(picker.choice().path, QStringLiteral("/"));
}

void DirectoryTest::driveChangeMovesToItsRoot()
{
    const QString volume = m_base + QStringLiteral("/alpha");
    // A made-up drive list replaces the real one, so the test does not depend on what is mounted.
    // The second drive is a plain folder inside the test tree.
    Directory picker(
        nullptr,
        {DriveEntry{QStringLiteral("/"), QStringLiteral("/")}, DriveEntry{volume, QStringLiteral("alpha [USB]")}});
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // The start directory lies above alpha, so only "/" contains it and the first entry is
    // selected.
    QCOMPARE(picker.Drive1()->currentIndex(), 0);

    picker.Drive1()->setCurrentIndex(1);
    QCOMPARE(picker.Dir1()->path(), volume);
    QCOMPARE(picker.Text1()->text(), volume);

    // Going back shows the root of the drive, not the directory that was open there before.
    picker.Drive1()->setCurrentIndex(0);
    QCOMPARE(picker.Text1()->text(), QStringLiteral("/"));

    // Walking into the volume through the list shows its entry again.
    picker.Dir1()->setPath(m_base);
    openByDoubleClick(picker.Dir1(), itemNamed(picker.Dir1(), QStringLiteral("alpha")));
    // Both "/" and the alpha folder contain the new path. The more specific entry has to win, or
    // the box would stay at index 0.
    QCOMPARE(picker.Drive1()->currentIndex(), 1);
}

void DirectoryTest::driveNotReadyStaysOnPrevious()
{
    QTemporaryDir gone;
    QVERIFY(gone.isValid());
    // A path inside a fresh temporary folder that is not created, so it is certain to be missing,
    // like a drive without a medium.
    const QString missing = gone.path() + QStringLiteral("/no medium");
    Directory picker(
        nullptr, {DriveEntry{QStringLiteral("/"), QStringLiteral("/")}, DriveEntry{missing, QStringLiteral("cdrom")}});
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.Text1()->setText(QStringLiteral("/typed"));

    picker.Drive1()->setCurrentIndex(1);
    // The box has to jump back by itself. That return to index 0 must not act as a drive change:
    // the next check expects m_base, not "/".
    QCOMPARE(picker.Drive1()->currentIndex(), 0);
    QCOMPARE(picker.Dir1()->path(), m_base);
    // As the list did not move, the typed text must stay as well.
    QCOMPARE(picker.Text1()->text(), QStringLiteral("/typed"));
    QVERIFY(picker.isVisible());
}

void DirectoryTest::realDriveListStartsWithRoot()
{
    // This one reads the drives of the machine running the test, so only facts that hold on any
    // Linux system are checked.
    const QList<DriveEntry> drives = Directory::mountedDrives();
    QVERIFY(!drives.isEmpty());
    QCOMPARE(drives.first().rootPath, QStringLiteral("/"));
    QStringList roots;
    for (const DriveEntry& drive : drives)
        roots << drive.rootPath;
    // Duplicates are dropped from the copy and the sizes compared: three drives with one root
    // listed twice would give 2 against 3 and fail.
    roots.removeDuplicates();
    QCOMPARE(roots.size(), drives.size());
}

QTEST_MAIN(DirectoryTest)
#include "directory_test.moc"
