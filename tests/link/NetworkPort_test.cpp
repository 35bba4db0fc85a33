// Port texts of network devices: what is read from them, and what is wrong with the
// ones that are no address.
#include "link/NetworkPort.h"

#include <QTest>

// Checks how a port text is told apart from a serial name by IsNetworkPort, and how
// ParseNetworkPort splits it into host and port or answers with the words for what is wrong. Both
// tests are table-driven: a _data slot lists the texts and the slot of the same name runs once for
// each row. In the parse table an empty error marks a good text, and that column decides which
// half of parse() applies.
class NetworkPortTest : public QObject {
    Q_OBJECT
private slots:
    void networkOrSerial_data();
    void networkOrSerial();
    void parse_data();
    void parse();
};

void NetworkPortTest::networkOrSerial_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("network");
    QTest::newRow("COM1") << "COM1" << false;
    QTest::newRow("device path") << "/dev/ttyUSB0" << false;
    QTest::newRow("tcp") << "tcp://10.0.0.5" << true;
    QTest::newRow("upper case") << "TCP://plc1" << true;
    // The scheme is enough to make it a network port; parse_data() expects the same text to be
    // refused for its missing host.
    QTest::newRow("scheme alone") << "tcp://" << true;
    // Both slashes belong to the scheme, so this counts as a serial name.
    QTest::newRow("one slash") << "tcp:/plc1" << false;
    QTest::newRow("udp") << "udp://plc1" << false;
}

void NetworkPortTest::networkOrSerial()
{
    QFETCH(QString, text);
    QFETCH(bool, network);
    QCOMPARE(IsNetworkPort(text), network);
}

void NetworkPortTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");
    // Good texts.
    QTest::newRow("IPv4 and port") << "tcp://127.0.0.1:1502"
                                   << "127.0.0.1" << 1502 << "";
    // Without a port the result is 502, the standard Modbus TCP port.
    QTest::newRow("default port") << "tcp://192.168.1.20"
                                  << "192.168.1.20" << 502 << "";
    QTest::newRow("name") << "tcp://plc-7.plant.example"
                          << "plc-7.plant.example" << 502 << "";
    QTest::newRow("name and port") << "tcp://localhost:5020"
                                   << "localhost" << 5020 << "";
    // One dot at the end is allowed and stays in the host, unlike the empty label in "a..b" below.
    QTest::newRow("name with root dot") << "tcp://gateway.:502"
                                        << "gateway." << 502 << "";
    // The brackets only keep the address's own colons apart from the one before the port; they are
    // not part of the host.
    QTest::newRow("IPv6") << "tcp://[::1]:1502"
                          << "::1" << 1502 << "";
    // The zone after the % is kept, as a link-local address needs it to name the interface.
    QTest::newRow("IPv6 default port") << "tcp://[fe80::1%eth0]"
                                       << "fe80::1%eth0" << 502 << "";
    QTest::newRow("upper-case scheme") << "TCP://10.1.2.3:65535"
                                       << "10.1.2.3" << 65535 << "";
    QTest::newRow("lowest port") << "tcp://h:1"
                                 << "h" << 1 << "";
    // The port is read as decimal in spite of the leading zero.
    QTest::newRow("leading zero") << "tcp://h:0502"
                                  << "h" << 502 << "";
    // Malformed texts: what is wrong, in words.
    QTest::newRow("nothing after scheme") << "tcp://"
                                          << "" << 0 << "no host after tcp://";
    // In the rows with an error, host and port are only fillers; parse() does not compare them.
    QTest::newRow("port 0") << "tcp://host:0"
                            << "" << 0 << "port 0 is not 1 to 65535";
    QTest::newRow("port 70000") << "tcp://host:70000"
                                << "" << 0 << "port 70000 is not 1 to 65535";
    // Twenty digits overflow even a 64-bit integer, yet the text must still be reported as out of
    // range, with its digits unchanged.
    QTest::newRow("port of many digits") << "tcp://host:99999999999999999999"
                                         << "" << 0 << "port 99999999999999999999 is not 1 to 65535";
    // The second colon is reported before the port is looked at, although "port" is no number
    // either.
    QTest::newRow("port and extra") << "tcp://host:port:extra"
                                    << "" << 0
                                    << "more than one ':' (an IPv6 address goes in brackets, as "
                                       "tcp://[::1]:502)";
    QTest::newRow("bare IPv6") << "tcp://::1"
                               << "" << 0
                               << "more than one ':' (an IPv6 address goes in brackets, as "
                                  "tcp://[::1]:502)";
    QTest::newRow("port not a number") << "tcp://host:port"
                                       << "" << 0 << "'port' is not a port number";
    // A minus sign is no digit, so this is not a number at all rather than one out of range.
    QTest::newRow("negative port") << "tcp://host:-1"
                                   << "" << 0 << "'-1' is not a port number";
    QTest::newRow("colon without port") << "tcp://host:"
                                        << "" << 0 << "no port number after ':'";
    QTest::newRow("port without host") << "tcp://:502"
                                       << "" << 0 << "no host before ':'";
    // All that follows the colon is taken as the port, so the path shows up in that message;
    // without a colon, as in the next row, it shows up in the host's.
    QTest::newRow("path after port") << "tcp://host:502/x"
                                     << "" << 0 << "'502/x' is not a port number";
    QTest::newRow("path after host") << "tcp://host/x"
                                     << "" << 0 << "'host/x' is not a host name";
    QTest::newRow("space in name") << "tcp://my plc"
                                   << "" << 0 << "'my plc' is not a host name";
    QTest::newRow("user in front") << "tcp://op@plc"
                                   << "" << 0 << "'op@plc' is not a host name";
    QTest::newRow("empty label") << "tcp://a..b"
                                 << "" << 0 << "'a..b' is not a host name";
    QTest::newRow("leading dot") << "tcp://.plc"
                                 << "" << 0 << "'.plc' is not a host name";
    // 64 letters are one more than a label may have.
    QTest::newRow("long label") << "tcp://" + QString(64, 'a') << "" << 0
                                << "'" + QString(64, 'a') + "' is not a host name (a part longer than 63)";
    // 254 letters in a single label break both length limits; the limit for the whole name is the
    // one reported.
    QTest::newRow("long name") << "tcp://" + QString(254, 'a') << "" << 0
                               << "the host name is longer than 253 characters";
    QTest::newRow("IPv4 part too big") << "tcp://300.1.1.1:502"
                                       << "" << 0 << "'300.1.1.1' is not an IPv4 address";
    // Digits and dots alone must form a full IPv4 address; they are not accepted as a host name.
    QTest::newRow("IPv4 of three parts") << "tcp://10.1.1"
                                         << "" << 0 << "'10.1.1' is not an IPv4 address";
    QTest::newRow("unclosed bracket") << "tcp://[::1:502"
                                      << "" << 0 << "no ']' after the IPv6 address";
    QTest::newRow("not IPv6 in brackets") << "tcp://[plc]:502"
                                          << "" << 0 << "'plc' is not an IPv6 address";
    // Brackets are for IPv6 only, so even a valid IPv4 address is refused inside them.
    QTest::newRow("IPv4 in brackets") << "tcp://[10.0.0.1]"
                                      << "" << 0 << "'10.0.0.1' is not an IPv6 address";
    QTest::newRow("empty brackets") << "tcp://[]:502"
                                    << "" << 0 << "'' is not an IPv6 address";
    // After the bracket the port still needs its colon; 502 is not taken as one without it.
    QTest::newRow("text after bracket") << "tcp://[::1]502"
                                        << "" << 0 << "':' and a port number or nothing expected after ']'";
    QTest::newRow("IPv6 port 0") << "tcp://[::1]:0"
                                 << "" << 0 << "port 0 is not 1 to 65535";
    // The parser checks the scheme itself and does not rely on IsNetworkPort having been asked
    // first.
    QTest::newRow("serial name") << "COM1"
                                 << "" << 0 << "a network port starts with tcp://";
}

void NetworkPortTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);
    // No row expects these values, so a good text must overwrite both of them.
    TcpAddress address{QStringLiteral("untouched"), 7};
    QCOMPARE(ParseNetworkPort(text, address), error);
    if (error.isEmpty()) {
        QCOMPARE(address.host, host);
        QCOMPARE(address.port, port);
    } else {
        // On an error the caller's address must stay as it was, with neither half filled in.
        QCOMPARE(address.host, QStringLiteral("untouched"));
        QCOMPARE(address.port, 7);
    }
}

QTEST_GUILESS_MAIN(NetworkPortTest)
#include "NetworkPort_test.moc"
