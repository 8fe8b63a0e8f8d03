#include "app/icons.h"
#include "app/signalpipe.h"

#include <QImage>
#include <QSignalSpy>
#include <QSet>
#include <QTest>

#include <csignal>

class TestApp : public QObject
{
    Q_OBJECT

private slots:
    void icons_data();
    void icons();
    void signalReachesEventLoop_data();
    void signalReachesEventLoop();
};

void TestApp::icons_data()
{
    QTest::addColumn<QIcon>("icon");
    QTest::newRow("the setup dialog's icon") << setupIcon();
    QTest::newRow("the chat window's icon") << chatIcon();
}

void TestApp::icons()
{
    QFETCH(QIcon, icon);
    const QList<QSize> sizes = icon.availableSizes();
    QCOMPARE(sizes.size(), 2);
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(16, 16)));
    for (const QSize size : sizes) {
        const QImage image = icon.pixmap(size).toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 2 && colours.size() <= 16, qPrintable(QString::number(colours.size())));
    }
    QVERIFY(setupIcon().pixmap(32).toImage() != chatIcon().pixmap(32).toImage());
}

void TestApp::signalReachesEventLoop_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestApp::signalReachesEventLoop()
{
    QFETCH(int, signal);
    SignalPipe pipe;
    QVERIFY(pipe.isWatching());
    QSignalSpy spy(&pipe, &SignalPipe::signalled);
    // Without the handler this would end the test.
    std::raise(signal);
    QCOMPARE(spy.count(), 0); // nothing runs inside the handler
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), signal);
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
