// The traffic window open while the line goes at full speed: a thread of its own
// publishes request and reply frames as fast as a line at 115200 baud could (2,000 frames
// a second) and then with no pause at all, and a 10 ms probe timer on the window's thread
// measures its lateness; the target is a worst lateness under 50 ms. Then the cost of
// adding a frame to a full ring. Offscreen.
#include "bench/LatencyProbe.h"
#include "link/FrameText.h"
#include "link/LineFrames.h"
#include "station/Clock.h"
#include "station/EventLog.h"
#include "window/Dialogs.h"
#include "window/TrafficWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

LineFrame Request(int n)
{
    const quint8 adu[] = {quint8(1 + n % 4), 3, 0, quint8(n), 0, 1, 0x84, 0x0A};
    return RtuFrame(n % 2 ? FrameDirection::Received : FrameDirection::Sent, adu, sizeof adu);
}

// Publishes for `ms` from a thread of its own, one frame every `gapUs` (0: no gap); the
// window's events are handled meanwhile. The number of frames published.
int Flood(LineFrames& frames, int ms, int gapUs)
{
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    std::thread producer([&] {
        auto due = std::chrono::steady_clock::now();
        for (int n = 0; !stop.load(); ++n) {
            frames.Publish(Request(n));
            count.store(n + 1);
            if (gapUs > 0) {
                due += std::chrono::microseconds(gapUs);
                std::this_thread::sleep_until(due);
            }
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    stop.store(true);
    producer.join();
    QApplication::processEvents();
    return count.load();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget owner;
    Clock clock;
    EventLog log(clock);
    Dialogs dialogs(owner, log);
    LineFrames frames;
    TrafficWindow window(frames, dialogs);
    window.show();

    LatencyProbe probe;
    for (const auto& [label, gapUs] : {std::pair{"2,000 frames/s, window open", 500}, std::pair{"no pause, window open", 0}}) {
        probe.Start();
        const int published = Flood(frames, 5000, gapUs);
        probe.Stop();
        char text[96];
        std::snprintf(text, sizeof text, "%s (%d frames)", label, published);
        probe.Print(text);
        std::printf("  rows %d (ring %d)\n", window.Model().rowCount(), TrafficModel::kRing);
    }

    // Adding to a full ring: the same cost however long the window has been open; one
    // frame at a time, and in the batches the line's deliveries bring.
    for (const int batch : {1, 100}) {
        QElapsedTimer timer;
        timer.start();
        const int adds = 100000;
        std::vector<LineFrame> frames;
        for (int n = 0; n < adds; n += batch) {
            frames.clear();
            for (int k = 0; k < batch; ++k)
                frames.push_back(Request(n + k));
            window.Model().AddFrames(frames);
        }
        std::printf("add to a full ring, batches of %d: %.2f us per frame\n", batch,
                    double(timer.nsecsElapsed()) / adds / 1000.0);
    }
    return 0;
}
