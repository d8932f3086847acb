/*
 * Builds the settings dialog in code, fills it from the settings variables and hands its values to
 * storeOptions on OK. The constructor creates and connects the controls before load() sets them,
 * so load()'s own selection already runs the radio button handlers. New paths reach the two
 * directory boxes through the picker, and the shared store's connection waits in m_connection
 * until OK. OK checks that connection first, then stores it and the settings. Cancel drops the
 * boxes' contents and the connection, but not the extraction mode, which the radio buttons write
 * straight into the settings.
 */
#include "Options.h"

#include "DirectorySelect.h"
#include "DirectoryValues.h"
#include "OptionsApply.h"
#include "Prompter.h"
#include "SharedStoreDialog.h"
#include "SharedStoreSetting.h"
#include "Twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kvr {

namespace {

// The container is passed last, so Control needs a constructor whose last parameter is its parent;
// that parent then owns the control. The geometry is in twips relative to the container: at 96 DPI
// a left of 180 becomes 180 * 96 / 1440 = 12 pixels.
template <typename Control, typename... Arguments>
Control* makeControl(QWidget* container, const QString& name, int left, int top, int width, int height,
                     Arguments&&... arguments)
{
    auto* control = new Control(std::forward<Arguments>(arguments)..., container);
    control->setObjectName(name);
    control->setGeometry(twips::toPixels(left, top, width, height));
    return control;
}

QPushButton* makeButton(QWidget* container, const QString& name, const QString& caption, int left, int top, int width,
                        int height)
{
    // No button takes Enter: a focused button answers Space, as any button does.
    auto* button = makeControl<QPushButton>(container, name, left, top, width, height, caption);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

Options::Options(Settings& settings, Prompter& prompter, QString& Dir_Select, QWidget* parent, FileWriter& writer)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_settings(settings), m_prompter(prompter), m_dirSelect(Dir_Select), m_writer(writer)
{
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("環境設定"));
    setFixedSize(twips::toPixels(6240, 4950));
    buildControls();
    load();
}

void Options::buildControls()
{
    m_frame1 = makeControl<QGroupBox>(this, QStringLiteral("Frame1"), 180, 180, 5895, 2475,
                                      QStringLiteral("チェックアウト関係"));
    m_frame2 =
        makeControl<QGroupBox>(m_frame1, QStringLiteral("Frame2"), 300, 240, 5295, 1755, QStringLiteral("解凍ｵﾌﾟｼｮﾝ"));
    m_option1 = makeControl<QRadioButton>(m_frame2, QStringLiteral("Option1"), 240, 360, 2175, 180,
                                          QStringLiteral("ディレクトリ付解凍"));
    m_option2 = makeControl<QRadioButton>(m_frame2, QStringLiteral("Option2"), 240, 660, 1935, 255,
                                          QStringLiteral("指定ディレクトリ解凍"));
    const QLabel* label1 = makeControl<QLabel>(m_frame2, QStringLiteral("Label1"), 540, 1020, 1755, 255,
                                               QStringLiteral("解凍ディレクトリ設定"));
    m_text1 = makeControl<QLineEdit>(m_frame2, QStringLiteral("Text1"), 2220, 960, 2895, 270);
    // Typing is shut out, so a newly chosen path has to pass the check in command1Clicked().
    m_text1->setReadOnly(true);
    // A screen reader names each box by its label, not by the frame around it.
    m_text1->setAccessibleName(label1->text());
    m_command1.append(
        makeButton(m_frame2, QStringLiteral("Command1(0)"), QStringLiteral("ディレクトリ選択"), 3600, 1320, 1515, 315));

    m_frame3 = makeControl<QGroupBox>(this, QStringLiteral("Frame3"), 180, 2760, 5895, 1635,
                                      QStringLiteral("チェックイン関係"));
    m_check1 = makeControl<QCheckBox>(m_frame3, QStringLiteral("Check1"), 420, 360, 1755, 255,
                                      QStringLiteral("既存ファイル削除"));
    const QLabel* label4 = makeControl<QLabel>(m_frame3, QStringLiteral("Label4"), 420, 900, 1995, 255,
                                               QStringLiteral("文書管理ディレクトリ設定"));
    m_text3 = makeControl<QLineEdit>(m_frame3, QStringLiteral("Text3"), 420, 1200, 3135, 255);
    m_text3->setReadOnly(true);
    m_text3->setAccessibleName(label4->text());
    // Placed on the window over Frame3, level with Text3; made after the frame so it stays on top.
    m_command1.append(
        makeButton(this, QStringLiteral("Command1(1)"), QStringLiteral("ディレクトリ選択"), 3900, 3960, 1515, 315));

    m_cmdCancel = makeButton(this, QStringLiteral("cmdCancel"), QStringLiteral("ｷｬﾝｾﾙ"), 3780, 4500, 1095, 375);
    m_cmdOK = makeButton(this, QStringLiteral("cmdOK"), QStringLiteral("OK"), 4980, 4500, 1095, 375);
    // Beside the window's own buttons, where the layout leaves room.
    m_cmdSharedStore =
        makeButton(this, QStringLiteral("cmdSharedStore"), QStringLiteral("共有文書庫..."), 180, 4500, 1695, 375);
    connect(m_cmdSharedStore, &QPushButton::clicked, this, &Options::cmdSharedStoreClicked);

    // A selection takes effect at once and outlives a cancelled dialog.
    connect(m_option1, &QRadioButton::toggled, this, [this](bool checked) {
        // toggled also fires for the button being switched off; without this test that signal
        // could store the mode just left.
        if (checked)
            m_settings.Tenkai_Option = 1;
    });
    connect(m_option2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            m_settings.Tenkai_Option = 0;
    });
    // index is captured by value because the handler runs after the loop has ended. It is the
    // position in m_command1: 0 for the extraction directory, 1 for the management directory.
    for (int index = 0; index < m_command1.size(); ++index)
        connect(m_command1[index], &QPushButton::clicked, this, [this, index] { command1Clicked(index); });
    // Esc reaches QDialog::reject, the same as this button.
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cmdOK, &QPushButton::clicked, this, &Options::cmdOKClicked);
}

