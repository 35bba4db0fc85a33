#include "config/LineSettings.h"

#include "config/IniFile.h"

int ResponseTimeoutMs(const QString& text)
{
    bool ok = false;
    const int ms = text.trimmed().toInt(&ok);
    return ok && ms >= MinResponseTimeoutMs && ms <= MaxResponseTimeoutMs ? ms : DefaultResponseTimeoutMs;
}

int ResponseTimeoutMs(const IniFile& config)
{
    return ResponseTimeoutMs(config.ReadString(QStringLiteral("form"), QStringLiteral("response_timeout"), QString()));
}

LineSettings ReadLineSettings(const IniFile& config)
{
    const QString form = QStringLiteral("form");
    const LineSettings defaults;
    LineSettings settings;
    settings.port = config.ReadString(form, QStringLiteral("port"), defaults.port);
    settings.dataBits = config.ReadString(form, QStringLiteral("data_bit"), defaults.dataBits);
    settings.baud = config.ReadString(form, QStringLiteral("baud"), defaults.baud);
    settings.stopBits = config.ReadString(form, QStringLiteral("stop_bit"), defaults.stopBits);
    settings.parity = config.ReadString(form, QStringLiteral("parity"), defaults.parity);
    settings.responseTimeoutMs = ResponseTimeoutMs(config);
    return settings;
}
