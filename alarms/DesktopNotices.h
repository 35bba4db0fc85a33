#pragma once
// Desktop notices of alarms through the freedesktop notification service on the session
// bus (org.freedesktop.Notifications.Notify): one notice per alarm, replaced when the
// alarm changes, urgency 2 for a critical alarm and 1 for the others; its default action
// asks for the alarm list. Every call is asynchronous, so a service that hangs holds
// nothing up. Where no such service answers, the first failure is told once and nothing
// else happens.
#include <QHash>
#include <QObject>
#include <QString>

class DesktopNotices : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotices(QObject* parent = nullptr);

    // A notice for alarm `key` (its section, and whether it is the communication alarm),
    // in place of the one shown for it before.
    void Show(const QString& key, const QString& summary, const QString& body, bool critical);
    // Takes alarm `key`'s notice away.
    void Close(const QString& key);
    bool Off() const { return off_; }

signals:
    // The operator chose a notice: its default action.
    void Activated(const QString& key);
    // Once: why notices are off ("the notification service did not answer: ...").
    void Unavailable(const QString& reason);

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    void Failed(const QString& reason);

    QHash<QString, uint> ids_;
    bool off_ = false;
    bool connected_ = false;
};
