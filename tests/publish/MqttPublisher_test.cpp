// The publisher against a real mosquitto broker on 127.0.0.1 and a real subscriber:
// what arrives for each verdict, retained last readings, alarm changes, the status
// topic, a broker restarted mid-run, a full queue, refused credentials, TLS with a
// certificate authority made here, and brokers that refuse or never answer.
#include "publish/MqttMessages.h"
#include "publish/MqttPublisher.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/MqttSubscriber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Fills in only host, port and prefix; tests that need a user, TLS or a CA file set those on the
// returned copy. The numeric address needs no name lookup, and it is the one that the server
// certificate from MakeCertificates is made out to.
MqttSettings Settings(int port, const QString& prefix = QStringLiteral("station"))
{
    MqttSettings s;
    s.broker.host = QStringLiteral("127.0.0.1");
    s.broker.port = port;
    s.prefix = prefix;
    return s;
}

// The node number goes into both the section and the register address, so node 4 is found under
// the topic level node_info4 and as "register" 4 in its JSON. Without a value the reading is
// marked as failed and its number is 0.
NodeOutcome Reading(int node, std::optional<quint16> value, NodeVerdict verdict,
                    const QString& name = QStringLiteral("Tank"))
{
    NodeOutcome o;
    o.node = node;
    o.section = QStringLiteral("node_info%1").arg(node);
    o.record.node_name = name;
    o.record.node = 1;
    o.record.address = quint16(node);
    o.record.command = 3;
    o.reading.readFailed = !value;
    o.reading.value = value.value_or(0);
    o.reading.outcome = Padded(
        name + QLatin1Char(':') + (value ? QString::number(*value) : QStringLiteral("Read Failed")), 20);
    o.reading.description = QStringLiteral(
        "Custom alarm setting    Date type:Analog    Lower limit:100  Upper limit:500  ");
    o.reading.verdict = verdict;
    // The time is taken anew at each call, so a test that compares payloads has to keep the
    // outcome it published.
    o.time = QDateTime::currentDateTime();
    return o;
}

QJsonObject Json(const QByteArray& payload)
{
    // A payload that is no JSON object gives an empty object, whose fields read as empty or 0, so
    // a broken message shows up in the comparisons that follow.
    return QJsonDocument::fromJson(payload).object();
}

// Runs a command; its exit code is 0 or the test fails with its output.
bool RunTool(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // openssl reports its errors on stderr; merged, they appear in the warning below.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // waitForFinished also returns false when the program could not be started or runs past 30 s.
    // The exit code is looked at only after it has finished.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(args.join(' ')), p.readAll().constData());
        return false;
    }
    return true;
}

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made
// with openssl in `folder`: ca.crt, server.crt, server.key; elsewhere.crt and .key, a
// certificate of the same authority for another name; other-ca.crt, a second authority
// that signed nothing here.
bool MakeCertificates(const QString& folder)
{
    const QString openssl = QStringLiteral("openssl");
    for (const QString& ca : {QStringLiteral("ca"), QStringLiteral("other-ca")}) {
        // With -x509 the result is a self-signed certificate instead of a request. -nodes leaves
        // the key without a passphrase, so nothing stops to ask for one.
        if (!RunTool(openssl,
                     {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test " + ca,
                      "-keyout", ca + ".key", "-out", ca + ".crt"},
                     folder))
            return false;
    }
    QFile ext(folder + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // The tests connect to an address, not a name, so the certificate needs an IP entry for it.
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Closing writes out what QFile still buffers, before openssl reads the file as a separate
    // process.
    ext.close();
    QFile otherExt(folder + "/elsewhere.ext");
    if (!otherExt.open(QIODevice::WriteOnly))
        return false;
    otherExt.write("subjectAltName=DNS:broker.elsewhere.invalid\n");
    otherExt.close();
    // server.*: for 127.0.0.1; elsewhere.*: signed by the same authority, for another name.
    for (const QString& name : {QStringLiteral("server"), QStringLiteral("elsewhere")}) {
        // First a key and a request, then the request signed by ca. The alternative names are
        // passed in the signing step, where the certificate's extensions are set. If the request
        // fails, || skips the signing and the function returns false.
        if (!RunTool(openssl,
                     {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", name + ".key", "-out",
                      name + ".csr"},
                     folder)
            || !RunTool(openssl,
                        {"x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                         "-days", "2", "-extfile", name + ".ext", "-out", name + ".crt"},
                        folder))
            return false;
    }
    return true;
}

} // namespace

// Each test builds the broker or listener it needs and a publisher aimed at its port, then watches
// from two sides: signal spies for what the publisher reports, a subscriber for what reaches the
// broker. Results arrive at times of their own, so the tests wait for a condition with a deadline
// instead of for a fixed time. Fixed waits serve to show that nothing more comes. Where a test
// needs the publisher's exit, an inner block ends its life at a known point.
class MqttPublisherTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void eachVerdictArrivesAsJson_data();
    void eachVerdictArrivesAsJson();
    void lastReadingsAreRetained();
    void alarmRaisedAndCleared();
    void statusOnlineThenOfflineOnCleanExit();
    void brokerRestartedMidRun();
    void fullQueueDropsTheOldest();
    void credentialsRefused();
    void tlsWithOwnCertificateAuthority();
    void tlsRefusesWhatDoesNotVerify_data();
    void tlsRefusesWhatDoesNotVerify();
    void brokerRefusesTheConnection();
    void brokerAcceptsAndNeverAnswers();
    void nameThatDoesNotResolve();
    void connectThatHangsDoesNotHoldTheExit();
};

