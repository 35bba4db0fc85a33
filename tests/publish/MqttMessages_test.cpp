// Topics and JSON payloads built from node readings: every verdict, names that need
// escaping, section names with MQTT's special characters, local time with its offset.
#include "polling/LogColours.h"
#include "publish/MqttMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <ctime>

// Runs fixed inputs through the functions that build topics and payloads and compares the results
// with exact expected text. Each slot ending in _data fills a table, and the slot of the same name
// is run once per row, fetching the columns by name and type. Readings are assembled by the
// Outcome helper, so that only the columns of the table vary between rows. The expected times
// carry the offsets of one zone, which initTestCase sets before any row is built. Where exact text
// is not enough, the result is also parsed back and compared with the input.
class MqttMessagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void jsonString_data();
    void jsonString();
    void topicLevel_data();
    void topicLevel();
    void isoTime_data();
    void isoTime();
    void reading_data();
    void reading();
    void alarm();
    void alarmChange_data();
    void alarmChange();
};

void MqttMessagesTest::initTestCase()
{
    // A zone with summer time, so that the offset changes within the year.
    qputenv("TZ", "Europe/Berlin");
    // The C library may have loaded its zone already, so it is told to read TZ again. Without the
    // fixed zone the expected offsets, +01:00 and +02:00, would hold only on some machines.
    tzset();
}

void MqttMessagesTest::jsonString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("json");
    QTest::newRow("plain") << "Tank level"
                           << "\"Tank level\"";
    QTest::newRow("empty") << ""
                           << "\"\"";
    QTest::newRow("quotes") << "the \"big\" tank"
                            << "\"the \\\"big\\\" tank\"";
    QTest::newRow("backslash") << "C:\\tank"
                               << "\"C:\\\\tank\"";
    QTest::newRow("line breaks and tab") << "a\nb\r\tc"
                                         << "\"a\\nb\\r\\tc\"";
    // JSON demands an escape only below U+0020. DEL, U+007F, is escaped here as well, which this
    // row pins down.
    QTest::newRow("other control characters") << QString::fromUtf8("a\x01\x1f\x7f") << "\"a\\u0001\\u001f\\u007f\"";
    // Built from a QChar, because a NUL inside a C string literal would end the text and leave it
    // empty.
    QTest::newRow("NUL") << QString(QChar(0)) << "\"\\u0000\"";
    QTest::newRow("CJK as it is") << "锅炉温度"
                                  << "\"锅炉温度\"";
    // This character takes two UTF-16 units in a QString. Both must come through unescaped and in
    // order.
    QTest::newRow("beyond the BMP") << "tank 🛢"
                                    << "\"tank 🛢\"";
    QTest::newRow("slash needs nothing") << "a/b"
                                         << "\"a/b\"";
}

void MqttMessagesTest::jsonString()
{
    QFETCH(QString, text);
    QFETCH(QString, json);
    QCOMPARE(JsonString(text), json);
    // And a JSON parser reads the text back from the UTF-8 bytes.
    QJsonParseError error;
    // The brackets are needed because QJsonDocument takes an object or an array as its root, not a
    // bare string.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + JsonString(text).toUtf8() + "]", &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.array().at(0).toString(), text);
}

