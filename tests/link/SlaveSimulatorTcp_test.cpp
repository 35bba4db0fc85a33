// The slave simulator as a Modbus TCP server: raw requests on a socket, the answers it
// gives byte for byte, its faults, and the serial line it serves beside it.
#include "link/RtuLine.h"
#include "tests/support/SlaveSim.h"

#include <QProcess>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client socket on 127.0.0.1:port, or -1.
int ConnectTo(int port)
{
    // SOCK_CLOEXEC keeps the descriptor out of child processes; a simulator started later would
    // otherwise inherit it and could hold the connection open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends a request and returns what comes back within 300 ms; "closed" is added when the
// server ends the connection.
QByteArray Exchange(int fd, const QByteArray& request)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
    // end the whole test program. The text returned matches no expected answer, so the caller's
    // comparison fails.
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return "send failed";
    QByteArray reply;
    pollfd p{fd, POLLIN, 0};
    // The 300 ms start again after each piece, so an answer in several parts is collected whole,
    // and even a complete answer costs one more wait. Silence gives an empty array.
    while (::poll(&p, 1, 300) > 0) {
        char buf[300];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // Zero is an orderly end by the server and a negative value an error such as a reset; both
        // count as closed.
        if (n <= 0) {
            reply += "closed";
            break;
        }
        reply.append(buf, n);
    }
    return reply;
}

// fromHex() skips characters that are not hex digits, so the spaces only group the fields:
// transaction, protocol, length, unit, function, data.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// Tests send hand-written Modbus TCP frames through ConnectTo() and Exchange() and compare two
// things: the bytes that come back, and the simulator's log of how it understood the request. The
// log also tells apart cases that look alike to the client, such as a unit that is not served and
// a reply held back by a fault.
class SlaveSimulatorTcpTest : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void faults_data();
    void faults();
    void garbageClosesConnection();
    void dropCommand();
    void serialAndTcpShareMap();
    void badTcpOption_data();
    void badTcpOption();
};

void SlaveSimulatorTcpTest::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("log");
    // The length field counts from the unit id on: 6 bytes in the request, and 7 in the answer for
    // unit, function, byte count and two registers holding 5 and 6.
    QTest::newRow("read holding") << Hex("1234 0000 0006 01 03 0000 0002") << Hex("1234 0000 0007 01 03 04 0005 0006")
                                  << "slave=1 fn=03 addr=0 count=2 ok";
    QTest::newRow("read input") << Hex("0001 0000 0006 02 04 000A 0001") << Hex("0001 0000 0005 02 04 02 0009")
                                << "slave=2 fn=04 addr=10 count=1 ok";
    QTest::newRow("write") << Hex("FFFF 0000 0006 01 06 0003 04D2") << Hex("FFFF 0000 0006 01 06 0003 04D2")
                           << "slave=1 fn=06 addr=3 value=1234 ok";
    // The map below has 100 holding registers, 0 to 99, so address 0x64 = 100 is the first one
    // outside. An exception answer sets the top bit of the function, 03 to 83, and carries the
    // code 2.
    QTest::newRow("beyond the map") << Hex("0002 0000 0006 01 03 0064 0001") << Hex("0002 0000 0003 01 83 02")
                                    << "slave=1 fn=03 addr=100 count=1 exception 2";
    QTest::newRow("other function") << Hex("0003 0000 0002 01 11") << Hex("0003 0000 0003 01 91 01")
                                    << "slave=1 fn=11 exception 1";
    // A unit that is not served gets silence: the empty array also says that the connection was
    // not closed.
    QTest::newRow("unit not served") << Hex("0004 0000 0006 09 03 0000 0001") << QByteArray()
                                     << "slave=9 fn=03 addr=0 count=1 ignored";
    QTest::newRow("read coils") << Hex("0007 0000 0006 01 01 0000 0001") << Hex("0007 0000 0004 01 01 01 00")
                                << "slave=1 fn=01 addr=0 count=1 ok";
    QTest::newRow("read discrete inputs") << Hex("0006 0000 0006 02 02 0000 0003") << Hex("0006 0000 0004 02 02 01 00")
                                          << "slave=2 fn=02 addr=0 count=3 ok";
    QTest::newRow("write coil") << Hex("0008 0000 0006 01 05 0002 FF00") << Hex("0008 0000 0006 01 05 0002 FF00")
                                << "slave=1 fn=05 addr=2 value=65280 ok";
    // Ten coils need two data bytes, so the length is 9: unit, function, address (2), count (2),
    // byte count and data (2). The answer repeats only address and count.
    QTest::newRow("write coils") << Hex("0005 0000 0009 01 0F 0000 000A 02 CD01") << Hex("0005 0000 0006 01 0F 0000 000A")
                                 << "slave=1 fn=0F addr=0 count=10 ok";
    QTest::newRow("write registers") << Hex("0009 0000 000B 01 10 0001 0002 04 1234 5678")
                                     << Hex("0009 0000 0006 01 10 0001 0002") << "slave=1 fn=10 addr=1 count=2 ok";
    // Address 0x63 = 99 with two registers touches 99 and 100. The first exists, but the request
    // as a whole is refused, with function 10 becoming 90.
    QTest::newRow("write registers beyond the map") << Hex("000A 0000 000B 01 10 0063 0002 04 1234 5678")
                                                    << Hex("000A 0000 0003 01 90 02")
                                                    << "slave=1 fn=10 addr=99 count=2 exception 2";
}

