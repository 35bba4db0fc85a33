// What turning a read's registers into a judged engineering value costs on the station's
// thread, per read: the old text of a plain register (its number, padded) beside the
// whole judgement of a plain node and of typed nodes (decode, scale, format, limits). A
// request on a 19200 baud line takes some 5 ms; the figures below should be a few µs.
#include "polling/Judgement.h"

#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace {

constexpr int Reads = 200000;

NodeRecord Record(DataType type, double scale, WordOrder order, const char* unit)
{
    NodeRecord r;
    r.node_name = QStringLiteral("Boiler temperature");
    r.node = 1;
    r.command = 3;
    r.alarm_mode = 0;
    r.data_mode = 0;
    r.lower_limit = 100;
    r.upper_limit = 500;
    r.value.data_type = type;
    r.value.scale = scale;
    r.value.word_order = order;
    r.value.unit = QString::fromUtf8(unit);
    r.value.lower_limit = -20;
    r.value.upper_limit = 85;
    return r;
}

double PerReadUs(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e3 / Reads;
}

const RegisterReader NoRule = [](quint16, quint16) { return std::optional<quint16>(); };

} // namespace

int main()
{
    // Before: the register's text and its padded message piece, as a plain node's was made.
    {
        QElapsedTimer clock;
        clock.start();
        qsizetype sink = 0;
        for (int k = 0; k < Reads; ++k)
            sink += Padded(QStringLiteral("Boiler temperature:") + QString::number(quint16(k)), 20).size();
        std::printf("plain register text only (before):    %7.3f us per read  (%lld)\n", PerReadUs(clock),
                    static_cast<long long>(sink % 10));
    }
    const struct {
        const char* name;
        NodeRecord record;
        std::vector<quint16> registers;
    } cases[] = {
        {"plain u16 node, whole judgement:", Record(DataType::U16, 1, WordOrder::ABCD, ""), {250}},
        {"s16 x 0.1 degC, whole judgement:", Record(DataType::S16, 0.1, WordOrder::ABCD, "\xC2\xB0" "C"), {0xFF33}},
        {"u32 kWh, whole judgement:", Record(DataType::U32, 1, WordOrder::ABCD, "kWh"), {0x075B, 0xCD15}},
        {"f32 CDAB m3/h, whole judgement:", Record(DataType::F32, 1, WordOrder::CDAB, "m3/h"), {0x2000, 0x47F1}},
    };
    for (const auto& c : cases) {
        NodeRecord record = c.record;
        QElapsedTimer clock;
        clock.start();
        qsizetype sink = 0;
        for (int k = 0; k < Reads; ++k) {
            const EngineeringValue value = DecodeValue(record.value, c.registers);
            sink += JudgeValue(record, c.registers, value, NoRule).Message().size();
        }
        std::printf("%-38s %7.3f us per read  (%lld)\n", c.name, PerReadUs(clock), static_cast<long long>(sink % 10));
    }
    return 0;
}