void MqttMessagesTest::topicLevel_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("level");
    QTest::newRow("plain") << "node_info1"
                           << "node_info1";
    // Plus and hash are wildcards in MQTT filters and a slash separates levels, so each becomes a
    // percent sign and its code in hex: '+' is 0x2B, hence %2B.
    QTest::newRow("plus") << "a+b"
                          << "a%2Bb";
    QTest::newRow("hash") << "#1"
                          << "%231";
    QTest::newRow("slash") << "hall/2"
                           << "hall%2F2";
    QTest::newRow("percent itself") << "50%"
                                    << "50%25";
    // Because the percent sign is escaped too, "a/b" gives a%2Fb while "a%2Fb" gives a%252Fb.
    // Otherwise two sections could share one topic.
    QTest::newRow("escaped form stays apart") << "a%2Fb"
                                              << "a%252Fb";
    QTest::newRow("CJK and blanks kept") << "节点 1"
                                         << "节点 1";
    QTest::newRow("beyond the BMP kept") << "tank 🛢"
                                         << "tank 🛢";
    // NUL and U+0085 are appended as characters, since NUL would end the literal. U+0085 is
    // expected as %85, from its code, and not as %C2%85, from its UTF-8 bytes.
    QTest::newRow("control characters") << QString::fromUtf8("a\tb\x7f") + QChar(0) + QChar(0x85) << "a%09b%7F%00%85";
    // Half a surrogate pair has no UTF-8 form. The replacement character U+FFFD stands in for it,
    // and its three bytes EF BF BD are what gets escaped.
    QTest::newRow("a lone surrogate, as no character") << QString(QChar(0xD800)) + "x"
                                                       << "%EF%BF%BDx";
}

void MqttMessagesTest::topicLevel()
{
    QFETCH(QString, section);
    QFETCH(QString, level);
    QCOMPARE(TopicLevel(section), level);
    // Only the section is escaped. The slash in the prefix "plant/st" stays a level separator.
    QCOMPARE(ReadingTopic(QStringLiteral("plant/st"), section),
             QStringLiteral("plant/st/") + level + QStringLiteral("/reading"));
    QCOMPARE(AlarmTopic(QStringLiteral("st"), section), QStringLiteral("st/") + level + QStringLiteral("/alarm"));
}

void MqttMessagesTest::isoTime_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    // A QDateTime built without a time spec is local time, so this row and the next depend on the
    // zone set in initTestCase.
    QTest::newRow("winter") << QDateTime(QDate(2026, 1, 15), QTime(8, 5, 3, 7)) << "2026-01-15T08:05:03.007+01:00";
    QTest::newRow("summer") << QDateTime(QDate(2026, 7, 1), QTime(23, 59, 59, 999)) << "2026-07-01T23:59:59.999+02:00";
    QTest::newRow("given in UTC, shown local")
        << QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC) << "2026-07-01T14:00:00.000+02:00";
    // Summer time begins at 01:00 UTC and ends at 01:00 UTC: the last moment before and
    // the first after each change, and the hour that the clock shows twice in autumn.
    const auto utc = [](int month, int day, int hour, int minute, int second, int ms) {
        // The instants are given in UTC because local time cannot name them all: 02:30 on the
        // autumn day occurs twice.
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second, ms), Qt::UTC);
    };
    // One millisecond after this the clock jumps from 02:00 to 03:00, which the next row checks.
    QTest::newRow("spring, before") << utc(3, 29, 0, 59, 59, 999) << "2026-03-29T01:59:59.999+01:00";
    QTest::newRow("spring, after") << utc(3, 29, 1, 0, 0, 0) << "2026-03-29T03:00:00.000+02:00";
    // 00:30 UTC plus two hours and, further down, 01:30 UTC plus one hour both read 02:30. Only
    // the offset in the text tells them apart.
    QTest::newRow("autumn, first 02:30") << utc(10, 25, 0, 30, 0, 0) << "2026-10-25T02:30:00.000+02:00";
    QTest::newRow("autumn, before the change") << utc(10, 25, 0, 59, 59, 999) << "2026-10-25T02:59:59.999+02:00";
    QTest::newRow("autumn, second 02:30") << utc(10, 25, 1, 30, 0, 0) << "2026-10-25T02:30:00.000+01:00";
    // This instant is -3600500 ms from the epoch. It has to split into second -3601 and 500 ms; a
    // division that rounds towards zero would give -3600 and a negative rest.
    QTest::newRow("before the epoch's first hour")
        << QDateTime(QDate(1969, 12, 31), QTime(22, 59, 59, 500), Qt::UTC) << "1969-12-31T23:59:59.500+01:00";
}

void MqttMessagesTest::isoTime()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(IsoTime(time), text);
    // Compared as instants, because the parsed time carries a fixed offset while the row may be
    // local or UTC. A wrong offset would shift the result by whole hours.
    QCOMPARE(QDateTime::fromString(text, Qt::ISODateWithMs).toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
}

