// The serial line behind the line interface, against the simulator: what each request
// reports (the reason of a failure, the response time), the split of long reads, a line
// that is not open; the words for each reason.
#include "link/RtuLine.h"
#include "tests/support/SlaveSim.h"

#include <QTest>
#include <cerrno>
#include <cstring>

// Runs RtuLine against a simulated slave and checks the LineResult of reads and writes: one
// RequestOutcome for each request tried, plus the register values when the read succeeded. A test
// starts a SlaveSim, builds the line on its device path and calls Open before the first request;
// commands to the running simulator then change its map or inject a fault. The text tests at the
// end need no simulator, as they pass hand-made outcomes to FailureText. This declaration lets
// LineFailure be a column type in the test tables.
Q_DECLARE_METATYPE(LineFailure)

namespace {

RtuSettings SettingsFor(const SlaveSim& sim)
{
    RtuSettings settings;
    settings.portNumber = 4;
    // The path is what ties the line to this simulator; the port number is the same for all lines
    // made here.
    settings.devicePath = sim.DevicePath();
    return settings;
}

} // namespace

class RtuLineTest : public QObject {
    Q_OBJECT
private slots:
    void failures_data();
    void failures();
    void splitRead();
    void write();
    void notOpen();
    void openFails();
    void failureText_data();
    void failureText();
};

// Each row is judged on the same request, two registers from address 5. With "map holding size 5"
// the valid addresses are 0 to 4, so the read falls outside and brings exception 2. The delays of
// 200 and 700 ms lie on either side of the 500 ms time-out. A slave that is not there looks the
// same as a silent one.
void RtuLineTest::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("slave");
    QTest::addColumn<LineFailure>("failure");
    QTest::addColumn<int>("exception");
    QTest::newRow("answered") << "" << 1 << LineFailure::None << 0;
    QTest::newRow("answered late, within the time-out") << "fault late 200" << 1 << LineFailure::None << 0;
    QTest::newRow("silent") << "fault noreply" << 1 << LineFailure::NoAnswer << 0;
    QTest::newRow("too late") << "fault late 700" << 1 << LineFailure::NoAnswer << 0;
    QTest::newRow("no such slave") << "" << 9 << LineFailure::NoAnswer << 0;
    QTest::newRow("bad CRC") << "fault badcrc" << 1 << LineFailure::CrcError << 0;
    QTest::newRow("exception 2") << "map holding size 5" << 1 << LineFailure::Exception << 2;
    QTest::newRow("exception 6") << "fault exception 6" << 1 << LineFailure::Exception << 6;
    QTest::newRow("exception 11") << "fault exception 11" << 1 << LineFailure::Exception << 11;
}

