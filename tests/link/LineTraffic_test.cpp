// The frames each line shows for the traffic view, against the slave simulator: on the
// serial line over a pseudo-terminal and on Modbus TCP on 127.0.0.1, a row for every
// kind (a good read, a write, an exception, a bad CRC, no answer, another slave's reply,
// a dropped connection), the bytes as they went, bytes left on the line, a device that
// never stops sending, and nothing at all while nobody listens.
#include "link/FrameText.h"
#include "link/LineFrames.h"
#include "link/NetworkPort.h"
#include "link/RtuLine.h"
#include "link/TcpLine.h"
#include "tests/support/SlaveSim.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QtTest>
#include <memory>

// The test data has a LineFailure column, and a type has to be known to Qt's meta-type system
// before addColumn and QFETCH can carry it in a QVariant.
Q_DECLARE_METATYPE(LineFailure)

namespace {

// Short, so that the rows without an answer take little time.
constexpr int kTimeoutMs = 200;

// The frames a line published, as the station's thread gets them.
struct Collector {
    LineFrames frames;
    std::vector<LineFrame> seen;
    QMetaObject::Connection connection;
    Collector()
    {
        // This connection is also what makes the frames listened to. The lambda holds this, so a
        // Collector has to stay where it was made.
        connection = QObject::connect(&frames, &LineFrames::FramesSeen, [this](const std::vector<LineFrame>& f) { seen.insert(seen.end(), f.begin(), f.end()); });
    }
    std::vector<LineFrame> Take()
    {
        // Delivers the calls already posted to frames at once, without running the event loop, so
        // the rows of a finished request can be read straight after it.
        QCoreApplication::sendPostedEvents(&frames, QEvent::MetaCall);
        // Leaves seen empty, so each Take gives only the rows that came since the last one.
        return std::exchange(seen, {});
    }
};

// "received 2: 1 register": direction or event, slave, decoding.
QStringList Brief(const std::vector<LineFrame>& frames)
{
    QStringList out;
    // An event has its text where a frame has its direction, and often no decoding. Its row then
    // ends in the colon and a space, as in "connection closed 1: ".
    for (const LineFrame& f : frames)
        out << QStringLiteral("%1 %2: %3").arg(DirectionText(f)).arg(f.slave).arg(f.decoding);
    return out;
}

std::unique_ptr<ModbusLine> OpenLine(bool tcp, SlaveSim& sim)
{
    std::unique_ptr<ModbusLine> line;
    if (tcp) {
        TcpAddress address;
        ParseNetworkPort(sim.TcpPort(), address);
        line = std::make_unique<TcpLine>(address, kTimeoutMs);
    } else {
        RtuSettings settings;
        settings.portNumber = 1;
        settings.devicePath = sim.DevicePath();
        settings.responseTimeoutMs = kTimeoutMs;
        line = std::make_unique<RtuLine>(settings, std::chrono::milliseconds(0));
    }
    QString reason;
    // A line that fails to open is only warned about and still returned. The test then fails at
    // its first check of a read or write.
    if (!line->Open(reason))
        qWarning("open: %s", qPrintable(reason));
    return line;
}

QByteArray RandomBytes(int count)
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator random(29);
    QByteArray bytes(count, '\0');
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

} // namespace

class LineTrafficTest : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void bytesAsSent_data();
    void bytesAsSent();
    void staleBytesShown();
    void deviceThatNeverStops();
    void nothingWhileNobodyListens();
};