void MqttPublisherTest::init()
{
    // init runs before every test function and every data row, so without mosquitto each is
    // reported as skipped, those that use only a listener included.
    if (!MqttBroker::Installed())
        QSKIP("mosquitto is not installed (scripts/install-deps.sh installs it)");
}

void MqttPublisherTest::eachVerdictArrivesAsJson_data()
{
    // -1 lies outside the range of a register and so can stand for a failed read.
    QTest::addColumn<int>("value"); // -1: failed
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("verdictText");
    QTest::newRow("normal") << 250 << int(NodeVerdict::Normal) << "Tank level"
                            << "normal";
    QTest::newRow("alarm") << 820 << int(NodeVerdict::Alarm) << "Boiler"
                           << "alarm";
    QTest::newRow("failed") << -1 << int(NodeVerdict::Failed) << "Pump"
                            << "failed";
    // Like the table of message texts, this expects the description without its trailing blanks as
    // the verdict.
    QTest::newRow("alarm data unavailable")
        << 5 << int(NodeVerdict::AlarmDataUnavailable) << "Valve"
        << "Custom alarm setting    Date type:Analog    Lower limit:100  Upper limit:500";
    // Checks that the escapes survive the way through the broker: the name read back from the
    // received JSON must equal the one that was published.
    QTest::newRow("name with quotes, backslash, control, CJK")
        << 1 << int(NodeVerdict::Normal) << QString::fromUtf8("\"锅炉\\温度\"\t\x02") << "normal";
}

void MqttPublisherTest::eachVerdictArrivesAsJson()
{
    QFETCH(int, value);
    QFETCH(int, verdict);
    QFETCH(QString, name);
    QFETCH(QString, verdictText);
    MqttBroker broker;
    QCOMPARE(broker.Start(), QString());
    MqttSubscriber sub(QStringLiteral("station/#"));
    // Subscribed before the publisher starts, so that no message can pass unseen.
    QVERIFY(sub.Connect(broker.Port()));
    MqttPublisher publisher(Settings(broker.Port()));
    QSignalSpy connected(&publisher, &MqttPublisher::Connected);
    publisher.Start();
    const NodeOutcome o = Reading(4, value < 0 ? std::nullopt : std::optional<quint16>(quint16(value)),
                                  NodeVerdict(verdict), name);
    // Published without waiting for the connection: the reading has to wait in the queue and go
    // out once the broker has answered.
    publisher.Publish(o);
    // The filter also matches the status and alarm topics, so the wait is for this topic and not
    // for the first message of any kind.
    QVERIFY(sub.WaitFor(QStringLiteral("station/node_info4/reading"), 1));
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).toString(), QStringLiteral("127.0.0.1:%1").arg(broker.Port()));
    const MqttReceived got = sub.On(QStringLiteral("station/node_info4/reading")).at(0);
    // Byte for byte what ReadingJson gives for the same outcome, so the rows below need only look
    // at the fields that vary.
    QCOMPARE(got.payload, ReadingJson(o));
    const QJsonObject json = Json(got.payload);
    QCOMPARE(json.value("verdict").toString(), verdictText);
    QCOMPARE(json.value("node").toString(), name);
    QCOMPARE(json.value("value").isNull(), value < 0);
}

