#include "config/FormSettings.h"

#include "config/IniFile.h"

FormSettings ReadFormSettings(const IniFile& config)
{
    const QString form = QStringLiteral("form");
    FormSettings settings;
    settings.caption = config.ReadString(form, QStringLiteral("caption"), FormSettings::NoCaption());
    settings.line = ReadLineSettings(config);
    settings.server = config.ReadString(form, QStringLiteral("server"), settings.server);
    settings.serverPort = config.ReadString(form, QStringLiteral("server_port"), settings.serverPort);
    settings.autostart = config.ReadString(form, QStringLiteral("autostart"), QString()) == QLatin1String("1");
    settings.runNodePause = config.ReadString(form, QStringLiteral("run_node_pause"), QString());
    settings.runBatchPause = config.ReadString(form, QStringLiteral("run_batch_pause"), QString());
    settings.runHours = config.ReadString(form, QStringLiteral("run_hours"), QString());
    if (const QString tick = config.ReadString(form, QStringLiteral("tick_ms"), QString()); !tick.isEmpty()) {
        int ms = 0;
        if (ParseProfileInteger(tick, ms) && ms >= 0)
            settings.tickMs = ms;
        else
            settings.tickProblem = QStringLiteral("tick_ms '%1' is not 0 or more milliseconds; %2 is used")
                                       .arg(tick)
                                       .arg(FormSettings::DefaultTickMs);
    }
    if (const QString pause = config.ReadString(form, QStringLiteral("turnaround_ms"), QString()); !pause.isEmpty()) {
        int ms = 0;
        if (ParseProfileInteger(pause, ms) && ms >= 0 && ms <= MaxTurnaroundMs)
            settings.turnaroundMs = ms;
        else
            settings.turnaroundProblem = QStringLiteral("turnaround_ms '%1' is not 0 to %2; %3 is used")
                                             .arg(pause)
                                             .arg(MaxTurnaroundMs)
                                             .arg(DefaultTurnaroundMs);
    }
    return settings;
}