void LineTrafficTest::rows_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("write");
    QTest::addColumn<LineFailure>("failure");
    QTest::addColumn<QStringList>("rows");
    const QString sentRead = QStringLiteral("sent 1: read holding 10..11");
    // Made from the constant, so the expected row follows a change of the timeout. The 1 after it
    // is the slave asked.
    const QString noAnswer = QStringLiteral("no answer after %1 ms 1: ").arg(kTimeoutMs);
    // These four cases must give the same rows on both lines, so they are written once and added
    // for each.
    for (const bool tcp : {false, true}) {
        const char* on = tcp ? "tcp" : "rtu";
        QTest::addRow("%s good read", on) << tcp << "none" << false << LineFailure::None
                                          << QStringList{sentRead, "received 1: 2 registers"};
        QTest::addRow("%s write", on) << tcp << "none" << true << LineFailure::None
                                      << QStringList{"sent 1: write register 5 = 1234",
                                                     "received 1: register 5 = 1234"};
        QTest::addRow("%s exception", on) << tcp << "exception 2" << false << LineFailure::Exception
                                          << QStringList{sentRead, "received 1: exception 2 (illegal data address)"};
        QTest::addRow("%s no answer", on) << tcp << "noreply" << false << LineFailure::NoAnswer
                                          << QStringList{sentRead, noAnswer};
    }
    // The spoilt reply gives one row, not two: the event takes the place of "received" and the
    // bytes are still decoded.
    QTest::newRow("rtu CRC error") << false << "badcrc" << false << LineFailure::CrcError
                                   << QStringList{sentRead, "CRC error 1: 2 registers"};
    // The reply is shown under the slave it names, 2. The event after it goes under the slave that
    // was asked, 1.
    QTest::newRow("rtu wrong slave") << false << "wrongunit" << false << LineFailure::WrongReply
                                     << QStringList{sentRead, "received 2: 2 registers",
                                                    "wrong reply (slave 2, not 1) 1: "};
    // The reply decodes well by itself, so its row looks like a good one. Brief leaves the
    // function out, and only the event row tells the difference.
    QTest::newRow("rtu wrong function") << false << "wrongfunction" << false << LineFailure::WrongReply
                                        << QStringList{sentRead, "received 1: 2 registers", "wrong reply 1: "};
    QTest::newRow("tcp wrong unit") << true << "wrongunit" << false << LineFailure::WrongReply
                                    << QStringList{sentRead, "received 2: 2 registers",
                                                   "wrong reply (unit 2, not 1) 1: "};
    // The failure is the same as for a timeout. Only the row's text says that the connection was
    // closed.
    QTest::newRow("tcp connection closed") << true << "close" << false << LineFailure::NoAnswer
                                           << QStringList{sentRead, "connection closed 1: "};
}

void LineTrafficTest::rows()
{
    QFETCH(bool, tcp);
    QFETCH(QString, fault);
    QFETCH(bool, write);
    QFETCH(LineFailure, failure);
    QFETCH(QStringList, rows);
    // Registers 10 and 11 hold 7 and 8. Port 0 lets the system choose a free port, which OpenLine
    // then asks the simulator for.
    SlaveSim sim("holding 10 = 7 8\n", tcp ? QStringList{"--tcp", "127.0.0.1:0"} : QStringList{});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Collector collector;
    auto line = OpenLine(tcp, sim);
    // The line keeps using the collector's frames, so the collector is declared first and is
    // destroyed after the line.
    line->SetFrames(&collector.frames);
    QVERIFY(sim.SetFault(fault));
    const LineResult result = write ? line->Write(1, 5, 1234) : line->Read(3, 1, 10, 2);
    QCOMPARE(result.Failure().failure, failure);
    // The whole list is compared, so a row too many or out of order fails as well.
    QCOMPARE(Brief(collector.Take()), rows);
}

void LineTrafficTest::bytesAsSent_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("reply");
    // RTU with its CRC; TCP with its MBAP header (the first transaction is 1).
    QTest::newRow("rtu") << false << "01 03 00 0A 00 02 E4 09" << "01 03 04 00 07 00 08 4A 34";
    // The header's length counts the unit and the PDU: 1 + 5 = 6 in the request, 1 + 6 = 7 in the
    // reply. The reply repeats the transaction number, and there is no CRC.
    QTest::newRow("tcp") << true << "00 01 00 00 00 06 01 03 00 0A 00 02" << "00 01 00 00 00 07 01 03 04 00 07 00 08";
}

