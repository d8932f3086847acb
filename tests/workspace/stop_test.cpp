// 中止 in the progress window, through the real windows and the real archiver:
// a check-in stopped halfway (between files, or inside a large one) changes
// nothing, not even with "File Delete" ticked; a check-out stopped inside a
// member keeps the members extracted before it; the store check stopped
// shows what it checked, marked as incomplete.

#include "support/checkin_workspace.h"

#include "CheckIn.h"
#include "CheckOut.h"
#include "FindWindow.h"
#include "ProgressWindow.h"
#include "StoreCheckWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using namespace kvr;
using namespace kvr::test;

namespace {

// Presses 中止 (or Escape) in the visible progress window once `when` holds
// for it. Timers run while the work reports its progress.
class StopWhen {
public:
    enum class How { Button, Escape };
    StopWhen(std::function<bool(const ProgressWindow&)> when, How how = How::Button)
        : m_when(std::move(when)), m_how(how)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start();
    }
    bool pressed() const { return m_pressed; }
    int fileWhenPressed() const { return m_file; }

private:
    void look()
    {
        if (m_pressed)
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<ProgressWindow*>(widget);
            if (!window || !window->isVisible() || !m_when(*window))
                continue;
            m_pressed = true;
            m_file = window->fileNumber();
            if (m_how == How::Button)
                QTest::mouseClick(window->Command_Stop(), Qt::LeftButton);
            else
                QTest::keyClick(window, Qt::Key_Escape);
            QVERIFY(window->stopRequested());
            QVERIFY(!window->Command_Stop()->isEnabled());
            return;
        }
    }

    std::function<bool(const ProgressWindow&)> m_when;
    How m_how;
    QTimer m_timer;
    bool m_pressed = false;
    int m_file = 0;
};

// Text packs slowly enough (-lh5-) that the window sees the file part-way
// (it unpacks far faster).
QByteArray largeText()
{
    return textContent(24 * 1024 * 1024, 5);
}

}  // namespace

class StopTest : public QObject {
    Q_OBJECT
private slots:
    void stoppedCheckInChangesNothing_data();
    void stoppedCheckInChangesNothing();
    void stoppedCheckOutKeepsWhatWasExtracted();
    void stoppedStoreCheckReportsWhatItChecked();
};

void StopTest::stoppedCheckInChangesNothing_data()
{
    QTest::addColumn<bool>("insideLargeFile");
    QTest::addColumn<bool>("escape");
    QTest::newRow("中止 as the second file starts") << false << false;
    QTest::newRow("Escape inside the large file") << true << true;
}

void StopTest::stoppedCheckInChangesNothing()
{
    QFETCH(bool, insideLargeFile);
    QFETCH(bool, escape);
    WorkspaceFixture workspace;
    workspace.document->setProgressShowDelay(0);
    workspace.setSetting(QStringLiteral("File Delete"), QStringLiteral("1"));
    Node* folder = workspace.addNode(workspace.root(), QStringLiteral("B0000001"), QStringLiteral("報告"));
    workspace.addArchiveNode(folder, QStringLiteral("#0000001"), QStringLiteral("前の書庫"), {{"old.txt", "old"}});
    QVERIFY(workspace.model.saveTree().ok);
    const QByteArray treeFile = workspace.directory.read(QStringLiteral("KVRTree.KVR"));
    QVERIFY(!treeFile.isEmpty());
    const QMap<QString, QByteArray> kanriBefore = WorkspaceFixture::filesUnder(workspace.kanriPath());

    const QStringList sources{workspace.writeSource(QStringLiteral("1 first.txt"), textContent(40000, 1)),
                              workspace.writeSource(QStringLiteral("2 large.txt"), largeText()),
                              workspace.writeSource(QStringLiteral("3 last.txt"), textContent(30000, 3))};
    QMap<QString, QByteArray> sourcesBefore;
    for (const QString& source : sources)
        sourcesBefore.insert(source, workspace.directory.read(QDir(workspace.appPath()).relativeFilePath(source)));
    workspace.pickFiles(sources);
    const QStringList listed = workspace.listedItems();
    workspace.select(folder);

    const quint64 firstFileBytes = 40000;
    StopWhen stop(
        [&](const ProgressWindow& window) {
            if (window.fileNumber() != 2)
                return false;
            return !insideLargeFile || window.bytesDone() > firstFileBytes;
        },
        escape ? StopWhen::How::Escape : StopWhen::How::Button);
    workspace.click(0);

    QVERIFY(stop.pressed());
    // Pressed while the large file was packed (where in it the library's own test shows).
    QCOMPARE(stop.fileWhenPressed(), 2);
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>{checkinbox::stopped()});
    // No source deleted or touched, no node, no archive file, the tree file as it was.
    for (auto it = sourcesBefore.cbegin(); it != sourcesBefore.cend(); ++it)
        QCOMPARE(workspace.directory.read(QDir(workspace.appPath()).relativeFilePath(it.key())), it.value());
    QCOMPARE(folder->children.size(), 1);
    QVERIFY(!workspace.model.tree().contains(QStringLiteral("#0000002")));
    QCOMPARE(WorkspaceFixture::filesUnder(workspace.kanriPath()), kanriBefore);
    QCOMPARE(workspace.directory.read(QStringLiteral("KVRTree.KVR")), treeFile);
    // The list stays for another try, which then goes through.
    QCOMPARE(workspace.listedItems(), listed);
    workspace.prompter.clearRecord();
    workspace.click(0);
    QCOMPARE(workspace.prompter.boxes, QList<MessageBoxRequest>());
    QVERIFY(workspace.model.tree().contains(QStringLiteral("#0000002")));
    for (const QString& source : sources)
        QVERIFY(!QFileInfo::exists(source));
}