namespace {

// The numbers differ on purpose: node 3, slave 7, register 40, function 4, so a mix-up of fields
// shows in the JSON. A missing value sets readFailed and leaves 0 in value, a number that a good
// read could give too.
NodeOutcome Outcome(const QString& name, std::optional<quint16> value, NodeVerdict verdict, const QString& outcome,
                    const QString& description)
{
    NodeOutcome o;
    o.node = 3;
    o.section = QStringLiteral("node_info3");
    o.record.node_name = name;
    o.record.node = 7;
    o.record.address = 40;
    o.record.command = 4;
    o.reading.readFailed = !value;
    o.reading.value = value.value_or(0);
    o.reading.outcome = outcome;
    o.reading.description = description;
    o.reading.verdict = verdict;
    o.time = QDateTime(QDate(2026, 12, 21), QTime(8, 15, 30, 250));
    return o;
}

} // namespace

void MqttMessagesTest::reading_data()
{
    QTest::addColumn<QString>("name");
    // An int column has room for -1 beside the full range 0 to 65535 of a register.
    QTest::addColumn<int>("value"); // -1: failed
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("verdictText");
    const QString custom = QStringLiteral(
        "Custom alarm setting    Date type:Analog    Lower limit:100  Upper limit:500  ");
    QTest::newRow("normal") << "Tank level" << 250 << int(NodeVerdict::Normal) << "Tank level:250      " << custom
                            << "normal";
    QTest::newRow("alarm") << "Boiler" << 820 << int(NodeVerdict::Alarm) << "Boiler:820          " << custom << "alarm";
    QTest::newRow("failed") << "Pump" << -1 << int(NodeVerdict::Failed) << "Pump:Read Failed              " << custom
                            << "failed";
    // For this verdict the expected text is no fixed word but the description itself, with the
    // blanks at its end removed.
    QTest::newRow("alarm data unavailable")
        << "Valve" << 1 << int(NodeVerdict::AlarmDataUnavailable) << "Valve:1             "
        << "Read alarm remotely     Date type:Read failed   "
        << "Read alarm remotely     Date type:Read failed";
    QTest::newRow("switch value no switch state")
        << "Door" << 7 << int(NodeVerdict::AlarmDataUnavailable) << "Door:Data error     "
        << "Custom alarm setting    Date type:NO/NC         Alarm type:NO alarm    "
        << "Custom alarm setting    Date type:NO/NC         Alarm type:NO alarm";
    QTest::newRow("name with quotes and backslash")
        << "the \"A\\B\" tank" << 1 << int(NodeVerdict::Normal) << "the \"A\\B\" tank:1"
        << "None alarm set     "
        << "normal";
    QTest::newRow("name with control characters") << QString::fromUtf8("tab\there\x01") << 2 << int(NodeVerdict::Normal)
                                                  << QString::fromUtf8("tab\there\x01:2") << "None alarm set     "
                                                  << "normal";
    // 65535 is the highest register value and would come out as -1 if it were handled as signed
    // 16-bit.
    QTest::newRow("CJK name") << "锅炉温度" << 65535 << int(NodeVerdict::Alarm) << "锅炉温度:65535" << custom
                              << "alarm";
}

