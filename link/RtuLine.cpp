#include "link/RtuLine.h"

#include "base/Crc16.h"
#include "link/FrameText.h"
#include "link/Pdu.h"

#include <modbus.h>

#include <QFile>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// The rates that libmodbus's line settings map to; it would silently use 9600 for any
// other.
constexpr std::array<int, 24> KnownBaudRates = {110,     300,     600,     1200,    2400,    4800,    9600,    19200,
                                                38400,   57600,   115200,  230400,  460800,  500000,  576000,  921600,
                                                1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};

bool KnownBaudRate(int baud)
{
    return std::find(KnownBaudRates.begin(), KnownBaudRates.end(), baud) != KnownBaudRates.end();
}

RequestOutcome NotSent()
{
    return RequestFailure(-1);
}

} // namespace

RequestOutcome RequestFailure(int error)
{
    RequestOutcome outcome;
    if (error == -1) {
        // The request was refused before it was sent (an argument out of range).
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
    // An open line would be refused by its own lock.
    Close();
    openError_ = OpenDevice();
    if (openError_ != 0) {
        reason = QString::fromLocal8Bit(std::strerror(openError_));
        return false;
    }
    open_ = true;
    return true;
}

// 0, or the error number that says why the device did not open, for the operator's log
// line: ENOENT and the like (no such device), EACCES (permission), EBUSY (in use by
// another program: its lock or exclusive open), EINVAL (line settings refused).
int RtuLine::OpenDevice()
{
    const char parity = char(
        std::toupper(static_cast<unsigned char>(settings_.parity.isEmpty() ? 0 : settings_.parity[0])));
    if ((parity != 'N' && parity != 'O' && parity != 'E') || !KnownBaudRate(settings_.baud) || settings_.dataBits < 5
        || settings_.dataBits > 8 || (settings_.stopBits != 1 && settings_.stopBits != 2))
        return EINVAL;
    if (settings_.devicePath.isEmpty())
        return ENOENT;
    const std::string path = QFile::encodeName(settings_.devicePath).toStdString();

#ifndef _WIN32
    // Exclusive use: a second program on the same line would garble both. TIOCEXCL
    // alone does not stop an opener running as root, the flock does (QSerialPort and
    // the station's SerialReceiver take the same lock). Taking the lock before libmodbus
    // opens (and configures) the line means a refused second opener never touches the
    // settings of the line it is refused. Windows opens a COM port exclusively.
    lockFd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lockFd_ < 0)
        return errno;
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // Another holder of the lock: the device is in use.
        Release();
        return EBUSY;
    }
#endif
    ctx_ = modbus_new_rtu(path.c_str(), settings_.baud, parity, settings_.dataBits, settings_.stopBits);
    if (!ctx_) {
        const int error = errno;
        Release();
        return error ? error : EINVAL;
    }
    if (modbus_connect(ctx_) != 0) {
        const int error = errno;
        modbus_free(ctx_);
        ctx_ = nullptr;
        Release();
        return error ? error : EINVAL;
    }
#ifdef TIOCEXCL
    ::ioctl(modbus_get_socket(ctx_), TIOCEXCL);
#endif
    // Always set, so that it does not follow libmodbus's own default (also 500 ms) should
    // that change. Some field devices take 500 ms to answer, a few longer
    // (response_timeout), and a time that is not positive gets the default; a dead line costs
    // at most this per request (a read split into several requests stops at the first
    // that fails). The pause allowed between the bytes of one reply stays at
    // libmodbus's default, also 500 ms.
    const int timeoutMs = settings_.responseTimeoutMs > 0 ? settings_.responseTimeoutMs : DefaultResponseTimeoutMs;
    modbus_set_response_timeout(ctx_, uint32_t(timeoutMs / 1000), uint32_t(timeoutMs % 1000) * 1000);
    // libmodbus does not flush on open: bytes that arrived before belong to no request.
    modbus_flush(ctx_);
    lastExchangeEnd_ = Clock::now();
    return 0;
}

void RtuLine::Close()
{
    Release();
    open_ = false;
}

