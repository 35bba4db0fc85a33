// The history of a running station: rows written by a real run against the simulator,
// one batch per tick and per block read, the retention at the daily clear, a history
// that is unavailable (and retried), a second station in the same folder, "Trend…" on
// the node list and its live update from a run, and the picture of the demo's trend.
#include "history/HistoryStore.h"
#include "polling/LogColours.h"
#include "tests/support/LocalRead.h"
#include "tests/support/UserRead.h"
#include "window/LogView.h"
#include "window/NodeListBox.h"
#include "window/NodeListMenu.h"
#include "window/NodesTrendWindow.h"
#include "window/TrendWindow.h"

#include <QChart>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QScatterSeries>
#include <QValueAxis>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

constexpr qint64 Minute = 60 * 1000;
constexpr qint64 Day = 24 * 60 * Minute;
constexpr qint64 All = std::numeric_limits<qint64>::max();

const QByteArray Analog = "command=3\nalarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500";

std::vector<HistoryRead> ReadsOf(HistoryStore& store, const NodeKey& key)
{
    std::vector<HistoryRead> reads;
    store.Reads(key, 0, All, [&reads](const HistoryRead& read) { reads.push_back(read); });
    return reads;
}

// The entries of the log that say "History unavailable".
QStringList Unavailable(MainWindow& f)
{
    QStringList lines;
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i) {
        if (f.outputPanel->log->Line(i).startsWith(QLatin1String("History unavailable: "))) {
            lines << f.outputPanel->log->Line(i);
            if (f.outputPanel->log->LineColour(i) != LogColour::Maroon)
                lines << QStringLiteral("(not maroon)");
        }
    }
    return lines;
}

void Run(MainWindow& f, const QString& pause)
{
    f.runPanel->nodePauseEdit->setText(pause);
    f.runPanel->batchPauseEdit->setText(pause);
    f.runPanel->runHoursEdit->setText(QStringLiteral("0"));
    QTest::mouseClick(f.runPanel->startButton, Qt::LeftButton);
}

TrendWindow* OnlyTrend(MainWindow& f)
{
    const QList<TrendWindow*> windows = f.findChildren<TrendWindow*>();
    return windows.size() == 1 ? windows.front() : nullptr;
}

} // namespace

class StationHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void realRun();
    void oneBatchPerTick();
    void oneBatchPerBlockRead();
    void retentionAtTheDailyClear_data();
    void retentionAtTheDailyClear();
    void unavailableAndRetried();
    void lockedOut_data();
    void lockedOut();
    void trendFromTheNodeList();
    void typedNodeTrendInItsUnit();
    void trendFollowsARun();
    void screenshot();
};