void MqttPublisherTest::lastReadingsAreRetained()
{
    MqttBroker broker;
    QCOMPARE(broker.Start(), QString());
    {
        // A prefix of two levels: its slash must stay a separator, or the late subscriber's filter
        // would match nothing.
        MqttPublisher publisher(Settings(broker.Port(), QStringLiteral("plant/north")));
        publisher.Start();
        for (quint16 v : {100, 200, 300})
            publisher.Publish(Reading(1, v, NodeVerdict::Normal));
        publisher.Publish(Reading(2, 900, NodeVerdict::Alarm));
        // Seven messages: one status, four readings and two alarm states. Node 1 states "cleared"
        // with its first reading and has no change at 200 and 300; node 2 states "raised". Only
        // after the last acknowledgement does the broker surely hold them all.
        QVERIFY(MqttSubscriber::Wait([&] { return publisher.Acknowledged() >= 1 + 4 + 2; },
                                     10000)); // status, readings, alarms
    }
    // A subscriber that comes later gets the last reading of each node, as retained.
    MqttSubscriber late(QStringLiteral("plant/north/+/reading"));
    QVERIFY(late.Connect(broker.Port()));
    QVERIFY(late.WaitForCount(2));
    // Time for a surplus message to turn up, so that the sizes below prove there is just one per
    // node.
    QTest::qWait(200);
    const auto first = late.On(QStringLiteral("plant/north/node_info1/reading"));
    QCOMPARE(first.size(), size_t(1));
    // The broker sets this flag when it hands a stored message to a new subscription, not on live
    // delivery.
    QVERIFY(first.at(0).retained);
    // Each retained message replaces the one before on its topic, so of 100, 200 and 300 only 300
    // is left.
    QCOMPARE(Json(first.at(0).payload).value("value").toInt(), 300);
    const auto second = late.On(QStringLiteral("plant/north/node_info2/reading"));
    QCOMPARE(second.size(), size_t(1));
    QCOMPARE(Json(second.at(0).payload).value("verdict").toString(), QStringLiteral("alarm"));
}

void MqttPublisherTest::alarmRaisedAndCleared()
{
    MqttBroker broker;
    QCOMPARE(broker.Start(), QString());
    MqttSubscriber sub(QStringLiteral("station/+/alarm"));
    QVERIFY(sub.Connect(broker.Port()));
    MqttPublisher publisher(Settings(broker.Port()));
    publisher.Start();
    // normal (stated: cleared), alarm (raised), alarm, failed (alarm kept), normal (cleared)
    publisher.Publish(Reading(1, 250, NodeVerdict::Normal));
    publisher.Publish(Reading(1, 820, NodeVerdict::Alarm));
    publisher.Publish(Reading(1, 830, NodeVerdict::Alarm));
    publisher.Publish(Reading(1, std::nullopt, NodeVerdict::Failed));
    publisher.Publish(Reading(1, 260, NodeVerdict::Normal));
    const QString topic = QStringLiteral("station/node_info1/alarm");
    QVERIFY(sub.WaitFor(topic, 3));
    // Five readings make three alarm messages. The short wait gives a wrong fourth one, from the
    // repeated alarm or the failed read, time to arrive.
    QTest::qWait(300);
    const auto alarms = sub.On(topic);
    QCOMPARE(alarms.size(), size_t(3));
    QStringList states;
    for (const MqttReceived& m : alarms)
        states << Json(m.payload).value("state").toString();
    QCOMPARE(states, (QStringList{"cleared", "raised", "cleared"}));
    // The text comes from the reading that raised the alarm, 820, and not from the later 830.
    QVERIFY(Json(alarms.at(1).payload).value("text").toString().startsWith(QLatin1String("Tank:820")));
    // The retained alarm state is the last one.
    MqttSubscriber late(topic);
    QVERIFY(late.Connect(broker.Port()));
    // The filter is a single exact topic, so the one message expected here is the retained state.
    QVERIFY(late.WaitForCount(1));
    QCOMPARE(Json(late.Messages().at(0).payload).value("state").toString(), QStringLiteral("cleared"));
}

