// The server panel against real servers on 127.0.0.1: Connect, the watchdog, Disconnect,
// the status texts, the file keeping the server tried, and the link ended by a mode
// change, by closing the port or by the server.
#include "tests/upload/UploadFixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace {

const QString kConnecting = QStringLiteral("Connecting to server");
const QString kNormal = QStringLiteral("The server connection is normal");
const QString kNotNormal = QStringLiteral("The connection to the server is not normal");
const QString kDisconnected = QStringLiteral("Disconnect server connection");

// serverStatusLabel, connectButton, disconnectButton, serverWatchdog as one text, so a failed check shows all four.
QString Panel(MainWindow& form)
{
    return QStringLiteral("%1 | Connect %2 | Disconnect %3 | watchdog %4")
        .arg(form.serverPanel->serverStatusLabel->text(), form.serverPanel->connectButton->isEnabled() ? "on" : "off",
             form.serverPanel->disconnectButton->isEnabled() ? "on" : "off",
             form.station.Upload().Watchdog().isActive() ? "on" : "off");
}

QString Idle(const QString& text)
{
    return text + " | Connect on | Disconnect off | watchdog off";
}

const QString kWaiting = kConnecting + " | Connect off | Disconnect on | watchdog on";
const QString kConnected = kNormal + " | Connect off | Disconnect on | watchdog off";

// The line "key=value" of the config file's text.
bool FileHas(const QByteArray& config, const QString& key, const QString& value)
{
    return config.split('\n').contains((key + "=" + value).toUtf8());
}

// Presses Connect for a server on 127.0.0.1 and returns at once.
void PressConnect(MainWindow& form, const QString& port)
{
    form.serverPanel->serverHostEdit->setText("127.0.0.1");
    form.serverPanel->serverPortEdit->setText(port);
    form.serverPanel->connectButton->click();
}

} // namespace

class ServerLinkTest : public QObject {
    Q_OBJECT
private slots:
    void atStart();
    void connects();
    void connectWithoutAConfigFileMakesOne();
    void connectsByName_data();
    void connectsByName();
    void failedAttempt_data();
    void failedAttempt();
    void unansweredServerIsGivenUpWithoutHoldingTheWindow();
    void hangingConnectEndsAtTheWatchdog();
    void attemptEndedMidway_data();
    void attemptEndedMidway();
    void disconnectWhileWaiting();
    void disconnectWhileConnected();
    void editsWhileConnectedChangeNothing();
    void modeChange_data();
    void modeChange();
    void closingThePortDropsTheLink_data();
    void closingThePortDropsTheLink();
    void serverEndsTheLink_data();
    void serverEndsTheLink();
    void sendsAfterAResetNeverKillTheStation();
    void serverThatStopsReading();
    void sendsThatDrainKeepTheLink();
};

void ServerLinkTest::atStart()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    QCOMPARE(Panel(form), Idle("The server is not connected"));
    QVERIFY(!form.serverPanel->cloudServiceBox->isChecked());
    QCOMPARE(form.serverPanel->serverHostEdit->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(form.serverPanel->serverPortEdit->text(), QStringLiteral("3003"));
    QCOMPARE(form.station.Upload().Watchdog().interval(), 5000);
    QVERIFY(!form.station.Upload().Link().Connected());
}

void ServerLinkTest::connects()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    s.Choose("upload");
    ServerSink server;
    s.Connect("127.0.0.1", server.PortText());
    QCOMPARE(Panel(form), kConnected);
    QVERIFY(form.station.Upload().Link().Connected());
    QVERIFY(server.WaitForClient());
    QCOMPARE(server.connections, 1);
    const QByteArray config = s.station.ReadConfig();
    QVERIFY(FileHas(config, "server", "127.0.0.1"));
    QVERIFY(FileHas(config, "server_port", server.PortText()));
    // A late watchdog tick changes nothing.
    form.station.Upload().OnWatchdog();
    QCOMPARE(Panel(form), kConnected);
    QVERIFY(form.station.Upload().Link().Connected());
    QTest::qWait(50);
    QCOMPARE(server.closed, 0);
    QVERIFY(s.station.messages.isEmpty());
}

