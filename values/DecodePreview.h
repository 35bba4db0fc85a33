#pragma once
// What a node's last registers give in every type and word order they can hold, so that
// the operator picks the order that gives a sensible number: one register as unsigned
// and signed, two as u32, s32 and f32 in each order, four as u64, s64 and f64 in each
// order. Each value with the node's scale, offset, decimals and unit.
#include "config/ValueKeys.h"

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

struct PreviewRow {
    QString name;  // "s16", "f32 CDAB"
    QString value; // "-20.5 °C", or why there is none ("not a number")
    // The node's own type and order.
    bool current = false;

    bool operator==(const PreviewRow&) const = default;
};

// The registers as hex words, wire order: "47F1 2000".
QString RegistersHex(std::span<const quint16> registers);
// The rows for `registers` (the first 1, 2 or 4 count for each type) with `keys`' scale,
// offset, decimals and unit; no rows for none.
std::vector<PreviewRow> DecodePreview(const ValueKeys& keys, std::span<const quint16> registers);
// The rows as lines: "f32 CDAB   123456", the node's own marked with "<".
QStringList PreviewLines(const std::vector<PreviewRow>& rows);
