/*
 * Carries Modbus requests over one serial port through the mbrtu calls and turns each result into
 * a RequestOutcome. Open hands over the device path and time-out before it opens the port, and
 * marks the line open on success. Read and Write check that mark first and answer NotOpen without
 * calling the library. After each request they take its report at once, before another request can
 * replace it.
 */
#include "link/RtuLine.h"

#include "link/mbrtu.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The pause between a reply and the next request that the station asks of the library.
constexpr int TurnaroundMs = 8;

RequestOutcome Reported(const MbrtuRequestReport& report, bool ok)
{
    RequestOutcome outcome = ok ? RequestOutcome{} : RequestFailure(report.error);
    outcome.elapsedUs = report.elapsedUs;
    return outcome;
}

} // namespace

RequestOutcome RequestFailure(int error)
{
    RequestOutcome outcome;
    if (error == -1) {
        // The library refused the request before sending it (an argument out of range).
        outcome.failure = LineFailure::Other;
        outcome.detail = QStringLiteral("not sent");
    } else if (error == 0 || error == EMBBADDATA || error == EMBBADSLAVE || error == EMBBADEXC || error == EMBUNKEXC
               || error == EMBMDATA) {
        outcome.failure = LineFailure::WrongReply;
    } else if (error == ETIMEDOUT) {
        outcome.failure = LineFailure::NoAnswer;
    } else if (error == EMBBADCRC) {
        outcome.failure = LineFailure::CrcError;
    } else if (error > MODBUS_ENOBASE && error <= EMBXGTAR) {
        outcome.failure = LineFailure::Exception;
        // Exception replies are numbered upwards from MODBUS_ENOBASE, so base + 2 gives exception
        // 2. libmodbus's own errors, such as a bad CRC, lie above EMBXGTAR and stay out of this
        // range.
        outcome.exception = error - MODBUS_ENOBASE;
    } else {
        outcome.failure = LineFailure::Other;
        outcome.detail = QString::fromLocal8Bit(modbus_strerror(error));
    }
    return outcome;
}

RtuLine::~RtuLine()
{
    Close();
}

bool RtuLine::Open(QString& reason)
{
    Close();
    mbrtuSetPortPath(settings_.portNumber, settings_.devicePath.toStdString());
    mbrtuSetTimeout(settings_.responseTimeoutMs);
    // Cleared so that a number left by some earlier call is not taken for the reason of this
    // failure; it is saved right after the open, before other calls can change it.
    errno = 0;
    const int result = mbrtuComOpen(settings_.portNumber, settings_.baud, settings_.dataBits,
                                    settings_.parity.constData(), settings_.stopBits);
    openError_ = errno;
    if (result != 1) {
        reason = openError_ != 0 ? QString::fromLocal8Bit(std::strerror(openError_))
                                 : QStringLiteral("Invalid line settings");
        return false;
    }
    openError_ = 0;
    open_ = true;
    mbrtuSetDelay(TurnaroundMs);
    return true;
}

void RtuLine::Close()
{
    // Closing a closed line does nothing, so Open and the destructor can call this without asking.
    if (!open_)
        return;
    mbrtuComClose(settings_.portNumber);
    open_ = false;
}

LineResult RtuLine::Read(int function, int slave, int start, int count)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(RequestOutcome{LineFailure::NotOpen, 0, {}, 0});
        return result;
    }
    // One request carries at most 125 registers; a longer read is made of several and
    // stops at the first that fails.
    std::vector<int32_t> buffer(size_t(std::max(count, 0)));
    // A count of 300 from start 0 becomes requests of 125 at 0, 125 at 125 and 50 at 250. A count
    // of 0 or less makes no request and returns no values.
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, MODBUS_MAX_READ_REGISTERS);
        const int rc = function == 3 ? mbrtufcn03(settings_.portNumber, slave, start + done, n, buffer.data() + done)
                                     : mbrtufcn04(settings_.portNumber, slave, start + done, n, buffer.data() + done);
        result.requests.push_back(Reported(mbrtuLastRequest(), rc != -1));
        // The values stay empty even when earlier parts were read; their outcomes are still in the
        // request list.
        if (rc == -1)
            return result;
        done += n;
    }
    result.values.reserve(buffer.size());
    // Keeps the low 16 bits of each cell: -1 becomes 65535.
    for (int32_t cell : buffer)
        result.values.push_back(quint16(cell & 0xFFFF));
    return result;
}

LineResult RtuLine::Write(int slave, int reg, int value)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(RequestOutcome{LineFailure::NotOpen, 0, {}, 0});
        return result;
    }
    const int rc = mbrtufcn06(settings_.portNumber, slave, reg, value);
    // A write succeeds on exactly 1, while a read fails on exactly -1.
    result.requests.push_back(Reported(mbrtuLastRequest(), rc == 1));
    return result;
}
