// The network line against the slave simulator's Modbus TCP server on 127.0.0.1: open
// and close, reads and writes, every way a device can answer badly, a connection that
// goes and comes back, and what libmodbus alone makes of the same answers.
#include "link/NetworkPort.h"
#include "link/TcpLine.h"
#include "tests/support/Loopback.h"
#include "tests/support/SlaveSim.h"

#include <modbus.h>

#include <QElapsedTimer>
#include <QTest>
#include <memory>

Q_DECLARE_METATYPE(LineFailure)

namespace {

const QString kMap = QStringLiteral("holding 0..299 = 7\nholding 0 = 5 6\ninput 3 = 42\n");

TcpAddress AddressOf(const QString& port)
{
    TcpAddress a;
    const QString error = ParseNetworkPort(port, a);
    if (!error.isEmpty())
        qFatal("bad port text %s: %s", qPrintable(port), qPrintable(error));
    return a;
}

QList<int> Values(const LineResult& r)
{
    return QList<int>(r.values.begin(), r.values.end());
}

QList<int> Repeat(int value, int count)
{
    return QList<int>(count, value);
}

} // namespace

class TcpLineTest : public QObject {
    Q_OBJECT
private slots:
    void openReadClose();
    void openFailures_data();
    void openFailures();
    void connectBounded();
    void readsAndWrite();
    void splitAt125();
    void badArguments();
    void badAnswers_data();
    void badAnswers();
    void lateAnswerDropped();
    void longerResponseTimeout();
    void unitNotServed();
    void droppedWhileIdle();
    void reconnect();
    void deviceGoneAndBack();
    void twoMastersOneDevice();
    void byNameAndIPv6();
    void libraryAlone_data();
    void libraryAlone();
};

void TcpLineTest::openReadClose()
{
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()));
    QVERIFY(!line.IsOpen());
    QCOMPARE(line.Read(3, 1, 0, 1).Failure().failure, LineFailure::NotOpen);
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QVERIFY(line.IsOpen() && line.IsConnected());
    const LineResult r = line.Read(3, 1, 0, 2);
    QVERIFY(r.Ok());
    QCOMPARE(Values(r), (QList<int>{5, 6}));
    QCOMPARE(r.requests.size(), size_t(1));
    QVERIFY(r.requests[0].elapsedUs > 0);
    line.Close();
    QVERIFY(!line.IsOpen() && !line.IsConnected());
    const LineResult closed = line.Write(1, 0, 1);
    QCOMPARE(closed.Failure().failure, LineFailure::NotOpen);
    QCOMPARE(sim.Log(), QStringList{"slave=1 fn=03 addr=0 count=2 ok"});
    // Opened again, it connects again.
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QVERIFY(line.Read(3, 1, 0, 1).Ok());
}

void TcpLineTest::openFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");
    QTest::newRow("closed port") << "127.0.0.1"
                                 << "Connection refused";
    QTest::newRow("unknown name") << "station-test.invalid"
                                  << "Name or service not known";
}

void TcpLineTest::openFailures()
{
    QFETCH(QString, host);
    QFETCH(QString, reason);
    ClosedPort closed;
    TcpLine line(TcpAddress{host, closed.port});
    QString why;
    QVERIFY(!line.Open(why));
    QCOMPARE(why, reason);
    QVERIFY(!line.IsOpen());
    QCOMPARE(line.Read(3, 1, 0, 1).Failure().failure, LineFailure::NotOpen);
}

void TcpLineTest::connectBounded()
{
    HangingPort hanging;
    QVERIFY(hanging.Fill());
    TcpLine line(TcpAddress{"127.0.0.1", hanging.port});
    QString reason;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!line.Open(reason));
    const qint64 ms = clock.elapsed();
    QCOMPARE(reason, QStringLiteral("Connection timed out"));
    QVERIFY2(ms >= TcpLine::kConnectTimeoutMs - 50 && ms < TcpLine::kConnectTimeoutMs + 1000,
             qPrintable(QString::number(ms)));
}

