// "Local read" with the link kept: the values of a run reach a real server on
// 127.0.0.1, one 16-byte frame per good read of a flagged node, and the run panel shows
// the server status line.
#include "tests/upload/UploadFixture.h"

#include <QTest>

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Slave 1 serves the values; nothing answers at address 9.
const QString kMap = QStringLiteral("slave 1 holding 0 = 300 400 65535\n");

QByteArray Node(int k, const QByteArray& keys)
{
    return "[node_info" + QByteArray::number(k) + "]\nnode_name=N" + QByteArray::number(k)
        + "\ncommand=3\nalarm_mode=2\n" + keys + "\n";
}

// 1: flagged, device 1, reads 300. 2: not flagged. 3: flagged, its read fails. 4: flagged,
// device 4, reads 65535. 5: flagged but not in the run.
const QByteArray kNodes = Node(1, "run_read_flag=1\nnode=1\naddres=0\ndevice_id_flag=1\ndevice_id=1")
    + Node(2, "run_read_flag=1\nnode=1\naddres=1\ndevice_id=2")
    + Node(3, "run_read_flag=1\nnode=9\naddres=0\ndevice_id_flag=1\ndevice_id=3")
    + Node(4, "run_read_flag=1\nnode=1\naddres=2\ndevice_id_flag=1\ndevice_id=4")
    + Node(5, "run_read_flag=0\nnode=1\naddres=0\ndevice_id_flag=1\ndevice_id=5");

const QByteArray kNode1 = Hex("AA5500000100070001002C01806C55AA");
const QByteArray kNode4 = Hex("AA550000040007000100FFFF0F7055AA");

// Takes the station through the upload mode, where it connects to `server` with
// "Cloud service" ticked, to "Local read", with both pauses and the run time 0.
bool KeepLink(UploadStation& s, ServerSink& server)
{
    if (!s.Open(kNodes) || !s.LinkTo(server))
        return false;
    s.Choose("local");
    s.form->runPanel->nodePauseEdit->setText("0");
    s.form->runPanel->batchPauseEdit->setText("0");
    s.form->runPanel->runHoursEdit->setText("0");
    return s.form->modePanel->localReadButton->isChecked() && s.form->station.Upload().Link().Connected();
}

} // namespace

class KeptLinkTest : public QObject {
    Q_OBJECT
private slots:
    void runSendsFlaggedGoodReads();
    void linkEndedDuringARun();
};

void KeptLinkTest::runSendsFlaggedGoodReads()
{
    UploadStation s(kMap);
    ServerSink server;
    QVERIFY2(KeepLink(s, server), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    QCOMPARE(form.serverPanel->serverStatusLabel->parentWidget(), form.runPanel);
    QCOMPARE(form.serverPanel->serverStatusLabel->text(), QStringLiteral("The server connection is normal"));
    QVERIFY(form.serverPanel->serverStatusLabel->isVisible());

    form.runPanel->startButton->click();
    QVERIFY(form.station.Running());
    // Two passes over the five nodes: with both pauses 0 each tick visits one, and reads
    // it when it is in the run.
    for (int tick = 0; tick < 10; ++tick)
        QVERIFY(Tick(form));
    form.runPanel->stopButton->click();
    QVERIFY(!form.station.Running());
    QCOMPARE(form.outputPanel->log->LineCount(), 16);

    const QByteArray expected = kNode1 + kNode4 + kNode1 + kNode4;
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), expected.size(), 5000);
    QCOMPARE(server.received.toHex(' '), expected.toHex(' '));
    QVERIFY(form.station.Upload().Link().Connected());
    QVERIFY(s.station.messages.isEmpty());
}

void KeptLinkTest::linkEndedDuringARun()
{
    UploadStation s(kMap);
    ServerSink server;
    QVERIFY2(KeepLink(s, server), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    form.runPanel->startButton->click();
    QVERIFY(Tick(form));
    QTRY_COMPARE_WITH_TIMEOUT(server.received, kNode1, 5000);
    server.CloseClient();
    // Shown on the run panel as on the server panel; the run goes on without sending.
    QTRY_COMPARE_WITH_TIMEOUT(form.serverPanel->serverStatusLabel->text(),
                              QStringLiteral("The connection to the server is not normal"), 5000);
    QCOMPARE(form.serverPanel->serverStatusLabel->parentWidget(), form.runPanel);
    QVERIFY(form.station.Running());
    for (int tick = 0; tick < 9; ++tick)
        QVERIFY(Tick(form));
    QCOMPARE(form.outputPanel->log->LineCount(), 16);
    QTest::qWait(50);
    QCOMPARE(server.received, kNode1);
    form.runPanel->stopButton->click();
    QVERIFY(s.station.messages.isEmpty());
}

QTEST_MAIN(KeptLinkTest)
#include "KeptLink_test.moc"
