#pragma once
// How long the history keeps its rows: the key "history_days" of the settings section,
// which the operator adds by hand. The station reads it at start-up and never writes it.
#include <QString>
#include <QtGlobal>
#include <optional>

class IniFile;

constexpr int DefaultHistoryDays = 90;

// Days of history by the key's text: a number of days, 0 to keep everything; absent,
// not a number or negative: DefaultHistoryDays.
int HistoryDays(const QString& text);
int HistoryDays(const IniFile& config);

// The moment (ms since the epoch) before which rows are deleted at `now`; none when
// everything is kept.
std::optional<qint64> RetentionCutoff(int days, qint64 now);
