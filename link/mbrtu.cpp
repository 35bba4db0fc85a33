#include "link/mbrtu.h"

#include <modbus.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Port {
    std::string path;
    modbus_t* ctx = nullptr;
    // A second descriptor on the device that holds the flock for as long as the port
    // is open. Taking the lock before libmodbus opens (and configures) the line means
    // a refused second opener never touches the settings of the line it is refused.
    int lockFd = -1;
    Clock::time_point lastExchangeEnd{};
};

std::map<int, Port> ports;
MbrtuRequestReport lastRequest;

// Notes how the request just made went; errno is read before anything can change it.
void Report(Clock::time_point sent, int rc)
{
    const int error = rc < 0 ? errno : 0;
    lastRequest.elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
    lastRequest.error = error;
}

// The pause of mbrtuSetDelay, in ms: the line stays quiet for at least this long
// between the end of one exchange (reply received or time-out) and the next request.
// RS-485 converters with automatic direction control need that gap to turn the line
// round, and slow devices need it to get ready for the next frame. It is a setting of
// the library, not of a port: it stays across close and reopen.
int turnaroundMs = 0;

// Response time-out: libmodbus's own default of 500 ms, set here explicitly so that it
// does not change with the library. Some field devices take that long to answer, a few
// longer (mbrtuSetTimeout); a dead line therefore costs at most this per request (a read
// split into several requests stops at the first that fails). The pause allowed between
// the bytes of one reply stays at libmodbus's default, also 500 ms. Like the pause, a
// setting of the library: it stays across close and reopen.
uint32_t responseTimeoutUs = 500000;

bool KnownBaudRate(int baud)
{
    // The rates that the line settings of libmodbus map to; it would silently use
    // 9600 for any other.
    static const int rates[] = {110,     300,     600,     1200,    2400,    4800,    9600,    19200,
                                38400,   57600,   115200,  230400,  460800,  500000,  576000,  921600,
                                1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
    return std::find(std::begin(rates), std::end(rates), baud) != std::end(rates);
}

void Release(Port& p)
{
    if (p.ctx) {
        const int fd = modbus_get_socket(p.ctx);
#ifdef TIOCNXCL
        // The exclusive flag belongs to the tty, not to our descriptor: clear it, or
        // the next non-root opener is refused while the device lives on.
        if (fd >= 0)
            ::ioctl(fd, TIOCNXCL);
#endif
        modbus_close(p.ctx);
        modbus_free(p.ctx);
        p.ctx = nullptr;
    }
#ifndef _WIN32
    if (p.lockFd >= 0) {
        ::close(p.lockFd);
        p.lockFd = -1;
    }
#endif
}

Port* OpenPort(int port)
{
    auto it = ports.find(port);
    return it != ports.end() && it->second.ctx ? &it->second : nullptr;
}

// Waits out the turnaround pause, discards whatever is left on the line (a late reply
// to an earlier request must not be read as the answer to this one), and addresses
// the slave. false: the request cannot be made.
bool PrepareRequest(Port& p, int slave)
{
    if (turnaroundMs > 0) {
        const auto due = p.lastExchangeEnd + std::chrono::milliseconds(turnaroundMs);
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
    }
    modbus_flush(p.ctx);
    return modbus_set_slave(p.ctx, slave) == 0;
}

int ReadRegisters(int port, int slave, int start, int count, int32_t* buffer, bool input)
{
    lastRequest = MbrtuRequestReport{};
    Port* p = OpenPort(port);
    if (!p || !buffer || count < 1 || start < 0 || start > 0xFFFF || count > 0x10000 - start)
        return -1;
    // Register numbers are the protocol addresses, as given (0 is the first register).
    uint16_t values[MODBUS_MAX_READ_REGISTERS];
    // One request carries at most 125 registers; a longer read is made of several,
    // and succeeds only when all of them do.
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, MODBUS_MAX_READ_REGISTERS);
        if (!PrepareRequest(*p, slave))
            return -1;
        const Clock::time_point sent = Clock::now();
        const int rc = input ? modbus_read_input_registers(p->ctx, start + done, n, values)
                             : modbus_read_registers(p->ctx, start + done, n, values);
        Report(sent, rc);
        p->lastExchangeEnd = Clock::now();
        if (rc != n)
            return -1;
        for (int k = 0; k < n; ++k)
            buffer[done + k] = int32_t(values[k]);
        done += n;
    }
    return count;
}

} // namespace

