#include "publish/MqttPublisher.h"

#include "publish/MqttMessages.h"

#include <QMetaObject>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <pthread.h>

namespace {

constexpr int Qos = 1;
constexpr bool Retain = true;
constexpr unsigned int MinDelay = 1;  // seconds between attempts, doubled up to MaxDelay
constexpr unsigned int MaxDelay = 60;

// The library stops a network thread that is stuck in a connect by cancelling it; its
// cancellation points are its own, never inside the station's callbacks.
class NoCancel {
public:
    NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
    ~NoCancel() { pthread_setcancelstate(old_, nullptr); }
    NoCancel(const NoCancel&) = delete;
    NoCancel& operator=(const NoCancel&) = delete;

private:
    int old_ = 0;
};

// The errors after which the library's network thread gives up instead of reconnecting.
bool EndsNetworkThread(int rc)
{
    switch (rc) {
    case MOSQ_ERR_NOMEM:
    case MOSQ_ERR_PROTOCOL:
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_NOT_FOUND:
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_NOT_SUPPORTED:
    case MOSQ_ERR_AUTH:
    case MOSQ_ERR_ACL_DENIED:
    case MOSQ_ERR_UNKNOWN:
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_PROXY: return true;
    default: return false;
    }
}

MqttPublisher* Self(void* obj)
{
    return static_cast<MqttPublisher*>(obj);
}

} // namespace

MqttPublisher::MqttPublisher(const MqttSettings& settings, QObject* parent)
    : MqttPublisher(settings, Options{}, parent)
{
}

MqttPublisher::MqttPublisher(const MqttSettings& settings, const Options& options, QObject* parent)
    : QObject(parent), settings_(settings), options_(options)
{
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::OnDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttPublisher::OnPublish);
    mosquitto_log_callback_set(mosq_, &MqttPublisher::OnLog);
    mosquitto_reconnect_delay_set(mosq_, MinDelay, MaxDelay, true);
    mosquitto_max_inflight_messages_set(mosq_, unsigned(options_.inflight));
    const QByteArray status = StatusTopic(settings_.prefix).toUtf8();
    mosquitto_will_set(mosq_, status.constData(), 7, "offline", Qos, Retain);
    if (!settings_.user.isEmpty()) {
        const QByteArray user = settings_.user.toUtf8();
        const QByteArray password = settings_.password.toUtf8();
        mosquitto_username_pw_set(mosq_, user.constData(), password.isEmpty() ? nullptr : password.constData());
    }
    if (settings_.broker.tls) {
        if (settings_.cafile.isEmpty()) {
            mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray cafile = settings_.cafile.toLocal8Bit();
            mosquitto_tls_set(mosq_, cafile.constData(), nullptr, nullptr, nullptr, nullptr);
        }
    }
}

MqttPublisher::~MqttPublisher()
{
    bool connected = false;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        retry_.notify_all();
        connected = connected_;
        if (connected) {
            int mid = 0;
            if (mosquitto_publish(mosq_, &mid, StatusTopic(settings_.prefix).toUtf8().constData(), 7, "offline", Qos, Retain)
                == MOSQ_ERR_SUCCESS) {
                offlineMid_ = mid;
                acknowledged_.wait_for(lock, std::chrono::milliseconds(options_.offlineWaitMs),
                                       [this] { return offlineAcknowledged_ || !connected_; });
            }
        }
    }
    StopAttempts();
    if (loopStarted_) {
        if (connected) {
            mosquitto_disconnect(mosq_);
            mosquitto_loop_stop(mosq_, false);
        } else {
            // Between attempts, or in one that may wait long for a silent host.
            mosquitto_loop_stop(mosq_, true);
        }
    }
    mosquitto_destroy(mosq_);
}

void MqttPublisher::Start()
{
    if (starter_.joinable() || loopStarted_)
        return;
    starter_ = std::thread([this] { Connect(false); });
}

void MqttPublisher::StopAttempts()
{
    if (!starter_.joinable())
        return;
    std::unique_lock lock(mutex_);
    stopping_ = true;
    retry_.notify_all();
    // An attempt can wait minutes for a host that drops the connect or a TLS peer that
    // never answers: the library stops its own thread the same way.
    if (!retry_.wait_for(lock, std::chrono::seconds(2), [this] { return starterDone_; }))
        pthread_cancel(starter_.native_handle());
    lock.unlock();
    starter_.join();
}

