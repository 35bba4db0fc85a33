// The demo's server upload as the README walks through it, with the demo's config and
// register map and the receiving server: a frame pushed on the line is logged, decoded,
// forwarded and printed by the receiver; then "Local read" keeps the link and the
// values of the flagged nodes arrive there.
#include "tests/upload/UploadFixture.h"

#include <QFile>
#include <QTest>

class UploadDemoTest : public QObject {
    Q_OBJECT
private slots:
    void wholePath();
};

void UploadDemoTest::wholePath()
{
    ReceiverProgram receiver;
    QVERIFY(receiver.Port() != 0);
    UploadStation s(QString::fromUtf8(DemoFile("registers.map")), {"--slave", "1", "--slave", "2"});
    // The demo script names the simulator's line; the receiver here has a port of its own.
    QByteArray config = DemoFile("config.ini");
    QVERIFY(config.contains("\nport=COM1\n") && config.contains("\nserver=localhost\n"));
    config.replace("\nport=COM1\n", "\nport=" + s.sim.DevicePath().toUtf8() + "\n");
    config.replace("\nserver_port=3003\n", "\nserver_port=" + QByteArray::number(receiver.Port()) + "\n");
    QVERIFY2(s.OpenWith(config), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;

    s.Choose("upload");
    form.serverPanel->cloudServiceBox->setChecked(true);
    form.serverPanel->connectButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(form.serverPanel->serverStatusLabel->text(),
                              QStringLiteral("The server connection is normal"), 5000);
    QVERIFY(receiver.Lines(1).value(0).startsWith("connected 127.0.0.1:"));

    QVERIFY(s.sim.Push(QByteArray::fromHex("AA5500000100070002002C010500C32F55AA")));
    QTRY_COMPARE_WITH_TIMEOUT(form.outputPanel->log->LineCount(), 5, 5000);
    QCOMPARE(form.outputPanel->log->Line(4), QStringLiteral("Channel 2:5"));
    QCOMPARE(receiver.Lines(1), QStringList{"channel frame: device 1, 2 channels: 300 5"});

    s.Choose("local");
    QVERIFY(form.station.Upload().Link().Connected());
    form.runPanel->nodePauseEdit->setText("0");
    form.runPanel->batchPauseEdit->setText("0");
    form.runPanel->startButton->click();
    // One pass over the six nodes, five of them in the run.
    for (int tick = 0; tick < 6; ++tick)
        QVERIFY(Tick(form));
    form.runPanel->stopButton->click();
    QCOMPARE(receiver.Lines(2), (QStringList{"value frame: device 1, value 250", "value frame: device 2, value 820"}));
    QVERIFY(receiver.Silent(200));
    QVERIFY(s.station.messages.isEmpty());
}

QTEST_MAIN(UploadDemoTest)
#include "Demo_test.moc"