void MqttMessagesTest::reading()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(int, verdict);
    QFETCH(QString, outcome);
    QFETCH(QString, description);
    QFETCH(QString, verdictText);
    const NodeOutcome o = Outcome(name, value < 0 ? std::nullopt : std::optional<quint16>(quint16(value)),
                                  NodeVerdict(verdict), outcome, description);
    QCOMPARE(VerdictText(o.reading), verdictText);

    const QByteArray json = ReadingJson(o);
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QJsonObject returns its keys sorted, so this proves which keys exist but not their order in
    // the text. The raw prefix is checked at the end for that.
    QCOMPARE(object.keys(), (QStringList{"function", "node", "register", "slave", "text", "time", "value", "verdict"}));
    QCOMPARE(object.value("time").toString(), QStringLiteral("2026-12-21T08:15:30.250+01:00"));
    QCOMPARE(object.value("node").toString(), name);
    QCOMPARE(object.value("slave").toInt(), 7);
    QCOMPARE(object.value("register").toInt(), 40);
    QCOMPARE(object.value("function").toInt(), 4);
    // A failed read must give null, not the 0 held in the struct. For the others the default of -1
    // makes a missing or non-numeric value fail the comparison.
    if (value < 0)
        QVERIFY(object.value("value").isNull());
    else
        QCOMPARE(object.value("value").toInt(-1), value);
    QCOMPARE(object.value("verdict").toString(), verdictText);
    // Outcome and description are joined as they are, padding blanks included; only the verdict
    // text is trimmed.
    QCOMPARE(object.value("text").toString(), outcome + description);
    // Keys in the documented order, for a reader who looks at the raw text.
    QVERIFY(json.startsWith("{\"time\":\"2026-12-21T08:15:30.250+01:00\",\"node\":"));
}

void MqttMessagesTest::alarm()
{
    const QDateTime time(QDate(2026, 7, 1), QTime(9, 0, 0, 5));
    // The quote in the text shows that alarm texts are escaped as well.
    const QJsonObject raised = QJsonDocument::fromJson(AlarmJson(time, true, QStringLiteral("Boiler:820  x\"y")))
                                   .object();
    QCOMPARE(raised.value("time").toString(), QStringLiteral("2026-07-01T09:00:00.005+02:00"));
    QCOMPARE(raised.value("state").toString(), QStringLiteral("raised"));
    QCOMPARE(raised.value("text").toString(), QStringLiteral("Boiler:820  x\"y"));
    QCOMPARE(QJsonDocument::fromJson(AlarmJson(time, false, QString())).object().value("state").toString(),
             QStringLiteral("cleared"));
    QCOMPARE(StatusTopic(QStringLiteral("plant/a")), QStringLiteral("plant/a/status"));
}

void MqttMessagesTest::alarmChange_data()
{
    QTest::addColumn<int>("known"); // -1 none yet, 0 clear, 1 in alarm
    QTest::addColumn<int>("verdict");
    QTest::addColumn<bool>("changed");
    const int none = -1;
    // With nothing known before, a normal reading counts as a change too, so that a subscriber
    // learns the state is clear.
    QTest::newRow("first reading normal: stated") << none << int(NodeVerdict::Normal) << true;
    QTest::newRow("first reading alarm: stated") << none << int(NodeVerdict::Alarm) << true;
    QTest::newRow("first reading failed: nothing known") << none << int(NodeVerdict::Failed) << false;
    QTest::newRow("first reading unjudged: nothing known") << none << int(NodeVerdict::AlarmDataUnavailable) << false;
    QTest::newRow("raised") << 0 << int(NodeVerdict::Alarm) << true;
    QTest::newRow("cleared") << 1 << int(NodeVerdict::Normal) << true;
    QTest::newRow("still normal") << 0 << int(NodeVerdict::Normal) << false;
    QTest::newRow("still in alarm") << 1 << int(NodeVerdict::Alarm) << false;
    // A failed or unjudged reading says nothing about the alarm, so it neither raises nor clears
    // one.
    QTest::newRow("a failed read keeps the alarm") << 1 << int(NodeVerdict::Failed) << false;
    QTest::newRow("unjudged keeps it clear") << 0 << int(NodeVerdict::AlarmDataUnavailable) << false;
}

void MqttMessagesTest::alarmChange()
{
    QFETCH(int, known);
    QFETCH(int, verdict);
    QFETCH(bool, changed);
    // Turns the table's number into the optional state: -1 becomes empty, 0 false and 1 true.
    const std::optional<bool> before = known < 0 ? std::nullopt : std::optional<bool>(known == 1);
    QCOMPARE(AlarmChanged(before, AlarmState(NodeVerdict(verdict))), changed);
}

QTEST_GUILESS_MAIN(MqttMessagesTest)
#include "MqttMessages_test.moc"
