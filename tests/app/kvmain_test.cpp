// The main frame: its place and size from the per-user store (defaults,
// values that hold no number), what it stores when it unloads, its status
// bar, its menus and the workspace window inside it.

#include "Document.h"
#include "support/FrameFixture.h"
#include "Geometry.h"
#include "Twips.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

using namespace kvr;
using namespace kvr::test;

// The tests that need a window build a FrameFixture, call load() on its frame and compare the
// result with values worked out through the twips helpers, so the expectations follow the screen's
// resolution. What the frame reads and stores passes through the geometry store as four texts in
// the order left, top, width, height. That store outlives a frame, which is why it is cleared
// before each test and why initTestCase() first moves the standard paths away from the user's own.
// The order inside a test matters: values go into the store before load(), and storeGeometry()
// comes after any move.
class KVMainTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void restoresStoredGeometry_data();
    void restoresStoredGeometry();
    void storesWhereTheFrameIs();
    void unmovedFrameStoresTheValuesItWasGiven();
    void minimisedFrameStoresNothing();
    void twipsTextHasNoTrailingZeros_data();
    void twipsTextHasNoTrailingZeros();

    void captionIconAndWorkspaceBackground();
    void statusBarPanels();
    void menuBarShowsTheWorkspaceMenus();
    void workspaceWindowIsFixedInsideTheFrame();
};

void KVMainTest::initTestCase()
{
    // From here on QStandardPaths answers with test locations, so this has to run before anything
    // asks it for a path.
    QStandardPaths::setTestModeEnabled(true);
}

void KVMainTest::init()
{
    // Qt Test calls init() before each data row too, so a row never sees what the row before it
    // stored.
    clearGeometryStore();
}

void KVMainTest::restoresStoredGeometry_data()
{
    // An empty list means that nothing is written, as opposed to four texts that hold nothing
    // usable.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QList<double>>("twips");

    const QList<double> defaults{1000, 1000, 6500, 6500};
    QTest::newRow("first start of a user") << QStringList{} << defaults;
    QTest::newRow("stored values") << QStringList{"2000", "1500", "9000", "7200"}
                                   << QList<double>{2000, 1500, 9000, 7200};
    QTest::newRow("fractions and blanks")
        << QStringList{" 1500.5 ", "750", "8000.25", "6000"} << QList<double>{1500.5, 750, 8000.25, 6000};
    // Each value falls back by itself: the first three texts give 1000, 1000 and 6500, while 7000
    // is kept.
    QTest::newRow("no number gives that value's default")
        << QStringList{"links", "", "12abc", "7000"} << QList<double>{1000, 1000, 6500, 7000};
    // 1e40 and -1e39 are finite as double but lie beyond single precision, which ends near 3.4e38,
    // so they count as no number here.
    QTest::newRow("not a finite number") << QStringList{"nan", "inf", "1e40", "-1e39"} << defaults;
    // "1,5" must be turned down as a whole, neither cut to 1 nor read as 1.5, so left becomes
    // 1000.
    QTest::newRow("a list is no number") << QStringList{"1,5", "2000", "9000", "7200"}
                                         << QList<double>{1000, 2000, 9000, 7200};
}

void KVMainTest::restoresStoredGeometry()
{
    QFETCH(QStringList, stored);
    QFETCH(QList<double>, twips);
    if (!stored.isEmpty())
        storeGeometryValues(stored);

    FrameFixture fixture;
    fixture.frame->load();
    KVMain& frame = *fixture.frame;
    // The comparison is in whole pixels, so fractions such as 1500.5 only have to round the way
    // the helpers do.
    QCOMPARE(frame.pos(), QPoint(twips::toPixelsX(twips[0]), twips::toPixelsY(twips[1])));
    QCOMPARE(frame.size(), twips::toPixels(twips[2], twips[3]));
}

void KVMainTest::storesWhereTheFrameIs()
{
    FrameFixture fixture;
    fixture.frame->load();
    fixture.frame->move(100, 50);
    fixture.frame->resize(500, 400);
    fixture.frame->storeGeometry();
    QCOMPARE(storedGeometryValues(),
             (QStringList{twipsText(twips::fromPixelsX(100)), twipsText(twips::fromPixelsY(50)),
                          twipsText(twips::fromPixelsX(500)), twipsText(twips::fromPixelsY(400))}));
    // The stored text must also lead back to the same pixel: left is parsed again and has to give
    // 100.
    double left = 0;
    QVERIFY(parseTwips(storedGeometryValues()[0], left));
    QCOMPARE(twips::toPixelsX(left), 100);
}