void MqttPublisherTest::statusOnlineThenOfflineOnCleanExit()
{
    MqttBroker broker;
    QCOMPARE(broker.Start(), QString());
    MqttSubscriber sub(QStringLiteral("station/status"));
    QVERIFY(sub.Connect(broker.Port()));
    {
        // The block ends the publisher's life while broker and subscriber go on, so what its
        // destructor sends can be observed.
        MqttPublisher publisher(Settings(broker.Port()));
        publisher.Start();
        QVERIFY(sub.WaitFor(QStringLiteral("station/status"), 1));
        QCOMPARE(sub.Messages().at(0).payload, QByteArray("online"));
    }
    QVERIFY(sub.WaitFor(QStringLiteral("station/status"), 2));
    QCOMPARE(sub.Messages().at(1).payload, QByteArray("offline"));
    // Retained: a dashboard that starts later sees the station is offline.
    const std::optional<MqttReceived> status = RetainedMessage(broker.Port(), QStringLiteral("station/status"));
    // QVERIFY leaves the test when the optional is empty, which keeps the dereferences below
    // valid.
    QVERIFY(status);
    QCOMPARE(status->payload, QByteArray("offline"));
    QVERIFY(status->retained);
    // The clean exit published the status itself, and left no will to the broker.
    QTest::qWait(300);
    // Had the broker sent the will as well, a third message would have come by now.
    QCOMPARE(sub.Messages().size(), size_t(2));
}

void MqttPublisherTest::brokerRestartedMidRun()
{
    MqttBroker broker;
    QCOMPARE(broker.Start({}, true), QString());
    // A persistent session: what the broker queued for the subscriber while it was
    // reconnecting is kept, so that the count below sees every reading.
    MqttSubscriber sub(QStringLiteral("station/+/reading"), QStringLiteral("restart-counter"));
    QVERIFY(sub.Connect(broker.Port()));
    MqttPublisher publisher(Settings(broker.Port()));
    QSignalSpy connected(&publisher, &MqttPublisher::Connected);
    QSignalSpy unavailable(&publisher, &MqttPublisher::Unavailable);
    QSignalSpy dropped(&publisher, &MqttPublisher::Dropped);
    publisher.Start();
    // The first connection is waited for, so that the count of 2 further down can only mean a
    // reconnect.
    QVERIFY(QTest::qWaitFor([&] { return connected.count() == 1; }, 10000));

    int sent = 0;
    const auto publishFor = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // The running number is the value, which makes each reading unique, and it also picks
            // the node: 0, 1, 2, 3 go to nodes 1, 2, 3, 1. At 10 ms or more apart, the publishing
            // periods together make a few hundred readings at most, far below the limit of
            // quint16.
            publisher.Publish(Reading(1 + sent % 3, quint16(sent), NodeVerdict::Normal));
            ++sent;
            // qWait runs the event loop, so signals are delivered while readings are being
            // published.
            QTest::qWait(10);
        }
    };
    publishFor(500);
    // Readings go on for 1.5 s without a broker. They have to wait in the queue and go out after
    // the restart.
    broker.Stop();
    publishFor(1500);
    QCOMPARE(broker.Restart(), QString());
    publishFor(500);
    QVERIFY2(QTest::qWaitFor([&] { return connected.count() == 2; }, 20000), "the publisher did not reconnect");
    publishFor(300);
    // The subscriber lost its connection as well; its second subscription shows that it is back.
    QVERIFY(sub.WaitForSubscriptions(2));
    // Waited for by the readings themselves, not by the count of messages: a reading
    // that comes twice would make the count whole while a later one is still on its way.
    const auto arrived = [&sub] {
        // A set counts each value once, however often QoS 1 delivers it.
        QSet<int> values;
        for (const MqttReceived& m : sub.Messages())
            values.insert(Json(m.payload).value("value").toInt());
        return int(values.size());
    };
    QVERIFY2(MqttSubscriber::Wait([&] { return arrived() >= sent; }, 20000),
             qPrintable(QStringLiteral("%1 of %2 readings arrived").arg(arrived()).arg(sent)));
    // One outage gives one signal, no matter how many attempts fail during it. The queue was large
    // enough for the outage, so nothing was dropped.
    QCOMPARE(unavailable.count(), 1);
    QCOMPARE(dropped.count(), 0);
    // Every reading, each node's in the order they were taken; at least once is what
    // QoS 1 promises, so a reading whose acknowledgement the outage took may come twice,
    // never after a later one.
    std::vector<int> last(4, -1);
    QSet<int> seen;
    for (const MqttReceived& m : sub.Messages()) {
        const QJsonObject json = Json(m.payload);
        const int value = json.value("value").toInt();
        const int node = json.value("register").toInt();
        // Equal is allowed, as a repeat may follow directly. For node 1 the order 0, 3, 3, 6
        // passes, while 0, 3, 6, 3 fails at the last value.
        QVERIFY2(value >= last[size_t(node)],
                 qPrintable(QStringLiteral("reading %1 after %2").arg(value).arg(last[size_t(node)])));
        last[size_t(node)] = value;
        seen.insert(value);
    }
    // The values sent were 0 to sent - 1, so a set of that size has no gap.
    QCOMPARE(seen.size(), sent);
}

