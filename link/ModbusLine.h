#pragma once
// A Modbus master on the open line: open, close, read registers with function 03 or 04,
// read bits with 01 (coils) or 02 (discrete inputs), write one register with 06, one coil
// with 05, several registers with 16. Calls block until the device answers or the response
// time-out ends, so they run on the line's own thread (LineThread), never on the
// window's. Each result says what happened: the values, or why the request failed.
//
// Implementations: the serial line over libmodbus's RTU backend (RtuLine); a network
// line over its TCP backend (TcpLine). The station's handlers use only this interface.
#include "link/LineFrames.h"

#include <QString>
#include <QtGlobal>
#include <vector>

// Why one request failed.
enum class LineFailure : quint8 {
    None,       // the request succeeded
    NoAnswer,   // nothing (or not enough) came back within the response time-out
    CrcError,   // a reply came whose checksum is wrong
    Exception,  // the device answered with an exception code (RequestOutcome::exception)
    WrongReply, // a reply that does not match the request (slave, function, length, ids)
    NotOpen,    // the line is not open; nothing was sent
    Other,      // an error the line does not know; RequestOutcome::detail says it
};

// One request on the line, as it went.
struct RequestOutcome {
    LineFailure failure = LineFailure::None;
    int exception = 0;    // the exception code, for LineFailure::Exception
    QString detail;       // the library's own text, for LineFailure::Other
    qint64 elapsedUs = 0; // from sending the request to the end of the reply (monotonic)
    bool Ok() const { return failure == LineFailure::None; }
};

// "no answer", "CRC error", "exception 2 (illegal data address)", "wrong reply",
// "line not open", "other (<detail>)".
QString FailureText(const RequestOutcome& outcome);

// The result of one call: a read of more registers than one request carries (125) is
// made of several requests, and succeeds only when all of them do; it stops at the
// first that fails. A read of the 2 or 4 registers of one wide value is one request.
struct LineResult {
    std::vector<RequestOutcome> requests; // every request made, in order
    std::vector<quint16> values;          // a good read: the registers, in order
    bool Ok() const;
    // The first failed request, or a good outcome when all succeeded.
    RequestOutcome Failure() const;
};

// What one request may carry, as the protocol allows.
constexpr int MaxReadRegisters = 125;
constexpr int MaxReadBits = 2000;
constexpr int MaxWriteRegisters = 123;

class ModbusLine {
public:
    virtual ~ModbusLine() = default;
    // Opens the line with the settings it was made with. False with the reason in
    // words (e.g. "No such file or directory") when it cannot be opened.
    virtual bool Open(QString& reason) = 0;
    // Closes and releases the line; nothing happens when it is not open.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // function 3 (holding) or 4 (input registers); count 1 to 247 (split at 125).
    virtual LineResult Read(int function, int slave, int start, int count) = 0;
    // Function 06; value 0 to 65535.
    virtual LineResult Write(int slave, int reg, int value) = 0;
    // Function 1 (coils) or 2 (discrete inputs); count 1 to MaxReadBits, always one
    // request. values: one per bit in address order, 0 or 1.
    virtual LineResult ReadBits(int function, int slave, int start, int count);
    // Function 05: one coil on or off.
    virtual LineResult WriteCoil(int slave, int coil, bool on);
    // Function 16: 1 to MaxWriteRegisters registers from `start` in one request, so that
    // the registers of one wide value change together.
    virtual LineResult WriteRegisters(int slave, int start, const std::vector<quint16>& values);
    // The three above fail on a line that has not got them, as "other (not supported)";
    // both of the station's lines have them.

    // Where the line publishes its frames; none: it publishes nothing. Set on the line's
    // thread (LineThread does, before each job).
    void SetFrames(LineFrames* frames) { frames_ = frames; }

protected:
    // Someone shows the frames: only then are they built.
    bool Tapped() const { return frames_ && frames_->Listening(); }
    void PublishFrame(LineFrame frame) const
    {
        if (frames_)
            frames_->Publish(std::move(frame));
    }

private:
    LineFrames* frames_ = nullptr;
};
