// Which nodes one request serves: slave and function, the gap, the longest request, a
// wide value never split, nodes that must be read alone; and the [form] keys.
#include "config/IniFile.h"
#include "polling/Coalesce.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "1:3:10+1" is slave 1, function 3, register 10, one register; "!" after it: read alone.
std::vector<NodeSpan> Spans(const QString& text)
{
    // Nodes are numbered from 1 in the order of the text, so the span at index k is node k + 1.
    // The rows below mix both: "first" is an index, the expected lists hold node numbers.
    std::vector<NodeSpan> spans;
    int node = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        NodeSpan span;
        span.node = ++node;
        QString w = word;
        if (w.endsWith(QLatin1Char('!'))) {
            span.joins = false;
            // The mark goes before the split, or the last part would be "1!" and its count would
            // read as 0.
            w.chop(1);
        }
        // Gives slave, function, start and count. All four must be present, since the parts are
        // taken by position.
        const QStringList parts = w.split(QRegularExpression(QStringLiteral("[:+]")));
        span.slave = quint16(parts.at(0).toInt());
        span.function = parts.at(1).toInt();
        span.start = parts.at(2).toInt();
        span.count = parts.at(3).toInt();
        spans.push_back(span);
    }
    return spans;
}

// "3:10+5 1,2,3": function, start, count and the nodes served.
QString Describe(const ReadGroup& group)
{
    QStringList nodes;
    for (int node : group.nodes)
        nodes << QString::number(node);
    return QStringLiteral("%1:%2+%3 %4").arg(group.function).arg(group.start).arg(group.count).arg(nodes.join(QLatin1Char(',')));
}

} // namespace

// Drives GroupFrom with node lists written as short texts and compares the group it returns, again
// as text. One test asks for a single group from a given index, another walks a whole list the way
// a pass does, and the last reads the settings from a config file.
class CoalesceTest : public QObject {
    Q_OBJECT
private slots:
    void groups_data();
    void groups();
    void everyNodeInExactlyOneRequest();
    void keys_data();
    void keys();
};

void CoalesceTest::groups_data()
{
    QTest::addColumn<QString>("spans");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("maxRegisters");
    QTest::addColumn<QString>("group");

    QTest::newRow("consecutive") << "1:3:0+1 1:3:1+1 1:3:2+1" << 0 << 8 << 125 << "3:0+3 1,2,3";
    // The gap counts the unused registers between two nodes: 1 to 8 lie between 0 and 9, which is
    // exactly 8. In the next row 1 to 9 are nine, and the group ends.
    QTest::newRow("within the gap") << "1:3:0+1 1:3:9+1" << 0 << 8 << 125 << "3:0+10 1,2";
    QTest::newRow("one past the gap") << "1:3:0+1 1:3:10+1" << 0 << 8 << 125 << "3:0+1 1";
    QTest::newRow("gap 0 takes only neighbours") << "1:3:0+1 1:3:1+1 1:3:3+1" << 0 << 0 << 125 << "3:0+2 1,2";
    // A group may grow downwards: 20, then 18 and 19, then 12 with the five registers 13 to 17
    // unused. The request starts at the lowest, 12, and covers 9; the nodes keep their list order.
    QTest::newRow("registers going down") << "1:3:20+1 1:3:18+2 1:3:12+1" << 0 << 8 << 125 << "3:12+9 1,2,3";
    // Overlapping nodes share the register, so the count stays 1 while both are served.
    QTest::newRow("the same register twice") << "1:3:5+1 1:3:5+1" << 0 << 8 << 125 << "3:5+1 1,2";
    // Node 3 would fit next to node 1, but a group is an unbroken run of the list and is not
    // resumed after a node that cannot join.
    QTest::newRow("another slave ends it") << "1:3:0+1 2:3:1+1 1:3:2+1" << 0 << 8 << 125 << "3:0+1 1";
    QTest::newRow("another function ends it") << "1:3:0+1 1:4:1+1" << 0 << 8 << 125 << "3:0+1 1";
    QTest::newRow("input registers") << "1:4:0+1 1:4:1+2" << 0 << 8 << 125 << "4:0+3 1,2";
    // The gap is set to 125 so that the length alone decides: 0 to 124 is 125 registers, 0 to 125
    // is one too many.
    QTest::newRow("125 registers") << "1:3:0+1 1:3:124+1" << 0 << 125 << 125 << "3:0+125 1,2";
    QTest::newRow("126 registers is two requests") << "1:3:0+1 1:3:125+1" << 0 << 125 << 125 << "3:0+1 1";
    QTest::newRow("max_registers") << "1:3:0+1 1:3:1+1 1:3:2+1" << 0 << 8 << 2 << "3:0+2 1,2";
    // Node 3 would stretch the request to 8 registers, over the limit of 6. The group stops at 4
    // instead of taking the first half of the value.
    QTest::newRow("a wide value at the edge is not split") << "1:3:0+2 1:3:2+2 1:3:4+4" << 0 << 8 << 6
                                                           << "3:0+4 1,2";
    QTest::newRow("a wide value starts the next") << "1:3:0+2 1:3:2+2 1:3:4+4" << 2 << 8 << 6 << "3:4+4 3";
    QTest::newRow("read alone: itself") << "1:3:0+1! 1:3:1+1" << 0 << 8 << 125 << "3:0+1 1";
    // A node marked to be read alone cannot be skipped over either, so node 3 is left for a later
    // request.
    QTest::newRow("read alone: ends the group") << "1:3:0+1 1:3:1+1! 1:3:2+1" << 0 << 8 << 125 << "3:0+1 1";
    // Coils do not join even when they are neighbours with nothing to keep them apart.
    QTest::newRow("coils are read alone") << "1:1:0+1 1:1:1+1" << 0 << 8 << 125 << "1:0+1 1";
    QTest::newRow("from the middle") << "1:3:0+1 1:3:1+1 1:3:2+1" << 1 << 8 << 125 << "3:1+2 2,3";
}