void MqttPublisherTest::fullQueueDropsTheOldest()
{
    MqttBroker broker;
    // Started and stopped only to get a port on which nothing listens now and on which the same
    // broker comes back later.
    QCOMPARE(broker.Start(), QString());
    const int port = broker.Port();
    broker.Stop();
    MqttPublisher::Options options;
    options.queueLimit = 50;
    MqttPublisher publisher(Settings(port), options);
    QSignalSpy unavailable(&publisher, &MqttPublisher::Unavailable);
    QSignalSpy dropped(&publisher, &MqttPublisher::Dropped);
    publisher.Start();
    // Failed readings state no alarm, so the queue holds nothing but readings and the counts below
    // come out even.
    for (int i = 0; i < 80; ++i)
        publisher.Publish(Reading(1, quint16(i), NodeVerdict::Failed));
    // The limit applies at the time of publishing, before any connection attempt has to succeed.
    QCOMPARE(publisher.Waiting(), size_t(50));
    QVERIFY(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 10000));
    // The system's text for a port without a listener. A broker that turns down the login gives
    // another one, see credentialsRefused.
    QCOMPARE(unavailable.at(0).at(0).toString(), QStringLiteral("Connection refused"));

    QCOMPARE(broker.Restart(), QString());
    MqttSubscriber sub(QStringLiteral("station/#"));
    QVERIFY(sub.Connect(port));
    QVERIFY(QTest::qWaitFor([&] { return dropped.count() == 1; }, 20000));
    // One signal carries the whole loss: 80 published less 50 kept makes 30.
    QCOMPARE(dropped.at(0).at(0).toLongLong(), 30);
    QVERIFY(MqttSubscriber::Wait([&] { return publisher.Acknowledged() == 1 + 50; }, 10000)); // status and readings
    QCOMPARE(unavailable.count(), 1);
}

void MqttPublisherTest::credentialsRefused()
{
    MqttBroker broker;
    const QString passwords = broker.FilePath(QStringLiteral("passwords"));
    // -c creates the password file and -b takes the password from the command line, so the tool
    // does not prompt.
    QVERIFY(RunTool(QStringLiteral("mosquitto_passwd"), {"-b", "-c", passwords, "station1", "right"}, broker.Folder()));
    // Without allow_anonymous false the broker could let in a client that gives no name.
    QCOMPARE(broker.Start("allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n"), QString());

    MqttSettings wrong = Settings(broker.Port());
    wrong.user = QStringLiteral("station1");
    wrong.password = QStringLiteral("wrong");
    {
        MqttPublisher publisher(wrong);
        QSignalSpy unavailable(&publisher, &MqttPublisher::Unavailable);
        QSignalSpy connected(&publisher, &MqttPublisher::Connected);
        publisher.Start();
        QVERIFY(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 10000));
        // Here the TCP connection succeeds and the broker's own reply turns the client down, hence
        // a text other than that for a closed port.
        QCOMPARE(unavailable.at(0).at(0).toString(), QStringLiteral("Connection Refused: not authorised."));
        // Attempts go on with a growing back-off; the outage stays one line.
        QTest::qWait(2500);
        QCOMPARE(unavailable.count(), 1);
        QCOMPARE(connected.count(), 0);
        // Two or more entries in the broker's log prove that the publisher did try again, although
        // it reported only once.
        QVERIFY(broker.Log().count("not authorised") >= 2);
    }
    // A copy that differs in the password alone, so the success below is due to it.
    MqttSettings right = wrong;
    right.password = QStringLiteral("right");
    MqttPublisher publisher(right);
    QSignalSpy connected(&publisher, &MqttPublisher::Connected);
    publisher.Start();
    QVERIFY(QTest::qWaitFor([&] { return connected.count() == 1; }, 10000));
}

