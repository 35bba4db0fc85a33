#include "publish/MqttPublisher.h"

#include "publish/MqttMessages.h"

#include <QFile>
#include <QMetaObject>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <pthread.h>

namespace {

constexpr int Qos = 1;
constexpr bool Retain = true;
// Seconds between attempts, doubled up to MaxDelay.
constexpr unsigned int MinDelay = 1;
constexpr unsigned int MaxDelay = 60;
const QByteArray Online = QByteArrayLiteral("online");
const QByteArray Offline = QByteArrayLiteral("offline");

// The library stops a network thread that is stuck in a connect by cancelling it, and so
// does the clean exit with the client thread: cancellation points are the library's
// own, never inside the station's code.
class NoCancel {
public:
    NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_); }
    ~NoCancel() { pthread_setcancelstate(old_, nullptr); }
    NoCancel(const NoCancel&) = delete;
    NoCancel& operator=(const NoCancel&) = delete;

private:
    int old_ = 0;
};

// The one place where the client thread may be cancelled: inside the library's connect.
class AllowCancel {
public:
    AllowCancel() { pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old_); }
    ~AllowCancel() { pthread_setcancelstate(old_, nullptr); }
    AllowCancel(const AllowCancel&) = delete;
    AllowCancel& operator=(const AllowCancel&) = delete;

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

MqttSettings WithoutPassword(MqttSettings settings)
{
    settings.password.clear();
    return settings;
}

MqttPublisher* Self(void* obj)
{
    return static_cast<MqttPublisher*>(obj);
}

int PublishOne(mosquitto* mosq, int* mid, const QByteArray& topic, const QByteArray& payload)
{
    return mosquitto_publish(mosq, mid, topic.constData(), int(payload.size()), payload.constData(), Qos, Retain);
}

} // namespace

MqttPublisher::MqttPublisher(const MqttSettings& settings, QObject* parent) : MqttPublisher(settings, Options{}, parent)
{
}

