#pragma once
// The errors that the station's handlers do not catch themselves: a failed number
// conversion, a failed write of the configuration file, a serial port that cannot be
// opened. The window's top-level handler shows the message and ends the handler.
#include <QString>
#include <stdexcept>

class StationError : public std::runtime_error {
public:
    explicit StationError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};
