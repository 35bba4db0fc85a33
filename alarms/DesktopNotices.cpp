/*
 * Ties desktop notices to alarm keys by remembering the id that the service returned for each.
 * Show sends a known id back to replace its notice, Close withdraws it, and the two bus signals
 * are looked up in ids_ to find the alarm chosen or forget a notice that has gone. Replies arrive
 * later through the event loop, so an id is known only after its reply. Once off_ is set, nothing
 * more is sent.
 */
#include "alarms/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Nothing can be connected to Unavailable while the object is being constructed, so a missing
    // bus is only noted here and told by the first Show.
    if (!bus.isConnected()) {
        off_ = true;
        return;
    }
    connected_ = bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                             SLOT(OnActionInvoked(uint, QString)))
        && bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                       SLOT(OnClosed(uint, uint)));
}

void DesktopNotices::Failed(const QString& reason)
{
    // Several calls may be waiting when the service fails; the first error sets off_ and the later
    // ones end here.
    if (off_)
        return;
    off_ = true;
    emit Unavailable(reason);
}

void DesktopNotices::Show(const QString& key, const QString& summary, const QString& body, bool critical)
{
    if (off_) {
        // Said once, when the first notice finds no bus.
        if (!connected_ && !QDBusConnection::sessionBus().isConnected()) {
            // With off_ set, connected_ serves only as the mark that the missing bus has been
            // told.
            connected_ = true;
            emit Unavailable(QStringLiteral("no session bus"));
        }
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The urgency hint has to travel as a byte, which is how QtDBus sends a uchar; a plain int
    // would go out as another type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(critical ? 2 : 1)));
    // The order of the arguments is fixed by Notify. Id 0 asks for a new notice, the actions are
    // pairs of key and label, and -1 leaves the display time to the service.
    call << QStringLiteral("Modbus station") << ids_.value(key, 0u) << QString() << summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Show alarms")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The key is captured by value, since the reply comes after Show has returned.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            Failed(QStringLiteral("the notification service did not answer: ") + reply.error().message());
            return;
        }
        ids_.insert(key, reply.value());
    });
}

void DesktopNotices::Close(const QString& key)
{
    const auto found = ids_.constFind(key);
    if (off_ || found == ids_.cend())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    call << *found;
    // Removed only after the id has been put into the call, because removal invalidates `found`.
    // The closing signal that follows then finds no entry.
    ids_.remove(key);
    QDBusConnection::sessionBus().asyncCall(call);
}

void DesktopNotices::OnActionInvoked(uint id, const QString& action)
{
    if (action != QLatin1String("default"))
        return;
    // The service numbers the notices of other programs too, so an id not found here is ignored.
    for (auto it = ids_.cbegin(); it != ids_.cend(); ++it) {
        if (it.value() == id) {
            emit Activated(it.key());
            return;
        }
    }
}

void DesktopNotices::OnClosed(uint id, uint)
{
    for (auto it = ids_.begin(); it != ids_.end(); ++it) {
        if (it.value() == id) {
            // With the id forgotten, the next Show for this alarm sends 0 and opens a new notice.
            ids_.erase(it);
            return;
        }
    }
}
