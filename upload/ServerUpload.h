#pragma once
// The upload to the server: the link, its 5 s watchdog and the pause before an attempt;
// the polled values of nodes with a device id while "Cloud service" is ticked; and in
// the upload mode the blocks that devices push on the line, each logged and forwarded
// after a pause of 100 ms, one after another in the order they came. No window: the
// server panel shows the status line and the buttons from what this says.
#include "config/NodeRecord.h"
#include "station/EventLog.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

class ServerLink;

class ServerUpload : public QObject {
    Q_OBJECT
public:
    // `guard` runs the timers' and the link's handlers: a station error that one of them
    // throws (a port that is no number) is told, not carried into the event loop.
    using Guard = std::function<void(const std::function<void()>&)>;
    ServerUpload(EventLog& log, Guard guard, QObject* parent = nullptr);

    ServerLink& Link() { return *link_; }
    QTimer& Watchdog() { return watchdog_; }
    QTimer& ConnectPause() { return connectPause_; }
    QTimer& ReceivePause() { return receivePause_; }

    // "Cloud service": values and pushed frames go to the server only while it is set.
    bool cloudService = false;
    // Set and the link up: choosing "Local read" keeps the link, so that the polled
    // values reach the server.
    bool Kept() const;

    // "Connect": to `host`:`port` after the pause; the watchdog reports a failure.
    void Connect(const QString& host, const QString& port);
    // "Disconnect", and every change that drops the link: the blocks waiting are taken
    // first, as they came before.
    void Disconnect();
    // A polled value of a node: an upload frame when the node has a device id.
    void UploadValue(const NodeRecord& record, quint16 value);
    // A block the serial receiver heard.
    void BlockReceived(const QByteArray& block);
    // Takes every waiting block at once.
    void TakeWaitingBlocks();
    // The block whose pause has ended: logged, decoded, forwarded.
    void TakeBlock(const QByteArray& block);

    // The handlers of the timers and the link, for tests that give them by hand.
    void OnConnectPause();
    void OnReceivePause();
    void OnWatchdog();

signals:
    // The status line's text.
    void Status(const QString& text);
    // An attempt or a link began (true) or the link is idle again (false): the buttons.
    void Active(bool active);

private:
    void Connected();
    void Failed();

    EventLog& log_;
    Guard guard_;
    ServerLink* link_ = nullptr;
    QTimer watchdog_;
    QTimer connectPause_;
    QTimer receivePause_;
    std::deque<QByteArray> received_;
};
