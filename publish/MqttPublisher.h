#pragma once
// The station's MQTT client. libmosquitto runs the connection on a network thread of its
// own (mosquitto_loop_start): it connects in the background, reconnects with a growing
// back-off (1 s to 60 s) and hands acknowledgements back through its callbacks. The
// window's thread only puts messages into a bounded queue and, while the broker is
// connected, passes them on; it never waits for the network.
//
// What the network thread has to say (connected, unavailable, messages dropped) is put
// into a list under a std::mutex and picked up on the window's thread, which emits the
// signals: the window logs them.
#include "publish/MqttSettings.h"
#include "polling/Readings.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

struct mosquitto;
struct mosquitto_message;

class MqttPublisher : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Seconds without a word from the broker before the connection counts as dead;
        // also how long a broker that accepts and never answers is waited for.
        int keepalive = 30;
        // Messages kept while the broker is unreachable; past this the oldest go.
        std::size_t queueLimit = 10000;
        // Messages passed to the library and not yet acknowledged.
        int inflight = 20;
        // How long a clean exit waits for the broker to take "offline".
        int offlineWaitMs = 1000;
    };

    MqttPublisher(const MqttSettings& settings, QObject* parent = nullptr);
    MqttPublisher(const MqttSettings& settings, const Options& options, QObject* parent = nullptr);
    // A clean exit: "offline" to the status topic, then the connection closed.
    ~MqttPublisher() override;

    // Starts connecting, in the background.
    void Start();

    // A node reading: its reading message and, when its alarm state changed, an alarm
    // message. Window's thread only.
    void Publish(const NodeOutcome& outcome);
    // One message, QoS 1, retained, after those already queued.
    void Send(const QString& topic, const QByteArray& payload);

    const MqttSettings& Settings() const { return settings_; }
    // Messages the broker acknowledged, and those still waiting in the queue.
    qint64 Acknowledged() const;
    std::size_t Waiting() const;

signals:
    // "HOST:PORT"
    void Connected(const QString& hostPort);
    // Once per outage, with the broker's or the TLS library's reason.
    void Unavailable(const QString& reason);
    // Messages the full queue gave up, told when the broker is reached again.
    void Dropped(qint64 count);

private:
    struct Message {
        QByteArray topic;
        QByteArray payload;
    };
    struct Event {
        enum Kind : quint8 { Connected, Unavailable, Dropped, Restart } kind;
        QString text;
        qint64 count = 0;
    };

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    // The attempts until the first connection, with a growing back-off, on a thread of
    // their own (starter_); then starts the library's network thread.
    void Connect(bool waitFirst);
    // Ends the attempts of Connect, at once.
    void StopAttempts();
    // Starts over after the network thread gave up; window's thread.
    void Restart();
    // Takes the events of the network thread and emits them; window's thread.
    void Deliver();
    // Each takes mutex_ itself.
    void Enqueue(Message message);
    // With mutex_ held.
    void PumpLocked();
    void OutageLocked(const QString& reason);
    void PostLocked(Event event);
    QString Reason(int rc, int error);

    const MqttSettings settings_;
    const Options options_;
    mosquitto* mosq_ = nullptr;
    std::thread starter_;
    bool loopStarted_ = false;  // under mutex_

    // Window's thread only: the alarm state of each section published so far.
    QHash<QString, bool> alarmStates_;

    mutable std::mutex mutex_;
    std::condition_variable acknowledged_;
    std::condition_variable retry_;
    bool starterDone_ = false;
    unsigned int delay_ = 1;  // seconds before the starter's next attempt
    std::deque<Message> queue_;
    std::deque<Event> events_;
    bool connected_ = false;
    bool outageTold_ = false;
    // After a reconnection the library first sends again what it held unacknowledged;
    // new messages wait until that is through, so that order is kept.
    bool resending_ = false;
    bool stopping_ = false;
    int inflight_ = 0;
    qint64 acknowledgedCount_ = 0;
    qint64 dropped_ = 0;
    int onlineMid_ = -1;
    int offlineMid_ = -1;
    bool offlineAcknowledged_ = false;

    // The TLS library's last complaint, from the library's log (its own lock: the log
    // callback can run while the library holds its locks).
    std::mutex logMutex_;
    QString tlsError_;
    std::thread::id starterId_;
    std::atomic<bool> tlsFailed_{false};
};
