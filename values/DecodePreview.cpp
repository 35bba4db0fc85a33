/*
 * Decodes one set of registers under each type and word order they are long enough for, so that
 * the readings can be compared. DecodePreview walks the tables of types and orders, and Row makes
 * each row from a changed copy of the node's keys through DecodeValue. PreviewLines turns the rows
 * into aligned text, while RegistersHex shows the registers undecoded.
 */
#include "values/DecodePreview.h"

#include "values/EngineeringValue.h"

namespace {

constexpr DataType kSingle[] = {DataType::U16, DataType::S16};
constexpr DataType kPair[] = {DataType::U32, DataType::S32, DataType::F32};
constexpr DataType kQuad[] = {DataType::U64, DataType::S64, DataType::F64};
constexpr WordOrder kOrders[] = {WordOrder::ABCD, WordOrder::CDAB, WordOrder::BADC, WordOrder::DCBA};

PreviewRow Row(const ValueKeys& node, DataType type, WordOrder order, std::span<const quint16> registers)
{
    ValueKeys keys = node;
    keys.data_type = type;
    keys.word_order = order;
    // The preview asks what the registers could be, whatever is wrong with the node's keys.
    keys.undecodable.clear();
    keys.bit_number = 0;
    const EngineeringValue v = DecodeValue(keys, registers);
    PreviewRow row;
    row.name = RegisterCount(type) == 1 ? DataTypeName(type) : DataTypeName(type) + QLatin1Char(' ') + WordOrderName(order);
    row.value = v.ok ? v.text : v.reason;
    // A one-register type has no word order to differ in, so a node set to s16 with CDAB still has
    // its s16 row marked.
    const bool sameOrder = RegisterCount(type) == 1 || node.word_order == order;
    row.current = node.data_type == type && sameOrder;
    return row;
}

} // namespace

QString RegistersHex(std::span<const quint16> registers)
{
    QStringList words;
    for (quint16 w : registers)
        words << QStringLiteral("%1").arg(w, 4, 16, QLatin1Char('0')).toUpper();
    return words.join(QLatin1Char(' '));
}

std::vector<PreviewRow> DecodePreview(const ValueKeys& keys, std::span<const quint16> registers)
{
    std::vector<PreviewRow> rows;
    if (registers.empty())
        return rows;
    // One register ignores the order, so ABCD only fills the parameter. Two registers give 2 + 3 x
    // 4 = 14 rows, four give 26.
    for (DataType type : kSingle)
        rows.push_back(Row(keys, type, WordOrder::ABCD, registers));
    if (registers.size() >= 2)
        for (DataType type : kPair)
            for (WordOrder order : kOrders)
                rows.push_back(Row(keys, type, order, registers));
    if (registers.size() >= 4)
        for (DataType type : kQuad)
            for (WordOrder order : kOrders)
                rows.push_back(Row(keys, type, order, registers));
    return rows;
}

QStringList PreviewLines(const std::vector<PreviewRow>& rows)
{
    QStringList lines;
    // Padding to 10 leaves two spaces after an 8-character name such as "f32 CDAB".
    for (const PreviewRow& row : rows)
        lines << row.name.leftJustified(10, QLatin1Char(' ')) + row.value
                + (row.current ? QStringLiteral("  <") : QString());
    return lines;
}