MqttPublisher::MqttPublisher(const MqttSettings& settings, const Options& options, QObject* parent)
    : QObject(parent), settings_(WithoutPassword(settings)), options_(options),
      statusTopic_(StatusTopic(settings.prefix).toUtf8())
{
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    mosq_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttPublisher::OnDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttPublisher::OnPublish);
    mosquitto_log_callback_set(mosq_, &MqttPublisher::OnLog);
    mosquitto_reconnect_delay_set(mosq_, MinDelay, MaxDelay, true);
    // One more than the queue's share: the clean exit's status goes out beside it.
    mosquitto_max_inflight_messages_set(mosq_, unsigned(options_.inflight + 1));
    mosquitto_will_set(mosq_, statusTopic_.constData(), int(Offline.size()), Offline.constData(), Qos, Retain);
    // The library keeps its own copy of the password; this object keeps none.
    if (!settings.user.isEmpty()) {
        const QByteArray user = settings.user.toUtf8();
        const QByteArray password = settings.password.toUtf8();
        mosquitto_username_pw_set(mosq_, user.constData(), password.isEmpty() ? nullptr : password.constData());
    }
    if (settings_.broker.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        if (settings_.cafile.isEmpty()) {
            rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            const QByteArray cafile = QFile::encodeName(settings_.cafile);
            rc = mosquitto_tls_set(mosq_, cafile.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        // Never a plain connection where TLS was asked for.
        if (rc != MOSQ_ERR_SUCCESS)
            setUpError_ = QStringLiteral("TLS cannot be set up: ") + QString::fromUtf8(mosquitto_strerror(rc));
    }
}

MqttPublisher::~MqttPublisher()
{
    bool running = false;
    bool connected = false;
    if (client_.joinable()) {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        work_.notify_all();
        // An attempt can wait minutes for a host that drops the connect or a TLS peer
        // that never answers: the library stops its own thread the same way.
        if (!done_.wait_for(lock, std::chrono::seconds(2), [this] { return clientDone_; }))
            pthread_cancel(client_.native_handle());
        lock.unlock();
        client_.join();
        lock.lock();
        running = loopStarted_;
        connected = connected_;
    }
    if (connected) {
        int mid = -1;
        if (PublishOne(mosq_, &mid, statusTopic_, Offline) == MOSQ_ERR_SUCCESS) {
            std::unique_lock lock(mutex_);
            done_.wait_for(lock, std::chrono::milliseconds(options_.offlineWaitMs),
                           [&] { return acknowledgedAtExit_.count(mid) > 0 || !connected_; });
        }
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
    } else if (running) {
        // Between attempts, or in one that may wait long for a silent host.
        mosquitto_loop_stop(mosq_, true);
    }
    mosquitto_destroy(mosq_);
}

void MqttPublisher::Start()
{
    if (!client_.joinable())
        client_ = std::thread([this] { Run(); });
}

void MqttPublisher::Publish(const NodeOutcome& outcome)
{
    Publish(outcome, AlarmState(outcome.reading.verdict), QStringLiteral("high"));
}

void MqttPublisher::PublishAlarm(const QString& section, const QDateTime& time, const QString& state,
                                 const QString& text, const QString& priority, const QString& user)
{
    if (state == QLatin1String("raised") || state == QLatin1String("cleared"))
        alarmStates_.insert(section, state == QLatin1String("raised"));
    Send(AlarmTopic(settings_.prefix, section), AlarmJson(time, state, text, priority, user));
}

void MqttPublisher::Publish(const NodeOutcome& outcome, std::optional<bool> alarmActive, const QString& priority)
{
    // What the messages need, without the visit's requests.
    auto reading = std::make_shared<NodeOutcome>();
    reading->node = outcome.node;
    reading->section = outcome.section;
    reading->record = outcome.record;
    reading->reading = outcome.reading;
    reading->time = outcome.time;
    const std::optional<bool> now = alarmActive;
    const auto known = alarmStates_.constFind(outcome.section);
    const bool changed = AlarmChanged(known == alarmStates_.cend() ? std::nullopt : std::optional<bool>(*known), now);
    Enqueue(Message{Message::Reading, {}, {}, reading, false, {}});
    if (changed) {
        alarmStates_.insert(outcome.section, *now);
        Enqueue(Message{Message::Alarm, {}, {}, reading, *now, priority});
    }
}

void MqttPublisher::Send(const QString& topic, const QByteArray& payload)
{
    Enqueue(Message{Message::Ready, topic.toUtf8(), payload, nullptr, false, {}});
}

void MqttPublisher::Enqueue(Message message)
{
    std::unique_lock lock(mutex_);
    if (queue_.size() >= options_.queueLimit) {
        queue_.pop_front();
        ++dropped_;
    }
    queue_.push_back(std::move(message));
    const bool wake = MayPumpLocked();
    lock.unlock();
    if (wake)
        work_.notify_one();
}

void MqttPublisher::Write(Message& m) const
{
    if (m.kind == Message::Reading) {
        m.topic = ReadingTopic(settings_.prefix, m.outcome->section).toUtf8();
        m.payload = ReadingJson(*m.outcome);
    } else if (m.kind == Message::Alarm) {
        m.topic = AlarmTopic(settings_.prefix, m.outcome->section).toUtf8();
        m.payload = AlarmJson(m.outcome->time, m.raised ? QStringLiteral("raised") : QStringLiteral("cleared"),
                              m.outcome->reading.Message(), m.priority);
    }
    m.kind = Message::Ready;
    m.outcome.reset();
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

bool MqttPublisher::MayPumpLocked() const
{
    return connected_ && !resending_ && inflight_ < options_.inflight && !queue_.empty();
}

void MqttPublisher::Run()
{
    NoCancel noCancel;
#ifdef SCHED_BATCH
    // Woken by every reading: as a batch thread it waits for the station's thread to go
    // idle instead of taking its processor at once.
    const sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
    {
        std::lock_guard lock(mutex_);
        clientId_ = std::this_thread::get_id();
        if (!setUpError_.isEmpty()) {
            OutageLocked(setUpError_);
            clientDone_ = true;
            done_.notify_all();
            return;
        }
    }
    for (bool again = false;; again = true) {
        if (!Attempt(again) || !Pump())
            break;
    }
    std::lock_guard lock(mutex_);
    clientDone_ = true;
    done_.notify_all();
}

bool MqttPublisher::Attempt(bool waitFirst)
{
    const QByteArray host = settings_.broker.host.toUtf8();
    for (bool wait = waitFirst;; wait = true) {
        if (wait) {
            std::unique_lock lock(mutex_);
            if (work_.wait_for(lock, std::chrono::seconds(delay_), [this] { return stopping_; }))
                return false;
            delay_ = std::min(delay_ * 2, MaxDelay);
        }
        // Blocking, on this thread: the name lookup and the connect say why they failed,
        // and so does the TLS handshake when it ends here. Once connected, the network
        // thread takes over, reconnections included.
        int rc = 0;
        int error = 0;
        {
            AllowCancel allowCancel;
            errno = 0;
            rc = mosquitto_connect(mosq_, host.constData(), settings_.broker.port, options_.keepalive);
            error = errno;
        }
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS) {
            std::lock_guard lock(mutex_);
            loopStarted_ = true;
            return !stopping_;
        }
        std::lock_guard lock(mutex_);
        OutageLocked(ReasonLocked(rc, error));
    }
}

bool MqttPublisher::Pump()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || restart_ || MayPumpLocked(); });
        if (stopping_)
            return false;
        if (restart_) {
            restart_ = false;
            loopStarted_ = false;
            connected_ = false;
            lock.unlock();
            mosquitto_disconnect(mosq_);
            mosquitto_loop_stop(mosq_, true);
            return true;
        }
        // Taken out in order and handed over without the lock; one the library refuses
        // (the connection just went) goes back first in line.
        while (MayPumpLocked()) {
            Message m = std::move(queue_.front());
            queue_.pop_front();
            ++inflight_;
            lock.unlock();
            Write(m);
            // In the library's threaded mode this queues the packet and wakes its thread.
            const int rc = PublishOne(mosq_, nullptr, m.topic, m.payload);
            lock.lock();
            if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) {
                --inflight_;
                queue_.push_front(std::move(m));
                break;
            }
            if (rc != MOSQ_ERR_SUCCESS) {
                // The message itself is at fault (too large, say): it goes, the rest follow.
                --inflight_;
                PostLocked(Event{Event::Refused,
                                 QString::fromUtf8(m.topic) + QStringLiteral(": ")
                                     + QString::fromUtf8(mosquitto_strerror(rc))});
            }
        }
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

