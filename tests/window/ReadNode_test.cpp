// One node read against the simulator: the requests it makes, the entry it logs (stamp,
// message line with its padding, colour), what it stores in remote mode, and where it
// leaves the window.
#include "polling/LogColours.h"
#include "tests/support/LocalRead.h"
#include "window/LogView.h"

#include <QLocale>
#include <QTest>
#include <QWindow>

namespace {

// Slave 1 serves registers 0 to 99; a request beyond fails at once with an exception.
QString Map(const QStringList& entries)
{
    QString map = QStringLiteral("slave 1 holding size 100\nslave 1 input size 100\n");
    for (const QString& entry : entries)
        map += QStringLiteral("slave 1 ") + entry + QLatin1Char('\n');
    return map;
}

// A visit, and the wait for its outcome to be applied.
void Visit(MainWindow& form, int node)
{
    form.station.Visit(node);
    QVERIFY(WaitForLine(form));
}

bool Topmost(MainWindow& form)
{
    return form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

QString DateText(const LocalRead& line)
{
    return QLocale::system().toString(line.date, QLocale::ShortFormat);
}

} // namespace

class ReadNodeTest : public QObject {
    Q_OBJECT
private slots:
    void decisionTable_data();
    void decisionTable();
    void remoteRuleIsStoredInTheRecord();
    void windowPlacement();
    void slaveStopsAnswering();
};

void ReadNodeTest::decisionTable_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QStringList>("map");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("failed");
#include "ReadNode_rows.inc"
}

void ReadNodeTest::decisionTable()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, keys);
    QFETCH(QStringList, map);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    QFETCH(QColor, colour);
    QFETCH(bool, failed);

    LocalRead line(Map(map));
    QVERIFY(line.Start(NodeSection("node_info1", name, "node=1\n" + keys)));
    line.sim.Log();
    line.sim.ClearLog();
    Visit(*line.form, 1);

    QCOMPARE(line.sim.Requests(), requests);
    LogView* log = line.form->outputPanel->log;
    QCOMPARE(log->LineCount(), 2);
    const QString stamp = DateText(line) + QStringLiteral("  23:59:58");
    QCOMPARE(log->Line(0), failed ? QStringLiteral("  [") + stamp + QLatin1Char(']') : stamp);
    QCOMPARE(log->LineColour(0), LogColour::Black);
    QCOMPARE(log->Line(1), message);
    QCOMPARE(log->LineColour(1), colour);
    // Red raises the window; a failed read leaves it where it was.
    QCOMPARE(Topmost(*line.form), !failed && colour == LogColour::Red);
    QVERIFY(line.station.messages.isEmpty());
}

void ReadNodeTest::remoteRuleIsStoredInTheRecord()
{
    struct Case {
        QStringList map;
        quint16 dataMode, switchMode, lower, upper;
    };
    const Case cases[] = {
        // Analog: both limits stored.
        {{"holding 0 = 42", "holding 10 = 10 1 20 80"}, 0, 7, 20, 80},
        // Switch: the device's 1 (NO alarm) is the record's 0, and the other way round.
        {{"holding 0 = 0", "holding 10 = 21 1"}, 1, 0, 3, 4},
        {{"holding 0 = 0", "holding 10 = 1 0"}, 1, 1, 3, 4},
        // A data-type digit of 2 to 9 stays; nothing else is read.
        {{"holding 0 = 0", "holding 10 = 12 1 20 80"}, 2, 7, 3, 4},
        // Stored also when the node's own read fails.
        {{"holding 10 = 0 0 30 40"}, 0, 7, 30, 40},
    };
    for (const Case& c : cases) {
        LocalRead line(Map(c.map));
        const QByteArray address = c.map.first().startsWith("holding 0") ? "addres=0\n" : "addres=200\n";
        QVERIFY(line.Start(NodeSection("node_info1", "Pump",
                                       "node=1\ncommand=3\nalarm_mode=1\n" + address
                                           + "data_mode=5\nswitch_signal_alarm_mode=7\nlower_limit=3\nupper_limit=4\n"
                                             "data_mode_addres=10\nswitch_signal_alarm_mode_addres=11\n"
                                             "lower_limit_addres=12\nupper_limit_addres=13")));
        const QByteArray before = line.station.ReadConfig();
        Visit(*line.form, 1);
        const NodeRecord& r = line.form->station.Nodes()[1];
        QCOMPARE(r.data_mode, c.dataMode);
        QCOMPARE(r.switch_signal_alarm_mode, c.switchMode);
        QCOMPARE(r.lower_limit, c.lower);
        QCOMPARE(r.upper_limit, c.upper);
        // Only the table holds them; the file is not written.
        QCOMPARE(line.station.ReadConfig(), before);
    }
}

void ReadNodeTest::windowPlacement()
{
    LocalRead line(Map({"holding 0 = 900", "holding 1 = 300"}));
    const QByteArray rule = "command=3\nalarm_mode=0\ndata_mode=0\nlower_limit=100\nupper_limit=500\n";
    QVERIFY(line.Start(NodeSection("node_info1", "Alarm", "node=1\naddres=0\n" + rule)
                       + NodeSection("node_info2", "Normal", "node=1\naddres=1\n" + rule)
                       + NodeSection("node_info3", "Broken", "node=1\naddres=200\n" + rule)));
    MainWindow& form = *line.form;
    form.runPanel->nodePauseEdit->setFocus();
    QApplication::processEvents();
    const WId id = form.winId();
    const QRect geometry = form.geometry();
    QVERIFY(!Topmost(form));

    // In alarm: topmost, in place, not re-created, the focus where the operator left it.
    Visit(form, 1);
    QVERIFY(Topmost(form));
    QApplication::processEvents();
    QCOMPARE(form.winId(), id);
    QCOMPARE(form.geometry(), geometry);
    QVERIFY(form.isVisible());
    QCOMPARE(QApplication::focusWidget(), form.runPanel->nodePauseEdit);

    // A failed read changes nothing; the next good read without alarm lowers it.
    Visit(form, 3);
    QVERIFY(Topmost(form));
    Visit(form, 2);
    QVERIFY(!Topmost(form));
    QCOMPARE(form.winId(), id);
    QCOMPARE(form.geometry(), geometry);
    QCOMPARE(QApplication::focusWidget(), form.runPanel->nodePauseEdit);
    Visit(form, 3);
    QVERIFY(!Topmost(form));
}

void ReadNodeTest::slaveStopsAnswering()
{
    LocalRead line(Map({"holding 0 = 900"}));
    QVERIFY(line.Start(
        NodeSection("node_info1", "Boiler",
                    "node=1\naddres=0\ncommand=3\nalarm_mode=0\ndata_mode=0\nlower_limit=1\nupper_limit=5")));
    Visit(*line.form, 1);
    QVERIFY(Topmost(*line.form));
    QVERIFY(line.sim.SetFault(QStringLiteral("noreply")));
    Visit(*line.form, 1);
    LogView* log = line.form->outputPanel->log;
    QCOMPARE(log->LineCount(), 4);
    QVERIFY(log->Line(3).startsWith(QStringLiteral("Boiler:Read Failed            Custom alarm setting")));
    QCOMPARE(log->LineColour(3), LogColour::Maroon);
    QVERIFY(Topmost(*line.form));
}

QTEST_MAIN(ReadNodeTest)
#include "ReadNode_test.moc"
