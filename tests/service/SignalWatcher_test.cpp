// The service's signals: SIGHUP, SIGTERM and SIGINT, raised for real, arrive as emissions
// in the event loop (never inside the handler), one per signal and in order, on the
// thread the watcher lives on; the dispositions before the watcher come back after it.
#include "service/SignalWatcher.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// The signal's disposition now.
void (*Disposition(int signal))(int)
{
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

} // namespace

class SignalWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void hangUpAsksForAReload();
    void terminateAndInterruptAskToStop_data();
    void terminateAndInterruptAskToStop();
    void twoSignalsTwoEmissions();
    void signalsKeepTheirOrder();
    void signalBeforeTheLoopRuns();
    void emitsOnItsOwnThread();
    void dispositionsComeBack();
    void anotherWatcherLater();
};

void SignalWatcherTest::hangUpAsksForAReload()
{
    SignalWatcher watcher;
    QSignalSpy reload(&watcher, &SignalWatcher::Reload);
    QSignalSpy terminate(&watcher, &SignalWatcher::Terminate);
    QCOMPARE(::raise(SIGHUP), 0);
    // The handler only wrote into the pipe: nothing is emitted until the loop runs.
    QCOMPARE(reload.count(), 0);
    QVERIFY(reload.wait());
    QCOMPARE(reload.count(), 1);
    QCOMPARE(terminate.count(), 0);
}

void SignalWatcherTest::terminateAndInterruptAskToStop_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void SignalWatcherTest::terminateAndInterruptAskToStop()
{
    QFETCH(int, signal);
    SignalWatcher watcher;
    QSignalSpy reload(&watcher, &SignalWatcher::Reload);
    QSignalSpy terminate(&watcher, &SignalWatcher::Terminate);
    // As systemd sends it: to the process, not to a thread.
    QCOMPARE(::kill(::getpid(), signal), 0);
    QCOMPARE(terminate.count(), 0);
    QVERIFY(terminate.wait());
    QCOMPARE(terminate.count(), 1);
    QCOMPARE(terminate.at(0).at(0).toInt(), signal);
    QCOMPARE(reload.count(), 0);
}

void SignalWatcherTest::twoSignalsTwoEmissions()
{
    SignalWatcher watcher;
    QSignalSpy reload(&watcher, &SignalWatcher::Reload);
    QSignalSpy terminate(&watcher, &SignalWatcher::Terminate);
    QCOMPARE(::raise(SIGHUP), 0);
    QCOMPARE(::raise(SIGHUP), 0);
    QCOMPARE(::kill(::getpid(), SIGTERM), 0);
    QCOMPARE(::kill(::getpid(), SIGTERM), 0);
    QTRY_COMPARE(reload.count(), 2);
    QTRY_COMPARE(terminate.count(), 2);
    QCOMPARE(terminate.at(0).at(0).toInt(), int(SIGTERM));
    QCOMPARE(terminate.at(1).at(0).toInt(), int(SIGTERM));
    // And no more than that.
    QCoreApplication::processEvents();
    QCOMPARE(reload.count(), 2);
    QCOMPARE(terminate.count(), 2);
}

void SignalWatcherTest::signalsKeepTheirOrder()
{
    SignalWatcher watcher;
    QStringList seen;
    connect(&watcher, &SignalWatcher::Reload, this, [&] { seen << QStringLiteral("reload"); });
    connect(&watcher, &SignalWatcher::Terminate, this,
            [&](int signal) { seen << (signal == SIGINT ? QStringLiteral("int") : QStringLiteral("term")); });
    QCOMPARE(::raise(SIGINT), 0);
    QCOMPARE(::raise(SIGHUP), 0);
    QCOMPARE(::raise(SIGTERM), 0);
    QCOMPARE(::raise(SIGHUP), 0);
    QTRY_COMPARE(seen.size(), 4);
    QCOMPARE(seen, QStringList({"int", "reload", "term", "reload"}));
}

void SignalWatcherTest::signalBeforeTheLoopRuns()
{
    // A stop asked for during the start-up, before the event loop runs, is not lost.
    SignalWatcher watcher;
    QCOMPARE(::raise(SIGTERM), 0);
    QSignalSpy terminate(&watcher, &SignalWatcher::Terminate);
    QEventLoop loop;
    connect(&watcher, &SignalWatcher::Terminate, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(terminate.count(), 1);
}

void SignalWatcherTest::emitsOnItsOwnThread()
{
    // The watcher made and run on a thread of its own, which tells the test through a
    // std::mutex (ThreadSanitizer sees that hand-over; Qt's queued calls it does not).
    std::mutex mutex;
    std::condition_variable changed;
    bool watching = false;
    QThread* reloadedOn = nullptr;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        SignalWatcher watcher;
        QEventLoop loop;
        connect(&watcher, &SignalWatcher::Reload, &loop, [&] {
            // Told under the lock: the test may go on to destroy both once it has it.
            const std::lock_guard<std::mutex> lock(mutex);
            reloadedOn = QThread::currentThread();
            changed.notify_all();
            loop.quit();
        });
        {
            const std::lock_guard<std::mutex> lock(mutex);
            watching = true;
            changed.notify_all();
        }
        loop.exec();
    }));
    thread->start();
    std::unique_lock<std::mutex> lock(mutex);
    QVERIFY(changed.wait_for(lock, std::chrono::seconds(30), [&] { return watching; }));
    // Raised here, on the test's thread, where the handler runs; emitted there.
    lock.unlock();
    QCOMPARE(::raise(SIGHUP), 0);
    lock.lock();
    QVERIFY(changed.wait_for(lock, std::chrono::seconds(30), [&] { return reloadedOn != nullptr; }));
    QCOMPARE(reloadedOn, thread.get());
    QVERIFY(reloadedOn != QThread::currentThread());
    lock.unlock();
    QVERIFY(thread->wait());
}

void SignalWatcherTest::dispositionsComeBack()
{
    // SIGTERM keeps what the test framework put there; the other two are ignored.
    const auto hangUp = ::signal(SIGHUP, SIG_IGN);
    const auto interrupt = ::signal(SIGINT, SIG_IGN);
    const auto terminate = Disposition(SIGTERM);
    {
        SignalWatcher watcher;
        QVERIFY(Disposition(SIGHUP) != SIG_IGN);
        QVERIFY(Disposition(SIGINT) != SIG_IGN);
        QVERIFY(Disposition(SIGTERM) != terminate);
    }
    QVERIFY(Disposition(SIGHUP) == SIG_IGN);
    QVERIFY(Disposition(SIGINT) == SIG_IGN);
    QVERIFY(Disposition(SIGTERM) == terminate);
    // Ignored again, as before the watcher: the test goes on.
    QCOMPARE(::raise(SIGHUP), 0);
    ::signal(SIGHUP, hangUp);
    ::signal(SIGINT, interrupt);
}

void SignalWatcherTest::anotherWatcherLater()
{
    // A signal the first watcher never read is not the next one's.
    {
        SignalWatcher first;
        QCOMPARE(::raise(SIGHUP), 0);
    }
    SignalWatcher second;
    QSignalSpy reload(&second, &SignalWatcher::Reload);
    QCoreApplication::processEvents();
    QCOMPARE(reload.count(), 0);
    QCOMPARE(::raise(SIGHUP), 0);
    QVERIFY(reload.wait());
    QCOMPARE(reload.count(), 1);
}

QTEST_GUILESS_MAIN(SignalWatcherTest)
#include "SignalWatcher_test.moc"
