#pragma once
// The errors that the station's handlers do not catch themselves: a failed number
// conversion, a failed write of the configuration file, a serial port that cannot be
// opened. The window's top-level handler shows the message and ends the handler.
#include <QString>
#include <stdexcept>

class StationError : public std::runtime_error {
public:
    // reason: what the operator needs beyond the box's text, for a line in the log;
    // empty when the text says all.
    explicit StationError(const QString& message, const QString& reason = QString())
        : std::runtime_error(message.toStdString()), message_(message), reason_(reason)
    {
    }
    const QString& Message() const { return message_; }
    const QString& Reason() const { return reason_; }

private:
    QString message_;
    QString reason_;
};