void StationHistoryTest::realRun()
{
    // Registers 0 to 19 of slave 1 exist: the pump's upper limit, in 300, cannot be read.
    LocalRead line(QStringLiteral("slave 1 holding size 20\nslave 1 holding 0 = 250 820\n"
                                  "slave 1 holding 10 = 0 20\n"));
    const QByteArray nodes = NodeSection("node_info1", "Tank level", "node=1\naddres=0\n" + Analog)
        + NodeSection("node_info2", "Boiler \"north\", 锅炉", "node=1\naddres=1\n" + Analog)
        + NodeSection("node_info3", "Pump pressure",
                      "node=1\naddres=0\ncommand=3\nalarm_mode=1\ndata_mode_addres=10\nlower_limit_addres=11\n"
                      "upper_limit_addres=300")
        + NodeSection("node_info4", "Flow meter", "node=9\naddres=0\ncommand=3\nalarm_mode=2");
    QVERIFY(line.Start(nodes));
    MainWindow& f = *line.form;
    const QByteArray config = line.station.ReadConfig();
    Run(f, QStringLiteral("0"));
    // Two passes over the four nodes.
    QTRY_VERIFY_WITH_TIMEOUT(f.outputPanel->log->LineCount() >= 16, 20000);
    QTest::mouseClick(f.runPanel->stopButton, Qt::LeftButton);
    QVERIFY(f.station.History().Sync());
    QVERIFY(QFileInfo::exists(line.station.Folder() + QStringLiteral("/history/history.sqlite")));

    const qint64 at = QDateTime(line.date, line.time).toMSecsSinceEpoch();
    struct Expected {
        NodeKey key;
        QString name;
        std::optional<quint16> value;
        QString verdict;
    };
    const Expected expected[] = {
        {{"node_info1", 1, 0}, "Tank level", 250, "normal"},
        {{"node_info2", 1, 1}, "Boiler \"north\", 锅炉", 820, "alarm"},
        {{"node_info3", 1, 0},
         "Pump pressure",
         250,
         "Read alarm remotely Date type:Analog Lower limit:20 Upper limit:Read failed"},
        {{"node_info4", 9, 0}, "Flow meter", std::nullopt, "failed"},
    };
    for (const Expected& e : expected) {
        const std::vector<HistoryRead> reads = ReadsOf(f.station.History(), e.key);
        QVERIFY2(reads.size() >= 2, qPrintable(e.name));
        for (const HistoryRead& read : reads) {
            QCOMPARE(read.time, at);
            QCOMPARE(read.section, e.key.section);
            QCOMPARE(read.nodeName, e.name);
            QCOMPARE(read.slave, e.key.slave);
            QCOMPARE(read.reg, e.key.reg);
            QCOMPARE(read.value, e.value);
            QCOMPARE(read.verdict, e.verdict);
        }
    }
    // Every line of the log, in its colour, and nothing else.
    const std::vector<HistoryLine> lines = f.station.History().Lines(0, All);
    QCOMPARE(int(lines.size()), f.outputPanel->log->LineCount());
    for (int i = 0; i < f.outputPanel->log->LineCount(); ++i) {
        QCOMPARE(lines[size_t(i)].text, f.outputPanel->log->Line(i));
        QCOMPARE(QColor(lines[size_t(i)].colour), f.outputPanel->log->LineColour(i));
    }
    // The config file got nothing new.
    QCOMPARE(line.station.ReadConfig(), config);
    QVERIFY(line.station.messages.isEmpty());
}

void StationHistoryTest::oneBatchPerTick()
{
    LocalRead line(QStringLiteral("slave 1 holding 0 = 250\n"));
    QVERIFY(line.Start(NodeSection("node_info1", "Tank level", "node=1\naddres=0\n" + Analog)));
    MainWindow& f = *line.form;
    QSignalSpy committed(&f.station.History(), &HistoryStore::ReadsCommitted);
    f.runPanel->nodePauseEdit->setText(QStringLiteral("5"));
    f.runPanel->StartClicked();
    f.station.Run().Tick().stop();
    const qint64 before = f.station.History().LastBatch();
    QVERIFY(Tick(f));
    // The read and its two lines left with the tick.
    QCOMPARE(f.station.History().Pending(), 0);
    QCOMPARE(f.station.History().LastBatch(), before + 1);
    // The node pause is on: the next ticks read nothing and hand nothing over.
    QVERIFY(Tick(f));
    QVERIFY(Tick(f));
    QCOMPARE(f.station.History().LastBatch(), before + 1);
    QVERIFY(f.station.History().Sync());
    QCOMPARE(committed.size(), 1);
    QCOMPARE(committed.at(0).at(1).value<QList<HistoryRead>>().size(), 1);
    QCOMPARE(f.station.History().Lines(0, All).size(), size_t(2));
    f.runPanel->StopClicked();
}

void StationHistoryTest::oneBatchPerBlockRead()
{
    UserRead read;
    QVERIFY(read.Open());
    MainWindow& f = read.f();
    const qint64 before = f.station.History().LastBatch();
    f.manualPanel->blockReadButton->click();
    QVERIFY(WaitForLine(f));
    QCOMPARE(f.outputPanel->blockList->count(), 20);
    QCOMPARE(f.station.History().Pending(), 0);
    QCOMPARE(f.station.History().LastBatch(), before + 1);
    // A failed block read is one batch, too.
    read.sim.SetFault(QStringLiteral("noreply"));
    f.manualPanel->blockReadButton->click();
    QVERIFY(WaitForLine(f));
    QCOMPARE(f.station.History().LastBatch(), before + 2);
    // Its list line, then its reason: a stamp and the maroon line.
    const std::vector<HistoryLine> lines = f.station.History().Lines(0, All);
    QCOMPARE(lines.size(), size_t(23));
    QCOMPARE(lines.front().text, f.outputPanel->log->Line(0));
    QCOMPARE(lines[20].text, QStringLiteral("Data:read failure"));
    QCOMPARE(lines.back().text, QStringLiteral("no answer"));
}

