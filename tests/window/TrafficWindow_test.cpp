// The traffic window: its ring of rows, Pause, Clear, the slave filter, Copy and Save as
// text on the offscreen platform; "Traffic…" on the node list opening one window that
// shows a station's visits as they go and listens no longer once closed; a burst of
// pushed bytes through the real receiver; and its picture for the README.
#include "link/FrameText.h"
#include "link/LineFrames.h"
#include "link/SerialReceiver.h"
#include "tests/support/LocalRead.h"
#include "upload/PushedFrame.h"
#include "window/Dialogs.h"
#include "window/NodeListMenu.h"
#include "window/NodeListPanel.h"
#include "station/EventLog.h"
#include "window/TrafficWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Slave `slave`'s frame number `n` (its decoding says n).
LineFrame Frame(int slave, int n, FrameDirection direction = FrameDirection::Sent)
{
    // EventFrame fills in the slave and the rest of the frame; the three fields set below then
    // make it pass for a request of function 3. No bytes are put in, so the Bytes column of such a
    // row is empty, as saveAsText expects.
    LineFrame frame = EventFrame(QString(), slave);
    frame.direction = direction;
    frame.function = 3;
    frame.decoding = QString::number(n);
    return frame;
}

QStringList Decodings(const TrafficModel& model)
{
    // Reads through the model's own data(), so the list holds what the table would show: filtered
    // rows are absent, and frames kept during a pause are not in it until the pause ends.
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, TrafficModel::Decoding).data().toString();
    return out;
}

// A window of its own over a LineFrames the test publishes to, its boxes answered here.
struct Bench {
    // The order of the members matters: dialogs is built on owner and eventLog, and window on
    // frames and dialogs. Members are destroyed in reverse, so the window goes first, while what
    // it refers to is still there.
    QWidget owner;
    Clock clock;
    EventLog eventLog{clock};
    Dialogs dialogs{owner, eventLog};
    LineFrames frames;
    QStringList messages;
    QString saveAnswer;
    TrafficWindow window{frames, dialogs};
    Bench()
    {
        // Both boxes are answered by lambdas that hold this Bench's address, so a Bench must stay
        // where it was built. The save answer is read at the moment of the click: a test sets
        // saveAnswer first, and an empty one stands for a cancelled dialog.
        dialogs.seams.message = [this](const QString& text) { messages << text; };
        dialogs.seams.saveFile = [this](const OpenDialogRequest&) { return saveAnswer; };
    }
    void Publish(const LineFrame& frame)
    {
        frames.Publish(frame);
        // Frames reach their listeners through a call queued on the LineFrames object. Sending
        // that object's posted calls here delivers the frame before Publish returns, so a test can
        // check the rows on its next line without running the event loop.
        QCoreApplication::sendPostedEvents(&frames, QEvent::MetaCall);
    }
};

} // namespace

// Qt Test runs the private slots in the order declared and feeds a slot from the one of the same
// name ending in _data. No state is shared between them: the tests build their own Bench or
// LocalRead.
class TrafficWindowTest : public QObject {
    Q_OBJECT
private slots:
    void ringKeepsTheLast();
    void pauseKeepsCollecting();
    void filterBySlave_data();
    void filterBySlave();
    void clearEmpties();
    void copySelectedRows();
    void saveAsText();
    void saveFailureIsTold();
    void fromTheNodeList();
    void burstOfPushedBytes();
    void picture();
};

void TrafficWindowTest::ringKeepsTheLast()
{
    Bench bench;
    // With 57 frames more than the ring takes, numbers 0 to 56 are pushed out: the first row must
    // say 57 and the last kRing + 56.
    const int more = 57;
    for (int n = 0; n < TrafficModel::kRing + more; ++n)
        bench.Publish(Frame(1, n));
    const TrafficModel& model = bench.window.Model();
    QCOMPARE(model.rowCount(), TrafficModel::kRing);
    QCOMPARE(model.index(0, TrafficModel::Decoding).data().toString(), QString::number(more));
    QCOMPARE(model.index(model.rowCount() - 1, TrafficModel::Decoding).data().toString(),
             QString::number(TrafficModel::kRing + more - 1));
}