void ServerLinkTest::connectWithoutAConfigFileMakesOne()
{
    StationFixture station;
    MainWindow& form = station.Start();
    QCOMPARE(form.windowTitle(), QStringLiteral("File read error"));
    ServerSink server;
    form.serverPanel->serverHostEdit->setText("127.0.0.1");
    form.serverPanel->serverPortEdit->setText(server.PortText());
    form.serverPanel->connectButton->click();
    // The press's own steps are done when it returns; the link comes from the event loop.
    QCOMPARE(Panel(form), kWaiting);
    QCOMPARE(station.ReadConfig(), "[form]\nserver=127.0.0.1\nserver_port=" + server.PortText().toUtf8() + "\n");
    QTRY_COMPARE_WITH_TIMEOUT(Panel(form), kConnected, 5000);
    QVERIFY(station.messages.isEmpty());
}

void ServerLinkTest::connectsByName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    // From the hosts file, so no name server is asked.
    QTest::newRow("host name") << "localhost"
                               << "";
    // A service name is looked up before the text is read as a number.
    QTest::newRow("service name") << "127.0.0.1"
                                  << "svn";
}

void ServerLinkTest::connectsByName()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    ServerSink sink;
    QTcpServer svn;
    if (port == "svn" && !svn.listen(QHostAddress::LocalHost, 3690))
        QSKIP("the port of the svn service (3690) is taken");
    s.Connect(host, port.isEmpty() ? sink.PortText() : port);
    QCOMPARE(Panel(*s.form), kConnected);
}

void ServerLinkTest::failedAttempt_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QStringList>("messages");
    const QString refused = QString::number(RefusedPort());
    QTest::newRow("refused") << "127.0.0.1" << refused << QStringList();
    // A name that no lookup can resolve, and that is refused before any name server
    // would be asked.
    QTest::newRow("host that does not resolve") << "no..such..host"
                                                << "3003" << QStringList();
    // A name the system's lookup answers as unknown.
    QTest::newRow("name under .invalid") << "station.invalid"
                                         << "3003" << QStringList();
    QTest::newRow("not an IPv4 address") << "127.0.0.300"
                                         << "3003" << QStringList();
    QTest::newRow("empty host") << ""
                                << "3003" << QStringList();
    QTest::newRow("empty port") << "127.0.0.1"
                                << "" << QStringList();
    QTest::newRow("port beyond 65535") << "127.0.0.1"
                                       << "70000" << QStringList();
    QTest::newRow("port 0") << "127.0.0.1"
                            << "0" << QStringList();
    QTest::newRow("neither service nor number") << "127.0.0.1"
                                                << "nonsense" << QStringList{"'nonsense' is not a valid integer value"};
}

void ServerLinkTest::failedAttempt()
{
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QStringList, messages);
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    s.Choose("upload");
    QElapsedTimer pressed;
    pressed.start();
    s.Connect(host, port);
    QVERIFY(pressed.elapsed() < 2000);
    QCOMPARE(s.station.TakeMessages(), messages);
    // The outcome waits for the watchdog, even when the refusal came at once.
    QCOMPARE(Panel(form), kWaiting);
    QVERIFY(!form.station.Upload().Link().Connected());
    const QByteArray config = s.station.ReadConfig();
    QVERIFY(FileHas(config, "server", host));
    QVERIFY(FileHas(config, "server_port", port));

    form.station.Upload().OnWatchdog();
    QCOMPARE(Panel(form), Idle(kNotNormal));
    QVERIFY(s.station.messages.isEmpty());
}

