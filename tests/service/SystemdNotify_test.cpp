// What the service tells systemd, read back from a real unix datagram socket that
// NOTIFY_SOCKET points at, as systemd's own: each message's text, the reload's monotonic
// time, a status line that cannot pass for a second assignment, nothing at all without
// the socket, and the watchdog's interval and its timer.
#include "service/SystemdNotify.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A datagram socket bound where NOTIFY_SOCKET says, for as long as it lives; the
// variable as it was before comes back after.
class NotifySocket {
public:
    // `abstract`: in the abstract namespace ("@name"), as systemd may hand it over too.
    explicit NotifySocket(bool abstract = false)
    {
        // A datagram socket keeps message boundaries, so one recv() yields exactly one
        // notification. Close-on-exec keeps the descriptor out of programs this process starts.
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        QByteArray name;
        socklen_t length;
        if (abstract) {
            name = "station-notify-test-" + QByteArray::number(::getpid());
            // sun_path[0] stays zero from the initialisation above; that leading zero byte is what
            // marks an abstract name, so the name itself starts at index 1.
            std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
            // In the abstract namespace every byte within the length belongs to the name, so the
            // length must stop right after it. With sizeof address the trailing zeros would become
            // part of the name, and a sender using the short one would not find this socket.
            length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
            // The variable writes the leading zero byte as '@'. It is added only now because the
            // copy and the length above need the bare name.
            name.prepend('@');
        } else {
            name = QFile::encodeName(folder_.filePath(QStringLiteral("notify")));
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            // A path ends at its first zero byte, so the whole structure can be passed here.
            length = socklen_t(sizeof address);
        }
        // Only recorded: a QVERIFY in here would leave the constructor but not the test, so the
        // test checks Bound() itself.
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0;
        ::setenv("NOTIFY_SOCKET", name.constData(), 1);
    }
    ~NotifySocket()
    {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool Bound() const { return bound_; }
    // The next message; empty when none is waiting. sd_notify has sent its message by
    // the time it returns, so nothing needs waiting for.
    QByteArray Next() const
    {
        char buffer[4096];
        // MSG_DONTWAIT makes an empty queue return -1 at once instead of blocking the test. Each
        // call takes one message off the queue, so calling again gives the following one.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }

private:
    // Members are destroyed after the destructor's body, so the folder and the socket file in it
    // go once the descriptor is closed.
    QTemporaryDir folder_;
    int fd_ = -1;
    bool bound_ = false;
};

// Whole microseconds, the remainder dropped: 5 s and 1999 ns give 5000001.
quint64 MonotonicUsec()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000u + quint64(now.tv_nsec) / 1000u;
}

void SetWatchdog(const char* usec, const QByteArray& pid)
{
    ::setenv("WATCHDOG_USEC", usec, 1);
    if (pid.isEmpty())
        ::unsetenv("WATCHDOG_PID");
    else
        ::setenv("WATCHDOG_PID", pid.constData(), 1);
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for each row of those
// with a _data slot. That matters because the tests talk to the code through environment
// variables, which the whole process shares.
class SystemdNotifyTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void messages();
    void abstractSocket();
    void reloadingCarriesTheMonotonicClock();
    void statusIsOneLine_data();
    void statusIsOneLine();
    void nothingWithoutTheSocket();
    void watchdogInterval_data();
    void watchdogInterval();
    void watchdogTimerAtHalfTheInterval();
    void noWatchdogNoTimer();
    void watchdogTimerSends();
};

void SystemdNotifyTest::init()
{
    // Whatever started the tests (a service itself) is not told anything.
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    ::unsetenv("WATCHDOG_PID");
}

// Runs even when a check fails and the test returns early, so watchdog variables it had set do not
// reach the next one.
void SystemdNotifyTest::cleanup()
{
    init();
}

void SystemdNotifyTest::messages()
{
    NotifySocket socket;
    QVERIFY(socket.Bound());
    QVERIFY(SystemdNotify::Listening());
    QVERIFY(SystemdNotify::Ready());
    QCOMPARE(socket.Next(), QByteArray("READY=1"));
    QVERIFY(SystemdNotify::Stopping());
    QCOMPARE(socket.Next(), QByteArray("STOPPING=1"));
    QVERIFY(SystemdNotify::Watchdog());
    QCOMPARE(socket.Next(), QByteArray("WATCHDOG=1"));
    QVERIFY(SystemdNotify::Status(QStringLiteral("Polling 3 nodes on ttyUSB0")));
    QCOMPARE(socket.Next(), QByteArray("STATUS=Polling 3 nodes on ttyUSB0"));
    // The queue is empty, so none of the calls above sent a second message.
    QCOMPARE(socket.Next(), QByteArray());
}

void SystemdNotifyTest::abstractSocket()
{
    NotifySocket socket(true);
    QVERIFY(socket.Bound());
    QVERIFY(SystemdNotify::Ready());
    QCOMPARE(socket.Next(), QByteArray("READY=1"));
}

void SystemdNotifyTest::reloadingCarriesTheMonotonicClock()
{
    NotifySocket socket;
    // The two readings bracket the call, so the time sent must lie between them, both ends
    // included.
    const quint64 before = MonotonicUsec();
    QVERIFY(SystemdNotify::Reloading());
    const quint64 after = MonotonicUsec();
    const QList<QByteArray> lines = socket.Next().split('\n');
    // Exactly two parts also rules out a trailing line break, which would give a third, empty one.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QByteArray("RELOADING=1"));
    QVERIFY(lines.at(1).startsWith("MONOTONIC_USEC="));
    bool ok = false;
    const quint64 usec = lines.at(1).mid(int(qstrlen("MONOTONIC_USEC="))).toULongLong(&ok);
    QVERIFY(ok);
    QVERIFY(usec >= before);
    QVERIFY(usec <= after);
    // The reload ends as the start did.
    QVERIFY(SystemdNotify::Ready());
    QCOMPARE(socket.Next(), QByteArray("READY=1"));
}

void SystemdNotifyTest::statusIsOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a line break cannot add an assignment")
        << "Polling\nREADY=1" << QByteArray("STATUS=Polling READY=1");
    // The pair becomes one space, not two.
    QTest::newRow("CR LF") << "Port ttyUSB0\r\nlost" << QByteArray("STATUS=Port ttyUSB0 lost");
    QTest::newRow("CR") << "a\rb" << QByteArray("STATUS=a b");
    // The expected bytes are split into several literals because a hex escape takes in every hex
    // digit after it: \x9C followed directly by the b of "berwachung" would be read as one longer
    // escape.
    QTest::newRow("UTF-8") << QString::fromUtf8("Überwachung: 水位")
                           << QByteArray("STATUS=\xC3\x9C"
                                         "berwachung: "
                                         "\xE6\xB0\xB4\xE4\xBD\x8D");
    QTest::newRow("empty") << "" << QByteArray("STATUS=");
}