void TrafficWindowTest::pauseKeepsCollecting()
{
    Bench bench;
    bench.Publish(Frame(1, 0));
    bench.window.PauseButton()->click();
    QVERIFY(bench.window.Model().Paused());
    for (int n = 1; n <= 3; ++n)
        bench.Publish(Frame(1, n));
    // The rows stand still while the frames are kept.
    QCOMPARE(Decodings(bench.window.Model()), QStringList{"0"});
    // Row 0 was there before the pause and is not counted as held; frames 1, 2 and 3 are.
    QCOMPARE(bench.window.Model().Held(), 3);
    bench.window.PauseButton()->click();
    // Ending the pause appends the held frames after the rows that stood still, in the order they
    // came, and leaves none held.
    QCOMPARE(Decodings(bench.window.Model()), (QStringList{"0", "1", "2", "3"}));
    QCOMPARE(bench.window.Model().Held(), 0);

    // More held than the ring: the last of them, all at once.
    bench.window.PauseButton()->click();
    for (int n = 0; n < TrafficModel::kRing + 10; ++n)
        bench.Publish(Frame(2, n));
    // What is held during a pause is bounded as the rows are, so a long pause cannot grow without
    // end. Of kRing + 10 frames the first ten, 0 to 9, are dropped.
    QCOMPARE(bench.window.Model().Held(), TrafficModel::kRing);
    bench.window.PauseButton()->click();
    QCOMPARE(bench.window.Model().rowCount(), TrafficModel::kRing);
    // The held frames fill the ring alone: the four rows from before the pause are pushed out, and
    // the first row left is number 10.
    QCOMPARE(bench.window.Model().index(0, TrafficModel::Decoding).data().toString(), QStringLiteral("10"));
}

void TrafficWindowTest::filterBySlave_data()
{
    QTest::addColumn<int>("slave");
    QTest::addColumn<QStringList>("rows");
    // The value -1 stands for no filter. The word "event" is the decoding given below to the event
    // that names no slave, which is why it is in the rows of each case, even for slave 9, which
    // sent nothing.
    QTest::newRow("all") << -1 << QStringList{"1", "2", "3", "event"};
    QTest::newRow("slave 1") << 1 << QStringList{"1", "3", "event"};
    QTest::newRow("slave 2") << 2 << QStringList{"2", "event"};
    QTest::newRow("no such slave") << 9 << QStringList{"event"};
}

void TrafficWindowTest::filterBySlave()
{
    QFETCH(int, slave);
    QFETCH(QStringList, rows);
    Bench bench;
    bench.Publish(Frame(1, 1));
    // A received frame among the sent ones: the filter goes by the slave, whatever the direction.
    bench.Publish(Frame(2, 2, FrameDirection::Received));
    // Set before the rest come: the filter holds for new rows too.
    bench.window.SlaveBox()->setValue(slave);
    bench.Publish(Frame(1, 3));
    // An event that names no slave shows under every filter.
    LineFrame closed = EventFrame(QStringLiteral("connection closed"));
    closed.decoding = QStringLiteral("event");
    bench.Publish(closed);
    QCOMPARE(Decodings(bench.window.Model()), rows);
    // Back to all: every row again.
    bench.window.SlaveBox()->setValue(-1);
    // The filter hides rows and does not discard them: under slave 9 one row was shown, and all
    // four frames are back once it is lifted.
    QCOMPARE(bench.window.Model().rowCount(), 4);
    QCOMPARE(bench.window.SlaveBox()->text(), QStringLiteral("all"));
}

void TrafficWindowTest::clearEmpties()
{
    Bench bench;
    for (int n = 0; n < 5; ++n)
        bench.Publish(Frame(1, n));
    bench.window.ClearButton()->click();
    QCOMPARE(bench.window.Model().rowCount(), 0);
    // Clearing does not stop the listening: the next frame becomes the first row.
    bench.Publish(Frame(1, 9));
    QCOMPARE(Decodings(bench.window.Model()), QStringList{"9"});
}

void TrafficWindowTest::copySelectedRows()
{
    Bench bench;
    // A whole request with its CRC: slave 01, function 03, start 0000, count 0014, which is 20
    // registers, hence the decoding "read holding 0..19" below.
    const QByteArray adu = QByteArray::fromHex("01030000001445c5");
    for (int n = 0; n < 4; ++n) {
        LineFrame frame = RtuFrame(FrameDirection::Sent, reinterpret_cast<const quint8*>(adu.data()), 8);
        // A fixed local time whose milliseconds are the row's number, so the copied text can be
        // compared whole and shows which rows it came from.
        frame.msecs = QDateTime(QDate(2026, 3, 4), QTime(14, 2, 10, n)).toMSecsSinceEpoch();
        bench.Publish(frame);
    }
    QTableView* view = bench.window.View();
    // Row 3 is selected before row 1, yet the text must have row 1 first: the copy follows the
    // order of the table, not of the selection. The Select flag adds to the selection; a second
    // selectRow would replace it.
    view->selectRow(3);
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    bench.window.CopyButton()->click();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("14:02:10.001\tsent\t1\t3\t01 03 00 00 00 14 45 C5\tread holding 0..19\n"
                            "14:02:10.003\tsent\t1\t3\t01 03 00 00 00 14 45 C5\tread holding 0..19\n"));
}

