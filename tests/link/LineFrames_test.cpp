// The point the line's frames go through: from the line's thread to the thread that made
// it, in order; nothing while nobody listens; a bounded queue that says what it lost.
#include "link/FrameText.h"
#include "link/LineFrames.h"
#include "link/LineThread.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A line whose every read publishes one frame naming the register read.
class TalkingLine : public ModbusLine {
public:
    bool Open(QString&) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    // The start register goes into both the frame's decoding and the result's value, so a test can
    // tell which read a frame came from.
    LineResult Read(int, int slave, int start, int) override
    {
        if (Tapped()) {
            LineFrame frame = EventFrame(QStringLiteral("read"), slave);
            frame.decoding = QString::number(start);
            PublishFrame(std::move(frame));
        }
        LineResult result;
        result.requests.push_back(RequestOutcome{});
        result.values.push_back(quint16(start));
        return result;
    }
    LineResult Write(int, int, int) override { return {}; }
};

} // namespace

class LineFramesTest : public QObject {
    Q_OBJECT
private slots:
    void framesCrossInOrder();
    void listeningFollowsConnections();
    void boundedQueueSaysWhatItLost();
};

void LineFramesTest::framesCrossInOrder()
{
    LineThread thread;
    QStringList seen;
    // Connected without a context object, the lambda runs directly on the thread that emits the
    // signal. It fills seen without a lock, so the frames have to be emitted on this thread.
    QObject::connect(&thread.Frames(), &LineFrames::FramesSeen, [&](const std::vector<LineFrame>& frames) {
        for (const LineFrame& f : frames)
            seen << f.decoding;
    });
    thread.Post([](std::unique_ptr<ModbusLine>& line) -> LineThread::Done {
        line = std::make_unique<TalkingLine>();
        return {};
    });
    for (int k = 0; k < 200; ++k)
        thread.Run([k](ModbusLine& line) { return line.Read(3, 1, k, 1).Ok(); }, [](bool) {});
    QTRY_COMPARE(thread.Pending(), 0);
    // The jobs' results and the frames are waited for separately, since a count of 0 pending jobs
    // does not say that the last frames have been delivered.
    QTRY_COMPARE(seen.size(), 200);
    for (int k = 0; k < 200; ++k)
        QCOMPARE(seen[k], QString::number(k));
}

void LineFramesTest::listeningFollowsConnections()
{
    LineFrames frames;
    QVERIFY(!frames.Listening());
    // Published with no listener, the frame is not kept for a later one: Take finds nothing.
    frames.Publish(EventFrame(QStringLiteral("unseen")));
    QVERIFY(frames.Take().empty());
    auto first = QObject::connect(&frames, &LineFrames::FramesSeen, [](const std::vector<LineFrame>&) {});
    QSignalSpy spy(&frames, &LineFrames::FramesSeen);
    QVERIFY(frames.Listening());
    QObject::disconnect(first);
    // The spy is still connected, so losing one of two listeners does not end the listening.
    QVERIFY(frames.Listening());
    frames.Publish(EventFrame(QStringLiteral("seen")));
    QTRY_COMPARE(spy.count(), 1);
    // Everything disconnected at once: counted afresh on the next turn of the event loop.
    frames.disconnect();
    QTRY_VERIFY(!frames.Listening());
}

void LineFramesTest::boundedQueueSaysWhatItLost()
{
    LineFrames frames;
    // The spy is there to make the queue listen. Without a connection Publish would keep nothing.
    QSignalSpy spy(&frames, &LineFrames::FramesSeen);
    const int more = 25;
    // The event loop does not turn during this loop, so nothing is delivered in between and the
    // queue overflows by 25.
    for (int k = 0; k < LineFrames::kQueueLimit + more; ++k) {
        LineFrame frame = EventFrame(QStringLiteral("e"));
        frame.decoding = QString::number(k);
        frames.Publish(std::move(frame));
    }
    const std::vector<LineFrame> taken = frames.Take();
    // The notice of the loss comes on top of the limit, as the first frame.
    QCOMPARE(taken.size(), size_t(LineFrames::kQueueLimit + 1));
    QCOMPARE(taken.front().event, QStringLiteral("25 frames not shown (the view fell behind)"));
    // The oldest go first: 0 to 24 are lost, and 25 is the first one kept.
    QCOMPARE(taken[1].decoding, QString::number(more));
    QCOMPARE(taken.back().decoding, QString::number(LineFrames::kQueueLimit + more - 1));
    // Take clears the loss along with the frames, so the notice is not given twice.
    QVERIFY(frames.Take().empty());
}

QTEST_GUILESS_MAIN(LineFramesTest)
#include "LineFrames_test.moc"
