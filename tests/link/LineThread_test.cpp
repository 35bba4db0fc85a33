// The line's thread: jobs one after another on a thread of their own, their results
// back on the caller's thread in order and by value, the line never touched elsewhere;
// at the end the job in flight finishes, the rest are dropped and the line is closed.
#include "link/LineThread.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// What a line saw, written on the line's thread and read after the hand-over.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::thread::id thread;
    void Add(const std::string& call)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        thread = std::this_thread::get_id();
    }
    std::vector<std::string> Calls()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

class FakeLine : public ModbusLine {
public:
    explicit FakeLine(Seen& seen) : seen_(seen) {}
    bool Open(QString&) override
    {
        seen_.Add("open");
        open_ = true;
        return true;
    }
    void Close() override
    {
        seen_.Add("close");
        open_ = false;
    }
    bool IsOpen() const override { return open_; }
    LineResult Read(int, int, int start, int count) override
    {
        seen_.Add("read " + std::to_string(start));
        if (count > 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(count));
        LineResult result;
        result.requests.push_back(RequestOutcome{});
        result.values.assign(size_t(count), quint16(start));
        return result;
    }
    LineResult Write(int, int reg, int) override
    {
        seen_.Add("write " + std::to_string(reg));
        return LineResult{{RequestOutcome{}}, {}};
    }

private:
    Seen& seen_;
    bool open_ = false;
};

// Puts a fake line in place of the line.
void UseFake(LineThread& thread, Seen& seen)
{
    thread.Post([&seen](std::unique_ptr<ModbusLine>& line) -> LineThread::Done {
        line = std::make_unique<FakeLine>(seen);
        QString reason;
        line->Open(reason);
        return {};
    });
}

} // namespace

class LineThreadTest : public QObject {
    Q_OBJECT
private slots:
    void jobsInOrder();
    void lineBeforeAnyOpen();
    void endWithAJobInFlight();
};

void LineThreadTest::jobsInOrder()
{
    Seen seen;
    LineThread thread;
    QSignalSpy done(&thread, &LineThread::JobDone);
    UseFake(thread, seen);
    std::vector<std::pair<int, std::thread::id>> applied;
    for (int start = 0; start < 5; ++start)
        thread.Run([start](ModbusLine& line) { return line.Read(3, 1, start, 5 - start); },
                   [&applied, start](LineResult result) {
                       QCOMPARE(result.values.front(), quint16(start));
                       applied.emplace_back(start, std::this_thread::get_id());
                   });
    thread.Run([](ModbusLine& line) { return line.Write(1, 9, 1); }, [](LineResult) {});
    // Nothing is applied before the caller's thread handles its events.
    QCOMPARE(thread.Pending(), 7);
    QVERIFY(applied.empty());
    QTRY_COMPARE(thread.Pending(), 0);
    QCOMPARE(done.size(), 7);
    QCOMPARE(applied.size(), size_t(5));
    for (int k = 0; k < 5; ++k) {
        QCOMPARE(applied[size_t(k)].first, k);
        QCOMPARE(applied[size_t(k)].second, std::this_thread::get_id());
    }
    QCOMPARE(seen.Calls(),
             (std::vector<std::string>{"open", "read 0", "read 1", "read 2", "read 3", "read 4", "write 9"}));
    QVERIFY(seen.thread != std::this_thread::get_id());
}

void LineThreadTest::lineBeforeAnyOpen()
{
    LineThread thread;
    RequestOutcome outcome;
    thread.Run([](ModbusLine& line) { return line.Read(3, 1, 0, 1); },
               [&outcome](LineResult result) { outcome = result.Failure(); });
    QTRY_COMPARE(thread.Pending(), 0);
    QCOMPARE(outcome.failure, LineFailure::NotOpen);
}

void LineThreadTest::endWithAJobInFlight()
{
    Seen seen;
    std::atomic<bool> started{false};
    bool applied = false;
    {
        LineThread thread;
        UseFake(thread, seen);
        thread.Post([&started](std::unique_ptr<ModbusLine>& line) -> LineThread::Done {
            started = true;
            line->Read(3, 1, 1, 300);
            return {};
        });
        thread.Run([](ModbusLine& line) { return line.Read(3, 1, 2, 1); }, [&applied](LineResult) { applied = true; });
        while (!started)
            std::this_thread::yield();
    }
    // The read in flight ended, the one waiting was dropped, the line closed last.
    QCOMPARE(seen.Calls(), (std::vector<std::string>{"open", "read 1", "close"}));
    QVERIFY(!applied);
}

QTEST_GUILESS_MAIN(LineThreadTest)
#include "LineThread_test.moc"