void TrafficWindowTest::saveAsText()
{
    Bench bench;
    QTemporaryDir dir;
    bench.Publish(Frame(1, 1));
    bench.Publish(EventFrame(QStringLiteral("no answer after 500 ms"), 1));
    bench.saveAnswer = dir.filePath(QStringLiteral("traffic.txt"));
    bench.window.SaveButton()->click();
    QFile file(bench.saveAnswer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header and one line for each of the two rows; the split leaves out the empty part after
    // the last line end.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Time\tDirection\tSlave\tFunction\tBytes\tDecoding"));
    // The test gives these frames no time of its own, so the line is compared from its direction
    // on. The two tabs in a row are the empty Bytes column.
    QVERIFY(lines[1].endsWith(QStringLiteral("\tsent\t1\t3\t\t1")));
    // For an event, its text takes the place of "sent" or "received" in the Direction column.
    QVERIFY(lines[2].contains(QStringLiteral("\tno answer after 500 ms\t1\t")));
    // Cancelled: nothing written, nothing said.
    bench.saveAnswer.clear();
    bench.window.SaveButton()->click();
    QVERIFY(bench.messages.isEmpty());
}

void TrafficWindowTest::saveFailureIsTold()
{
    Bench bench;
    QTemporaryDir dir;
    // Opening a file for writing makes no folders, so a path under a missing one fails on any
    // platform. The bench has no rows here: Save goes ahead without them.
    bench.saveAnswer = dir.filePath(QStringLiteral("missing/folder/traffic.txt"));
    bench.window.SaveButton()->click();
    QCOMPARE(bench.messages.size(), 1);
    // The system's own reason follows the colon; it differs between platforms and is not compared.
    QVERIFY2(bench.messages[0].startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(bench.saveAnswer)
                                          + QStringLiteral(": ")),
             qPrintable(bench.messages[0]));
}

void TrafficWindowTest::fromTheNodeList()
{
    // The slave has holding registers 0 to 9, with 250 in register 0 and 820 in register 1. Node 1
    // reads register 1; node 2 reads register 40, beyond the size, and so gets exception 2.
    LocalRead line(QStringLiteral("slave 1 holding 0 = 250 820\nslave 1 holding size 10\n"));
    QVERIFY(line.Start(NodeSection("node_info1", "Tank", "node=1\naddres=1\ncommand=3\nalarm_mode=2")
                       + NodeSection("node_info2", "Beyond", "node=1\naddres=40\ncommand=3\nalarm_mode=2")));
    MainWindow& form = *line.form;
    QVERIFY(!form.station.Frames().Listening());
    NodeListMenu* menu = form.nodeListPanel->nodeListMenu;
    menu->TrafficAction()->trigger();
    // A QPointer turns null when the window is deleted, which the end of the test relies on.
    QPointer<TrafficWindow> window = form.nodeListPanel->trafficWindow;
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Traffic"));
    QVERIFY(form.station.Frames().Listening());
    menu->TrafficAction()->trigger();
    QCOMPARE(form.nodeListPanel->trafficWindow, window);

    form.station.Visit(1);
    QVERIFY(WaitForLine(form));
    form.station.Visit(2);
    QVERIFY(WaitForLine(form));
    const TrafficModel& model = window->Model();
    QTRY_COMPARE(model.rowCount(), 4);
    // Two rows for each visit, the request and then its reply.
    QCOMPARE(Decodings(model), (QStringList{"read holding 1..1", "1 register", "read holding 40..40",
                                            "exception 2 (illegal data address)"}));
    // In the reply, 0334 is 820, the value of register 1, after slave 01, function 03 and a count
    // of 2 bytes; b963 is the CRC.
    QCOMPARE(model.index(1, TrafficModel::Bytes).data().toString(), HexText(QByteArray::fromHex("0103020334b963")));
    QCOMPARE(model.index(0, TrafficModel::Direction).data().toString(), QStringLiteral("sent"));

    // Closed, it is gone and nobody listens: the line builds no frames.
    window->close();
    // The deletion may wait for the event loop, so the test waits for the pointer to turn null
    // before it asks whether anyone listens.
    QTRY_VERIFY(!window);
    QVERIFY(!form.station.Frames().Listening());
}

