#pragma once
// The three forms of a time-stamp line of the event log.
#include <QString>

enum class StampForm {
    Read,   // a node read that succeeded: "date  time"
    Failed, // a node read that failed: "  [date  time]"
    Frame,  // a frame pushed by a device: "[date time]"
};

QString FormatStamp(StampForm form, const QString& date, const QString& time);