void RtuLineTest::failures()
{
    QFETCH(QString, fault);
    QFETCH(int, slave);
    QFETCH(LineFailure, failure);
    QFETCH(int, exception);
    SlaveSim sim("slave 1 holding 0 = 1 2 3 4 5 6 7 8 9 10\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    RtuLine line(SettingsFor(sim));
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    // Sent after the line is open, so that the fault affects the request and not the opening. An
    // empty reply from Command means that the simulator accepted the text.
    if (!fault.isEmpty())
        QCOMPARE(sim.Command(fault), QString());
    // Function 3, address 5, count 2: register 0 holds 1, so registers 5 and 6 hold 6 and 7.
    const LineResult result = line.Read(3, slave, 5, 2);
    QCOMPARE(result.requests.size(), size_t(1));
    const RequestOutcome& request = result.requests.front();
    QCOMPARE(request.failure, failure);
    QCOMPARE(request.exception, exception);
    QCOMPARE(result.Ok(), failure == LineFailure::None);
    // Failure() can be asked after a success as well; it then reports None.
    QCOMPARE(result.Failure().failure, failure);
    // A failed read must hand out no values at all. The extra parentheses around the vector keep
    // its comma from splitting the macro's arguments.
    if (result.Ok())
        QCOMPARE(result.values, (std::vector<quint16>{6, 7}));
    else
        QVERIFY(result.values.empty());
    // From the request to the reply or the time-out (500 ms).
    QVERIFY(request.elapsedUs > 0);
    // elapsedUs is in microseconds, so the 500 ms time-out is 500000. A smaller value would mean
    // that the line gave up early.
    if (failure == LineFailure::NoAnswer)
        QVERIFY2(request.elapsedUs >= 500000, qPrintable(QString::number(request.elapsedUs)));
    if (fault == "fault late 200")
        QVERIFY(request.elapsedUs >= 200000);
    // The next request is not confused by a late reply to this one.
    QCOMPARE(sim.Command("fault none"), QString());
    // In the "too late" row the reply is due 700 ms after the request, while the read gave up at
    // 500. Waiting 300 ms more lets it arrive before the next request goes out, so the line has to
    // discard those stale bytes instead of taking them for the new answer.
    QTest::qWait(300);
    const LineResult next = line.Read(3, 1, 0, 1);
    QVERIFY(next.Ok());
    QCOMPARE(next.values, std::vector<quint16>{1});
}

void RtuLineTest::splitRead()
{
    SlaveSim sim("slave 1 holding size 300\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    RtuLine line(SettingsFor(sim));
    QString reason;
    QVERIFY(line.Open(reason));
    // A Modbus read carries at most 125 registers, so 247 take two requests: 125 from address 10,
    // then 122 from address 135. The log check below looks for that second one.
    LineResult result = line.Read(4, 1, 10, 247);
    QVERIFY(result.Ok());
    QCOMPARE(result.requests.size(), size_t(2));
    QCOMPARE(result.values.size(), size_t(247));
    QVERIFY(sim.WaitForLog("addr=135 count=122"));
    // The second request fails: each request reported, the read as a whole failed.
    QCOMPARE(sim.Command("map holding size 200"), QString());
    // Registers 0 to 124 exist, but the second request covers 125 to 246 and the map now ends at
    // 199. Failure() has to return the outcome of the request that failed, not that of the first.
    result = line.Read(3, 1, 0, 247);
    QCOMPARE(result.requests.size(), size_t(2));
    QVERIFY(result.requests[0].Ok());
    QCOMPARE(result.requests[1].failure, LineFailure::Exception);
    QCOMPARE(result.requests[1].exception, 2);
    QVERIFY(!result.Ok());
    QCOMPARE(FailureText(result.Failure()), QStringLiteral("exception 2 (illegal data address)"));
    // The first failing request ends the read.
    QCOMPARE(sim.Command("fault noreply"), QString());
    result = line.Read(3, 1, 0, 247);
    QCOMPARE(result.requests.size(), size_t(1));
    QCOMPARE(result.Failure().failure, LineFailure::NoAnswer);
}

void RtuLineTest::write()
{
    SlaveSim sim("slave 1 holding size 10\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    RtuLine line(SettingsFor(sim));
    QString reason;
    QVERIFY(line.Open(reason));
    // 65535 is the largest value a register holds; reading it back shows that it is kept unsigned
    // and does not turn into -1.
    QVERIFY(line.Write(1, 3, 65535).Ok());
    QCOMPARE(line.Read(3, 1, 3, 1).values, std::vector<quint16>{65535});
    // The map has ten registers, 0 to 9, so address 20 is refused by the slave itself, unlike the
    // oversized value further down.
    const LineResult refused = line.Write(1, 20, 1);
    QCOMPARE(refused.Failure().failure, LineFailure::Exception);
    QCOMPARE(refused.Failure().exception, 2);
    // A value beyond 16 bits is refused before anything is sent.
    QCOMPARE(FailureText(line.Write(1, 3, 65536).Failure()), QStringLiteral("other (not sent)"));
}

void RtuLineTest::notOpen()
{
    SlaveSim sim("slave 1 holding size 10\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    RtuLine line(SettingsFor(sim));
    QVERIFY(!line.IsOpen());
    // Both calls run before the loop body starts. Although nothing is sent, each result still
    // holds one request, so a caller can ask for the failure without first checking for an empty
    // list.
    for (const LineResult& result : {line.Read(3, 1, 0, 1), line.Write(1, 0, 1)}) {
        QCOMPARE(result.requests.size(), size_t(1));
        QCOMPARE(result.Failure().failure, LineFailure::NotOpen);
        QCOMPARE(FailureText(result.Failure()), QStringLiteral("line not open"));
    }
    QString reason;
    // The failed calls above must not spoil the line: it can still be opened, and after Close it
    // reports NotOpen again.
    QVERIFY(line.Open(reason));
    line.Close();
    QVERIFY(!line.IsOpen());
    QCOMPARE(line.Read(3, 1, 0, 1).Failure().failure, LineFailure::NotOpen);
    // An empty log shows that none of the calls reached the slave.
    QVERIFY(sim.Log().isEmpty());
}

void RtuLineTest::openFails()
{
    RtuSettings settings;
    settings.portNumber = 4;
    settings.devicePath = QStringLiteral("/nonexistent/ttyS4");
    RtuLine missing(settings);
    QString reason;
    QVERIFY(!missing.Open(reason));
    // OpenError keeps the system's error number, and the reason is the system's own text for it in
    // the local encoding.
    QCOMPARE(missing.OpenError(), ENOENT);
    QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(ENOENT)));
    // Settings the library refuses: nothing is tried.
    SlaveSim sim;
    settings.devicePath = sim.DevicePath();
    // The device path now comes from a simulator, so the parity is what gets refused. No system
    // call has failed in that case, and OpenError stays 0.
    settings.parity = "x";
    RtuLine refused(settings);
    QVERIFY(!refused.Open(reason));
    QCOMPARE(refused.OpenError(), 0);
}

// The failure is stored as a plain int here and cast back in the test. A code without a name, such
// as 7, gives the number with no brackets, and None gives an empty text.
void RtuLineTest::failureText_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("exception");
    QTest::addColumn<QString>("text");
    const int exception = int(LineFailure::Exception);
    QTest::newRow("none") << int(LineFailure::None) << 0 << "";
    QTest::newRow("no answer") << int(LineFailure::NoAnswer) << 0 << "no answer";
    QTest::newRow("CRC") << int(LineFailure::CrcError) << 0 << "CRC error";
    QTest::newRow("wrong reply") << int(LineFailure::WrongReply) << 0 << "wrong reply";
    QTest::newRow("not open") << int(LineFailure::NotOpen) << 0 << "line not open";
    QTest::newRow("exception 1") << exception << 1 << "exception 1 (illegal function)";
    QTest::newRow("exception 2") << exception << 2 << "exception 2 (illegal data address)";
    QTest::newRow("exception 3") << exception << 3 << "exception 3 (illegal data value)";
    QTest::newRow("exception 4") << exception << 4 << "exception 4 (server device failure)";
    QTest::newRow("exception 5") << exception << 5 << "exception 5 (acknowledge)";
    QTest::newRow("exception 6") << exception << 6 << "exception 6 (server device busy)";
    QTest::newRow("exception 7, no name") << exception << 7 << "exception 7";
    QTest::newRow("exception 8") << exception << 8 << "exception 8 (memory parity error)";
    QTest::newRow("exception 10") << exception << 10 << "exception 10 (gateway path unavailable)";
    QTest::newRow("exception 11") << exception << 11 << "exception 11 (gateway target device failed to respond)";
}

void RtuLineTest::failureText()
{
    QFETCH(int, failure);
    QFETCH(int, exception);
    QFETCH(QString, text);
    RequestOutcome outcome;
    outcome.failure = LineFailure(failure);
    outcome.exception = exception;
    QCOMPARE(FailureText(outcome), text);
    // libmodbus's own error numbers, as the line maps them.
    if (outcome.failure == LineFailure::Exception) {
        // libmodbus numbers its exception errors upwards from 112345678, so exception 2 is error
        // 112345680 and has to come back from RequestFailure as 2.
        const RequestOutcome mapped = RequestFailure(112345678 + exception);
        QCOMPARE(mapped.failure, LineFailure::Exception);
        QCOMPARE(mapped.exception, exception);
    }
}

QTEST_GUILESS_MAIN(RtuLineTest)
#include "RtuLine_test.moc"
