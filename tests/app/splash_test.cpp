// The splash window: modal, closed by the third tick of its timer and by
// nothing else, with the title and version texts and the three credit lines.

#include "Credits.h"
#include "Splash.h"
#include "Twips.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using kvr::Splash;

class SplashTest : public QObject {
    Q_OBJECT
private slots:
    void timerRunsAtOneSecond();
    void closesOnTheThirdTick();
    void userCannotCloseIt();
    void layout();
};

void SplashTest::timerRunsAtOneSecond()
{
    Splash splash;
    splash.show();
    QCOMPARE(splash.Timer1()->interval(), 1000);
    QVERIFY(splash.Timer1()->isActive());
    QVERIFY(splash.isModal());
}

void SplashTest::closesOnTheThirdTick()
{
    Splash splash(nullptr, 30);
    QList<qint16> ticksWhileOpen;
    connect(splash.Timer1(), &QTimer::timeout, this, [&] {
        if (splash.isVisible())
            ticksWhileOpen.append(splash.Tick_Count());
    });
    QCOMPARE(splash.exec(), int(QDialog::Accepted));
    QCOMPARE(splash.Tick_Count(), qint16(3));
    // The handler counting the ticks runs after the splash's own: it sees the
    // window still open after ticks one and two only.
    QCOMPARE(ticksWhileOpen, (QList<qint16>{1, 2}));
    QVERIFY(!splash.Timer1()->isActive());
}

void SplashTest::userCannotCloseIt()
{
    Splash splash;
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QTest::keyClick(&splash, Qt::Key_Escape);
    QVERIFY(!splash.close());
    QVERIFY(splash.isVisible());
}

void SplashTest::layout()
{
    Splash splash;
    splash.show();
    QCOMPARE(splash.size(), kvr::twips::toPixels(6030, 3060));
    QCOMPARE(splash.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
    auto* title = splash.findChild<QLabel*>(QStringLiteral("lblTitle"));
    auto* version = splash.findChild<QLabel*>(QStringLiteral("lblProductName"));
    QVERIFY(title && version);
    QCOMPARE(title->text(), QStringLiteral("Kavrun"));
    QCOMPARE(title->font().pointSizeF(), 18.0);
    QCOMPARE(version->text(), QStringLiteral("Ver1.00"));
    QCOMPARE(version->font().pointSizeF(), 15.75);
    QVERIFY(version->font().bold());
    auto* logo = splash.findChild<QLabel*>(QStringLiteral("picLogo"));
    QVERIFY(logo && !logo->pixmap().isNull());

    // Three credit lines, top to bottom: author, contact address, rights notice.
    QStringList credits;
    QList<int> tops;
    for (const char* name : {"lblAuthor", "lblContact", "lblCopyright"}) {
        auto* line = splash.findChild<QLabel*>(QLatin1String(name));
        QVERIFY2(line, name);
        credits << line->text();
        tops << line->y();
    }
    QCOMPARE(credits[0], kvr::credits::author());
    QVERIFY2(QRegularExpression(QStringLiteral("^E-Mail: [^@ ]+@[^@ ]+$")).match(credits[1]).hasMatch(),
             qPrintable(credits[1]));
    QVERIFY2(credits[2].startsWith(QStringLiteral("Copyright (C) ")), qPrintable(credits[2]));
    QVERIFY(tops[0] < tops[1] && tops[1] < tops[2]);
}

QTEST_MAIN(SplashTest)
#include "splash_test.moc"
