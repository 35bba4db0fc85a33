// The forms in which a read's log lines are kept: every line comes back letter for
// letter, stamps also when the time zone changed since they were written; lines that a
// form cannot give back are told so, and a stamp's form is the same all day long.
#include "history/LineForm.h"

#include <QTest>
#include <ctime>

namespace {

// 2024-05-14 15:30:00 UTC.
constexpr qint64 T0 = 1'715'700'600'000;

// The zone belongs to the whole process: tzset() makes the C library read TZ again, so local times
// converted after this call follow the new zone until the next call.
void SetZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

// The verdict follows from the value: none gives Failed, any number gives Normal. Time, slave and
// register are the same for each read, so only name and value can make two forms differ.
HistoryRead Read(const QString& name, std::optional<quint16> value)
{
    return {T0, QStringLiteral("node_info1"), name, 1, 0, value, value ? Verdict::Normal : Verdict::Failed, {}};
}

} // namespace

class LineFormTest : public QObject {
    Q_OBJECT
private slots:
    void stamps_data();
    void stamps();
    void stampFormLastsADay();
    void messages_data();
    void messages();
};

void LineFormTest::stamps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("formed"); // else kept as text
    // The stamp's time of day is the clock's in the zone of the station (here +08:00).
    QTest::newRow("a read") << "14.05.24  23:30:00" << T0 << true;
    QTest::newRow("a failed read") << "  [14.05.24  23:30:00]" << T0 << true;
    QTest::newRow("a pushed frame") << "[2024/5/14 23:30:00]" << T0 << true;
    QTest::newRow("another separator") << "14.05.24  23.30.00" << T0 << true;
    QTest::newRow("the clock read a second later") << "14.05.24  23:30:01" << T0 + 999 << true;
    QTest::newRow("across midnight") << "14.05.24  00:00:00" << T0 + 30 * 60 * 1000 << true;
    QTest::newRow("milliseconds of the moment") << "14.05.24  23:30:00" << T0 + 999 << true;
    QTest::newRow("a time before 1970") << "01.01.60  08:00:00" << qint64(-315'619'200'000) << true;
    QTest::newRow("no time of day") << "14/05/2024" << T0 << false;
    QTest::newRow("hours past 23") << "[25:30:00]" << T0 << false;
    QTest::newRow("separators that differ") << "[23:30.00]" << T0 << false;
    QTest::newRow("three digits") << "[123:30:00]" << T0 << false;
    // No character of its own: the database could not keep it.
    QTest::newRow("half a surrogate pair between")
        << QStringLiteral("[23") + QChar(0xD83D) + QStringLiteral("30") + QChar(0xD83D) + QStringLiteral("00]") << T0
        << false;
}

void LineFormTest::stamps()
{
    QFETCH(QString, text);
    QFETCH(qint64, time);
    QFETCH(bool, formed);
    SetZone("Asia/Shanghai");
    const HistoryLine line{time, text, 0};
    const std::optional<LineForm> form = FormOfStamp(line);
    QCOMPARE(bool(form), formed);
    if (!form)
        return;
    QVERIFY(!(form->head + form->tail).contains(QLatin1String("23:30")));
    QCOMPARE(LineText(*form, std::nullopt, time), text);
    // Read back on a machine set to another zone, the same letters.
    SetZone("America/New_York");
    QCOMPARE(LineText(*form, std::nullopt, time), text);
    SetZone("UTC");
}

void LineFormTest::stampFormLastsADay()
{
    SetZone("Europe/Berlin");
    const qint64 midnight = QDateTime(QDate(2024, 5, 14), QTime(0, 0)).toMSecsSinceEpoch();
    std::optional<LineForm> first;
    // Steps of 3599 seconds shift minute and second as well as the hour: 00:00:00, 00:59:59,
    // 01:59:58 and so on to 23:59:36, 25 stamps in all.
    for (qint64 second = 0; second < 24 * 3600; second += 3599) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(midnight + second * 1000);
        const HistoryLine line{at.toMSecsSinceEpoch(), at.toString(QStringLiteral("dd.MM.yy  hh:mm:ss")), 0};
        const std::optional<LineForm> form = FormOfStamp(line);
        QVERIFY(form);
        if (!first)
            first = form;
        // Equal keys mean one shared form for the day; the next check shows that the shared form
        // still gives each stamp its own time.
        QCOMPARE(form->Key(), first->Key());
        QCOMPARE(LineText(*form, std::nullopt, line.time), line.text);
    }
    SetZone("UTC");
}

void LineFormTest::messages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value"); // -1: failed
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("analog") << "Boiler temperature" << 820
                            << "Boiler temperature:820Custom alarm setting    Date type:Analog    Lower limit:100  "
                               "Upper limit:500  "
                            << int(LineForm::Value);
    QTest::newRow("padded value") << "Tank" << 5 << "Tank:5              None alarm set     " << int(LineForm::Value);
    QTest::newRow("digits in the name") << "Tank 2" << 2 << "Tank 2:2            None alarm set     "
                                        << int(LineForm::Value);
    QTest::newRow("value also in the limits")
        << "Pump" << 100 << "Pump:100            Lower limit:100  " << int(LineForm::Value);
    QTest::newRow("zero") << "Door" << 0 << "Door:0" << int(LineForm::Value);
    QTest::newRow("switch state") << "Door" << 65535 << "Door:NO             Custom alarm setting    "
                                  << int(LineForm::Literal);
    QTest::newRow("failed") << "Flow meter" << -1 << "Flow meter:Read Failed        None alarm set     "
                            << int(LineForm::Literal);
    QTest::newRow("a name in another script") << "锅炉温度" << 300 << "锅炉温度:300" << int(LineForm::Value);
    QTest::newRow("a name beyond 16 bits")
        << "🔥 Kessel" << 610 << "🔥 Kessel:610       None alarm set     " << int(LineForm::Value);
    QTest::newRow("not this read's line") << "Boiler" << 7 << "Data:read failure" << int(LineForm::Literal);
}

void LineFormTest::messages()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(QString, text);
    QFETCH(int, kind);
    const std::optional<quint16> v = value < 0 ? std::nullopt : std::optional<quint16>(quint16(value));
    const HistoryLine line{T0, text, 0x008000};
    const LineForm form = FormOfMessage(line, Read(name, v));
    QCOMPARE(int(form.kind), kind);
    QCOMPARE(form.colour, QRgb(0x008000));
    QCOMPARE(LineText(form, v, T0), text);
    // The value is left out whole, between the text before and after it.
    if (form.kind == LineForm::Value)
        QCOMPARE(form.head + QString::number(value) + form.tail, text);
    // A form with the value cut out is shared by the reads of other values of its width.
    if (form.kind == LineForm::Value && value >= 1 && value <= 8) {
        const QString other = QString(text).replace(form.head.size(), 1, QString::number(value + 1));
        QCOMPARE(FormOfMessage({T0, other, 0x008000}, Read(name, quint16(value + 1))).Key(), form.Key());
    }
}

int main(int argc, char** argv)
{
    // Set before the first test, so that the tests start in a known zone whatever TZ the machine
    // has.
    SetZone("UTC");
    LineFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LineForm_test.moc"