void MqttPublisherTest::tlsWithOwnCertificateAuthority()
{
    MqttBroker broker;
    QVERIFY(MakeCertificates(broker.Folder()));
    QCOMPARE(broker.Start("cafile " + broker.FilePath("ca.crt").toUtf8() + "\ncertfile "
                          + broker.FilePath("server.crt").toUtf8() + "\nkeyfile "
                          + broker.FilePath("server.key").toUtf8() + "\n"),
             QString());
    MqttSettings settings = Settings(broker.Port());
    settings.broker.tls = true;
    // This authority did not sign the broker's certificate, so the handshake has to fail.
    settings.cafile = broker.FilePath(QStringLiteral("other-ca.crt"));
    {
        MqttPublisher publisher(settings);
        QSignalSpy unavailable(&publisher, &MqttPublisher::Unavailable);
        publisher.Start();
        QVERIFY(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 10000));
        QCOMPARE(unavailable.at(0).at(0).toString(), QStringLiteral("certificate verify failed"));
        // Leaves time for further attempts, which must not be reported again.
        QTest::qWait(1500);
        QCOMPARE(unavailable.count(), 1);
    }
    // Same broker and same certificate: trusting the right authority is all that changes.
    settings.cafile = broker.FilePath(QStringLiteral("ca.crt"));
    MqttPublisher publisher(settings);
    QSignalSpy connected(&publisher, &MqttPublisher::Connected);
    publisher.Start();
    // A failed reading brings no alarm message, so exactly two acknowledgements are due.
    publisher.Publish(Reading(1, std::nullopt, NodeVerdict::Failed));
    QVERIFY(QTest::qWaitFor([&] { return connected.count() == 1; }, 10000));
    QVERIFY(MqttSubscriber::Wait([&] { return publisher.Acknowledged() == 1 + 1; }, 10000)); // status and reading
}

void MqttPublisherTest::tlsRefusesWhatDoesNotVerify_data()
{
    QTest::addColumn<QString>("certificate"); // the broker's
    QTest::addColumn<QString>("cafile");      // the station's; empty: the system's store
    QTest::newRow("another authority") << "server"
                                       << "other-ca.crt";
    QTest::newRow("the system's store, which does not know the test's authority") << "server"
                                                                                  << "";
    // The chain is valid here, but the certificate names broker.elsewhere.invalid and the station
    // connects to 127.0.0.1. Checking the signature alone would accept it.
    QTest::newRow("right authority, another name") << "elsewhere"
                                                   << "ca.crt";
}

void MqttPublisherTest::tlsRefusesWhatDoesNotVerify()
{
    QFETCH(QString, certificate);
    QFETCH(QString, cafile);
    MqttBroker broker;
    QVERIFY(MakeCertificates(broker.Folder()));
    // The row picks only the certificate and key that the broker presents; both kinds are signed
    // by ca.
    QCOMPARE(broker.Start("cafile " + broker.FilePath("ca.crt").toUtf8() + "\ncertfile "
                          + broker.FilePath(certificate + ".crt").toUtf8() + "\nkeyfile "
                          + broker.FilePath(certificate + ".key").toUtf8() + "\n"),
             QString());
    MqttSettings settings = Settings(broker.Port());
    settings.broker.tls = true;
    // An empty entry must stay empty to select the system's store, so it is not turned into a path
    // in the broker's folder.
    settings.cafile = cafile.isEmpty() ? QString() : broker.FilePath(cafile);
    MqttPublisher publisher(settings);
    QSignalSpy unavailable(&publisher, &MqttPublisher::Unavailable);
    QSignalSpy connected(&publisher, &MqttPublisher::Connected);
    publisher.Start();
    QVERIFY(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 10000));
    // All three rows expect the same reason, the wrong name included.
    QCOMPARE(unavailable.at(0).at(0).toString(), QStringLiteral("certificate verify failed"));
    QCOMPARE(connected.count(), 0);
}