void LineTrafficTest::bytesAsSent()
{
    QFETCH(bool, tcp);
    QFETCH(QString, request);
    QFETCH(QString, reply);
    SlaveSim sim("holding 10 = 7 8\n", tcp ? QStringList{"--tcp", "127.0.0.1:0"} : QStringList{});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Collector collector;
    auto line = OpenLine(tcp, sim);
    line->SetFrames(&collector.frames);
    QVERIFY(line->Read(3, 1, 10, 2).Ok());
    const std::vector<LineFrame> frames = collector.Take();
    // A failed QCOMPARE leaves the test here, so the two frames indexed below do exist.
    QCOMPARE(frames.size(), size_t(2));
    QCOMPARE(HexText(frames[0].bytes, frames[0].length), request);
    QCOMPARE(HexText(frames[1].bytes, frames[1].length), reply);
    QCOMPARE(frames[0].function, 3);
    // Both frames may fall in the same millisecond, so equal times are allowed.
    QVERIFY(frames[0].msecs <= frames[1].msecs);
}

void LineTrafficTest::staleBytesShown()
{
    // 260 random bytes the device sent unasked: dropped before the request, and shown.
    SlaveSim sim("holding 10 = 7 8\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Collector collector;
    auto line = OpenLine(false, sim);
    line->SetFrames(&collector.frames);
    // 260 bytes are the most a row keeps, so the noise can be compared whole.
    const QByteArray noise = RandomBytes(260);
    QVERIFY(sim.Push(noise));
    // The ping stands between the push and the read so that the noise is already waiting when the
    // request starts. Coming later, it could run into the reply.
    QVERIFY(sim.Command("ping").isEmpty());
    const LineResult result = line->Read(3, 1, 10, 2);
    QVERIFY(result.Ok());
    QCOMPARE(result.values, (std::vector<quint16>{7, 8}));
    const std::vector<LineFrame> frames = collector.Take();
    // The dropped bytes come before the request's own row, under the slave about to be asked. They
    // are not decoded, since noise need not be a frame.
    QCOMPARE(Brief(frames),
             (QStringList{"stale bytes dropped 1: ", "sent 1: read holding 10..11", "received 1: 2 registers"}));
    QCOMPARE(frames[0].bytes, noise);
    QCOMPARE(frames[0].length, 260);
}

void LineTrafficTest::deviceThatNeverStops()
{
    // A device that keeps sending: each request drops what it finds, no row keeps more
    // than a frame's bytes, and once the device is quiet the rows are a request and its
    // reply again.
    SlaveSim sim("holding 10 = 7 8\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Collector collector;
    auto line = OpenLine(false, sim);
    line->SetFrames(&collector.frames);
    const QByteArray babble = RandomBytes(20000);
    for (int part = 0; part < babble.size(); part += 2000)
        QVERIFY(sim.Push(babble.mid(part, 2000)));
    int reads = 0;
    std::vector<LineFrame> last;
    // Reads may fail while the babble lasts, and that is accepted. What must hold on each turn is
    // the limit on the bytes a row keeps.
    for (; reads < 50; ++reads) {
        const LineResult result = line->Read(3, 1, 10, 2);
        last = collector.Take();
        for (const LineFrame& frame : last) {
            QVERIFY(frame.bytes.size() <= LineFrame::kMaxBytes);
            // The length counts the bytes that came, so it may be more than the bytes kept, but
            // not less.
            QVERIFY(frame.length >= frame.bytes.size());
        }
        // A good result is not enough: a read can succeed after dropping stale bytes, which adds a
        // third row. Two rows mean the line was quiet.
        if (result.Ok() && last.size() == 2)
            break;
    }
    // The loop leaves with reads at 50 only if no read was both good and free of extra rows.
    QVERIFY(reads < 50);
    QCOMPARE(Brief(last), (QStringList{"sent 1: read holding 10..11", "received 1: 2 registers"}));
}

void LineTrafficTest::nothingWhileNobodyListens()
{
    SlaveSim sim("holding 10 = 7 8\n");
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Collector collector;
    // Takes away the only listener, while the line is still given the frames below.
    QObject::disconnect(collector.connection);
    QVERIFY(!collector.frames.Listening());
    auto line = OpenLine(false, sim);
    line->SetFrames(&collector.frames);
    QVERIFY(line->Read(3, 1, 10, 2).Ok());
    // Asks the queue itself, not the collector: with its slot disconnected the collector would be
    // empty even if frames had been queued.
    QVERIFY(collector.frames.Take().empty());
}

QTEST_GUILESS_MAIN(LineTrafficTest)
#include "LineTraffic_test.moc"
