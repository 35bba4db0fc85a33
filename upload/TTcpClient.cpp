#include "upload/TTcpClient.h"

#include "app/Convert.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#endif

namespace {

// The port of a port text: a service name first, then a decimal number; 0 for a text
// that names no port that can be connected to.
quint16 PortOf(const QString& text)
{
    if (text.isEmpty())
        return 0;
    if (const servent* service = ::getservbyname(text.toLocal8Bit().constData(), "tcp"))
        return ntohs(quint16(service->s_port));
    const int number = StrToInt(text);
    return number > 0 && number <= 65535 ? quint16(number) : 0;
}

// The system's name lookup, waited for until the deadline. It runs on a thread of its
// own, which is left to finish alone when the deadline passes first.
QList<QHostAddress> LookUp(const QString& name, const QDeadlineTimer& deadline)
{
    struct Result {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        QList<QHostAddress> addresses;
    };
    auto result = std::make_shared<Result>();
    std::thread([result, name] {
        const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
        const std::lock_guard<std::mutex> lock(result->mutex);
        result->addresses = addresses;
        result->finished = true;
        result->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(result->mutex);
    result->done.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()),
                          [&result] { return result->finished; });
    return result->finished ? result->addresses : QList<QHostAddress>();
}

QList<QHostAddress> AddressesOf(const QString& host, const QDeadlineTimer& deadline)
{
    if (host.isEmpty())
        return {};
    if (host.at(0).isDigit()) {
        const QHostAddress address(host);
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            return {};
        return {address};
    }
    return LookUp(host, deadline);
}

} // namespace

TTcpClient::TTcpClient(QObject* parent) : QObject(parent)
{
}

TTcpClient::~TTcpClient()
{
    Deactivate();
}

void TTcpClient::Activate()
{
    Deactivate();
    const QDeadlineTimer deadline(ConnectTimeoutMs);
    const quint16 port = PortOf(RemotePort);
    if (port == 0)
        return;
    const QList<QHostAddress> addresses = AddressesOf(RemoteHost, deadline);
    for (const QHostAddress& address : addresses) {
        if (deadline.hasExpired())
            return;
        auto socket = std::make_unique<QTcpSocket>(this);
        // The station talks to its server directly, never through a proxy.
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->connectToHost(address, port);
        if (!socket->waitForConnected(int(deadline.remainingTime())))
            continue;
        socket_ = socket.release();
        // Nothing is read from the server; what it sends is dropped.
        connect(socket_, &QTcpSocket::readyRead, socket_, [socket = socket_] { socket->readAll(); });
        connect(socket_, &QTcpSocket::disconnected, this, &TTcpClient::LinkLost);
        connect(socket_, &QTcpSocket::errorOccurred, this, &TTcpClient::LinkLost);
        connected_ = true;
        emit OnConnect();
        return;
    }
}

void TTcpClient::Deactivate()
{
    ++session_;
    connected_ = false;
    if (!socket_)
        return;
    disconnect(socket_, nullptr, this, nullptr);
    socket_->disconnectFromHost();
    socket_->abort();
    delete socket_;
    socket_ = nullptr;
}

int TTcpClient::SendBuf(const char* buffer, int length, int)
{
    if (!connected_ || length < 0)
        return -1;
    const QDeadlineTimer deadline(SendTimeoutMs);
    bool sent = socket_->write(buffer, length) == length;
    while (sent && connected_ && socket_->bytesToWrite() > 0)
        sent = socket_->waitForBytesWritten(int(deadline.remainingTime()));
    if (sent && connected_)
        return length;
    // What is left of the buffer must not reach the server later, cut short.
    LinkLost();
    socket_->abort();
    return -1;
}

void TTcpClient::LinkLost()
{
    if (!connected_)
        return;
    connected_ = false;
    // Reported from the event loop: the loss may be found inside a send, and whoever
    // handles it closes the socket.
    QMetaObject::invokeMethod(
        this,
        [this, session = session_] {
            if (session == session_)
                emit OnDisconnect();
        },
        Qt::QueuedConnection);
}