void MqttPublisherTest::brokerRefusesTheConnection()
{
    // No broker is started, so the port has no listener and the system refuses the connection at
    // once.
    MqttPublisher publisher(Settings(MqttBroker::FreePort()));
    QSignalSpy unavailable(&publisher, &MqttPublisher::Unavailable);
    publisher.Start();
    QVERIFY(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 10000));
    QCOMPARE(unavailable.at(0).at(0).toString(), QStringLiteral("Connection refused"));
}

void MqttPublisherTest::brokerAcceptsAndNeverAnswers()
{
    // A plain listener: the connection is accepted and nothing ever comes back.
    QTcpServer silent;
    // Port 0 lets the system choose a free one, which serverPort() gives below.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    MqttPublisher::Options options;
    // A short keepalive keeps the test short; the expected message names the same 5 s.
    options.keepalive = 5;
    MqttPublisher publisher(Settings(silent.serverPort()), options);
    QSignalSpy unavailable(&publisher, &MqttPublisher::Unavailable);
    QSignalSpy connected(&publisher, &MqttPublisher::Connected);
    publisher.Start();
    // Failed readings again, so that the queue holds 20 messages and no alarm states.
    for (int i = 0; i < 20; ++i)
        publisher.Publish(Reading(1, std::nullopt, NodeVerdict::Failed));
    QCOMPARE(publisher.Waiting(), size_t(20));
    QVERIFY(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 20000));
    QCOMPARE(unavailable.at(0).at(0).toString(), QStringLiteral("no answer from the broker within 5 s"));
    QCOMPARE(connected.count(), 0);
    // An accepted TCP connection is not yet a session: the readings must still be waiting after
    // the attempt is given up.
    QCOMPARE(publisher.Waiting(), size_t(20));
}

void MqttPublisherTest::nameThatDoesNotResolve()
{
    MqttSettings settings = Settings(1883);
    // The top-level name "invalid" is reserved and never resolves, so the result does not depend
    // on the network the test runs in.
    settings.broker.host = QStringLiteral("broker.invalid");
    MqttPublisher publisher(settings);
    QSignalSpy unavailable(&publisher, &MqttPublisher::Unavailable);
    publisher.Start();
    QVERIFY(QTest::qWaitFor([&] { return unavailable.count() == 1; }, 20000));
    // The reason names the host, so that a misspelt setting can be recognised from the message.
    QCOMPARE(unavailable.at(0).at(0).toString(), QStringLiteral("cannot resolve the name broker.invalid"));
}

void MqttPublisherTest::connectThatHangsDoesNotHoldTheExit()
{
    // A listener that never accepts, its backlog filled: a further connect hangs.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
    // A backlog of 0 asks for the shortest queue of connections not yet accepted, so a few fillers
    // are enough to fill it.
    QVERIFY(::listen(listener, 0) == 0);
    // bind was given port 0, so the port the system chose has to be read back. It is in network
    // byte order, hence the ntohs below.
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because the connects that no longer fit in the queue would otherwise hang
        // the test itself.
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr*>(&address), length);
        // The sockets stay open until the end of the test, so that they go on occupying the queue.
        fillers.push_back(s);
    }
    QElapsedTimer exit;
    {
        // Held by pointer, so that the destructor runs at a chosen point and can be timed alone.
        auto publisher = std::make_unique<MqttPublisher>(Settings(ntohs(address.sin_port)));
        QSignalSpy unavailable(publisher.get(), &MqttPublisher::Unavailable);
        publisher->Start();
        publisher->Publish(Reading(1, 1, NodeVerdict::Normal));
        QTest::qWait(1500);
        // No failure yet, which shows that the attempt really hangs and was not refused.
        QCOMPARE(unavailable.count(), 0); // still connecting
        // Started only now, so the 1.5 s of waiting do not count towards the exit.
        exit.start();
        publisher.reset();
    }
    // The attempt is given up, at once after a short grace: the exit is not held for the
    // minutes a connect may take.
    QVERIFY2(exit.elapsed() < 10000, qPrintable(QString::number(exit.elapsed())));
    // These are plain descriptors that no object owns, so they are closed by hand.
    for (int s : fillers)
        ::close(s);
    ::close(listener);
}

QTEST_GUILESS_MAIN(MqttPublisherTest)
#include "MqttPublisher_test.moc"
