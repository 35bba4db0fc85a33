// Where a window of the station opens: wholly on the screen that holds the main window.
#include "window/StationWindows.h"

#include <QTest>

// Pure geometry: each row gives a client size, the frame around it, the main window's rectangle
// and the screen's free area, and expects the client rectangle without the frame.
class StationWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void placeOnScreen_data();
    void placeOnScreen();
};

void StationWindowsTest::placeOnScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("over");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QRect left(0, 0, 1920, 1050);     // a screen with a panel at the bottom
    const QRect right(1920, 0, 1280, 1024); // a second screen on its right
    const QMargins none;
    const QMargins frame(4, 24, 4, 4);
    // The spare space is halved: 100 + (1018 - 960) / 2 = 129 and 100 + (672 - 560) / 2 = 156.
    QTest::newRow("centred on the main window")
        << QSize(960, 560) << none << QRect(100, 100, 1018, 672) << left << QRect(129, 156, 960, 560);
    // The outer size 968 x 588 is centred, giving 129, 156; the client area then starts 4 further
    // right and 24 further down.
    QTest::newRow("frame counted") << QSize(960, 560) << frame << QRect(100, 100, 1026, 700) << left
                                   << QRect(133, 180, 960, 560);
    // Centring would give x = 1529 and a right edge at 2489, so x moves back to 1920 - 960 = 960.
    QTest::newRow("main window near the right edge")
        << QSize(960, 560) << none << QRect(1500, 100, 1018, 672) << left << QRect(960, 156, 960, 560);
    QTest::newRow("main window on the second screen")
        << QSize(960, 560) << frame << QRect(2000, 300, 1026, 700) << right << QRect(2033, 380, 960, 560);
    QTest::newRow("main window partly above the screen")
        << QSize(960, 560) << frame << QRect(100, -400, 1026, 700) << left << QRect(133, 24, 960, 560);
    // The frame takes 8 of 1280 and 28 of 1024, leaving 1272 x 996.
    QTest::newRow("larger than the screen: shrunk, title bar on it")
        << QSize(1600, 1200) << frame << QRect(1920, 0, 1280, 1024) << right << QRect(1924, 24, 1272, 996);
    QTest::newRow("small screen") << QSize(960, 560) << none << QRect(0, 0, 1018, 672) << QRect(0, 0, 800, 600)
                                  << QRect(0, 40, 800, 560);
}

void StationWindowsTest::placeOnScreen()
{
    QFETCH(QSize, size);
    QFETCH(QMargins, frame);
    QFETCH(QRect, over);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    const QRect client = PlaceOnScreen(size, frame, over, available);
    QCOMPARE(client, placed);
    // Adds the frame again, since the title bar must be on the screen too.
    QVERIFY(available.contains(client.marginsAdded(frame)));
}

QTEST_APPLESS_MAIN(StationWindowsTest)
#include "StationWindows_test.moc"