void RtuLine::Release()
{
    if (ctx_) {
#ifdef TIOCNXCL
        // The exclusive flag belongs to the tty, not to our descriptor: clear it, or
        // the next non-root opener is refused while the device lives on.
        if (const int fd = modbus_get_socket(ctx_); fd >= 0)
            ::ioctl(fd, TIOCNXCL);
#endif
        modbus_close(ctx_);
        modbus_free(ctx_);
        ctx_ = nullptr;
    }
#ifndef _WIN32
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
#endif
}

bool RtuLine::PrepareRequest(int slave)
{
    if (turnaroundPause_.count() > 0) {
        const auto due = lastExchangeEnd_ + turnaroundPause_;
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
    }
    if (Tapped())
        ShowStaleBytes(slave);
    // A late reply to an earlier request must not be read as the answer to this one.
    modbus_flush(ctx_);
    // libmodbus refuses an address outside 0 to 247.
    return modbus_set_slave(ctx_, slave) == 0;
}

void RtuLine::ShowStaleBytes(int slave)
{
    const int fd = modbus_get_socket(ctx_);
    QByteArray stale;
    int length = 0;
    // At most a few frames' worth: a device that never stops sending must not hold the
    // line here; the flush that follows drops the rest.
    for (int chunk = 0; chunk < 16; ++chunk) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            break;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        if (stale.size() < LineFrame::kMaxBytes)
            stale.append(buf, std::min<qsizetype>(n, LineFrame::kMaxBytes - stale.size()));
        length += int(n);
    }
    if (length > 0)
        PublishFrame(EventFrame(QStringLiteral("stale bytes dropped"), slave, stale, length));
}

RequestOutcome RtuLine::Transact(const std::vector<quint8>& pdu, int slave, std::vector<quint8>& reply)
{
    std::array<quint8, MODBUS_RTU_MAX_ADU_LENGTH> request{};
    request[0] = quint8(slave);
    std::copy(pdu.begin(), pdu.end(), request.begin() + 1);
    const int requestLength = int(pdu.size()) + 1;
    const bool tapped = Tapped();
    if (tapped) {
        // The library adds the CRC as the protocol has it: low byte first.
        const quint16 crc = Crc16(request.data(), size_t(requestLength));
        request[size_t(requestLength)] = quint8(crc >> 8);
        request[size_t(requestLength) + 1] = quint8(crc & 0xFF);
        PublishFrame(RtuFrame(FrameDirection::Sent, request.data(), size_t(requestLength) + 2));
    }
    const Clock::time_point sent = Clock::now();
    int rc = modbus_send_raw_request(ctx_, request.data(), requestLength);
    std::array<quint8, MODBUS_RTU_MAX_ADU_LENGTH> rsp{};
    if (rc > 0)
        rc = modbus_receive_confirmation(ctx_, rsp.data());
    // errno is read before anything can change it.
    const int error = rc < 0 ? errno : 0;
    lastExchangeEnd_ = Clock::now();
    RequestOutcome outcome;
    if (rc > 0 && rc >= 4) {
        reply.assign(rsp.begin() + 1, rsp.begin() + (rc - 2));
        JudgeReply(pdu, reply, outcome);
        // The library knows the exception codes 1 to 11; another is no answer it knows.
        if (outcome.failure == LineFailure::Exception && (outcome.exception < 1 || outcome.exception > 11)) {
            outcome.failure = LineFailure::WrongReply;
            outcome.exception = 0;
        }
    } else {
        // 0: a reply from another slave, which the library ignores.
        outcome = RequestFailure(rc < 0 ? error : 0);
    }
    outcome.elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(lastExchangeEnd_ - sent).count();
    if (tapped) {
        // A reply the library framed (good, from another slave, or with a bad CRC) is
        // shown with the bytes it read for it.
        const bool framed = rc >= 0 || error == EMBBADCRC;
        const int length = rc > 0 ? rc : RtuReplyLength(rsp.data());
        if (framed && error == EMBBADCRC) {
            LineFrame frame = RtuFrame(FrameDirection::Received, rsp.data(), size_t(length));
            frame.direction = FrameDirection::Event;
            frame.event = FailureText(outcome);
            PublishFrame(std::move(frame));
        } else if (framed) {
            PublishFrame(RtuFrame(FrameDirection::Received, rsp.data(), size_t(length)));
        }
        if (outcome.failure == LineFailure::NoAnswer) {
            const int timeoutMs =
                settings_.responseTimeoutMs > 0 ? settings_.responseTimeoutMs : DefaultResponseTimeoutMs;
            PublishFrame(EventFrame(QStringLiteral("no answer after %1 ms").arg(timeoutMs), slave));
        } else if (!outcome.Ok() && outcome.failure != LineFailure::Exception && outcome.failure != LineFailure::CrcError) {
            const int from = framed ? rsp[0] : slave;
            PublishFrame(EventFrame(from != slave ? QStringLiteral("wrong reply (slave %1, not %2)").arg(from).arg(slave)
                                                  : FailureText(outcome),
                                    slave));
        }
    }
    return outcome;
}