void TcpLineTest::readsAndWrite()
{
    SlaveSim sim(kMap, {"--slave", "1", "--slave", "2", "--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QCOMPARE(Values(line.Read(4, 2, 3, 1)), QList<int>{42});
    const LineResult w = line.Write(2, 10, 65535);
    QVERIFY(w.Ok());
    QCOMPARE(w.requests.size(), size_t(1));
    QCOMPARE(Values(line.Read(3, 2, 10, 1)), QList<int>{65535});
    QCOMPARE(Values(line.Read(3, 1, 10, 1)), QList<int>{7}); // the other unit untouched
    // Beyond the map: the device's exception.
    QVERIFY(sim.SetMap("holding size 300"));
    const RequestOutcome e = line.Read(3, 1, 299, 2).Failure();
    QCOMPARE(e.failure, LineFailure::Exception);
    QCOMPARE(e.exception, 2);
    QCOMPARE(FailureText(e), QStringLiteral("exception 2 (illegal data address)"));
    const RequestOutcome we = line.Write(1, 300, 1).Failure();
    QCOMPARE(we.failure, LineFailure::Exception);
    QCOMPARE(we.exception, 2);
    QCOMPARE(sim.Log(),
             (QStringList{"slave=2 fn=04 addr=3 count=1 ok", "slave=2 fn=06 addr=10 value=65535 ok",
                          "slave=2 fn=03 addr=10 count=1 ok", "slave=1 fn=03 addr=10 count=1 ok",
                          "slave=1 fn=03 addr=299 count=2 exception 2", "slave=1 fn=06 addr=300 value=1 exception 2"}));
}

void TcpLineTest::splitAt125()
{
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    const LineResult r = line.Read(3, 1, 0, 247);
    QVERIFY(r.Ok());
    QCOMPARE(r.requests.size(), size_t(2));
    QCOMPARE(Values(r), (QList<int>{5, 6} + Repeat(7, 245)));
    QCOMPARE(line.Read(3, 1, 0, 125).requests.size(), size_t(1));
    // The second request fails: so does the read, with no values.
    QVERIFY(sim.SetMap("holding size 200"));
    const LineResult cut = line.Read(3, 1, 0, 247);
    QCOMPARE(cut.requests.size(), size_t(2));
    QVERIFY(cut.requests[0].Ok());
    QCOMPARE(cut.Failure().failure, LineFailure::Exception);
    QVERIFY(cut.values.empty());
    QCOMPARE(sim.Log(),
             (QStringList{"slave=1 fn=03 addr=0 count=125 ok", "slave=1 fn=03 addr=125 count=122 ok",
                          "slave=1 fn=03 addr=0 count=125 ok", "slave=1 fn=03 addr=0 count=125 ok",
                          "slave=1 fn=03 addr=125 count=122 exception 2"}));
}

void TcpLineTest::badArguments()
{
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    for (const LineResult& r : {line.Read(5, 1, 0, 1), line.Read(3, 1, 0, 0), line.Read(3, 1, 65535, 2),
                                line.Write(1, 0, 65536), line.Write(1, -1, 0)})
        QCOMPARE(r.Failure().failure, LineFailure::Other);
    QCOMPARE(sim.Log(), QStringList{}); // nothing sent
}

void TcpLineTest::badAnswers_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("write");
    QTest::addColumn<LineFailure>("failure");
    QTest::addColumn<bool>("reconnects");
    for (bool write : {false, true}) {
        const char* what = write ? "write" : "read";
        auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s, %s", what, name); };
        row("never answers") << "noreply" << write << LineFailure::NoAnswer << false;
        row("answers after the time-out") << "late 800" << write << LineFailure::NoAnswer << false;
        row("exception") << "exception 4" << write << LineFailure::Exception << false;
        row("another transaction id") << "wrongtid" << write << LineFailure::NoAnswer << false;
        row("wrong unit id") << "wrongunit" << write << LineFailure::WrongReply << false;
        row("wrong function") << "wrongfunction" << write << LineFailure::WrongReply << false;
        row("short reply") << "short" << write << LineFailure::NoAnswer << false;
        row("over-long reply") << "long" << write << LineFailure::WrongReply << false;
        row("closes mid-reply") << "close" << write << LineFailure::NoAnswer << true;
    }
}

// Each bad answer fails its request cleanly, and the next request works once the
// device behaves again: nothing of the bad answer is left to spoil it.
void TcpLineTest::badAnswers()
{
    QFETCH(QString, fault);
    QFETCH(bool, write);
    QFETCH(LineFailure, failure);
    QFETCH(bool, reconnects);
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QVERIFY(sim.SetFault(fault));
    QElapsedTimer clock;
    clock.start();
    const LineResult bad = write ? line.Write(1, 10, 8) : line.Read(3, 1, 0, 2);
    const qint64 ms = clock.elapsed();
    QCOMPARE(bad.requests.size(), size_t(1));
    QCOMPARE(bad.Failure().failure, failure);
    QVERIFY(bad.values.empty());
    if (failure == LineFailure::Exception)
        QCOMPARE(bad.Failure().exception, 4);
    // A failure that is no answer ends with the response time-out (plus the library's
    // pause between bytes of a reply that stops short), never much later.
    if (failure == LineFailure::NoAnswer && !reconnects)
        QVERIFY2(ms >= TcpLine::kResponseTimeoutMs - 20 && ms < 2 * TcpLine::kResponseTimeoutMs + 300,
                 qPrintable(QString::number(ms)));
    QCOMPARE(line.IsConnected(), !reconnects);
    QVERIFY(line.IsOpen());

    QVERIFY(sim.SetFault("none"));
    // Whatever the bad answer left behind has come by now (a late one at 800 ms).
    QTest::qWait(write ? 0 : 400);
    const LineResult good = line.Read(3, 1, 0, 3);
    QVERIFY2(good.Ok(), qPrintable(FailureText(good.Failure())));
    QCOMPARE(Values(good), (QList<int>{5, 6, 7}));
    QVERIFY(line.IsConnected());
}

// An answer that comes after the time-out, while the next request waits for its own,
// is dropped by its transaction id; the request gets its own answer.
void TcpLineTest::lateAnswerDropped()
{
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QVERIFY(sim.SetFault("late 600"));
    QCOMPARE(line.Read(3, 1, 0, 1).Failure().failure, LineFailure::NoAnswer); // at 500 ms
    QVERIFY(sim.SetFault("none"));
    // Sent at about 500 ms; the simulator answers in order: the late answer at 600 ms,
    // then this one.
    const LineResult next = line.Read(4, 1, 3, 1);
    QVERIFY2(next.Ok(), qPrintable(FailureText(next.Failure())));
    QCOMPARE(Values(next), QList<int>{42});
}

// A slow device given a longer response time-out (response_timeout) answers in time.
void TcpLineTest::longerResponseTimeout()
{
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()), 1200);
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QVERIFY(sim.SetFault("late 800"));
    const LineResult slow = line.Read(4, 1, 3, 1);
    QVERIFY2(slow.Ok(), qPrintable(FailureText(slow.Failure())));
    QCOMPARE(Values(slow), QList<int>{42});
    QVERIFY(slow.requests.front().elapsedUs >= 800000);
}

