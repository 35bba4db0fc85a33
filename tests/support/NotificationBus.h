#pragma once
// A session bus of the test's own (a dbus-daemon it starts, named in
// DBUS_SESSION_BUS_ADDRESS before anything asks for the session bus), and the
// freedesktop notification service as a desktop gives it, registered on that bus by a
// connection of its own: the tests of desktop notices speak to both for real.
#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <vector>

class SessionBus {
public:
    // Starts the daemon; false (with why in Error) when it did not start.
    bool Start();
    ~SessionBus();
    QString Error() const { return error_; }

private:
    QProcess daemon_;
    QString error_;
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
        int urgency;
    };
    std::vector<Call> calls;
    std::vector<uint> closed;
    uint next = 41;

    // Registers the service on the session bus; false when it could not.
    bool Register();
    void Unregister();
    // Says that the operator chose notice `id`'s default action.
    bool Invoke(uint id);

public slots:
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int);
    void CloseNotification(uint id) { closed.push_back(id); }

private:
    QDBusConnection Service() const;
};