void SlaveSimulatorTcpTest::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QString, log);
    // Port 0 lets the system pick a free port, so tests do not collide; TcpPortNumber() then gives
    // the real one.
    SlaveSim sim("holding 0 = 5 6\ninput 10 = 9\nholding size 100\n",
                 {"--slave", "1", "--slave", "2", "--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QVERIFY(sim.TcpPort().startsWith("tcp://127.0.0.1:"));
    const int fd = ConnectTo(sim.TcpPortNumber());
    QVERIFY(fd >= 0);
    // Sent in two pieces: a request is framed by its header's length, not by its segments.
    QCOMPARE(Exchange(fd, request.left(3)), QByteArray());
    // The first three bytes end inside the seven-byte header, and the Exchange() above waited its
    // 300 ms without an answer. Only these remaining bytes complete the request.
    QCOMPARE(Exchange(fd, request.mid(3)), answer);
    ::close(fd);
    QCOMPARE(sim.Log(), QStringList{log});
}

void SlaveSimulatorTcpTest::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("log");
    // The undisturbed answer. Most rows below differ from it in one respect, such as 0101 becoming
    // 0102 for wrongtid.
    const QByteArray good = Hex("0101 0000 0007 01 03 04 0005 0006");
    QTest::newRow("none") << "none" << good << "slave=1 fn=03 addr=0 count=2 ok";
    QTest::newRow("noreply") << "noreply" << QByteArray() << "slave=1 fn=03 addr=0 count=2 noreply";
    QTest::newRow("exception") << "exception 4" << Hex("0101 0000 0003 01 83 04")
                               << "slave=1 fn=03 addr=0 count=2 exception 4";
    // The delay of 600 ms outlasts the wait in Exchange(), so the client sees nothing although the
    // request is handled normally.
    QTest::newRow("late, past the 300 ms") << "late 600" << QByteArray() << "slave=1 fn=03 addr=0 count=2 ok late 600";
    QTest::newRow("badcrc: no CRC on TCP") << "badcrc" << good << "slave=1 fn=03 addr=0 count=2 ok";
    QTest::newRow("wrongtid") << "wrongtid" << Hex("0102 0000 0007 01 03 04 0005 0006")
                              << "slave=1 fn=03 addr=0 count=2 ok wrongtid";
    QTest::newRow("wrongunit") << "wrongunit" << Hex("0101 0000 0007 02 03 04 0005 0006")
                               << "slave=1 fn=03 addr=0 count=2 ok wrongunit";
    QTest::newRow("wrongfunction") << "wrongfunction" << Hex("0101 0000 0007 01 04 04 0005 0006")
                                   << "slave=1 fn=03 addr=0 count=2 ok wrongfunction";
    // The header length of 5 fits the bytes sent, but the byte count still says 4 while just one
    // register follows. The error lies inside the frame and does not disturb its framing.
    QTest::newRow("short") << "short" << Hex("0101 0000 0005 01 03 04 0005") << "slave=1 fn=03 addr=0 count=2 ok short";
    // Two extra bytes raise the header length to 9 while the byte count stays 4.
    QTest::newRow("long") << "long" << Hex("0101 0000 0009 01 03 04 0005 0006 ABCD")
                          << "slave=1 fn=03 addr=0 count=2 ok long";
    // The header promises 7 bytes, but after 01 03 04 00, four of them, the connection ends.
    QTest::newRow("close") << "close" << Hex("0101 0000 0007 01 03 04 00") + "closed"
                           << "slave=1 fn=03 addr=0 count=2 ok close";
}