void mbrtuSetPortPath(int port, const std::string& devicePath)
{
    ports[port].path = devicePath;
}

int mbrtuComOpen(int port, int baud, int dataBits, const char* parity, int stopBits)
{
    mbrtuComClose(port);
    // Each failure leaves errno saying why, for the operator's log line.
    auto fail = [](int error) {
        errno = error;
        return -1;
    };
    if (!parity)
        return fail(EINVAL);
    const char p = char(std::toupper(static_cast<unsigned char>(parity[0])));
    if ((p != 'N' && p != 'O' && p != 'E') || !KnownBaudRate(baud) || dataBits < 5 || dataBits > 8
        || (stopBits != 1 && stopBits != 2))
        return fail(EINVAL);
    auto it = ports.find(port);
    if (it == ports.end() || it->second.path.empty())
        return fail(ENOENT);
    Port& entry = it->second;

#ifndef _WIN32
    // Exclusive use: a second program on the same line would garble both. TIOCEXCL
    // alone does not stop an opener running as root, the flock does (QSerialPort and
    // the station's SerialReceiver take the same lock). Windows opens a COM port exclusively.
    entry.lockFd = ::open(entry.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (entry.lockFd < 0)
        return fail(errno);
    if (::flock(entry.lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Another holder of the lock: the device is in use.
        Release(entry);
        return fail(EBUSY);
    }
#endif
    entry.ctx = modbus_new_rtu(entry.path.c_str(), baud, p, dataBits, stopBits);
    if (!entry.ctx) {
        const int error = errno;
        Release(entry);
        return fail(error ? error : EINVAL);
    }
    if (modbus_connect(entry.ctx) != 0) {
        const int error = errno;
        modbus_free(entry.ctx);
        entry.ctx = nullptr;
        Release(entry);
        return fail(error ? error : EINVAL);
    }
#ifdef TIOCEXCL
    ::ioctl(modbus_get_socket(entry.ctx), TIOCEXCL);
#endif
    modbus_set_response_timeout(entry.ctx, responseTimeoutUs / 1000000, responseTimeoutUs % 1000000);
    // libmodbus does not flush on open: bytes that arrived before belong to no request.
    modbus_flush(entry.ctx);
    entry.lastExchangeEnd = Clock::now();
    return 1;
}

int mbrtuComClose(int port)
{
    auto it = ports.find(port);
    if (it == ports.end() || (!it->second.ctx && it->second.lockFd < 0))
        return 0;
    Release(it->second);
    return 1;
}

int mbrtuSetTimeout(int ms)
{
    if (ms <= 0)
        return -1;
    responseTimeoutUs = uint32_t(ms) * 1000;
    for (auto& [number, port] : ports) {
        if (port.ctx)
            modbus_set_response_timeout(port.ctx, responseTimeoutUs / 1000000, responseTimeoutUs % 1000000);
    }
    return 1;
}

int mbrtuSetDelay(int delay)
{
    turnaroundMs = std::max(delay, 0);
    return 1;
}

int mbrtufcn03(int port, int slave, int start, int count, int32_t* buffer)
{
    return ReadRegisters(port, slave, start, count, buffer, false);
}

int mbrtufcn04(int port, int slave, int start, int count, int32_t* buffer)
{
    return ReadRegisters(port, slave, start, count, buffer, true);
}

int mbrtufcn06(int port, int slave, int reg, int value)
{
    lastRequest = MbrtuRequestReport{};
    Port* p = OpenPort(port);
    // A value outside 16 bits would be cut to its low bits and write something the
    // operator did not ask for.
    if (!p || reg < 0 || reg > 0xFFFF || value < 0 || value > 0xFFFF)
        return -1;
    if (!PrepareRequest(*p, slave))
        return -1;
    const Clock::time_point sent = Clock::now();
    const int rc = modbus_write_register(p->ctx, reg, uint16_t(value));
    Report(sent, rc);
    p->lastExchangeEnd = Clock::now();
    return rc == 1 ? 1 : -1;
}

MbrtuRequestReport mbrtuLastRequest()
{
    return lastRequest;
}