void CoalesceTest::groups()
{
    QFETCH(QString, spans);
    QFETCH(int, first);
    QFETCH(int, gap);
    QFETCH(int, maxRegisters);
    QFETCH(QString, group);
    const CoalesceSettings settings{true, gap, maxRegisters};
    QCOMPARE(Describe(GroupFrom(Spans(spans), size_t(first), settings)), group);
    // Off, every node is its own request.
    const CoalesceSettings off{false, gap, maxRegisters};
    const NodeSpan alone = Spans(spans).at(size_t(first));
    // With coalescing off the group must equal the node's own span, whatever gap and limit say.
    QCOMPARE(Describe(GroupFrom(Spans(spans), size_t(first), off)),
             QStringLiteral("%1:%2+%3 %4").arg(alone.function).arg(alone.start).arg(alone.count).arg(first + 1));
}

void CoalesceTest::everyNodeInExactlyOneRequest()
{
    // A pass walks the list group by group: 20 nodes on consecutive registers are one
    // request, then the other slave's two, then one far away.
    QString text;
    for (int k = 0; k < 20; ++k)
        text += QStringLiteral("1:3:%1+1 ").arg(100 + k);
    text += QStringLiteral("2:3:0+2 2:3:2+2 2:3:500+1");
    const std::vector<NodeSpan> spans = Spans(text);
    QStringList requests;
    for (size_t k = 0; k < spans.size();) {
        const ReadGroup group = GroupFrom(spans, k, CoalesceSettings{true});
        requests << Describe(group);
        // Stepping by the number of nodes served works because a group is a run of the list
        // starting at k. A group without nodes would keep this loop from ending.
        k += group.nodes.size();
    }
    // Registers 100 to 119 make 20. Slave 2 then has 0 to 3 in one request, and 500 is far past
    // the gap.
    QCOMPARE(requests, (QStringList{"3:100+20 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", "3:0+4 21,22",
                                    "3:500+1 23"}));
}

void CoalesceTest::keys_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("maxRegisters");
    QTest::addColumn<QString>("problems");

    QTest::newRow("none") << QByteArray() << false << 8 << 125 << "";
    // Numbers may be written in hex: 0x10 is 16. A gap of 0 is a valid setting, not a missing one.
    QTest::newRow("set") << QByteArray("coalesce=1\ncoalesce_gap=0\nmax_registers=0x10\n") << true << 0 << 16 << "";
    QTest::newRow("coalesce other than 1 is off") << QByteArray("coalesce=yes\n") << false << 8 << 125 << "";
    // Each bad value is replaced and reported by itself, and coalescing stays on. -1 and 126 are
    // just outside their ranges.
    QTest::newRow("bad values give the defaults")
        << QByteArray("coalesce=1\ncoalesce_gap=-1\nmax_registers=126\n") << true << 8 << 125
        << "coalesce_gap '-1' is not 0 to 125; 8 is used; max_registers '126' is not 1 to 125; 125 is used";
    // A bad limit is reported even while coalescing is off.
    QTest::newRow("not a number") << QByteArray("max_registers=many\n") << false << 8 << 125
                                  << "max_registers 'many' is not 1 to 125; 125 is used";
}

void CoalesceTest::keys()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, on);
    QFETCH(int, gap);
    QFETCH(int, maxRegisters);
    QFETCH(QString, problems);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[form]\ncaption=station\n" + lines);
    // Closing writes the buffered text out; IniFile opens the same path by itself afterwards.
    file.close();
    QStringList told;
    const CoalesceSettings settings = ReadCoalesceSettings(IniFile(path), told);
    QCOMPARE(settings.on, on);
    QCOMPARE(settings.gap, gap);
    QCOMPARE(settings.maxRegisters, maxRegisters);
    // The problems are compared in the order told, so gap must come before max_registers.
    QCOMPARE(told.join(QStringLiteral("; ")), problems);
}

QTEST_GUILESS_MAIN(CoalesceTest)
#include "Coalesce_test.moc"
