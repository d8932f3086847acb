/*
 * Builds a modal version dialog whose fixed layout is given in twips and converted to pixels as
 * each control is created. The constructor creates the controls once, and showing the dialog
 * places it over its opener. The system information button tries a launcher and falls back to a
 * message box when nothing started.
 */
#include "About.h"

#include "Credits.h"
#include "ImageLists.h"
#include "Prompter.h"
#include "Twips.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace kvr {

namespace {

// The parent owns the new control through Qt, so callers keep the pointer only to adjust it
// further. Positions are in twips, relative to the parent.
template <typename Control>
Control* placed(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* control = new Control(parent);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(twips::toPixels(left, top, width, height));
    return control;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height)
{
    QLabel* control = placed<QLabel>(parent, name, left, top, width, height);
    control->setText(text);
    return control;
}

// One line of an etched separator, drawn from x1 to x2 at y like a line control.
void separatorLine(QWidget* parent, const char* name, int x1, int x2, int y, const QColor& colour)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    // Both ends are converted separately and then subtracted, so rounding a width cannot shift the
    // right end away from x2.
    const int left = twips::toPixelsX(x1);
    line->setGeometry(left, twips::toPixelsY(y), twips::toPixelsX(x2) - left, 1);
    line->setFrameShape(QFrame::NoFrame);
    // With no frame shape the widget draws nothing itself; filling the background with the
    // palette's Window colour is what makes the line visible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
}

}  // namespace

About::About(Prompter& prompter, SystemInfo systemInfo, QWidget* opener)
    : QDialog(opener), m_prompter(prompter), m_systemInfo(std::move(systemInfo)), m_opener(opener)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報 KVR"));
    // A fixed dialog border: a caption and a close box, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twips::toPixels(5835, 3630));
    setModal(true);
    // Closing only hides the dialog, so its lifetime stays with its owner or the opener, its Qt
    // parent.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();
}

const QString& About::noSystemInfoText()
{
    static const QString text = QStringLiteral("現時点ではｼｽﾃﾑ情報を使用できません");
    return text;
}

void About::buildControls()
{
    QLabel* picIcon = placed<QLabel>(this, "picIcon", 240, 240, 540, 540);
    picIcon->setAutoFillBackground(true);
    QPalette iconPalette = picIcon->palette();
    iconPalette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    picIcon->setPalette(iconPalette);
    picIcon->setAlignment(Qt::AlignCenter);
    // The size was set by placed, and passing the pixel ratio keeps the icon sharp on scaled
    // screens.
    picIcon->setPixmap(programIcon().pixmap(picIcon->size(), devicePixelRatio()));

    QLabel* lblTitle = label(this, "lblTitle", QStringLiteral("Kavrun"), 1050, 240, 4185, 480);
    QFont titleFont = lblTitle->font();
    titleFont.setPointSizeF(18);
    lblTitle->setFont(titleFont);
    QPalette titlePalette = lblTitle->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::black);
    lblTitle->setPalette(titlePalette);

    QLabel* lblVersion = label(this, "lblVersion", QStringLiteral("Ver1.00  10/MAR/1999"), 1050, 780, 4092, 225);
    lblVersion->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    label(this, "lblCopyright", credits::rightsNotice(), 360, 1140, 5115, 255);
    label(this, "lblAuthor", credits::author(), 2220, 1560, 3255, 255);

    // Etched: a grey line with a white one just below it.
    separatorLine(this, "Line1(1)", 225, 5657, 2430, QColor(0x80, 0x80, 0x80));
    // At 15 twips a pixel, 2430 and 2445 become rows 162 and 163, so the two one-pixel lines
    // touch.
    separatorLine(this, "Line1(0)", 225, 5657, 2445, Qt::white);

    auto* cmdSysInfo = placed<QPushButton>(this, "cmdSysInfo", 2460, 2640, 1452, 345);
    cmdSysInfo->setText(QStringLiteral("ｼｽﾃﾑ情報(&S)..."));
    // Push buttons in a dialog are auto-default, so this one would take Enter from OK whenever it
    // had the focus.
    cmdSysInfo->setAutoDefault(false);
    connect(cmdSysInfo, &QPushButton::clicked, this, &About::cmdSysInfo_Click);

    // OK is the default button (Enter); Esc closes the dialog like pressing it.
    auto* cmdOK = placed<QPushButton>(this, "cmdOK", 4200, 2640, 1467, 345);
    cmdOK->setText(QStringLiteral("OK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);

    label(this, "Label6", QStringLiteral("KVRに関する一般的な質問、お問い合わせは、E-Mail をご利用ください。"), 180,
          3240, 5535, 255);

    // Otherwise the focus could start on cmdSysInfo, which was created first.
    cmdOK->setFocus();
}

void About::showEvent(QShowEvent* event)
{
    // The base class may position the dialog itself, so it must run before the move below.
    QDialog::showEvent(event);
    // Centred over the window that opened it.
    if (!m_opener)
        return;
    const QRect openerArea(m_opener->mapToGlobal(QPoint(0, 0)), m_opener->size());
    // The frame includes the caption and borders, and move places a window by its frame's corner,
    // so the whole window is centred, not just its contents.
    QRect frame = frameGeometry();
    frame.moveCenter(openerArea.center());
    move(frame.topLeft());
}

void About::cmdSysInfo_Click()
{
    // A successful start shows nothing here; the message is only for a launch that failed.
    if (m_systemInfo.start().started)
        return;
    m_prompter.message(
        MessageBoxRequest{noSystemInfoText(), QStringLiteral("Kavrun"), BoxIcon::None, BoxButtons::Ok, BoxAnswer::Ok});
}

}  // namespace kvr