void TcpLineTest::unitNotServed()
{
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QCOMPARE(line.Read(3, 9, 0, 1).Failure().failure, LineFailure::NoAnswer);
    QVERIFY(line.Read(3, 1, 0, 1).Ok());
}

// A connection the device (or a gateway) closed while the line was idle is made again
// before the next request: no request is lost to it.
void TcpLineTest::droppedWhileIdle()
{
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine line(AddressOf(sim.TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QVERIFY(line.Read(3, 1, 0, 1).Ok());
    QCOMPARE(sim.Command("drop"), QString());
    QTest::qWait(50);
    const LineResult r = line.Read(3, 1, 0, 2);
    QVERIFY2(r.Ok(), qPrintable(FailureText(r.Failure())));
    QCOMPARE(Values(r), (QList<int>{5, 6}));
}

// A new connection for a new mode; a device out of reach then leaves the line open, for
// the next request to try again.
void TcpLineTest::reconnect()
{
    auto sim = std::make_unique<SlaveSim>(kMap, QStringList{"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    const int port = sim->TcpPortNumber();
    TcpLine line(AddressOf(sim->TcpPort()));
    QString reason;
    QVERIFY(!line.Reconnect(reason));
    QCOMPARE(reason, QStringLiteral("line not open"));
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QVERIFY(line.Reconnect(reason));
    QVERIFY(line.Read(3, 1, 0, 1).Ok());
    sim->Kill();
    QVERIFY(!line.Reconnect(reason));
    QCOMPARE(reason, QStringLiteral("Connection refused"));
    QVERIFY(line.IsOpen() && !line.IsConnected());
    sim = std::make_unique<SlaveSim>(kMap, QStringList{"--tcp", QStringLiteral("127.0.0.1:%1").arg(port)});
    QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    QCOMPARE(Values(line.Read(3, 1, 0, 2)), (QList<int>{5, 6}));
}

// The device vanishes: requests fail like a silent slave, each trying to connect again
// (refused at once); when it is back the next request connects and works.
void TcpLineTest::deviceGoneAndBack()
{
    auto sim = std::make_unique<SlaveSim>(kMap, QStringList{"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    const int port = sim->TcpPortNumber();
    TcpLine line(AddressOf(sim->TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QVERIFY(line.Read(3, 1, 0, 1).Ok());
    sim->Kill();
    for (int i = 0; i < 3; ++i) {
        const RequestOutcome o = line.Read(3, 1, 0, 1).Failure();
        QCOMPARE(o.failure, LineFailure::NoAnswer);
        QVERIFY(line.IsOpen());
        QVERIFY(!line.IsConnected());
    }
    QCOMPARE(line.Write(1, 0, 1).Failure().detail, QStringLiteral("Connection refused"));
    sim = std::make_unique<SlaveSim>(kMap, QStringList{"--tcp", QStringLiteral("127.0.0.1:%1").arg(port)});
    QVERIFY2(sim->IsReady(), qPrintable(sim->Error()));
    const LineResult back = line.Read(3, 1, 0, 2);
    QVERIFY2(back.Ok(), qPrintable(FailureText(back.Failure())));
    QCOMPARE(Values(back), (QList<int>{5, 6}));
    QVERIFY(line.IsConnected());
}

// TCP lets several masters reach one device: nothing is locked.
void TcpLineTest::twoMastersOneDevice()
{
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    TcpLine first(AddressOf(sim.TcpPort()));
    TcpLine second(AddressOf(sim.TcpPort()));
    QString reason;
    QVERIFY2(first.Open(reason), qPrintable(reason));
    QVERIFY2(second.Open(reason), qPrintable(reason));
    QVERIFY(first.Write(1, 20, 11).Ok());
    QCOMPARE(Values(second.Read(3, 1, 20, 1)), QList<int>{11});
    QCOMPARE(Values(first.Read(3, 1, 20, 1)), QList<int>{11});
}

void TcpLineTest::byNameAndIPv6()
{
    {
        SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
        QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
        TcpLine line(TcpAddress{"localhost", sim.TcpPortNumber()});
        QString reason;
        QVERIFY2(line.Open(reason), qPrintable(reason));
        QVERIFY(line.Read(3, 1, 0, 1).Ok());
    }
    SlaveSim sim6(kMap, {"--tcp", "[::1]:0"});
    if (!sim6.IsReady())
        QSKIP("no IPv6 loopback here");
    QVERIFY(sim6.TcpPort().startsWith("tcp://[::1]:"));
    TcpLine line(AddressOf(sim6.TcpPort()));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    QCOMPARE(Values(line.Read(3, 1, 0, 2)), (QList<int>{5, 6}));
}

void TcpLineTest::libraryAlone_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("first"); // what modbus_read_registers returns, faulted
    QTest::addColumn<int>("error"); // and errno then
    QTest::addColumn<int>("after"); // the next read, the fault cleared
    // The unit id of a reply is not checked: another device's values count as good.
    QTest::newRow("wrong unit id accepted") << "wrongunit" << 2 << 0 << 2;
    // A reply's bytes beyond its count stay in the socket and spoil every later read.
    QTest::newRow("over-long reply spoils the next") << "long" << 2 << 0 << -1;
    // So does an answer that came late.
    QTest::newRow("late answer spoils the next") << "late 600" << -1 << int(ETIMEDOUT) << -1;
    // A closed connection stays closed.
    QTest::newRow("closed connection not made again") << "close" << -1 << int(ECONNRESET) << -1;
    // Checked by the library itself, failed at once.
    QTest::newRow("another transaction id") << "wrongtid" << -1 << int(EMBBADDATA) << 2;
}

// What the library makes of the same answers without the line's checks: the reasons for
// them, kept here so that a library that starts doing them shows.
void TcpLineTest::libraryAlone()
{
    QFETCH(QString, fault);
    QFETCH(int, first);
    QFETCH(int, error);
    QFETCH(int, after);
    SlaveSim sim(kMap, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    modbus_t* ctx = modbus_new_tcp_pi("127.0.0.1", QByteArray::number(sim.TcpPortNumber()).constData());
    QVERIFY(ctx);
    modbus_set_slave(ctx, 1);
    QCOMPARE(modbus_connect(ctx), 0);
    QVERIFY(sim.SetFault(fault));
    uint16_t values[2];
    errno = 0;
    const int rc = modbus_read_registers(ctx, 0, 2, values);
    const int rcErrno = rc < 0 ? errno : 0;
    QVERIFY(sim.SetFault("none"));
    QTest::qWait(200);
    const int next = modbus_read_registers(ctx, 0, 2, values);
    modbus_close(ctx);
    modbus_free(ctx);
    QCOMPARE(rc, first);
    QCOMPARE(rcErrno, error);
    QCOMPARE(next, after);
}

QTEST_GUILESS_MAIN(TcpLineTest)
#include "TcpLine_test.moc"
