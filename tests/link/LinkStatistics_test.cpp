// The line's counters: what each kind of request outcome adds, the response times of
// good reads, the last failure, Reset and a reload of the node list; and the key of the
// response time-out.
#include "config/IniFile.h"
#include "link/LinkStatistics.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Feeds hand-made request outcomes to a LinkStatistics and compares the counters it gives back, so
// the counting is tested without a line or a device. Good and Failed build the outcomes and When
// serves as the moment of counting; the counting tests each make their own LinkStatistics, so no
// counts pass from one to the next. The _data slots fill tables whose rows Qt Test hands one by
// one to the slot of the same name. The time-out tests stand apart: they call ResponseTimeoutMs
// with a text and with an IniFile.
RequestOutcome Good(qint64 us)
{
    return {LineFailure::None, 0, {}, us};
}

// The time of a failure is 0 and must not reach the response times: responseTimes() mixes such an
// outcome in and still expects a minimum of 10000.
RequestOutcome Failed(LineFailure failure, int exception = 0, const QString& detail = {})
{
    return {failure, exception, detail, 0};
}

// A fixed moment handed in by the tests, so that lastFailureTime can be compared exactly.
const QDateTime When(QDate(2026, 12, 21), QTime(8, 30, 15));

} // namespace

class LinkStatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void responseTimes();
    void lastFailureIsTheLatest();
    void manualRowApart();
    void resetAndReload();
    void responseTimeout_data();
    void responseTimeout();
    void responseTimeoutFromFile();
};

void LinkStatisticsTest::counts_data()
{
    QTest::addColumn<RequestOutcome>("outcome");
    QTest::addColumn<int>("column"); // 0 good, 1 no answer, 2 CRC, 3 exception, 4 wrong reply, 5 other
    QTest::addColumn<QString>("reason");
    // An empty reason also makes counts() expect a null failure time, as nothing has failed.
    QTest::newRow("good") << Good(12000) << 0 << QString();
    QTest::newRow("no answer") << Failed(LineFailure::NoAnswer) << 1 << "no answer";
    QTest::newRow("crc") << Failed(LineFailure::CrcError) << 2 << "CRC error";
    QTest::newRow("exception 2") << Failed(LineFailure::Exception, 2) << 3 << "exception 2 (illegal data address)";
    QTest::newRow("wrong reply") << Failed(LineFailure::WrongReply) << 4 << "wrong reply";
    // This row and the next share column 5, so only the reason text tells them apart.
    QTest::newRow("not open") << Failed(LineFailure::NotOpen) << 5 << "line not open";
    QTest::newRow("unknown") << Failed(LineFailure::Other, 0, QStringLiteral("Broken pipe")) << 5
                             << "other (Broken pipe)";
}

void LinkStatisticsTest::counts()
{
    QFETCH(RequestOutcome, outcome);
    QFETCH(int, column);
    QFETCH(QString, reason);
    LinkStatistics statistics;
    const quint64 before = statistics.Revision();
    // The same outcome goes in twice in one call, so the expected column must reach 2 while the
    // other five stay 0.
    statistics.CountNode(QStringLiteral("node_info1"), {outcome, outcome}, When);
    // Only a change of the revision is required, not a step of a certain size.
    QVERIFY(statistics.Revision() != before);
    const LinkCounters& c = statistics.Node(QStringLiteral("node_info1"));
    QCOMPARE(c.requests, 2u);
    // The order must match the column numbers in counts_data(), since k indexes both.
    const quint64 columns[] = {c.good, c.noAnswer, c.crcError, c.exception, c.wrongReply, c.other};
    for (int k = 0; k < 6; ++k)
        QCOMPARE(columns[k], k == column ? 2u : 0u);
    QCOMPARE(c.lastFailure, reason);
    QCOMPARE(c.lastFailureTime, reason.isEmpty() ? QDateTime() : When);
    QCOMPARE(c.HasTimes(), column == 0);
    // Another node is untouched.
    QCOMPARE(statistics.Node(QStringLiteral("node_info2")).requests, 0u);
}

void LinkStatisticsTest::responseTimes()
{
    LinkStatistics statistics;
    const QString node = QStringLiteral("node_info1");
    // A visit of a remote-rule node: its own register and three rule registers, one of
    // which failed; only good reads are timed.
    statistics.CountNode(node, {Good(20000), Good(10000), Failed(LineFailure::NoAnswer), Good(30000)}, When);
    // A second call adds to the row instead of replacing it, and its one read becomes lastUs.
    statistics.CountNode(node, {Good(40000)}, When);
    const LinkCounters& c = statistics.Node(node);
    QCOMPARE(c.requests, 5u);
    QCOMPARE(c.good, 4u);
    QCOMPARE(c.timed, 4u);
    QCOMPARE(c.lastUs, 40000);
    QCOMPARE(c.minUs, 10000);
    QCOMPARE(c.maxUs, 40000);
    // (20000 + 10000 + 30000 + 40000) / 4 = 25000; with the failure counted in as 0 it would be
    // 100000 / 5 = 20000.
    QCOMPARE(c.MeanUs(), 25000.0);
    // The failure stays the last one although good reads followed.
    QCOMPARE(c.lastFailure, QStringLiteral("no answer"));
}

