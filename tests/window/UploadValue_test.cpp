// The upload of a polled value: the 16-byte frame of a polled value reaches a real server on 127.0.0.1
// only when "Cloud service" is ticked, the link is up and the node is flagged.
#include "tests/upload/UploadFixture.h"
#include "upload/ChannelFrame.h"

#include <QTest>

namespace {

// Node 1: device 1, flagged; node 2: no device_id key, flagged; node 3: flag 0 (the
// default); node 4: flag 2.
const QByteArray kNodes = "[n1]\nnode_name=A\nnode=1\ndevice_id_flag=1\ndevice_id=1\n"
                          "[n2]\nnode_name=B\nnode=1\ndevice_id_flag=1\n"
                          "[n3]\nnode_name=C\nnode=1\ndevice_id=3\n"
                          "[n4]\nnode_name=D\nnode=1\ndevice_id_flag=2\ndevice_id=4\n";

// The polled value of node `node` handed to the upload as a visit's record would be; a
// node not in the list has no record, so nothing of it can be flagged.
void Upload(MainWindow& form, int node, quint16 value)
{
    const bool listed = node >= 1 && node <= form.station.NodeCount();
    form.station.Upload().UploadValue(listed ? form.station.Nodes()[size_t(node)] : NodeRecord{}, value);
}

} // namespace

class UploadValueTest : public QObject {
    Q_OBJECT
private slots:
    void sends_data();
    void sends();
    void framesInOrder();
};

void UploadValueTest::sends_data()
{
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("link");
    QTest::addColumn<int>("node");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("all three hold") << true << true << 1 << 300
                                    << QByteArray::fromHex("AA5500000100070001002C01806C55AA");
    QTest::newRow("no device_id key, value 0")
        << true << true << 2 << 0 << QByteArray::fromHex("AA550000FFFF070001000000473055AA");
    QTest::newRow("value 65535") << true << true << 1 << 65535
                                 << QByteArray::fromHex("AA550000010007000100FFFF30B055AA");
    QTest::newRow("box unticked") << false << true << 1 << 300 << QByteArray();
    QTest::newRow("link down") << true << false << 1 << 300 << QByteArray();
    QTest::newRow("flag 0") << true << true << 3 << 300 << QByteArray();
    QTest::newRow("flag 2") << true << true << 4 << 300 << QByteArray();
    QTest::newRow("no such node") << true << true << 201 << 300 << QByteArray();
    QTest::newRow("node 0") << true << true << 0 << 300 << QByteArray();
}

void UploadValueTest::sends()
{
    QFETCH(bool, cloud);
    QFETCH(bool, link);
    QFETCH(int, node);
    QFETCH(int, value);
    QFETCH(QByteArray, expected);
    UploadStation s;
    QVERIFY2(s.Open(kNodes), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    ServerSink server;
    QVERIFY(s.LinkTo(server, cloud));
    if (!link)
        form.serverPanel->disconnectButton->click();
    Upload(form, node, quint16(value));
    if (expected.isEmpty()) {
        QTest::qWait(100);
        QVERIFY(server.received.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), expected.size(), 5000);
        QCOMPARE(server.received.toHex(' '), expected.toHex(' '));
    }
    QCOMPARE(form.outputPanel->log->LineCount(), 0);
    QVERIFY(s.station.messages.isEmpty());
}

void UploadValueTest::framesInOrder()
{
    UploadStation s;
    QVERIFY2(s.Open(kNodes), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    ServerSink server;
    QVERIFY(s.LinkTo(server));
    QByteArray expected;
    for (int value = 0; value < 50; ++value) {
        Upload(form, 1 + value % 4, quint16(value * 1000));
        if (value % 4 < 2)
            expected += UploadFrame(value % 4 == 0 ? 1 : 0xFFFF, quint16(value * 1000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), expected.size(), 5000);
    QCOMPARE(server.received, expected);
}

QTEST_MAIN(UploadValueTest)
#include "UploadValue_test.moc"
