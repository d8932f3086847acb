// The real answers to the program's questions: message boxes with their
// exact text, title, icon, Japanese buttons and default button; the
// overwrite question's four answers; Qt's own open dialog with multiple
// selection where "*.*" lists every file, as on Windows.

#include "WidgetPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <functional>

using namespace kvr;

namespace {

// Runs `inspect` on the first modal window that opens; a window that a
// failed check left open is closed, so the test fails instead of hanging.
void whenModalOpens(std::function<void(QWidget*)> inspect)
{
    // The timer has no parent, so it outlives this call and fires inside the nested event loop of
    // the dialog. Call whenModalOpens() before the prompter call that blocks, or nothing will
    // answer the dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before inspecting, because inspect may process events and a further tick
            // would run it again on the same window. Deletion is deferred since this lambda
            // belongs to the timer's own connection and is still running.
            poll->stop();
            poll->deleteLater();
            inspect(modal);
            // A failed QVERIFY in inspect returns only from inspect, so control still arrives here
            // with the dialog open. When inspect has already closed it, isVisible() is false and
            // the answer it gave stands.
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
                dialog->reject();
        }
    });
    poll->start(10);
}

// Labels without their mnemonic marks, so "はい(&Y)" gives "はい(Y)". They are sorted because the
// order of buttons in a box depends on the platform style; expected lists must therefore be in
// QString order too.
QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts.append(button->text().remove(QLatin1Char('&')));
    texts.sort();
    return texts;
}

}  // namespace

// Lets these enums travel through QVariant as the data columns of message(). The macro specialises
// a Qt template and has to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(BoxIcon)
Q_DECLARE_METATYPE(BoxButtons)
Q_DECLARE_METATYPE(BoxAnswer)

class WidgetPrompterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void message_data();
    void message();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void openDialogPicksSeveralFilesOfEveryName();
    void cancelledOpenDialogPicksNothing();
    void directoryPickerIsTransientForItsOwner();

private:
    // installTranslator() keeps only a pointer, so the translator has to live as long as the test
    // object, not just through initTestCase().
    QTranslator m_translator;
    QTemporaryDir m_settingsHome;
};

void WidgetPrompterTest::initTestCase()
{
    // Qt's file dialog keeps its history, last folder and view in the
    // user's settings; the tests neither read a user's nor leave theirs.
    QVERIFY(m_settingsHome.isValid());
    // Each format has its own path, so both are redirected. This comes before any dialog is made
    // because setPath() does not affect QSettings objects that already exist.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, m_settingsHome.path());
    // The Japanese labels of the standard buttons expected in message_data() come from this
    // catalogue; without it those rows cannot match.
    QVERIFY(m_translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&m_translator);
}

void WidgetPrompterTest::message_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<BoxIcon>("icon");
    QTest::addColumn<BoxButtons>("buttons");
    QTest::addColumn<BoxAnswer>("defaultButton");
    QTest::addColumn<QString>("shownTitle");
    // Held as int, so that QMessageBox::Icon needs no metatype declaration of its own.
    QTest::addColumn<int>("shownIcon");
    QTest::addColumn<QStringList>("shownButtons");

    QTest::newRow("refusal") << "KVR List Error" << BoxIcon::Stop << BoxButtons::Ok << BoxAnswer::Ok << "KVR List Error"
                             << int(QMessageBox::Critical) << QStringList{"OK"};
    QTest::newRow("no title of its own") << "" << BoxIcon::None << BoxButtons::Ok << BoxAnswer::Ok << "Kavrun"
                                         << int(QMessageBox::NoIcon) << QStringList{"OK"};
    QTest::newRow("confirmation, default no")
        << "KVR Folder Delete" << BoxIcon::Exclamation << BoxButtons::YesNo << BoxAnswer::No << "KVR Folder Delete"
        << int(QMessageBox::Warning) << QStringList{"いいえ(N)", "はい(Y)"};
    QTest::newRow("question, default yes")
        << "確認" << BoxIcon::Question << BoxButtons::YesNo << BoxAnswer::Yes << "確認" << int(QMessageBox::Question)
        << QStringList{"いいえ(N)", "はい(Y)"};
}

