#pragma once
// A real MQTT subscriber on libmosquitto for tests and benchmarks: it subscribes to a
// topic filter at QoS 1 on every connection and keeps every message it receives. A
// persistent session (a client id given) keeps what the broker queued for it while it
// was away. Header only, so that the benchmarks can use it too.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <functional>
#include <mosquitto.h>
#include <mutex>
#include <optional>
#include <vector>

struct MqttReceived {
    QString topic;
    QByteArray payload;
    bool retained = false;
};

class MqttSubscriber {
public:
    explicit MqttSubscriber(const QString& filter, const QString& clientId = {}) : filter_(filter.toUtf8())
    {
        static std::once_flag init;
        std::call_once(init, [] { mosquitto_lib_init(); });
        const QByteArray id = clientId.toUtf8();
        mosq_ = mosquitto_new(clientId.isEmpty() ? nullptr : id.constData(), clientId.isEmpty(), this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
            auto* s = static_cast<MqttSubscriber*>(self);
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, s->filter_.constData(), 1);
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* s = static_cast<MqttSubscriber*>(self);
            std::lock_guard lock(s->mutex_);
            ++s->subscriptions_;
        });
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* s = static_cast<MqttSubscriber*>(self);
            std::lock_guard lock(s->mutex_);
            s->messages_.push_back(MqttReceived{QString::fromUtf8(m->topic),
                                                QByteArray(static_cast<const char*>(m->payload), m->payloadlen),
                                                m->retain});
        });
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    }
    ~MqttSubscriber()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Connects to 127.0.0.1:port and waits until the subscription stands.
    bool Connect(int port, int timeoutMs = 10000)
    {
        if (mosquitto_connect(mosq_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
            return false;
        mosquitto_loop_start(mosq_);
        return WaitForSubscriptions(1, timeoutMs);
    }
    // Waits until the subscription stood `count` times (once per connection).
    bool WaitForSubscriptions(int count, int timeoutMs = 10000)
    {
        return Wait(
            [&] {
                std::lock_guard lock(mutex_);
                return subscriptions_ >= count;
            },
            timeoutMs);
    }

    std::vector<MqttReceived> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // The messages of one topic, in the order they came.
    std::vector<MqttReceived> On(const QString& topic) const
    {
        std::vector<MqttReceived> found;
        for (const MqttReceived& m : Messages())
            if (m.topic == topic)
                found.push_back(m);
        return found;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }
    // Waits (the Qt event loop running meanwhile) until `count` messages came on `topic`.
    bool WaitFor(const QString& topic, std::size_t count, int timeoutMs = 10000) const
    {
        return Wait([&] { return On(topic).size() >= count; }, timeoutMs);
    }
    bool WaitForCount(std::size_t count, int timeoutMs = 10000) const
    {
        return Wait([&] { return Count() >= count; }, timeoutMs);
    }

    // Runs the Qt event loop until `done` holds; false after timeoutMs.
    static bool Wait(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }

private:
    QByteArray filter_;
    mosquitto* mosq_ = nullptr;
    mutable std::mutex mutex_;
    int subscriptions_ = 0;
    std::vector<MqttReceived> messages_;
};

// What a subscriber that comes later finds retained on `topic` of the broker on
// 127.0.0.1:port; empty when nothing arrives.
inline std::optional<MqttReceived> RetainedMessage(int port, const QString& topic)
{
    MqttSubscriber late(topic);
    if (!late.Connect(port) || !late.WaitForCount(1))
        return std::nullopt;
    return late.Messages().front();
}
