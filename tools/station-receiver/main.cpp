// station-receiver: a small server for the station's upload link, for the demo and the
// tests. It prints every frame it receives, decoded, and keeps every other byte as hex.
#include "FrameStream.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>

namespace {

const char kUsage[] = R"(usage: station-receiver [--address ADDRESS] [--port PORT]

Listens for the station's server link and prints what arrives, one line per event,
each beginning with the local date and time:

  connected 127.0.0.1:40312
  value frame: device 1, value 300            an upload frame (16 bytes, one channel)
  channel frame: device 1, 2 channels: 300 5  a forwarded channel frame
  undecodable: 01 02 03                       bytes that are no frame with a good checksum
  disconnected 127.0.0.1:40312

A forwarded channel frame with one channel is an upload frame by its bytes, and is
printed as one. Bytes that begin a frame wait up to 300 ms for its rest.

  --address ADDRESS  the address to listen on (default 127.0.0.1)
  --port PORT        the TCP port (default 3003; 0 takes a free one)

Once listening it prints "listening ADDRESS:PORT". SIGTERM or SIGINT ends it.
)";

// The usage text states this time as well; change both together.
constexpr int kQuietMs = 300;

// Flushes after each line, because stdout into a pipe is block-buffered and a script reading it
// would otherwise see events late.
void Print(const QString& text)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    std::fprintf(stdout, "%s %s\n", qPrintable(stamp), qPrintable(text));
    std::fflush(stdout);
}

// Device 1 with channels 300 and 5 gives "channel frame: device 1, 2 channels: 300 5"; a single
// channel takes the value form instead.
QString FrameText(const ChannelFrame& frame)
{
    if (frame.channels.size() == 1)
        return QStringLiteral("value frame: device %1, value %2").arg(frame.deviceId).arg(frame.channels[0]);
    QString text =
        QStringLiteral("channel frame: device %1, %2 channels:").arg(frame.deviceId).arg(frame.channels.size());
    for (const quint16 value : frame.channels)
        text += QLatin1Char(' ') + QString::number(value);
    return text;
}

// One connection: its bytes cut into frames, the rest flushed after a quiet spell.
void Serve(QTcpSocket* socket)
{
    // Taken while the socket is connected, since the disconnected handler prints it again when the
    // peer address can no longer be relied on.
    const QString peer = QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    // The lambdas below share ownership, so the stream lives as long as the socket's connections.
    // Its own two callbacks capture nothing, so no cycle keeps it alive.
    const auto stream = std::make_shared<FrameStream>();
    auto* quiet = new QTimer(socket);
    quiet->setSingleShot(true);
    quiet->setInterval(kQuietMs);
    stream->onFrame = [](const ChannelFrame& frame) { Print(FrameText(frame)); };
    stream->onUndecodable = [](const QByteArray& bytes) {
        Print(QStringLiteral("undecodable: ") + QString::fromLatin1(bytes.toHex(' ')));
    };
    QObject::connect(quiet, &QTimer::timeout, socket, [stream] { stream->Flush(); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, stream, quiet] {
        stream->Append(socket->readAll());
        // start() on a running timer begins the interval anew, so the quiet time counts from the
        // last bytes. If the frame has been completed meanwhile, the timer may still fire, but
        // Flush then finds nothing to do.
        if (stream->Waiting())
            quiet->start();
    });
    // The last bytes are read and flushed before the line is printed, so everything a peer sent
    // appears above its "disconnected". deleteLater is needed because this runs inside a signal of
    // the socket itself; the timer, its child, goes with it.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, stream, quiet, peer] {
        quiet->stop();
        stream->Append(socket->readAll());
        stream->Flush();
        Print(QStringLiteral("disconnected ") + peer);
        socket->deleteLater();
    });
    Print(QStringLiteral("connected ") + peer);
}

int Usage(const QString& error)
{
    std::fprintf(stderr, "station-receiver: %s (--help for the usage)\n", qPrintable(error));
    return 2;
}

} // namespace

// Ends with 0 for the help, 1 when the port cannot be opened and 2 for bad arguments. No signal
// handler is installed, so SIGTERM and SIGINT end the process by their default action.
int main(int argc, char** argv)
{
    // Never outlive the test or script that started us.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);

    QHostAddress address(QHostAddress::LocalHost);
    int port = 3003;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& opt = args[i];
        if (opt == QLatin1String("--help") || opt == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option but the help takes a value, so this comes before the name is looked at: an
        // unknown option in last place is reported as missing its value.
        if (i + 1 >= args.size())
            return Usage(QStringLiteral("missing value for ") + opt);
        const QString value = args[++i];
        bool ok = false;
        if (opt == QLatin1String("--address") && address.setAddress(value))
            continue;
        // The comma stores the number first and then tests ok, as toInt gives 0 for text that is
        // no number and 0 is a valid port here. The range check keeps the cast to quint16 below
        // lossless.
        if (opt == QLatin1String("--port") && (port = value.toInt(&ok), ok) && port >= 0 && port <= 65535)
            continue;
        return Usage(QStringLiteral("bad option %1 %2").arg(opt, value));
    }

    QTcpServer server;
    if (!server.listen(address, quint16(port))) {
        std::fprintf(stderr, "station-receiver: cannot listen on %s:%d: %s\n", qPrintable(address.toString()), port,
                     qPrintable(server.errorString()));
        return 1;
    }
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            Serve(socket);
    });
    // Prints the port the server really got, which with --port 0 is known only now.
    std::fprintf(stdout, "listening %s:%d\n", qPrintable(server.serverAddress().toString()), int(server.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