void ServerLinkTest::unansweredServerIsGivenUpWithoutHoldingTheWindow()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    // The attempt with its pause ends before the watchdog's first tick is due.
    QVERIFY(ServerLink::kConnectTimeoutMs + 100 < form.station.Upload().Watchdog().interval());
    form.station.Upload().Link().ConnectTimeoutMs = 400;
    SilentServer silent;
    TickCounter whileConnecting([&form] { return form.station.Upload().Link().Connecting(); });
    QElapsedTimer pressed;
    pressed.start();
    PressConnect(form, QString::number(silent.Port()));
    // Back from the press before the attempt has even begun.
    QVERIFY(form.station.Upload().ConnectPause().isActive());
    QVERIFY(!form.station.Upload().Link().Connecting());
    QCOMPARE(Panel(form), kWaiting);
    QTRY_VERIFY_WITH_TIMEOUT(form.station.Upload().Link().Connecting(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(AttemptOver(form), 5000);
    // Given up after the pause and the attempt's time-out, not before.
    const qint64 took = pressed.elapsed();
    QVERIFY2(took >= 500 && took < 2000, qPrintable(QString::number(took)));
    QVERIFY(whileConnecting.ticks > 0);
    QVERIFY(!form.station.Upload().Link().Connected());
    QCOMPARE(Panel(form), kWaiting);
    form.station.Upload().OnWatchdog();
    QCOMPARE(Panel(form), Idle(kNotNormal));
}

// The whole course with the real watchdog and the attempt's own time-out: "Connecting to
// server" until the watchdog ticks 5 s after the press, the window free all along.
void ServerLinkTest::hangingConnectEndsAtTheWatchdog()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    s.Choose("upload");
    SilentServer silent;
    TickCounter whileConnecting([&form] { return form.station.Upload().Link().Connecting(); });
    QElapsedTimer pressed;
    pressed.start();
    PressConnect(form, QString::number(silent.Port()));
    QTRY_VERIFY_WITH_TIMEOUT(form.station.Upload().Link().Connecting(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!form.station.Upload().Link().Connecting(), 6000);
    const qint64 givenUp = pressed.elapsed();
    QCOMPARE(Panel(form), kWaiting);
    QTRY_COMPARE_WITH_TIMEOUT(Panel(form), Idle(kNotNormal), 6000);
    const qint64 reported = pressed.elapsed();
    // The watchdog may tick up to 5 % early, as a coarse timer does.
    QVERIFY2(givenUp < reported && reported >= 4750, qPrintable(QString("%1 %2").arg(givenUp).arg(reported)));
    QVERIFY(whileConnecting.ticks > 0);
    QVERIFY(s.station.messages.isEmpty());
}

// Disconnect, a mode change or the port closed in the middle of an attempt end it: no
// link comes later, and the watchdog's text never shows.
void ServerLinkTest::attemptEndedMidway_data()
{
    QTest::addColumn<QString>("server"); // "sink" accepts at once, "silent" never answers
    QTest::addColumn<QString>("when");   // "pause": before the attempt begins; "connecting"
    QTest::addColumn<QString>("how");    // "disconnect", "mode" or "port"
    QTest::newRow("Disconnect in the pause") << "sink"
                                             << "pause"
                                             << "disconnect";
    QTest::newRow("mode chosen in the pause") << "sink"
                                              << "pause"
                                              << "mode";
    QTest::newRow("port closed in the pause") << "sink"
                                              << "pause"
                                              << "port";
    QTest::newRow("Disconnect while connecting") << "silent"
                                                 << "connecting"
                                                 << "disconnect";
    QTest::newRow("mode chosen while connecting") << "silent"
                                                  << "connecting"
                                                  << "mode";
    QTest::newRow("port closed while connecting") << "silent"
                                                  << "connecting"
                                                  << "port";
}

void ServerLinkTest::attemptEndedMidway()
{
    QFETCH(QString, server);
    QFETCH(QString, when);
    QFETCH(QString, how);
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    s.Choose("upload");
    ServerSink sink;
    SilentServer silent;
    PressConnect(form, server == "sink" ? sink.PortText() : QString::number(silent.Port()));
    if (when == "connecting")
        QTRY_VERIFY_WITH_TIMEOUT(form.station.Upload().Link().Connecting(), 2000);
    QCOMPARE(Panel(form), kWaiting);
    if (how == "disconnect")
        form.serverPanel->disconnectButton->click();
    else if (how == "mode")
        s.Choose("local");
    else
        form.portPanel->openPortButton->click();
    // A mode change and the close are taken on the line's thread.
    QVERIFY(WaitForLine(form));
    QCOMPARE(Panel(form), Idle(kDisconnected));
    QVERIFY(AttemptOver(form));
    QTest::qWait(300);
    QCOMPARE(Panel(form), Idle(kDisconnected));
    QVERIFY(!form.station.Upload().Link().Connected());
    QCOMPARE(sink.connections, 0);
    QVERIFY(s.station.messages.isEmpty());
}

void ServerLinkTest::disconnectWhileWaiting()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    s.Choose("upload");
    s.Connect("127.0.0.1", QString::number(RefusedPort()));
    QCOMPARE(Panel(form), kWaiting);
    form.serverPanel->disconnectButton->click();
    QCOMPARE(Panel(form), Idle(kDisconnected));
    // The watchdog is off, so its text never comes.
    QTest::qWait(50);
    QCOMPARE(form.serverPanel->serverStatusLabel->text(), kDisconnected);
}