void KVMainTest::unmovedFrameStoresTheValuesItWasGiven()
{
    // At 15 twips a pixel, 1234.5 and 7001 fall between pixels (82.3 and 466.7). Values worked out
    // from the frame's pixels would differ, so the test passes only if the given ones are kept.
    storeGeometryValues({"1000", "1234.5", "6500", "7001"});
    FrameFixture fixture;
    fixture.frame->load();
    fixture.frame->storeGeometry();
    QCOMPARE(storedGeometryValues(), (QStringList{"1000", "1234.5", "6500", "7001"}));
}

void KVMainTest::minimisedFrameStoresNothing()
{
    storeGeometryValues({"2000", "2000", "8000", "8000"});
    FrameFixture fixture;
    fixture.frame->load();
    // The move makes the current place differ from the stored one, so a store that wrongly took
    // place would show.
    fixture.frame->move(10, 10);
    fixture.frame->showMinimized();
    // A window system may apply the state later, so this polls instead of checking once.
    QTRY_VERIFY(fixture.frame->isMinimized());
    fixture.frame->storeGeometry();
    QCOMPARE(storedGeometryValues(), (QStringList{"2000", "2000", "8000", "8000"}));
}

void KVMainTest::twipsTextHasNoTrailingZeros_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 1000.0 << "1000";
    QTest::newRow("half") << 2227.5 << "2227.5";
    QTest::newRow("negative") << -60.0 << "-60";
    // Seven significant digits remain, so 1234.56789 is rounded to 1234.568.
    QTest::newRow("single precision") << 1234.56789 << "1234.568";
}

void KVMainTest::twipsTextHasNoTrailingZeros()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(kvr::twipsText(value), text);
}

void KVMainTest::captionIconAndWorkspaceBackground()
{
    FrameFixture fixture;
    fixture.frame->load();
    QCOMPARE(fixture.frame->windowTitle(), QStringLiteral("Kavrun"));
    QVERIFY(!fixture.frame->windowIcon().isNull());
    QCOMPARE(fixture.frame->mdiArea()->background().color(), fixture.frame->palette().color(QPalette::Dark));
}

void KVMainTest::statusBarPanels()
{
    FrameFixture fixture;
    fixture.frame->load();
    QStatusBar* bar = fixture.frame->sbStatusBar();
    QVERIFY(bar);
    // 270 twips are 18 pixels at 96 dpi.
    QCOMPARE(bar->height(), twips::toPixelsY(270));
    auto* status = bar->findChild<QLabel*>(QStringLiteral("Panels(1)"));
    auto* date = bar->findChild<QLabel*>(QStringLiteral("Panels(2)"));
    auto* time = bar->findChild<QLabel*>(QStringLiteral("Panels(3)"));
    QVERIFY(status && date && time);
    QCOMPARE(status->text(), QStringLiteral("ｽﾃｰﾀｽ"));
    const QDate shownDate = QDate::fromString(date->text(), QStringLiteral("yyyy/MM/dd"));
    QVERIFY2(shownDate.isValid(), qPrintable(date->text()));
    // One day of slack covers midnight passing between the frame filling the label and this line.
    QVERIFY(qAbs(shownDate.daysTo(QDate::currentDate())) <= 1);
    QVERIFY2(QTime::fromString(time->text(), QStringLiteral("H:mm")).isValid(), qPrintable(time->text()));
    QVERIFY(status->x() < date->x() && date->x() < time->x());
}

void KVMainTest::menuBarShowsTheWorkspaceMenus()
{
    FrameFixture fixture;
    fixture.frame->load();
    QStringList titles;
    for (QAction* menu : fixture.frame->menuBar()->actions())
        titles.append(menu->text());
    QCOMPARE(titles, (QStringList{"ﾌｧｲﾙ(&F)", "設定(&T)", "ﾍﾙﾌﾟ(&H)"}));
}

void KVMainTest::workspaceWindowIsFixedInsideTheFrame()
{
    FrameFixture fixture;
    fixture.frame->load();
    QMdiSubWindow* window = fixture.frame->documentWindow();
    QCOMPARE(fixture.frame->mdiArea()->subWindowList(), QList<QMdiSubWindow*>{window});
    QCOMPARE(window->widget(), fixture.frame->document());
    QVERIFY(window->isVisible());
    // At 96 dpi this is 3 pixels from the left and 41 from the top of the MDI area.
    QCOMPARE(window->pos(), QPoint(twips::toPixelsX(45), twips::toPixelsY(615)));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(fixture.frame->document()->size(), twips::toPixels(9540, 4755));
    QCOMPARE(fixture.frame->document()->windowTitle(), QStringLiteral("Document"));
}

QTEST_MAIN(KVMainTest)
#include "kvmain_test.moc"
