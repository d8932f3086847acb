/*
 * Builds a fixed-size, frameless modal window with the program's logo, title and credits, and lets
 * a timer alone end it. Showing the window centres it, zeroes the tick count and starts the timer.
 * Each tick goes to Timer1_Timer(), which on the third one stops the timer, raises m_unloading and
 * accepts the dialog. closeEvent() reads that same flag, so a close request before then is turned
 * down.
 */
#include "Splash.h"

#include "Credits.h"
#include "ImageLists.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace kvr {

namespace {

// Black is set explicitly so that the text does not follow the desktop's colours; the size may be
// fractional, such as 15.75 points.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, double points, bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSizeF(points);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

}  // namespace

Splash::Splash(QWidget* parent, int timerIntervalMs)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("Splash"));
    setModal(true);
    setFixedSize(twips::toPixels(6030, 3060));

    // The fixed dialog border, drawn by the window itself since it has no frame.
    auto* border = new QFrame(this);
    border->setFrameShape(QFrame::Panel);
    border->setFrameShadow(QFrame::Raised);
    border->setLineWidth(2);
    // rect() already has the final size because setFixedSize() ran above. The border is made
    // before fraMainFrame, so that frame stacks over it.
    border->setGeometry(rect());

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fraMainFrame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setGeometry(twips::toPixels(150, 60, 5730, 2880));

    auto* logo = new QLabel(frame);
    logo->setObjectName(QStringLiteral("picLogo"));
    logo->setPixmap(programIcon().pixmap(72, 72));
    logo->setGeometry(twips::toPixels(240, 480, 1200, 1200));
    logo->setAlignment(Qt::AlignCenter);

    QLabel* title = makeLabel(frame, QStringLiteral("lblTitle"), QStringLiteral("Kavrun"), 18, false);
    title->setGeometry(twips::toPixels(1800, 300, 3600, 540));
    QLabel* version = makeLabel(frame, QStringLiteral("lblProductName"), QStringLiteral("Ver1.00"), 15.75, true);
    version->setGeometry(twips::toPixels(1800, 900, 3600, 480));

    // The three credit lines: author, contact address, rights notice.
    makeLabel(frame, QStringLiteral("lblAuthor"), credits::author(), 12, false)
        ->setGeometry(twips::toPixels(1800, 1560, 3800, 360));
    makeLabel(frame, QStringLiteral("lblContact"), credits::contactAddress(), 9.75, false)
        ->setGeometry(twips::toPixels(1800, 2040, 3800, 300));
    makeLabel(frame, QStringLiteral("lblCopyright"), credits::rightsNotice(), 9.75, false)
        ->setGeometry(twips::toPixels(1800, 2400, 3800, 300));

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(timerIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &Splash::Timer1_Timer);
}

void Splash::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect placed = rect();
        placed.moveCenter(screen->geometry().center());
        move(placed.topLeft());
    }
    // Counting restarts with each showing, before the timer can deliver a tick.
    m_tickCount = 0;
    m_timer->start();
    QDialog::showEvent(event);
}

void Splash::Timer1_Timer()
{
    ++m_tickCount;
    // At the default 1000 ms the counts 1 and 2 pass and 3 closes the window, about three seconds
    // after it was shown.
    if (m_tickCount > 2) {
        m_timer->stop();
        // Must come before accept(): a close event sent on the way out would otherwise be ignored.
        m_unloading = true;
        accept();
    }
}

void Splash::keyPressEvent(QKeyEvent* event)
{
    // Escape would close a dialog; this one closes only by its timer.
    event->accept();
}

void Splash::closeEvent(QCloseEvent* event)
{
    if (m_unloading)
        event->accept();
    else
        event->ignore();
}

}  // namespace kvr