// Rows 0, 1, 3, 5 and 100 days old, and how many of them the daily clear keeps.
void StationHistoryTest::retentionAtTheDailyClear_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("kept");
    QTest::newRow("two days") << QByteArray("history_days=2\n") << 2;
    QTest::newRow("absent: 90 days") << QByteArray() << 4;
    QTest::newRow("not a number: 90 days") << QByteArray("history_days=two\n") << 4;
    QTest::newRow("0 keeps everything") << QByteArray("history_days=0\n") << 5;
}

void StationHistoryTest::retentionAtTheDailyClear()
{
    QFETCH(QByteArray, key);
    QFETCH(int, kept);
    StationFixture station;
    const QByteArray config = "[form]\ncaption=History\n" + key + "[node_info1]\nnode_name=Tank\nnode=1\n";
    station.WriteConfig(config);
    MainWindow& f = station.Start();
    const QDate date(2026, 3, 1);
    const QTime time(12, 0);
    f.dialogs.seams.date = [date] { return date; };
    f.dialogs.seams.time = [time] { return time; };
    const qint64 now = QDateTime(date, time).toMSecsSinceEpoch();
    const NodeKey tank{QStringLiteral("node_info1"), 1, 0};
    for (const qint64 age : {0, 1, 3, 5, 100}) {
        f.station.History().Record(
            HistoryRead{now - age * Day, tank.section, QStringLiteral("Tank"), 1, 0, 1, Verdict::Normal, {}});
        f.station.History().Record(HistoryLine{now - age * Day, QStringLiteral("line"), 0});
    }
    QVERIFY(f.station.History().Commit());
    // A line outside a tick is handed over once control is back in the event loop.
    f.station.Log().Plain(QStringLiteral("before the clear"));
    QTRY_COMPARE(f.station.History().Pending(), 0);

    f.station.OnDailyClear();
    QCOMPARE(f.outputPanel->log->LineCount(), 0);
    QCOMPARE(int(f.station.History().Points(tank, 0, All).size()), kept);
    // The log's daily clear leaves the history's lines alone.
    QCOMPARE(int(f.station.History().Lines(0, All).size()), kept + 1);
    QCOMPARE(f.station.History().Lines(0, All).back().text, QStringLiteral("before the clear"));
    QCOMPARE(station.ReadConfig(), config);
}

void StationHistoryTest::unavailableAndRetried()
{
    LocalRead line(QStringLiteral("slave 1 holding 0 = 250\n"));
    // A file where the history's folder should be.
    line.station.WriteFile(line.station.Folder() + QStringLiteral("/history"), "in the way");
    QVERIFY(line.Start(NodeSection("node_info1", "Tank level", "node=1\naddres=0\n" + Analog)));
    MainWindow& f = *line.form;
    const QByteArray config = line.station.ReadConfig();
    const QString told = QStringLiteral("History unavailable: cannot make the folder ")
        + QDir::toNativeSeparators(line.station.Folder() + QStringLiteral("/history"));
    QCOMPARE(Unavailable(f), QStringList{told});
    QVERIFY(!f.station.History().IsOpen());

    // Polling goes on as ever, without a word more.
    f.runPanel->nodePauseEdit->setText(QStringLiteral("0"));
    f.runPanel->StartClicked();
    QVERIFY(Tick(f));
    QVERIFY(Tick(f));
    QVERIFY(f.outputPanel->log->Line(f.outputPanel->log->LineCount() - 1).startsWith(QLatin1String("Tank level:250")));
    QCOMPARE(Unavailable(f).size(), 1);
    QVERIFY(line.station.messages.isEmpty());
    f.runPanel->StopClicked();

    // The next day's clear tries again and says so again.
    f.station.OnDailyClear();
    QCOMPARE(Unavailable(f), QStringList{told});
    QCOMPARE(f.outputPanel->log->LineCount(), 2);

    // With the folder free the history is back, silently.
    QVERIFY(QFile::remove(line.station.Folder() + QStringLiteral("/history")));
    f.station.OnDailyClear();
    QVERIFY(f.station.History().IsOpen());
    QCOMPARE(f.outputPanel->log->LineCount(), 0);
    f.runPanel->StartClicked();
    QVERIFY(Tick(f));
    QCOMPARE(f.station.History().Points({QStringLiteral("node_info1"), 1, 0}, 0, All).size(), size_t(1));
    f.runPanel->StopClicked();
    QCOMPARE(line.station.ReadConfig(), config);
}

