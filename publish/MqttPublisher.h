#pragma once
// The station's MQTT client. The station's thread only puts a reading into a bounded
// queue; writing its JSON and everything that talks to libmosquitto runs elsewhere:
// - the client thread (client_) makes the attempts until the broker is first reached,
//   with a growing back-off (1 s to 60 s), then hands the queue to the library in order,
//   a bounded number of messages unacknowledged at a time;
// - libmosquitto's network thread (mosquitto_loop_start) runs the connection, reconnects
//   with its own growing back-off (1 s to 60 s) and calls back with acknowledgements.
// Nothing here calls the library while holding mutex_, so its callbacks may take it.
//
// What the threads have to say (connected, unavailable, messages dropped) is put into a
// list under mutex_ and picked up on the station's thread, which emits the signals: the
// window logs them.
#include "polling/Readings.h"
#include "publish/MqttSettings.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

struct mosquitto;

class MqttPublisher : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Seconds without a word from the broker before the connection counts as dead;
        // also how long a broker that accepts and never answers is waited for.
        int keepalive = 30;
        // Messages kept while the broker is unreachable; past this the oldest go.
        std::size_t queueLimit = 10000;
        // Messages handed to the library and not yet acknowledged.
        int inflight = 20;
        // How long a clean exit waits for the broker to take "offline".
        int offlineWaitMs = 1000;
    };

    explicit MqttPublisher(const MqttSettings& settings, QObject* parent = nullptr);
    MqttPublisher(const MqttSettings& settings, const Options& options, QObject* parent = nullptr);
    // A clean exit: "offline" to the status topic, then the connection closed.
    ~MqttPublisher() override;

    // Starts connecting, in the background.
    void Start();

    // A node reading: its reading message and, when its alarm state changed, an alarm
    // message. Window's thread only. The alarm state is the reading's verdict, or what
    // the station's alarm says (`alarmActive`: empty when the reading says nothing of it).
    void Publish(const NodeOutcome& outcome);
    void Publish(const NodeOutcome& outcome, std::optional<bool> alarmActive, const QString& priority);
    // An operator's step on a node's alarm: state "acknowledged" or "shelved", or after a
    // shelf the state it is in again.
    void PublishAlarm(const QString& section, const QDateTime& time, const QString& state, const QString& text,
                      const QString& priority, const QString& user);
    // One message, QoS 1, retained, after those already queued.
    void Send(const QString& topic, const QByteArray& payload);

    // The settings, the password left out.
    const MqttSettings& Settings() const { return settings_; }
    // Messages the broker acknowledged (the status "online" among them), and those still
    // waiting in the queue.
    qint64 Acknowledged() const;
    std::size_t Waiting() const;

signals:
    // "HOST:PORT"
    void Connected(const QString& hostPort);
    // Once per outage, with the broker's or the TLS library's reason.
    void Unavailable(const QString& reason);
    // Messages the full queue gave up, told when the broker is reached again.
    void Dropped(qint64 count);
    // "<topic>: <reason>" of a message the library would not take (too large, say).
    void Refused(const QString& what);

private:
    // A message as it waits: its topic and payload, or the reading they are to be written
    // from, by the client thread, so that the station's thread only hands it over.
    struct Message {
        enum Kind : quint8 { Ready, Reading, Alarm } kind = Ready;
        QByteArray topic;
        QByteArray payload;
        std::shared_ptr<const NodeOutcome> outcome; // Reading, Alarm
        bool raised = false;                        // Alarm
        QString priority;                           // Alarm
    };
    // Window's thread only.
    void Enqueue(Message message);
    // The topic and payload of a message; client thread.
    void Write(Message& message) const;
    struct Event {
        enum Kind : quint8 { Connected, Unavailable, Dropped, Refused } kind;
        QString text;
        qint64 count = 0;
    };

    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);
    static void OnLog(mosquitto*, void* self, int level, const char* text);

    // The client thread.
    void Run();
    // Attempts until the broker is reached and the network thread runs; false when the
    // publisher stops meanwhile.
    bool Attempt(bool waitFirst);
    // Hands queued messages to the library while the connection lasts; false when the
    // publisher stops, true when the network thread gave up and attempts start over.
    bool Pump();
    // Takes the threads' events and emits them; station's thread.
    void Deliver();
    // With mutex_ held.
    void OutageLocked(const QString& reason);
    void PostLocked(Event event);
    QString ReasonLocked(int rc, int error) const;
    bool MayPumpLocked() const;

    const MqttSettings settings_; // the password left out
    QString setUpError_;          // set by the constructor: the publisher never connects
    const Options options_;
    const QByteArray statusTopic_;
    mosquitto* mosq_ = nullptr;
    std::thread client_;

    // Window's thread only: the alarm state of each section published so far.
    QHash<QString, bool> alarmStates_;

    mutable std::mutex mutex_;
    std::condition_variable work_; // the client thread waits here
    std::condition_variable done_; // Stop and the clean exit wait here
    std::deque<Message> queue_;
    std::deque<Event> events_;
    bool loopStarted_ = false;
    bool connected_ = false;
    bool outageTold_ = false;
    // After a reconnection the library first sends again what it held unacknowledged;
    // new messages wait until that is through, so that order is kept.
    bool resending_ = false;
    // The network thread ends after an error it does not retry (TLS, protocol).
    bool restart_ = false;
    bool stopping_ = false;
    bool clientDone_ = false;
    unsigned int delay_ = 1; // seconds before the next attempt of the client thread
    int inflight_ = 0;
    qint64 acknowledgedCount_ = 0;
    qint64 dropped_ = 0;
    std::set<int> acknowledgedAtExit_;
    // The TLS library's first complaint since the broker was last reached.
    QString tlsError_;
    std::thread::id clientId_;
};