void WidgetPrompterTest::message()
{
    QFETCH(QString, title);
    QFETCH(BoxIcon, icon);
    QFETCH(BoxButtons, buttons);
    QFETCH(BoxAnswer, defaultButton);
    QFETCH(QString, shownTitle);
    QFETCH(int, shownIcon);
    QFETCH(QStringList, shownButtons);

    // The tags check that markup is shown literally: text() returns the same string whatever the
    // format, so textFormat() is compared as well.
    const QString text = QStringLiteral("一行目") + QLatin1Char('\n') + QStringLiteral("<b>二行目</b>");
    // Shows that the checks ran to their end. If one fails, the lambda returns early, this stays
    // false and the test function itself fails too.
    bool inspected = false;
    // Capturing by reference works because message() blocks until the box closes, so these locals
    // are still alive when the lambda runs.
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->windowTitle(), shownTitle);
        QCOMPARE(int(box->icon()), shownIcon);
        QCOMPARE(buttonTexts(box), shownButtons);
        QAbstractButton* expectedDefault = box->button(defaultButton == BoxAnswer::Ok        ? QMessageBox::Ok
                                                           : defaultButton == BoxAnswer::Yes ? QMessageBox::Yes
                                                                                             : QMessageBox::No);
        // defaultButton() returns a QPushButton pointer, while QCOMPARE wants both sides of one
        // type.
        QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), expectedDefault);
        inspected = true;
        box->defaultButton()->click();
    });
    WidgetPrompter prompter;
    QCOMPARE(prompter.message({text, title, icon, buttons, defaultButton}), defaultButton);
    QVERIFY(inspected);
}

void WidgetPrompterTest::overwriteQuestion_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << "はい" << int(OverwriteAnswer::Yes);
    QTest::newRow("no") << "いいえ" << int(OverwriteAnswer::No);
    QTest::newRow("yes to all") << "すべてはい" << int(OverwriteAnswer::YesToAll);
    QTest::newRow("no to all") << "すべていいえ" << int(OverwriteAnswer::NoToAll);
    // An empty label stands for pressing Escape instead of clicking, which has to count as No for
    // this one file.
    QTest::newRow("escape") << "" << int(OverwriteAnswer::No);
}

void WidgetPrompterTest::overwriteQuestion()
{
    QFETCH(QString, clicked);
    QFETCH(int, answer);
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        QVERIFY(box->text().endsWith(QStringLiteral("\n/tmp/展開/a.txt")));
        QCOMPARE(buttonTexts(box), (QStringList{"いいえ", "すべていいえ", "すべてはい", "はい"}));
        if (clicked.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Compares the raw label, unlike buttonTexts(), which strips '&'. If a label gained a
        // mnemonic, nothing would be clicked here and whenModalOpens() would reject the box.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == clicked)
                button->click();
    });
    WidgetPrompter prompter;
    QCOMPARE(int(prompter.askOverwrite(QStringLiteral("/tmp/展開/a.txt"))), answer);
}

void WidgetPrompterTest::openDialogPicksSeveralFilesOfEveryName()
{
    QTemporaryDir directory;
    // README has no dot and "b c.doc" has a space, the two cases that filters and typed names can
    // get wrong; a.txt is there to stay unpicked.
    for (const char* name : {"README", "a.txt", "b c.doc"}) {
        QFile file(directory.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    whenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("開く"));
        // The lookups below need Qt's own child widgets, which a native dialog would not offer.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("すべてのﾌｧｲﾙ (*.*)")});
        auto* model = dialog->findChild<QFileSystemModel*>();
        QVERIFY(model);
        // As a Qt wildcard "*.*" matches only names with a dot and would hide README, so the model
        // must have received "*" while the visible filter text stays unchanged.
        QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*")});
        // Typed as a user types them: selectFile() leaves the name box alone
        // whenever the box has the focus, which hangs on when the window
        // manager got round to activating the dialog.
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameBox);
        // Quotes separate the names, so the space inside "b c.doc" does not split it.
        nameBox->setText(QStringLiteral("\"README\" \"b c.doc\""));
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    WidgetPrompter prompter;
    QStringList picked =
        prompter.openFiles({QStringLiteral("開く"), QStringLiteral("すべてのﾌｧｲﾙ (*.*)"), directory.path()});
    // The order of the picked files is not part of the check; sorted, "README" precedes "b c.doc"
    // because capitals come first.
    picked.sort();
    QCOMPARE(picked, (QStringList{directory.filePath("README"), directory.filePath("b c.doc")}));
}

void WidgetPrompterTest::cancelledOpenDialogPicksNothing()
{
    whenModalOpens([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    WidgetPrompter prompter;
    QVERIFY(
        prompter.openFiles({QStringLiteral("開く"), QStringLiteral("すべてのﾌｧｲﾙ (*.*)"), QDir::tempPath()}).isEmpty());
}

void WidgetPrompterTest::directoryPickerIsTransientForItsOwner()
{
    QWidget frame;
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QWindow* transientParent = nullptr;
    QString shown;
    // Only records what it sees. The dialog is closed by the reject() in whenModalOpens(), which
    // lets pickDirectory() return.
    whenModalOpens([&](QWidget* modal) {
        shown = modal->objectName();
        transientParent = modal->windowHandle() ? modal->windowHandle()->transientParent() : nullptr;
    });
    WidgetPrompter prompter(&frame);
    prompter.pickDirectory();
    QCOMPARE(shown, QStringLiteral("Directory"));
    // The exposed frame has a window handle, so a picker without a transient parent leaves a null
    // pointer here and fails.
    QCOMPARE(transientParent, frame.windowHandle());
}

QTEST_MAIN(WidgetPrompterTest)
#include "widget_prompter_test.moc"