void ServerLinkTest::disconnectWhileConnected()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    s.Choose("upload");
    ServerSink server;
    s.Connect("127.0.0.1", server.PortText());
    QVERIFY(server.WaitForClient());
    form.serverPanel->disconnectButton->click();
    QCOMPARE(Panel(form), Idle(kDisconnected));
    QVERIFY(!form.station.Upload().Link().Connected());
    QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, 5000);
    // And Connect works again.
    form.serverPanel->connectButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(Panel(form), kConnected, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server.connections, 2, 5000);
}

void ServerLinkTest::editsWhileConnectedChangeNothing()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    s.Choose("upload");
    ServerSink server;
    s.Connect("127.0.0.1", server.PortText());
    QTest::keyClicks(form.serverPanel->serverHostEdit, "x");
    form.serverPanel->serverPortEdit->setText("1");
    QTest::qWait(50);
    QCOMPARE(Panel(form), kConnected);
    QVERIFY(form.station.Upload().Link().Connected());
    QVERIFY(FileHas(s.station.ReadConfig(), "server_port", server.PortText()));
    QCOMPARE(server.closed, 0);
}

void ServerLinkTest::modeChange_data()
{
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<bool>("kept");
    QTest::newRow("to Local read, box unticked") << false << QStringList{"local"} << false;
    QTest::newRow("to User-defined read") << true << QStringList{"user"} << false;
    QTest::newRow("to User-defined read, box unticked") << false << QStringList{"user"} << false;
    // The way the polled values reach the server.
    QTest::newRow("to Local read, box ticked: kept") << true << QStringList{"local"} << true;
    QTest::newRow("kept, then User-defined read") << true << QStringList{"local", "user"} << false;
    QTest::newRow("kept, then Upload server") << true << QStringList{"local", "upload"} << false;
}

void ServerLinkTest::modeChange()
{
    QFETCH(bool, cloud);
    QFETCH(QStringList, modes);
    QFETCH(bool, kept);
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    ServerSink server;
    QVERIFY(s.LinkTo(server, cloud));
    for (const QString& mode : modes)
        s.Choose(mode);
    QVERIFY(s.station.messages.isEmpty());
    QCOMPARE(form.station.Upload().Link().Connected(), kept);
    if (kept) {
        QCOMPARE(Panel(form), kConnected);
        // The status line stands on the run panel, where the operator now looks.
        QCOMPARE(form.serverPanel->serverStatusLabel->parentWidget(), form.runPanel);
        QVERIFY(form.serverPanel->serverStatusLabel->isVisible());
        QTest::qWait(50);
        QCOMPARE(server.closed, 0);
    } else {
        QCOMPARE(Panel(form), Idle(kDisconnected));
        QCOMPARE(form.serverPanel->serverStatusLabel->parentWidget(), form.serverPanel);
        QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, 5000);
    }
}

void ServerLinkTest::closingThePortDropsTheLink_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("upload mode") << "upload";
    QTest::newRow("link kept in Local read") << "local";
}

void ServerLinkTest::closingThePortDropsTheLink()
{
    QFETCH(QString, mode);
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    ServerSink server;
    QVERIFY(s.LinkTo(server));
    s.Choose(mode);
    QVERIFY(form.station.Upload().Link().Connected());
    form.portPanel->openPortButton->click();
    WaitForLine(form);
    QVERIFY(!form.station.PortOpen());
    QCOMPARE(Panel(form), Idle(kDisconnected));
    QCOMPARE(form.serverPanel->serverStatusLabel->parentWidget(), form.serverPanel);
    QVERIFY(!form.station.Upload().Link().Connected());
    QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, 5000);
}

void ServerLinkTest::serverEndsTheLink_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("mode");
    QTest::newRow("closed, upload mode") << "close"
                                         << "upload";
    QTest::newRow("reset, upload mode") << "reset"
                                        << "upload";
    QTest::newRow("closed, link kept in Local read") << "close"
                                                     << "local";
}