void SystemdNotifyTest::statusIsOneLine()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, message);
    NotifySocket socket;
    QVERIFY(SystemdNotify::Status(text));
    QCOMPARE(socket.Next(), message);
    QCOMPARE(socket.Next(), QByteArray());
}

void SystemdNotifyTest::nothingWithoutTheSocket()
{
    // A bound socket is kept so that the empty reads below show nothing was sent, not merely that
    // nobody could receive it.
    NotifySocket socket;
    // The socket is there, but the station was not told of it.
    ::unsetenv("NOTIFY_SOCKET");
    QVERIFY(!SystemdNotify::Listening());
    QVERIFY(!SystemdNotify::Ready());
    QVERIFY(!SystemdNotify::Reloading());
    QVERIFY(!SystemdNotify::Stopping());
    QVERIFY(!SystemdNotify::Status(QStringLiteral("up")));
    QVERIFY(!SystemdNotify::Watchdog());
    QCOMPARE(socket.Next(), QByteArray());
    ::setenv("NOTIFY_SOCKET", "", 1);
    QVERIFY(!SystemdNotify::Listening());
    QVERIFY(!SystemdNotify::Ready());
    QCOMPARE(socket.Next(), QByteArray());
}

void SystemdNotifyTest::watchdogInterval_data()
{
    QTest::addColumn<QByteArray>("usec");
    QTest::addColumn<QByteArray>("pid");
    QTest::addColumn<qint64>("interval");
    const QByteArray self = QByteArray::number(::getpid());
    QTest::newRow("for this process") << QByteArray("4000000") << self << qint64(4000000);
    QTest::newRow("no process named") << QByteArray("30000000") << QByteArray() << qint64(30000000);
    // The id only has to differ from this process's own; no such process need exist.
    QTest::newRow("for another process") << QByteArray("4000000") << QByteArray::number(::getpid() + 1) << qint64(0);
    QTest::newRow("none") << QByteArray() << QByteArray() << qint64(0);
    QTest::newRow("not a number") << QByteArray("soon") << self << qint64(0);
}

void SystemdNotifyTest::watchdogInterval()
{
    QFETCH(QByteArray, usec);
    QFETCH(QByteArray, pid);
    QFETCH(qint64, interval);
    // An empty value stands for an unset variable: nothing is set, and init() has already cleared
    // both.
    if (!usec.isEmpty())
        SetWatchdog(usec.constData(), pid);
    QCOMPARE(qint64(SystemdNotify::WatchdogInterval().count()), interval);
}

void SystemdNotifyTest::watchdogTimerAtHalfTheInterval()
{
    SetWatchdog("30000000", QByteArray::number(::getpid()));
    QTimer timer;
    QVERIFY(SystemdNotify::StartWatchdog(timer));
    QVERIFY(timer.isActive());
    QVERIFY(!timer.isSingleShot());
    // 30000000 us are 30000 ms, and half of that is 15000 ms.
    QCOMPARE(timer.interval(), 15000);
}

void SystemdNotifyTest::noWatchdogNoTimer()
{
    QTimer timer;
    // init() has cleared the watchdog variables, so this is the case without a watchdog; the one
    // for another process follows.
    QVERIFY(!SystemdNotify::StartWatchdog(timer));
    QVERIFY(!timer.isActive());
    SetWatchdog("30000000", QByteArray::number(::getpid() + 1));
    QVERIFY(!SystemdNotify::StartWatchdog(timer));
    QVERIFY(!timer.isActive());
}

void SystemdNotifyTest::watchdogTimerSends()
{
    NotifySocket socket;
    // A watchdog of 40 ms: its timer's first tick comes after 20.
    SetWatchdog("40000", QByteArray::number(::getpid()));
    QTimer timer;
    QVERIFY(SystemdNotify::StartWatchdog(timer));
    QCOMPARE(timer.interval(), 20);
    QByteArray message;
    // Next() removes what it returns, so the first message is kept and further calls leave it
    // alone; QTRY_VERIFY may evaluate its expression many times.
    const auto arrived = [&] {
        if (message.isEmpty())
            message = socket.Next();
        return !message.isEmpty();
    };
    // The event loop runs between the tries, which is what lets the timer fire; a plain QVERIFY
    // would look once, before the first tick.
    QTRY_VERIFY(arrived());
    QCOMPARE(message, QByteArray("WATCHDOG=1"));
}

// Creates a QCoreApplication, which gives the timer its event loop without needing a display.
QTEST_GUILESS_MAIN(SystemdNotifyTest)
#include "SystemdNotify_test.moc"
