#pragma once
// The settings section [form] of the config file, as read at start-up and at each load:
// what the window shows in its fields and what an unattended start needs. Keys the
// operator writes by hand (autostart, the run keys) are read here and never written.
#include "config/LineSettings.h"

#include <QString>

class IniFile;

struct FormSettings {
    // The window's caption; a file without one is not the station's config file.
    QString caption;
    static QString NoCaption() { return QStringLiteral("File read error"); }
    LineSettings line;
    QString server = QStringLiteral("localhost");
    QString serverPort = QStringLiteral("3003");
    // autostart=1: open the stored port, choose "Local read" and start a run at start-up.
    bool autostart = false;
    // The run's fields: the node pause and the batch pause in seconds, the total run time
    // in hours; empty when the file does not set them.
    QString runNodePause;
    QString runBatchPause;
    QString runHours;
    // tick_ms: the run's tick in ms, 300 by default; 0 visits the next node as soon as the
    // line is free. What was wrong with the key, when it was (the default is used then).
    static constexpr int DefaultTickMs = 300;
    int tickMs = DefaultTickMs;
    QString tickProblem;
    // turnaround_ms: the serial line's pause before each request (DefaultTurnaroundMs);
    // what was wrong with the key, when it was.
    int turnaroundMs = DefaultTurnaroundMs;
    QString turnaroundProblem;
};

FormSettings ReadFormSettings(const IniFile& config);