void StopTest::stoppedCheckOutKeepsWhatWasExtracted()
{
    WorkspaceFixture workspace;
    workspace.document->setProgressShowDelay(0);
    Node* archive = workspace.addArchiveNode(workspace.root(), QStringLiteral("#0000001"), QStringLiteral("書庫"),
                                             {{QStringLiteral("1 first.txt"), "first"},
                                              {QStringLiteral("2 large.txt"), largeText()},
                                              {QStringLiteral("3 last.txt"), "last"}});
    const QString out = workspace.appPath() + QStringLiteral("out/");
    QVERIFY(QDir().mkpath(out));
    workspace.setSetting(QStringLiteral("Tenkai Dir"), out);
    workspace.select(archive);
    workspace.prompter.setNextAnswer(BoxAnswer::Yes);

    // The library stops at its first report on the second member, inside the command.
    StopWhen stop([](const ProgressWindow& window) { return window.fileNumber() == 2; });
    workspace.click(1);

    QVERIFY(stop.pressed());
    QCOMPARE(workspace.prompter.boxes,
             (QList<MessageBoxRequest>{checkoutbox::confirm(), checkoutbox::stopped(1, 3, out)}));
    QCOMPARE(workspace.prompter.boxes.last().text,
             QStringLiteral("チェックアウトを中止しました\n3 個のうち 1 個のファイルを展開しました\n") + out);
    // The member extracted stays whole; nothing of the one being written is left.
    QCOMPARE(WorkspaceFixture::filesUnder(out), (QMap<QString, QByteArray>{{QStringLiteral("1 first.txt"), "first"}}));
}

void StopTest::stoppedStoreCheckReportsWhatItChecked()
{
    WorkspaceFixture workspace;
    workspace.document->setProgressShowDelay(0);
    Node* folder = workspace.addNode(workspace.root(), QStringLiteral("B0000001"), QStringLiteral("経理"));
    workspace.addArchiveNode(folder, QStringLiteral("#0000001"), QStringLiteral("消えた書庫"), {{"a.txt", "a"}});
    workspace.addArchiveNode(folder, QStringLiteral("#0000002"), QStringLiteral("大きい書庫"),
                             {{QStringLiteral("large.txt"), largeText()}});
    workspace.addArchiveNode(folder, QStringLiteral("#0000003"), QStringLiteral("残りの書庫"), {{"c.txt", "c"}});
    QVERIFY(QFile::remove(workspace.kanriPath() + QStringLiteral("#0000001.LZH")));
    // Not reached: its damage must not be reported.
    workspace.directory.write(QStringLiteral("kanri/#0000003.LZH"), "not an archive");

    StopWhen stop([](const ProgressWindow& window) { return window.fileNumber() == 2; });
    workspace.document->menuAction(QStringLiteral("nmuCheck"))->trigger();

    QVERIFY(stop.pressed());
    StoreCheckWindow* window = workspace.document->storeCheckWindow();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->Label_Summary()->text(),
             QStringLiteral("検査を中止しました（3 個のうち 0 個の書庫を検査しました）。"
                            "この結果は検査した書庫の分だけです。問題が 1 件見つかりました。"));
    QCOMPARE(window->List_Check()->topLevelItemCount(), 1);
    QCOMPARE(window->List_Check()->topLevelItem(0)->text(0), QStringLiteral("書庫ファイルがありません"));
    QVERIFY(workspace.prompter.boxes.isEmpty());
}

QTEST_MAIN(StopTest)
#include "stop_test.moc"
