#pragma once
// The TCP client of the server link. Nothing in it waits: Activate starts a connect and
// returns, the outcome comes from the event loop (OnConnect, or an attempt given up
// silently), and SendBuf puts its bytes into the socket's buffer and returns. Both are
// bounded by timers, so a server that does not answer, or no longer reads, is given up
// in a known time and never holds the window. A link that the server or the network
// ends is seen as soon as the socket reports it: Connected() turns false at once and
// OnDisconnect follows from the event loop. Sends never raise SIGPIPE.
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class QHostInfo;
class QTcpSocket;

class ServerLink : public QObject {
    Q_OBJECT
public:
    // One attempt, name lookup included, stays within this, so that its outcome is known
    // before the 5 s watchdog of the server panel ticks.
    static constexpr int kConnectTimeoutMs = 4000;
    // Bytes of a send that the system has not taken by then mean a server that no longer
    // reads: the link counts as dead.
    static constexpr int kSendTimeoutMs = 3000;

    explicit ServerLink(QObject* parent = nullptr);
    ~ServerLink() override;

    // A host that begins with a digit is a dotted IPv4 address, any other is looked up by
    // name. A port is a service name or else a decimal number.
    QString RemoteHost = QStringLiteral("localhost");
    QString RemotePort = QStringLiteral("3003");
    int ConnectTimeoutMs = kConnectTimeoutMs;
    int SendTimeoutMs = kSendTimeoutMs;

    // Ends any link or attempt and starts a connect: the addresses of the host, one after
    // another, until one takes it. On success Connected() turns true and OnConnect is
    // raised; an attempt that fails, or is not through within ConnectTimeoutMs, ends
    // silently. A port text that is neither a service nor a number throws StationError
    // "'<text>' is not a valid integer value" before anything starts.
    void Activate();
    // Closes the link, or ends the attempt; nothing happens when there is neither.
    // Raises no OnDisconnect.
    void Deactivate();
    bool Connected() const { return connected_; }
    // An attempt is under way: Activate has started it and it has neither connected nor
    // been given up.
    bool Connecting() const { return attempt_.isActive(); }
    // Queues `length` bytes on the link and returns; every caller passes flags 0, and they
    // are not used. `length`, or -1 when there is no link or the socket refused the
    // bytes. Bytes not taken by the system within SendTimeoutMs end the link as a loss.
    int SendBuf(const char* buffer, int length, int flags);

signals:
    void OnConnect();
    // The server or the network ended the link.
    void OnDisconnect();

private:
    void LookedUp(const QHostInfo& info);
    void TryNextAddress();
    // Ends the attempt where it stands: the lookup, or the socket that connects.
    void Abandon();
    void Linked();
    void Drained();
    void SendTimedOut();
    void LinkLost();
    void DropSocket();

    QTcpSocket* socket_ = nullptr;
    bool connected_ = false;
    // Counts the activations, so that a lookup or a loss reported late never touches a
    // later attempt or link.
    quint64 session_ = 0;

    // The attempt: its time limit, the lookup in flight and the addresses still to try.
    QTimer attempt_;
    int lookup_ = -1;
    QList<QHostAddress> addresses_;
    quint16 port_ = 0;

    // Each send's last byte, counted over the link's life, with the moment by which the
    // system must have taken it; the oldest first.
    struct Pending {
        qint64 end;
        QDeadlineTimer deadline;
    };
    std::deque<Pending> pending_;
    qint64 queued_ = 0;
    QTimer drain_;
};