LineResult RtuLine::Read(int function, int slave, int start, int count)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(RequestOutcome{LineFailure::NotOpen, 0, {}, 0});
        return result;
    }
    // Register numbers are the protocol addresses, as given (0 is the first register).
    if ((function != 3 && function != 4) || count < 1 || start < 0 || start > 0xFFFF || count > 0x10000 - start) {
        result.requests.push_back(NotSent());
        return result;
    }
    std::vector<quint16> values;
    values.reserve(size_t(count));
    std::vector<quint8> reply;
    // One request carries at most 125 registers; a longer read is made of several and
    // stops at the first that fails.
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, MaxReadRegisters);
        if (!PrepareRequest(slave)) {
            result.requests.push_back(NotSent());
            return result;
        }
        const RequestOutcome o = Transact(ReadPdu(function, start + done, n), slave, reply);
        result.requests.push_back(o);
        if (!o.Ok())
            return result;
        AppendRegisters(reply, values);
        done += n;
    }
    result.values = std::move(values);
    return result;
}

LineResult RtuLine::Write(int slave, int reg, int value)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(RequestOutcome{LineFailure::NotOpen, 0, {}, 0});
        return result;
    }
    // A value outside 16 bits would be cut to its low bits and write something the
    // operator did not ask for.
    if (reg < 0 || reg > 0xFFFF || value < 0 || value > 0xFFFF || !PrepareRequest(slave)) {
        result.requests.push_back(NotSent());
        return result;
    }
    std::vector<quint8> reply;
    result.requests.push_back(Transact(WriteRegisterPdu(reg, value), slave, reply));
    return result;
}

LineResult RtuLine::ReadBits(int function, int slave, int start, int count)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(RequestOutcome{LineFailure::NotOpen, 0, {}, 0});
        return result;
    }
    // Never split: a read of bits is one request or none.
    if ((function != 1 && function != 2) || count < 1 || count > MaxReadBits || start < 0 || start > 0xFFFF
        || count > 0x10000 - start || !PrepareRequest(slave)) {
        result.requests.push_back(NotSent());
        return result;
    }
    std::vector<quint8> reply;
    const RequestOutcome o = Transact(ReadPdu(function, start, count), slave, reply);
    result.requests.push_back(o);
    if (o.Ok())
        result.values = UnpackBits(reply, count);
    return result;
}

LineResult RtuLine::WriteCoil(int slave, int coil, bool on)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(RequestOutcome{LineFailure::NotOpen, 0, {}, 0});
        return result;
    }
    if (coil < 0 || coil > 0xFFFF || !PrepareRequest(slave)) {
        result.requests.push_back(NotSent());
        return result;
    }
    std::vector<quint8> reply;
    result.requests.push_back(Transact(WriteCoilPdu(coil, on), slave, reply));
    return result;
}

LineResult RtuLine::WriteRegisters(int slave, int start, const std::vector<quint16>& values)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(RequestOutcome{LineFailure::NotOpen, 0, {}, 0});
        return result;
    }
    const int count = int(values.size());
    if (count < 1 || count > MaxWriteRegisters || start < 0 || start > 0xFFFF || count > 0x10000 - start
        || !PrepareRequest(slave)) {
        result.requests.push_back(NotSent());
        return result;
    }
    std::vector<quint8> reply;
    result.requests.push_back(Transact(WriteRegistersPdu(start, values), slave, reply));
    return result;
}
