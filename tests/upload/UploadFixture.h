#pragma once
// What the server upload tests share: servers on 127.0.0.1 that take the station's link
// (one that keeps what it receives, one that never answers), and a station whose port
// is open on the slave simulator's line.
#include "link/SerialReceiver.h"
#include "tests/support/SlaveSim.h"
#include "tests/support/StationFixture.h"
#include "upload/ServerLink.h"
#include "upload/ServerUpload.h"
#include "window/LogView.h"
#include "window/MainWindow.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Accepts the station's connections and keeps every byte they bring.
class ServerSink {
public:
    ServerSink()
    {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                client_ = socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { received += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++closed; });
            }
        });
    }

    quint16 Port() const { return server_.serverPort(); }
    QString PortText() const { return QString::number(Port()); }

    // Waits until the station's connection has been accepted.
    bool WaitForClient()
    {
        for (int waited = 0; !client_ && waited < 5000; waited += 10)
            QTest::qWait(10);
        return bool(client_);
    }
    // The server ends the link: an orderly close, or a reset.
    void CloseClient()
    {
        if (client_)
            client_->disconnectFromHost();
    }
    void ResetClient()
    {
        if (!client_)
            return;
        const linger reset{1, 0};
        ::setsockopt(int(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        client_->abort();
    }

    QByteArray received;
    int connections = 0;
    int closed = 0;

private:
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
};

// A port on 127.0.0.1 where nobody listens: connecting is refused at once.
inline quint16 RefusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A socket listening on a free port of 127.0.0.1 with this backlog (and receive
// buffer, when not 0), which the connections it queues inherit; its address is put in
// `address`.
inline int ListenOnLoopback(int backlog, sockaddr_in& address, int receiveBuffer = 0)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, backlog) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        qFatal("cannot listen on 127.0.0.1");
    return listener;
}

// A server that never answers a connect: its queue of connections waiting to be
// accepted is full, so the system drops every new request.
class SilentServer {
public:
    SilentServer()
    {
        sockaddr_in address{};
        listener_ = ListenOnLoopback(0, address);
        port_ = ntohs(address.sin_port);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            qFatal("cannot fill the silent server's queue");
    }
    ~SilentServer()
    {
        ::close(filler_);
        ::close(listener_);
    }
    quint16 Port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    quint16 port_ = 0;
};

// A server that takes the link and reads nothing: its listener never accepts, so what
// the station sends stays in the system's buffers, which are small here, until they are
// full.
class DeafServer {
public:
    DeafServer()
    {
        sockaddr_in address{};
        listener_ = ListenOnLoopback(4, address, 4096);
        port_ = ntohs(address.sin_port);
    }
    ~DeafServer() { ::close(listener_); }
    QString PortText() const { return QString::number(port_); }

private:
    int listener_ = -1;
    quint16 port_ = 0;
};

// Counts the ticks of a 10 ms timer that come while `busy` holds: ticks there show that
// the window's event loop goes on meanwhile.
class TickCounter {
public:
    explicit TickCounter(std::function<bool()> busy)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, busy = std::move(busy)] { ticks += busy(); });
        timer_.start();
    }
    int ticks = 0;

private:
    QTimer timer_;
};

// The attempt that Connect started is over: connected, or given up (which the watchdog
// reports when it ticks).
inline bool AttemptOver(MainWindow& form)
{
    return !form.station.Upload().ConnectPause().isActive() && !form.station.Upload().Link().Connecting();
}

// The station with its port open on the simulator's line and the server settings given.
struct UploadStation {
    SlaveSim sim;
    StationFixture station;
    MainWindow* form = nullptr;

    // The simulator's register map and its further options.
    explicit UploadStation(const QString& map = {}, const QStringList& simArgs = {}) : sim(map, simArgs) {}

    // Starts the station with these node sections and opens the port.
    bool Open(const QByteArray& nodes = {})
    {
        return OpenWith("[form]\ncaption=Upload\nport=" + sim.DevicePath().toUtf8()
                        + "\ndata_bit=8\nbaud=19200\nstop_bit=1\nparity=none\nserver=127.0.0.1\nserver_port=3003\n"
                        + nodes);
    }
    // Starts the station with this config and opens the port.
    bool OpenWith(const QByteArray& config)
    {
        if (!sim.IsReady())
            return false;
        station.WriteConfig(config);
        form = &station.Start();
        form->portPanel->openPortButton->click();
        return WaitForLine(*form) && form->station.PortOpen();
    }
    // Selects a mode as the operator does: "local", "upload" or "user"; the mode is taken
    // when the line has been handed over.
    void Choose(const QString& mode)
    {
        QRadioButton* button = mode == QLatin1String("local") ? form->modePanel->localReadButton
            : mode == QLatin1String("upload")                 ? form->modePanel->uploadButton
                                                              : form->modePanel->userReadButton;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        WaitForLine(*form);
    }
    // Presses Connect with these server texts and runs the event loop until the attempt
    // is over.
    void Connect(const QString& host, const QString& port)
    {
        form->serverPanel->serverHostEdit->setText(host);
        form->serverPanel->serverPortEdit->setText(port);
        form->serverPanel->connectButton->click();
        if (!QTest::qWaitFor([this] { return AttemptOver(*form); }, 10000))
            qWarning("the connect attempt did not end");
    }
    // Chooses "Upload server ", ticks "Cloud service" or not and connects to the server.
    bool LinkTo(ServerSink& server, bool cloud = true)
    {
        Choose(QStringLiteral("upload"));
        form->serverPanel->cloudServiceBox->setChecked(cloud);
        Connect(QStringLiteral("127.0.0.1"), server.PortText());
        return server.WaitForClient() && form->station.Upload().Link().Connected();
    }
};

// The receiving server of the demo (tools/station-receiver) on a free port of 127.0.0.1.
class ReceiverProgram {
public:
    ReceiverProgram()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(STATION_BINARY_DIR "/station-receiver"), {"--port", "0"});
        const QStringList first = Lines(1);
        if (!first.isEmpty() && first[0].startsWith(QLatin1String("listening 127.0.0.1:")))
            port_ = first[0].section(QLatin1Char(':'), -1).toUShort();
    }
    ~ReceiverProgram()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 Port() const { return port_; }

    // The next `count` lines it prints, without their time stamps; fewer after 5 s.
    QStringList Lines(int count)
    {
        QStringList lines;
        QDeadlineTimer deadline(5000);
        while (lines.size() < count && !deadline.hasExpired()) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(int(deadline.remainingTime())))
                continue;
            while (lines.size() < count && process_.canReadLine())
                lines << Unstamped(QString::fromUtf8(process_.readLine()).trimmed());
        }
        return lines;
    }
    // Prints nothing more within `ms`.
    bool Silent(int ms)
    {
        process_.waitForReadyRead(ms);
        return process_.bytesAvailable() == 0;
    }

private:
    static QString Unstamped(const QString& line)
    {
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        if (line.startsWith(QLatin1String("listening ")))
            return line;
        QString text = line;
        return stamp.match(line).hasMatch() ? text.remove(stamp) : QStringLiteral("no time stamp: ") + line;
    }
    QProcess process_;
    quint16 port_ = 0;
};