void MqttPublisher::Deliver()
{
    std::deque<Event> events;
    {
        std::lock_guard lock(mutex_);
        events.swap(events_);
    }
    for (const Event& event : events) {
        switch (event.kind) {
        case Event::Connected: emit Connected(event.text); break;
        case Event::Unavailable: emit Unavailable(event.text); break;
        case Event::Dropped: emit Dropped(event.count); break;
        case Event::Refused: emit Refused(event.text); break;
        }
    }
}

QString MqttPublisher::ReasonLocked(int rc, int error) const
{
    if (!tlsError_.isEmpty())
        return tlsError_;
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
    std::lock_guard lock(self->mutex_);
    if (rc != 0) {
        // The broker answered and refused: its own reason.
        self->OutageLocked(QString::fromUtf8(mosquitto_connack_string(rc)));
        return;
    }
    self->tlsError_.clear();
    self->connected_ = true;
    self->outageTold_ = false;
    self->delay_ = MinDelay;
    self->resending_ = self->inflight_ > 0;
    // The status first, before what waited meanwhile.
    if (!self->stopping_)
        self->queue_.push_front(Message{Message::Ready, self->statusTopic_, Online, nullptr, false, {}});
    self->PostLocked(Event{Event::Connected, self->settings_.broker.HostPort()});
    if (self->dropped_ > 0) {
        self->PostLocked(Event{Event::Dropped, QString(), self->dropped_});
        self->dropped_ = 0;
    }
    self->work_.notify_all();
}

void MqttPublisher::OnDisconnect(mosquitto*, void* obj, int rc)
{
    NoCancel noCancel;
    const int error = errno;
    MqttPublisher* self = Self(obj);
    std::lock_guard lock(self->mutex_);
    self->connected_ = false;
    self->done_.notify_all();
    if (rc == 0 || self->stopping_)
        return;
    self->OutageLocked(self->ReasonLocked(rc, error));
    if (EndsNetworkThread(rc)) {
        self->restart_ = true;
        self->work_.notify_all();
    }
}

void MqttPublisher::OnPublish(mosquitto*, void* obj, int mid)
{
    NoCancel noCancel;
    MqttPublisher* self = Self(obj);
    std::lock_guard lock(self->mutex_);
    if (self->stopping_) {
        self->acknowledgedAtExit_.insert(mid);
        self->done_.notify_all();
    }
    ++self->acknowledgedCount_;
    if (self->inflight_ > 0)
        --self->inflight_;
    if (self->inflight_ == 0)
        self->resending_ = false;
    if (self->MayPumpLocked())
        self->work_.notify_one();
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
    std::lock_guard lock(self->mutex_);
    if (self->tlsError_.isEmpty())
        self->tlsError_ = reason;
    // On the client thread the attempt's result says so; on the network thread the
    // error ends it without a disconnect callback.
    if (std::this_thread::get_id() == self->clientId_ || !self->loopStarted_ || self->stopping_)
        return;
    self->connected_ = false;
    self->OutageLocked(reason);
    self->restart_ = true;
    self->work_.notify_all();
}
