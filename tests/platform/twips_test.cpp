// Twips to pixels in numbers: the layout tests compare places through the
// same conversion the windows use, so this one pins the conversion itself.

#include "Twips.h"

#include <QGuiApplication>
#include <QTest>

using namespace kvr;

class TwipsTest : public QObject {
    Q_OBJECT
private slots:
    void toPixels_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("pixels");
        QTest::newRow("an inch at 96 DPI") << 1440.0 << 96.0 << 96;
        QTest::newRow("an inch at 120 DPI") << 1440.0 << 120.0 << 120;
        QTest::newRow("the workspace window's width at 96 DPI") << 9540.0 << 96.0 << 636;
        QTest::newRow("the workspace window's width at 144 DPI") << 9540.0 << 144.0 << 954;
        QTest::newRow("one pixel is 15 twips at 96 DPI") << 15.0 << 96.0 << 1;
        QTest::newRow("half a pixel rounds up") << 7.5 << 96.0 << 1;
        QTest::newRow("less than half a pixel rounds down") << 7.0 << 96.0 << 0;
    }
    void toPixels()
    {
        QFETCH(double, twips);
        QFETCH(double, dpi);
        QFETCH(int, pixels);
        QCOMPARE(twips::toPixelsAt(twips, dpi), pixels);
    }

    void fromPixels()
    {
        QCOMPARE(twips::fromPixelsAt(96, 96.0), 1440.0);
        QCOMPARE(twips::fromPixelsAt(120, 120.0), 1440.0);
        QCOMPARE(twips::fromPixelsAt(1, 96.0), 15.0);
    }

    // The window tests run on the offscreen screen, which is 96 DPI.
    void screenOfTheTestsIs96Dpi()
    {
        QCOMPARE(twips::toPixelsX(1440), 96);
        QCOMPARE(twips::toPixelsY(1440), 96);
        QCOMPARE(twips::toPixels(9540, 4755), QSize(636, 317));
    }
};

QTEST_MAIN(TwipsTest)
#include "twips_test.moc"