void StationHistoryTest::lockedOut_data()
{
    QTest::addColumn<bool>("byAStation"); // else by another program
    QTest::newRow("a second station in the same folder") << true;
    QTest::newRow("another program holds the file") << false;
}

void StationHistoryTest::lockedOut()
{
    QFETCH(bool, byAStation);
    StationFixture first;
    first.WriteConfig(ConfigText("[node_info1]\nnode_name=Tank\n"));
    const QString file = first.Folder() + QStringLiteral("/history/history.sqlite");
    std::optional<QSqlDatabase> other;
    QDir::setCurrent(first.Folder());
    if (byAStation) {
        first.Start();
        QVERIFY(first.Window().station.History().IsOpen());
    } else {
        QDir(first.Folder()).mkpath(QStringLiteral("history"));
        other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other->setDatabaseName(file);
        QVERIFY(other->open());
        QVERIFY(QSqlQuery(*other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    }

    {
        // The second window in the same working folder.
        MainWindow second;
        QStringList boxes;
        second.dialogs.seams.message = [&boxes](const QString& text) { boxes << text; };
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        // A station names itself through the lock file; another program's lock is the
        // database's own.
        const QString told = byAStation ? QStringLiteral("History unavailable: used by another station (process %1)")
                                              .arg(QCoreApplication::applicationPid())
                                        : QStringLiteral("History unavailable: database is locked");
        QCOMPARE(Unavailable(second), QStringList{told});
        QVERIFY(!second.station.History().IsOpen());
        second.station.Log().Plain(QStringLiteral("second"));
        QVERIFY(boxes.isEmpty());
    }

    if (byAStation) {
        // The first goes on with its history whole.
        MainWindow& f = first.Window();
        f.station.Log().Plain(QStringLiteral("first"));
        QVERIFY(f.station.History().Commit());
        QVERIFY(f.station.History().Sync());
        const std::vector<HistoryLine> lines = f.station.History().Lines(0, All);
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines.front().text, QStringLiteral("first"));
    } else {
        other.reset();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        MainWindow& f = first.Start();
        QVERIFY(f.station.History().IsOpen());
        QVERIFY(Unavailable(f).isEmpty());
    }
}

void StationHistoryTest::trendFromTheNodeList()
{
    StationFixture station;
    station.WriteConfig(ConfigText("[node_info1]\nnode_name=Boiler temperature\nnode=1\naddres=1\n" + Analog
                                   + "\n[node_info2]\nnode_name=Door switch\nnode=1\naddres=2\ncommand=3\n"
                                     "alarm_mode=0\ndata_mode=1\nswitch_signal_alarm_mode=1\n"));
    MainWindow& f = station.Start();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    f.station.History().Record(HistoryRead{now - 10 * Minute,
                                           QStringLiteral("node_info1"),
                                           QStringLiteral("Boiler temperature"),
                                           1,
                                           1,
                                           820,
                                           Verdict::Alarm,
                                           {}});
    QVERIFY(f.station.History().Commit());
    QWidget* viewport = f.nodeListPanel->nodeList->viewport();
    const QPoint door = f.nodeListPanel->nodeList->visualItemRect(f.nodeListPanel->nodeList->item(1)).center();

    // The operator looks at the boiler, then opens the menu on the door switch.
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      f.nodeListPanel->nodeList->visualItemRect(f.nodeListPanel->nodeList->item(0)).center());
    QCOMPARE(f.nodeListPanel->SelectedNode, quint16(1));
    QTest::mouseClick(viewport, Qt::RightButton, {}, door);
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, door, viewport->mapToGlobal(door));
    QCoreApplication::sendEvent(viewport, &mouse);
    NodeListMenu* menu = f.nodeListPanel->nodeListMenu;
    QTRY_VERIFY(menu->isVisible());
    QStringList actions;
    for (const QAction* action : menu->actions())
        actions << action->text();
    QCOMPARE(actions, QStringList({QStringLiteral("Trend…"), QStringLiteral("Statistics…"), QStringLiteral("Values…"),
                                   QStringLiteral("Alarms…"), QStringLiteral("Traffic…")}));
    QCOMPARE(menu->Item(), 1);
    // The right button chose no item: the list and the editor still show the boiler.
    QCOMPARE(f.nodeListPanel->nodeList->currentRow(), 0);
    QCOMPARE(f.nodeListPanel->SelectedNode, quint16(1));
    QCOMPARE(f.nodeEditor->nodeNameEdit->text(), QStringLiteral("Boiler temperature"));

    menu->TrendAction()->trigger();
    menu->hide();
    TrendWindow* door_trend = OnlyTrend(f);
    QVERIFY(door_trend);
    QVERIFY(door_trend->isVisible());
    QCOMPARE(door_trend->Node().name, QStringLiteral("Door switch"));
    QCOMPARE(door_trend->Node().key.section, QStringLiteral("node_info2"));
    QCOMPARE(door_trend->Node().key.reg, quint16(2));
    QVERIFY(!door_trend->Node().lowerLimit && !door_trend->Node().upperLimit);
    QTRY_VERIFY(!door_trend->IsLoading());
    QVERIFY(door_trend->Points().empty());
    door_trend->close();
    QTRY_VERIFY(!OnlyTrend(f));

    // The menu key opens it for the current item: the boiler, with its limits.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), f.nodeListPanel->nodeList->mapToGlobal(QPoint()));
    QCoreApplication::sendEvent(f.nodeListPanel->nodeList, &key);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->Item(), 0);
    menu->TrendAction()->trigger();
    menu->hide();
    TrendWindow* boiler = OnlyTrend(f);
    QVERIFY(boiler);
    QCOMPARE(boiler->Node().lowerLimit, std::optional<quint16>(100));
    QCOMPARE(boiler->Node().upperLimit, std::optional<quint16>(500));
    QTRY_COMPARE(boiler->Points().size(), size_t(1));
    boiler->close();

    // Below the last item there is nothing to chart.
    const QPoint empty(10, f.nodeListPanel->nodeList->viewport()->height() - 5);
    QContextMenuEvent nowhere(QContextMenuEvent::Mouse, empty, viewport->mapToGlobal(empty));
    QCoreApplication::sendEvent(viewport, &nowhere);
    QTest::qWait(50);
    QVERIFY(!menu->isVisible());
}