void LinkStatisticsTest::lastFailureIsTheLatest()
{
    LinkStatistics statistics;
    const QString node = QStringLiteral("node_info1");
    statistics.CountNode(node, {Failed(LineFailure::CrcError)}, When);
    // Five seconds later, so that both the text and the time show which failure was kept.
    statistics.CountNode(node, {Failed(LineFailure::Exception, 2)}, When.addSecs(5));
    QCOMPARE(statistics.Node(node).lastFailure, QStringLiteral("exception 2 (illegal data address)"));
    QCOMPARE(statistics.Node(node).lastFailureTime, When.addSecs(5));
}

void LinkStatisticsTest::manualRowApart()
{
    LinkStatistics statistics;
    // A block read of 247 registers is two requests; a write is one, and its time is
    // no read's.
    statistics.CountManual({Good(50000), Good(30000)}, true, When);
    statistics.CountManual({Good(9000)}, false, When);
    statistics.CountManual({Failed(LineFailure::NoAnswer)}, false, When);
    const LinkCounters& m = statistics.Manual();
    QCOMPARE(m.requests, 4u);
    QCOMPARE(m.good, 3u);
    QCOMPARE(m.noAnswer, 1u);
    // The good write raises good to 3 but not timed, and its 9000 leaves minUs at 30000.
    QCOMPARE(m.timed, 2u);
    QCOMPARE(m.minUs, 30000);
    // Manual requests are not reachable as a node, even under the name ManualRow() gives.
    QCOMPARE(statistics.Node(LinkStatistics::ManualRow()).requests, 0u);
}

void LinkStatisticsTest::resetAndReload()
{
    LinkStatistics statistics;
    statistics.CountNode(QStringLiteral("node_info1"), {Good(1000)}, When);
    statistics.CountNode(QStringLiteral("node_info2"), {Failed(LineFailure::NoAnswer)}, When);
    statistics.CountManual({Good(1000)}, true, When);

    // node_info2 was deleted (or renamed): its row goes; node_info1 keeps its counts.
    statistics.Keep({QStringLiteral("form"), QStringLiteral("node_info1"), QStringLiteral("node_info3")});
    QCOMPARE(statistics.Node(QStringLiteral("node_info1")).requests, 1u);
    QCOMPARE(statistics.Node(QStringLiteral("node_info2")).requests, 0u);
    // A section that comes back starts again.
    statistics.Keep({QStringLiteral("node_info1"), QStringLiteral("node_info2")});
    // The first Keep dropped the count of 1, and naming the section again must not bring it back.
    QCOMPARE(statistics.Node(QStringLiteral("node_info2")).requests, 0u);
    // Neither list named the manual row, yet it keeps its request: Keep applies to node rows only.
    QCOMPARE(statistics.Manual().requests, 1u);

    // Unlike Keep, Reset empties the manual row too, and it clears failure texts and times along
    // with the counts.
    statistics.Reset();
    QCOMPARE(statistics.Node(QStringLiteral("node_info1")).requests, 0u);
    QVERIFY(statistics.Node(QStringLiteral("node_info1")).lastFailure.isEmpty());
    QCOMPARE(statistics.Manual().requests, 0u);
    QVERIFY(!statistics.Manual().HasTimes());
}

void LinkStatisticsTest::responseTimeout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ms");
    QTest::newRow("absent") << QString() << 500;
    QTest::newRow("lowest") << "100" << 100;
    QTest::newRow("slow device") << "2500" << 2500;
    QTest::newRow("highest") << "10000" << 10000;
    // A value out of range gives the default, not the nearest limit: 99 becomes 500 rather than
    // 100, and 10001 below becomes 500 rather than 10000.
    QTest::newRow("too short") << "99" << 500;
    QTest::newRow("too long") << "10001" << 500;
    QTest::newRow("negative") << "-1000" << 500;
    QTest::newRow("not a number") << "fast" << 500;
    QTest::newRow("blanks") << " 800 " << 800;
}

void LinkStatisticsTest::responseTimeout()
{
    QFETCH(QString, text);
    QFETCH(int, ms);
    QCOMPARE(ResponseTimeoutMs(text), ms);
}

void LinkStatisticsTest::responseTimeoutFromFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 1500 differs from the default of 500, so a key that was not found would show. The lines end
    // in CR LF, and the CR must not spoil the number.
    file.write("[form]\r\ncaption=x\r\nresponse_timeout=1500\r\n");
    // Closing writes out what QFile still buffers; the file is read by its path right after.
    file.close();
    QCOMPARE(ResponseTimeoutMs(IniFile(path)), 1500);
}

QTEST_GUILESS_MAIN(LinkStatisticsTest)
#include "LinkStatistics_test.moc"