void SlaveSimulatorTcpTest::faults()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, answer);
    QFETCH(QString, log);
    SlaveSim sim("holding 0 = 5 6\n", {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    QVERIFY(sim.SetFault(fault));
    const int fd = ConnectTo(sim.TcpPortNumber());
    QVERIFY(fd >= 0);
    QCOMPARE(Exchange(fd, Hex("0101 0000 0006 01 03 0000 0002")), answer);
    // A late answer still goes out (and is logged) after the 300 ms.
    QVERIFY(sim.WaitForLog(log));
    ::close(fd);
    QCOMPARE(sim.Log(), QStringList{log});
}

void SlaveSimulatorTcpTest::garbageClosesConnection()
{
    SlaveSim sim({}, {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    const int fd = ConnectTo(sim.TcpPortNumber());
    QVERIFY(fd >= 0);
    // Protocol id 1: no Modbus TCP header.
    QCOMPARE(Exchange(fd, Hex("0001 0001 0006 01 03 0000 0001")), QByteArray("closed"));
    ::close(fd);
    // The log holds all twelve bytes as received, since a frame without a valid header cannot be
    // split into slave, function and address.
    QCOMPARE(sim.Log(), QStringList{"frame tcp-error 00 01 00 01 00 06 01 03 00 00 00 01"});
}

void SlaveSimulatorTcpTest::dropCommand()
{
    SlaveSim sim("holding 0 = 5\n", {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    const int first = ConnectTo(sim.TcpPortNumber());
    const int second = ConnectTo(sim.TcpPortNumber());
    QVERIFY(first >= 0 && second >= 0);
    // Two masters at once, each answered on its own connection.
    QCOMPARE(Exchange(first, Hex("0001 0000 0006 01 03 0000 0001")), Hex("0001 0000 0005 01 03 02 0005"));
    QCOMPARE(Exchange(second, Hex("0002 0000 0006 01 03 0000 0001")), Hex("0002 0000 0005 01 03 02 0005"));
    // The first number counts every connection since the start and the second those still open,
    // which is why the last check reads accepted=3 open=1.
    QCOMPARE(sim.TcpConnections(), QStringLiteral("accepted=2 open=2"));
    // An empty reply from Command() means that the command was accepted.
    QCOMPARE(sim.Command("drop"), QString());
    for (int fd : {first, second}) {
        char byte;
        pollfd p{fd, POLLIN, 0};
        // One event within two seconds, and the zero from recv() shows an orderly close with no
        // stray data before it.
        QCOMPARE(::poll(&p, 1, 2000), 1);
        QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t(0));
        ::close(fd);
    }
    // The server still listens.
    const int again = ConnectTo(sim.TcpPortNumber());
    QVERIFY(again >= 0);
    QCOMPARE(Exchange(again, Hex("0003 0000 0006 01 03 0000 0001")), Hex("0003 0000 0005 01 03 02 0005"));
    QCOMPARE(sim.TcpConnections(), QStringLiteral("accepted=3 open=1"));
    ::close(again);
}

void SlaveSimulatorTcpTest::serialAndTcpShareMap()
{
    SlaveSim sim("holding 7 = 1\n", {"--tcp", "127.0.0.1:0"});
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    const int fd = ConnectTo(sim.TcpPortNumber());
    QVERIFY(fd >= 0);
    // Writes 0x0063 = 99 to register 7. The map starts it at 1, so reading 99 over the serial line
    // can only come from this write.
    QCOMPARE(Exchange(fd, Hex("0009 0000 0006 01 06 0007 0063")), Hex("0009 0000 0006 01 06 0007 0063"));
    ::close(fd);
    RtuSettings settings;
    settings.devicePath = sim.DevicePath();
    RtuLine line(settings);
    QString reason;
    QVERIFY2(line.Open(reason), qPrintable(reason));
    // Function 3, slave 1, address 7, one register.
    const LineResult result = line.Read(3, 1, 7, 1);
    line.Close();
    QVERIFY(result.Ok());
    QCOMPARE(result.values, std::vector<quint16>{99});
}

void SlaveSimulatorTcpTest::badTcpOption_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("error");
    // The value has no host part, so the text as a whole is taken as the port and quoted in the
    // error.
    QTest::newRow("port too big") << "70000"
                                  << "bad port '70000' (0 to 65535)";
    QTest::newRow("no port") << "127.0.0.1:"
                             << "bad port '' (0 to 65535)";
    // Without brackets it is unclear whether 502 is a port or the last group of the address, so
    // the form is refused and not guessed at.
    QTest::newRow("bare IPv6") << "::1:502"
                               << "an IPv6 address goes in brackets";
    QTest::newRow("unclosed bracket") << "[::1:502"
                                      << "expected [IPv6]:PORT";
}

void SlaveSimulatorTcpTest::badTcpOption()
{
    QFETCH(QString, where);
    QFETCH(QString, error);
    QProcess p;
    // The program is started directly, because its exit code and error output are what is tested.
    // The environment variable STATION_SLAVE can name another binary than the one in the build
    // folder.
    p.start(qEnvironmentVariable("STATION_SLAVE", STATION_BINARY_DIR "/station-slave"), {"--tcp", where});
    // A simulator that accepted the option would go on serving and fail here after ten seconds.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(p.readAllStandardError().contains(error.toUtf8()), qPrintable(error));
    QVERIFY(!p.readAllStandardOutput().contains("ready"));
}

QTEST_GUILESS_MAIN(SlaveSimulatorTcpTest)
#include "SlaveSimulatorTcp_test.moc"
