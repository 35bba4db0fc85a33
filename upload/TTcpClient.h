#pragma once
// The blocking TCP client of the server link. Activate connects and returns only when
// the attempt is over; SendBuf returns only when the system has taken every byte. Both
// wait a bounded time, so a server that does not answer never holds the window for the
// system's own connect time-out. A link that the server or the network ends is seen as
// soon as the socket reports it: Connected() turns false at once and OnDisconnect
// follows from the event loop. Sends never raise SIGPIPE.
#include <QObject>
#include <QString>

class QTcpSocket;

class TTcpClient : public QObject {
    Q_OBJECT
public:
    // One attempt, name lookup included, stays within this, so that its outcome is known
    // before the 5 s watchdog of the server panel ticks.
    static constexpr int kConnectTimeoutMs = 4000;
    // A send that the system has not taken by then means a server that no longer reads.
    static constexpr int kSendTimeoutMs = 3000;

    explicit TTcpClient(QObject* parent = nullptr);
    ~TTcpClient() override;

    // A host that begins with a digit is a dotted IPv4 address, any other is looked up by
    // name. A port is a service name or else a decimal number.
    QString RemoteHost = QStringLiteral("localhost");
    QString RemotePort = QStringLiteral("3003");
    int ConnectTimeoutMs = kConnectTimeoutMs;
    int SendTimeoutMs = kSendTimeoutMs;

    // Connects; on success Connected() is true and OnConnect has been raised before it
    // returns. A failed attempt ends silently. A port text that is neither a service
    // nor a number throws StationError "'<text>' is not a valid integer value".
    void Activate();
    // Closes the link; nothing happens when there is none. Raises no OnDisconnect.
    void Deactivate();
    bool Connected() const { return connected_; }
    // Sends `length` bytes; every caller passes flags 0, and they are not used. The
    // number of bytes sent, or -1 when there is no link or it failed meanwhile.
    int SendBuf(const char* buffer, int length, int flags);

signals:
    void OnConnect();
    // The server or the network ended the link.
    void OnDisconnect();

private:
    void LinkLost();

    QTcpSocket* socket_ = nullptr;
    bool connected_ = false;
    // Counts the activations, so that a loss reported late never ends a later link.
    quint64 session_ = 0;
};
