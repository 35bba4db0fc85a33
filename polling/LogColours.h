#pragma once
// The four colours of the event log's lines.
#include <QColor>

namespace LogColour {
// Time stamps and plain lines.
inline const QColor Black{0x00, 0x00, 0x00};
// A node read without alarm.
inline const QColor Green{0x00, 0x80, 0x00};
// A node in alarm.
inline const QColor Red{0xFF, 0x00, 0x00};
// A failed read, or alarm data that could not be read or made no sense.
inline const QColor Maroon{0x80, 0x00, 0x00};
} // namespace LogColour