void MqttPublisher::Connect(bool waitFirst)
{
    {
        std::lock_guard log(logMutex_);
        starterId_ = std::this_thread::get_id();
    }
    const QByteArray host = settings_.broker.host.toUtf8();
    for (bool wait = waitFirst;; wait = true) {
        if (wait) {
            std::unique_lock lock(mutex_);
            if (retry_.wait_for(lock, std::chrono::seconds(delay_), [this] { return stopping_; })) {
                starterDone_ = true;
                retry_.notify_all();
                return;
            }
            delay_ = std::min(delay_ * 2, MaxDelay);
        }
        // Blocking, on this thread: the name lookup and the connect say why they failed,
        // and so does the TLS handshake when it ends here. Once connected, the network
        // thread takes over, reconnections included.
        errno = 0;
        const int rc = mosquitto_connect(mosq_, host.constData(), settings_.broker.port, options_.keepalive);
        const int error = errno;
        NoCancel noCancel;
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS) {
            std::lock_guard lock(mutex_);
            loopStarted_ = true;
            starterDone_ = true;
            retry_.notify_all();
            return;
        }
        const QString reason = Reason(rc, error);
        std::lock_guard lock(mutex_);
        OutageLocked(reason);
    }
}

void MqttPublisher::Publish(const NodeOutcome& outcome)
{
    Send(ReadingTopic(settings_.prefix, outcome.section), ReadingJson(outcome));
    const std::optional<bool> now = AlarmState(outcome.reading.verdict);
    const auto known = alarmStates_.constFind(outcome.section);
    if (AlarmChanged(known == alarmStates_.cend() ? std::nullopt : std::optional<bool>(*known), now)) {
        alarmStates_.insert(outcome.section, *now);
        Send(AlarmTopic(settings_.prefix, outcome.section), AlarmJson(outcome.time, *now, outcome.reading.Message()));
    }
}

void MqttPublisher::Send(const QString& topic, const QByteArray& payload)
{
    Enqueue(Message{topic.toUtf8(), payload});
}

qint64 MqttPublisher::Acknowledged() const
{
    std::lock_guard lock(mutex_);
    return acknowledgedCount_;
}

std::size_t MqttPublisher::Waiting() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void MqttPublisher::Enqueue(Message message)
{
    std::lock_guard lock(mutex_);
    if (queue_.size() >= options_.queueLimit) {
        queue_.pop_front();
        ++dropped_;
    }
    queue_.push_back(std::move(message));
    PumpLocked();
}

void MqttPublisher::PumpLocked()
{
    while (connected_ && !resending_ && !stopping_ && inflight_ < options_.inflight && !queue_.empty()) {
        const Message& m = queue_.front();
        // In the library's threaded mode this only queues the packet and wakes its thread.
        if (mosquitto_publish(mosq_, nullptr, m.topic.constData(), int(m.payload.size()), m.payload.constData(), Qos, Retain)
            != MOSQ_ERR_SUCCESS)
            return;  // the connection just went: the message stays first in line
        queue_.pop_front();
        ++inflight_;
    }
}

void MqttPublisher::OutageLocked(const QString& reason)
{
    if (outageTold_)
        return;
    outageTold_ = true;
    PostLocked(Event{Event::Unavailable, reason});
}

void MqttPublisher::PostLocked(Event event)
{
    const bool first = events_.empty();
    events_.push_back(std::move(event));
    if (first)
        QMetaObject::invokeMethod(this, &MqttPublisher::Deliver, Qt::QueuedConnection);
}

void MqttPublisher::Restart()
{
    // The network thread ends after an error it does not retry (a TLS or protocol error
    // on an established connection): attempts start over from this side.
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !loopStarted_)
            return;
        loopStarted_ = false;
    }
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    if (starter_.joinable())
        starter_.join();
    {
        std::lock_guard lock(mutex_);
        starterDone_ = false;
    }
    starter_ = std::thread([this] { Connect(true); });
}

