#include "upload/ServerLink.h"

#include "base/Convert.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>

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

} // namespace

ServerLink::ServerLink(QObject* parent) : QObject(parent)
{
    attempt_.setSingleShot(true);
    connect(&attempt_, &QTimer::timeout, this, &ServerLink::Abandon);
    drain_.setSingleShot(true);
    connect(&drain_, &QTimer::timeout, this, &ServerLink::SendTimedOut);
}

ServerLink::~ServerLink()
{
    Deactivate();
}

void ServerLink::Activate()
{
    Deactivate();
    port_ = PortOf(RemotePort);
    if (port_ == 0 || RemoteHost.isEmpty())
        return;
    if (RemoteHost.at(0).isDigit()) {
        const QHostAddress address(RemoteHost);
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            return;
        attempt_.start(ConnectTimeoutMs);
        addresses_ = {address};
        TryNextAddress();
        return;
    }
    attempt_.start(ConnectTimeoutMs);
    // On Qt's own lookup threads; the answer comes through the event loop.
    lookup_ = QHostInfo::lookupHost(RemoteHost, this, [this, session = session_](const QHostInfo& info) {
        if (session == session_)
            LookedUp(info);
    });
}

void ServerLink::LookedUp(const QHostInfo& info)
{
    lookup_ = -1;
    if (!attempt_.isActive())
        return;
    addresses_ = info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>();
    TryNextAddress();
}

void ServerLink::TryNextAddress()
{
    DropSocket();
    if (addresses_.isEmpty()) {
        // Every address failed: the attempt ends silently, and the watchdog reports it.
        attempt_.stop();
        return;
    }
    const QHostAddress address = addresses_.takeFirst();
    socket_ = new QTcpSocket(this);
    // The station talks to its server directly, never through a proxy.
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QTcpSocket::connected, this, &ServerLink::Linked);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
        if (connected_)
            LinkLost();
        else if (attempt_.isActive())
            TryNextAddress();
    });
    socket_->connectToHost(address, port_);
}

void ServerLink::Abandon()
{
    if (lookup_ >= 0)
        QHostInfo::abortHostLookup(lookup_);
    lookup_ = -1;
    addresses_.clear();
    DropSocket();
}

void ServerLink::Linked()
{
    attempt_.stop();
    addresses_.clear();
    connected_ = true;
    queued_ = 0;
    pending_.clear();
    // Nothing is read from the server; what it sends is dropped.
    connect(socket_, &QTcpSocket::readyRead, socket_, [socket = socket_] { socket->readAll(); });
    connect(socket_, &QTcpSocket::disconnected, this, &ServerLink::LinkLost);
    connect(socket_, &QTcpSocket::bytesWritten, this, &ServerLink::Drained);
    emit OnConnect();
}

void ServerLink::Deactivate()
{
    ++session_;
    connected_ = false;
    pending_.clear();
    drain_.stop();
    attempt_.stop();
    Abandon();
}

void ServerLink::DropSocket()
{
    if (!socket_)
        return;
    disconnect(socket_, nullptr, this, nullptr);
    socket_->disconnectFromHost();
    socket_->abort();
    // Later: this may run inside one of the socket's own signals.
    socket_->deleteLater();
    socket_ = nullptr;
}

int ServerLink::SendBuf(const char* buffer, int length, int)
{
    if (!connected_ || length < 0)
        return -1;
    if (socket_->write(buffer, length) != length) {
        LinkLost();
        socket_->abort();
        return -1;
    }
    queued_ += length;
    pending_.push_back({queued_, QDeadlineTimer(SendTimeoutMs)});
    if (!drain_.isActive())
        drain_.start(SendTimeoutMs);
    // What the system takes now goes at once, without waiting; a link that the server
    // has reset shows here.
    socket_->flush();
    return connected_ ? length : -1;
}

void ServerLink::Drained()
{
    const qint64 taken = queued_ - socket_->bytesToWrite();
    while (!pending_.empty() && pending_.front().end <= taken)
        pending_.pop_front();
    if (pending_.empty())
        drain_.stop();
    else
        drain_.start(int(pending_.front().deadline.remainingTime()));
}

void ServerLink::SendTimedOut()
{
    if (!connected_)
        return;
    Drained();
    if (pending_.empty() || !pending_.front().deadline.hasExpired())
        return;
    LinkLost();
    // What is left of the buffer must not reach the server later, cut short.
    socket_->abort();
}

void ServerLink::LinkLost()
{
    if (!connected_)
        return;
    connected_ = false;
    pending_.clear();
    drain_.stop();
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