// "Trend…" on one typed node: its engineering values on an axis fitted to them and
// titled with the unit, not a register's 0 to 65535 (where -20.5 would not show).
void StationHistoryTest::typedNodeTrendInItsUnit()
{
    LocalRead line(QStringLiteral("slave 1 holding 1 = 0xFF33\n"));
    QVERIFY(line.Start(NodeSection("node_info1", "Outdoor",
                                   "node=1\naddres=1\ncommand=3\nalarm_mode=2\ndata_type=s16\nscale=0.1\n"
                                   "unit=\xC2\xB0" "C")));
    MainWindow& f = *line.form;
    f.station.Visit(1);
    QVERIFY(WaitForLine(f));
    f.station.CommitHistory();
    QVERIFY(f.station.History().Sync());
    f.nodeListPanel->OpenTrend(0);
    QVERIFY(!OnlyTrend(f));
    QCOMPARE(f.nodeListPanel->nodesTrendWindows.size(), size_t(1));
    NodesTrendWindow* window = f.nodeListPanel->nodesTrendWindows.front().data();
    QVERIFY(window);
    QCOMPARE(window->LegendText(0), QStringLiteral("Outdoor (\u00B0C)"));
    QTRY_VERIFY(!window->ValueAxes().empty() && window->ValueAxes().front()->min() <= -20.5);
    QCOMPARE(window->ValueAxes().front()->titleText(), QStringLiteral("\u00B0C"));
    QVERIFY(window->ValueAxes().front()->min() > -40);
    // Its export: the engineering value with its unit and the register it came from.
    const QString path = f.station.WorkingFolder() + QStringLiteral("/outdoor.csv");
    QVERIFY(window->ExportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList records = QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(records.size(), 1 + 1 + 1);
    QVERIFY2(records[1].endsWith(QStringLiteral(",Outdoor,1,1,-20.5,normal,,\u00B0C,FF33")), qPrintable(records[1]));
    window->close();
}

void StationHistoryTest::trendFollowsARun()
{
    LocalRead line(QStringLiteral("slave 1 holding 1 = 820\n"));
    QVERIFY(line.Start(NodeSection("node_info2", "Boiler temperature", "node=1\naddres=1\n" + Analog)));
    MainWindow& f = *line.form;
    f.nodeListPanel->OpenTrend(0);
    TrendWindow* trend = OnlyTrend(f);
    QVERIFY(trend);
    QVERIFY(trend->Points().empty());
    Run(f, QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(trend->Points().size() >= 3, 10000);
    QTest::mouseClick(f.runPanel->stopButton, Qt::LeftButton);
    QVERIFY(f.station.History().Sync());
    QCOMPARE(trend->Points().size(), f.station.History().Points({QStringLiteral("node_info2"), 1, 1}, 0, All).size());
    QCOMPARE(trend->Points().back(),
             (TrendPoint{QDateTime(line.date, line.time).toMSecsSinceEpoch(), 820, TrendKind::Alarm}));
    QScatterSeries* alarms = nullptr;
    for (QAbstractSeries* series : trend->Chart()->series()) {
        if (series->type() == QAbstractSeries::SeriesTypeScatter)
            alarms = static_cast<QScatterSeries*>(series);
    }
    QVERIFY(alarms && alarms->count() >= 1);
}

// The demo's analog node over an hour, one read a minute: the boiler warms past its
// upper limit and cools again, and its device misses one answer. Leaves the picture in
// the build folder.
void StationHistoryTest::screenshot()
{
    LocalRead line(QString::fromUtf8(DemoFile("registers.map")), {"--slave", "1", "--slave", "2"});
    const QByteArray demo = DemoFile("config.ini");
    const qsizetype start = demo.indexOf("[node_info2]");
    const QByteArray boiler = demo.mid(start, demo.indexOf("\n[", start + 1) - start + 1);
    QVERIFY(boiler.contains("node_name=Boiler temperature"));
    QVERIFY(line.Start(boiler));
    MainWindow& f = *line.form;
    f.runPanel->nodePauseEdit->setText(QStringLiteral("0"));
    f.runPanel->batchPauseEdit->setText(QStringLiteral("0"));
    f.runPanel->StartClicked();
    f.station.Run().Tick().stop();
    line.date = QDate(2026, 5, 14);
    for (int minute = 0; minute <= 60; ++minute) {
        line.time = QTime(14, 0).addSecs(minute * 60);
        const double warmth = std::sin(minute * 3.14159 / 60);
        const int value = int(380 + 170 * warmth + 12 * std::sin(minute * 1.7));
        QVERIFY(line.sim.SetMap(QStringLiteral("slave 1 holding 1 = %1").arg(value)));
        if (minute == 20)
            QVERIFY(line.sim.SetFault(QStringLiteral("1 noreply")));
        QVERIFY(Tick(f));
        if (minute == 20)
            QVERIFY(line.sim.SetFault(QStringLiteral("1 none")));
    }
    f.runPanel->StopClicked();
    f.nodeListPanel->OpenTrend(0);
    TrendWindow* trend = OnlyTrend(f);
    QVERIFY(trend);
    QVERIFY(QTest::qWaitForWindowExposed(trend));
    QTRY_VERIFY(!trend->IsLoading());
    QCOMPARE(trend->Points().size(), size_t(61));
    QCOMPARE(trend->Points()[20].kind, TrendKind::Failed);
    QCoreApplication::processEvents();

    const QString path = QStringLiteral(STATION_BINARY_DIR "/screenshots/trend-window.png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(trend->grab().save(path));
}

QTEST_MAIN(StationHistoryTest)
#include "StationHistory_test.moc"