void ServerLinkTest::serverEndsTheLink()
{
    QFETCH(QString, how);
    QFETCH(QString, mode);
    UploadStation s;
    QVERIFY2(s.Open("[n1]\nnode_name=A\nnode=1\ndevice_id_flag=1\ndevice_id=1\n"), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    ServerSink server;
    QVERIFY(s.LinkTo(server));
    s.Choose(mode);
    how == "close" ? server.CloseClient() : server.ResetClient();
    // Seen without waiting for a send.
    QTRY_COMPARE_WITH_TIMEOUT(Panel(form), Idle(kNotNormal), 5000);
    QVERIFY(!form.station.Upload().Link().Connected());
    // The status line stays where the operator sees it.
    QCOMPARE(form.serverPanel->serverStatusLabel->parentWidget(),
             mode == "local" ? static_cast<QWidget*>(form.runPanel) : form.serverPanel);
    // Nothing goes out on the dead link.
    form.station.Upload().UploadValue(form.station.Nodes()[1], 300);
    QCOMPARE(form.station.Upload().Link().SendBuf("x", 1, 0), -1);
    QTest::qWait(50);
    QVERIFY(server.received.isEmpty());
    QVERIFY(s.station.messages.isEmpty());
    // The operator connects again.
    if (mode == "upload") {
        form.serverPanel->connectButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(Panel(form), kConnected, 5000);
    }
}

void ServerLinkTest::sendsAfterAResetNeverKillTheStation()
{
    UploadStation s;
    QVERIFY2(s.Open("[n1]\nnode_name=A\nnode=1\ndevice_id_flag=1\ndevice_id=1\n"), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    ServerSink server;
    QVERIFY(s.LinkTo(server));
    server.ResetClient();
    // The station has not looked at the socket yet: it still thinks the link is up, and
    // its sends meet the reset (EPIPE, which must not end the process).
    QVERIFY(form.station.Upload().Link().Connected());
    for (int i = 0; i < 20 && form.station.Upload().Link().Connected(); ++i) {
        form.station.Upload().UploadValue(form.station.Nodes()[1], quint16(i));
        QThread::msleep(5);
    }
    QVERIFY(!form.station.Upload().Link().Connected());
    QTRY_COMPARE_WITH_TIMEOUT(Panel(form), Idle(kNotNormal), 5000);
}

void ServerLinkTest::serverThatStopsReading()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    DeafServer server;
    s.Connect("127.0.0.1", server.PortText());
    QVERIFY(form.station.Upload().Link().Connected());
    form.station.Upload().Link().SendTimeoutMs = 300;
    TickCounter whileWaiting([&form] { return form.station.Upload().Link().Connected(); });
    // More than the system buffers on both ends. The send queues it and returns; the
    // window goes on while the bytes wait.
    const QByteArray lot(64 * 1024 * 1024, 'x');
    QElapsedTimer sending;
    sending.start();
    QCOMPARE(form.station.Upload().Link().SendBuf(lot.constData(), int(lot.size()), 0), int(lot.size()));
    QVERIFY(form.station.Upload().Link().Connected());
    // Not drained within the time-out: a dead link.
    QTRY_VERIFY_WITH_TIMEOUT(!form.station.Upload().Link().Connected(), 3000);
    QVERIFY2(sending.elapsed() >= 300 && sending.elapsed() < 3000, qPrintable(QString::number(sending.elapsed())));
    QVERIFY(whileWaiting.ticks > 0);
    QTRY_COMPARE_WITH_TIMEOUT(Panel(form), Idle(kNotNormal), 5000);
    QCOMPARE(form.station.Upload().Link().SendBuf("x", 1, 0), -1);
}

// Sends that drain, each within its time, keep the link however long they go on.
void ServerLinkTest::sendsThatDrainKeepTheLink()
{
    UploadStation s;
    QVERIFY2(s.Open(), qPrintable(s.sim.Error()));
    MainWindow& form = *s.form;
    ServerSink server;
    s.Connect("127.0.0.1", server.PortText());
    QVERIFY(server.WaitForClient());
    form.station.Upload().Link().SendTimeoutMs = 300;
    const QByteArray block(256 * 1024, 'y');
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(form.station.Upload().Link().SendBuf(block.constData(), int(block.size()), 0), int(block.size()));
        QTest::qWait(100);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 8 * block.size(), 5000);
    QTest::qWait(400);
    QVERIFY(form.station.Upload().Link().Connected());
    QCOMPARE(Panel(form), kConnected);
    QCOMPARE(server.closed, 0);
}

QTEST_MAIN(ServerLinkTest)
#include "ServerLink_test.moc"