void Options::load()
{
    // Any value but 1 selects Option2, whose handler then stores 0: a Tenkai_Option of 2 is
    // already 0 once the dialog is open.
    if (m_settings.Tenkai_Option == 1)
        m_option1->setChecked(true);
    else
        m_option2->setChecked(true);
    m_text1->setText(m_settings.Tenkai_Dir);
    m_text3->setText(m_settings.Kanri_Dir);
    // 0 (not set) and 2 (keep) both show as an unchecked box.
    m_check1->setChecked(m_settings.File_Delete == 1);
    m_connection = readSharedStoreConnection();
}

void Options::cmdSharedStoreClicked()
{
    SharedStoreDialog dialog(m_connection, this);
    if (dialog.exec() == QDialog::Accepted)
        m_connection = dialog.connection();
}

void Options::command1Clicked(int index)
{
    // Dir_Select takes the picker's outcome before the check, so a refused path stays there while
    // the text box keeps its old text.
    const QString& chosen = applyDirectoryChoice(m_dirSelect, m_prompter.pickDirectory());
    if (isDirSelectCancelled(chosen))
        return;
    if (const std::optional<MessageBoxRequest> refused = settingsDirectoryRefusal(chosen)) {
        m_prompter.message(*refused);
        return;
    }
    (index == 0 ? m_text1 : m_text3)->setText(chosen);
}

void Options::cmdOKClicked()
{
    // An empty connection means the personal store and needs no check. A refused one returns
    // before either write, and the dialog stays open for a correction.
    if (!m_connection.isEmpty()) {
        if (const std::optional<QString> refused = sharedConnectionRefusal(m_connection)) {
            m_prompter.message({*refused, QStringLiteral("KVR 共有文書庫"), BoxIcon::Stop});
            return;
        }
    }
    if (m_connection != readSharedStoreConnection())
        writeSharedStoreConnection(m_connection);
    // Filled by position, so the order must follow OptionsInput: swapping the two directory texts
    // would still compile.
    const OptionsInput input{m_option1->isChecked(), m_option2->isChecked(), m_text1->text(), m_text3->text(),
                             m_check1->isChecked()};
    const IniWriteResult written = storeOptions(m_settings, input, m_writer);
    if (!written.ok)
        m_prompter.message(settingsNotWrittenBox(written.error));
    // Closes as accepted even when the file was not written, since the variables already hold the
    // new values.
    accept();
}

}  // namespace kvr