void MqttPublisher::Deliver()
{
    std::deque<Event> events;
    {
        std::lock_guard lock(mutex_);
        // A TLS error on the network thread ends it without a disconnect callback.
        if (tlsFailed_.exchange(false) && loopStarted_ && !stopping_) {
            connected_ = false;
            QString reason;
            {
                std::lock_guard log(logMutex_);
                reason = tlsError_;
            }
            OutageLocked(reason);
            events_.push_back(Event{Event::Restart, QString()});
        }
        events.swap(events_);
    }
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Connected: emit Connected(event.text); break;
        case Event::Unavailable: emit Unavailable(event.text); break;
        case Event::Dropped: emit Dropped(event.count); break;
        case Event::Restart: Restart(); break;
        }
    }
}

QString MqttPublisher::Reason(int rc, int error)
{
    {
        std::lock_guard lock(logMutex_);
        if (!tlsError_.isEmpty())
            return tlsError_;
    }
    switch (rc) {
    case MOSQ_ERR_ERRNO: return QString::fromLocal8Bit(std::strerror(error));
    case MOSQ_ERR_KEEPALIVE: return QStringLiteral("no answer from the broker within %1 s").arg(options_.keepalive);
    case MOSQ_ERR_EAI: return QStringLiteral("cannot resolve the name %1").arg(settings_.broker.host);
    default: return QString::fromUtf8(mosquitto_strerror(rc));
    }
}

void MqttPublisher::OnConnect(mosquitto*, void* obj, int rc)
{
    NoCancel noCancel;
    MqttPublisher* self = Self(obj);
    if (rc != 0) {
        // The broker answered and refused: its own reason.
        const QString reason = QString::fromUtf8(mosquitto_connack_string(rc));
        std::lock_guard lock(self->mutex_);
        self->OutageLocked(reason);
        return;
    }
    {
        std::lock_guard log(self->logMutex_);
        self->tlsError_.clear();
    }
    std::lock_guard lock(self->mutex_);
    self->connected_ = true;
    self->outageTold_ = false;
    self->delay_ = MinDelay;
    self->resending_ = self->inflight_ > 0;
    self->PostLocked(Event{Event::Connected, self->settings_.broker.HostPort()});
    if (self->dropped_ > 0) {
        self->PostLocked(Event{Event::Dropped, QString(), self->dropped_});
        self->dropped_ = 0;
    }
    if (!self->stopping_)
        mosquitto_publish(self->mosq_, &self->onlineMid_, StatusTopic(self->settings_.prefix).toUtf8().constData(), 6, "online",
                          Qos, Retain);
    self->PumpLocked();
}

void MqttPublisher::OnDisconnect(mosquitto*, void* obj, int rc)
{
    NoCancel noCancel;
    const int error = errno;
    MqttPublisher* self = Self(obj);
    const QString reason = rc == 0 ? QString() : self->Reason(rc, error);
    std::lock_guard lock(self->mutex_);
    self->connected_ = false;
    self->acknowledged_.notify_all();
    if (rc != 0 && !self->stopping_) {
        self->OutageLocked(reason);
        if (EndsNetworkThread(rc))
            self->PostLocked(Event{Event::Restart, QString()});
    }
}

void MqttPublisher::OnPublish(mosquitto*, void* obj, int mid)
{
    NoCancel noCancel;
    MqttPublisher* self = Self(obj);
    std::lock_guard lock(self->mutex_);
    if (mid == self->offlineMid_) {
        self->offlineAcknowledged_ = true;
        self->acknowledged_.notify_all();
        return;
    }
    if (mid == self->onlineMid_)
        return;
    ++self->acknowledgedCount_;
    if (self->inflight_ > 0)
        --self->inflight_;
    if (self->inflight_ == 0)
        self->resending_ = false;
    self->PumpLocked();
}

void MqttPublisher::OnLog(mosquitto*, void* obj, int level, const char* text)
{
    NoCancel noCancel;
    if (level != MOSQ_LOG_ERR || !text)
        return;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the
    // reason is the last field.
    const QString line = QString::fromUtf8(text);
    if (!line.startsWith(QLatin1String("OpenSSL Error")))
        return;
    const QString reason = line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).trimmed();
    MqttPublisher* self = Self(obj);
    {
        std::lock_guard lock(self->logMutex_);
        if (self->tlsError_.isEmpty())
            self->tlsError_ = reason;
        // The starter's attempts say so through their result.
        if (std::this_thread::get_id() == self->starterId_)
            return;
    }
    // Not mutex_: the library may log from inside a call made under it.
    self->tlsFailed_ = true;
    QMetaObject::invokeMethod(self, &MqttPublisher::Deliver, Qt::QueuedConnection);
}