void TrafficWindowTest::burstOfPushedBytes()
{
    // 100,000 bytes pushed at once: the receiver's blocks, each a row that keeps a frame's
    // worth of bytes, the rows no more than the ring.
    SlaveSim sim;
    QVERIFY2(sim.IsReady(), qPrintable(sim.Error()));
    Bench bench;
    SerialReceiver receiver;
    receiver.PortName = sim.DevicePath();
    // The lambda refers to bench, so the order of the locals matters: receiver is declared after
    // bench and is destroyed before it.
    QObject::connect(&receiver, &SerialReceiver::OnReceiveData,
                     [&](const QByteArray& block) { bench.Publish(PushedFrame(block)); });
    receiver.Start();
    const int total = 100000;
    QByteArray burst(total, '\0');
    // As 7 and 256 share no factor, k * 7 cut to a byte runs through all 256 values before it
    // repeats, zero and the control characters included.
    for (int k = 0; k < total; ++k)
        burst[k] = char(k * 7);
    for (int part = 0; part < total; part += 5000)
        QVERIFY(sim.Push(burst.mid(part, 5000)));
    // The sum starts from zero at each try, since the macro evaluates the lambda again and again.
    // It adds up length, the size of the block as it came, because a row's kept bytes may be
    // fewer. A row pushed out of the ring would leave the total out of reach.
    int received = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            received = 0;
            const TrafficModel& model = bench.window.Model();
            for (int row = 0; row < model.rowCount(); ++row)
                received += model.FrameAt(row).length;
            return received == total;
        }(),
        20000);
    const TrafficModel& model = bench.window.Model();
    // Blocks of at most 2048 bytes need at least 49 rows for 100,000 bytes; the division rounds
    // down to 48.
    QVERIFY(model.rowCount() >= total / 2048);
    for (int row = 0; row < model.rowCount(); ++row) {
        const LineFrame& frame = model.FrameAt(row);
        QVERIFY(frame.bytes.size() <= LineFrame::kMaxBytes);
        QVERIFY(frame.length <= 2048);
        QCOMPARE(frame.decoding, QStringLiteral("pushed bytes, not a channel frame"));
    }
    receiver.Stop();
}

void TrafficWindowTest::picture()
{
    // A read, an exception, a silent slave and a bad CRC on the serial line.
    LocalRead line(QStringLiteral("slave 1 holding 0 = 250 820 0 17\nslave 1 holding size 10\n"),
                   {"--slave", "1", "--slave", "2", "--slave", "3"});
    // Node 1 gets its value, node 2 asks for register 40 of a slave with ten, and nodes 3 and 4 go
    // to slaves 2 and 3, which are given their faults below before the first visit.
    QVERIFY(line.Start(NodeSection("node_info1", "Tank", "node=1\naddres=1\ncommand=3\nalarm_mode=2")
                       + NodeSection("node_info2", "Beyond", "node=1\naddres=40\ncommand=3\nalarm_mode=2")
                       + NodeSection("node_info3", "Pump", "node=2\naddres=0\ncommand=3\nalarm_mode=2")
                       + NodeSection("node_info4", "Valve", "node=3\naddres=3\ncommand=3\nalarm_mode=2")));
    MainWindow& form = *line.form;
    form.nodeListPanel->OpenTraffic();
    TrafficWindow* window = form.nodeListPanel->trafficWindow;
    QVERIFY(line.sim.SetFault(QStringLiteral("2 noreply")));
    QVERIFY(line.sim.SetFault(QStringLiteral("3 badcrc")));
    for (int node = 1; node <= 4; ++node) {
        form.station.Visit(node);
        QVERIFY(WaitForLine(form));
    }
    // Four visits of two rows each: the request, and then a reply or the event that tells what
    // went wrong.
    QTRY_COMPARE(window->Model().rowCount(), 8);
    window->resize(980, 260);
    const QString path = QStringLiteral(STATION_BINARY_DIR "/screenshots/traffic-window.png");
    // Saving a pixmap does not make the folder it goes into.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(window->grab().save(path));
}

// Makes the application object and runs the slots. The moc file is included below because the
// class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TrafficWindowTest)
#include "TrafficWindow_test.moc"
