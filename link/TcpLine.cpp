#include "link/TcpLine.h"

#include "link/FrameText.h"
#include "link/Pdu.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHeaderLength = 7; // transaction id, protocol id, length, unit id

struct Address {
    int family = 0;
    int type = 0;
    int protocol = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
};

std::vector<Address> Copy(const addrinfo* list)
{
    std::vector<Address> out;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        Address a;
        a.family = ai->ai_family;
        a.type = ai->ai_socktype;
        a.protocol = ai->ai_protocol;
        a.length = std::min<socklen_t>(ai->ai_addrlen, sizeof a.address);
        std::memcpy(&a.address, ai->ai_addr, a.length);
        out.push_back(a);
    }
    return out;
}

int Lookup(const std::string& host, const std::string& port, int flags, std::vector<Address>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (rc == 0) {
        out = Copy(list);
        ::freeaddrinfo(list);
    }
    return rc;
}

// getaddrinfo has no time-out of its own: the lookup runs on a thread of its own, and
// one that outlasts the deadline is left to finish alone, its result kept by the state
// it shares with nobody else by then.
struct LookupState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int rc = 0;
    int error = 0; // errno, for EAI_SYSTEM
    std::vector<Address> addresses;
};

bool Resolve(const std::string& host, const std::string& port, Clock::time_point deadline, std::vector<Address>& out,
             QString& reason)
{
    // An address needs no lookup, and no thread.
    const int numeric = Lookup(host, port, AI_NUMERICHOST, out);
    if (numeric == 0)
        return true;
    if (numeric != EAI_NONAME) {
        reason = QString::fromLocal8Bit(::gai_strerror(numeric));
        return false;
    }
    auto state = std::make_shared<LookupState>();
    std::thread([state, host, port] {
        std::vector<Address> addresses;
        const int rc = Lookup(host, port, 0, addresses);
        const int error = errno;
        std::lock_guard lock(state->mutex);
        state->rc = rc;
        state->error = error;
        state->addresses = std::move(addresses);
        state->finished = true;
        state->done.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    if (!state->done.wait_until(lock, deadline, [&] { return state->finished; })) {
        reason = QStringLiteral("Name lookup timed out");
        return false;
    }
    if (state->rc != 0) {
        reason = state->rc == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(state->error))
                                         : QString::fromLocal8Bit(::gai_strerror(state->rc));
        return false;
    }
    out = std::move(state->addresses);
    return true;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(ms, 0, 60000));
}

// A non-blocking connect, waited for until the deadline. The socket, or -1 with errno.
int ConnectOne(const Address& a, Clock::time_point deadline)
{
    const int fd = ::socket(a.family, a.type | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol);
    if (fd < 0)
        return -1;
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int rc;
            do
                rc = ::poll(&p, 1, RemainingMs(deadline));
            while (rc < 0 && errno == EINTR);
            socklen_t length = sizeof error;
            if (rc == 0)
                error = ETIMEDOUT;
            else if (rc < 0)
                error = errno;
            else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    // Requests are small and each waits for its answer: send them at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Drops whatever has come since the last reply (a late or over-long answer), at most
// 64 KiB, so that a device that never stops sending cannot hold the line here. false:
// the device has closed the connection, or it failed. `kept`, when given, gets the first
// bytes dropped and `count` how many there were.
bool DropStaleBytes(int fd, QByteArray* kept, int& count)
{
    count = 0;
    for (int chunk = 0; chunk < 128; ++chunk) {
        quint8 buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            if (kept && kept->size() < LineFrame::kMaxBytes)
                kept->append(reinterpret_cast<const char*>(buf), std::min<qsizetype>(n, LineFrame::kMaxBytes - kept->size()));
            count += int(n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

bool SendAll(int fd, const quint8* data, size_t length, Clock::time_point deadline)
{
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            length -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, RemainingMs(deadline)) > 0)
                continue;
        }
        return false;
    }
    return true;
}

RequestOutcome Failed(LineFailure failure, Clock::time_point sent = {}, const QString& detail = {})
{
    RequestOutcome o;
    o.failure = failure;
    o.detail = detail;
    if (sent != Clock::time_point{})
        o.elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
    return o;
}

quint16 Word(const quint8* p)
{
    return quint16((p[0] << 8) | p[1]);
}

} // namespace

TcpLine::TcpLine(const TcpAddress& address, int responseTimeoutMs)
    : address_(address), responseTimeoutMs_(responseTimeoutMs)
{
}

TcpLine::~TcpLine()
{
    Close();
}

bool TcpLine::Open(QString& reason)
{
    Close();
    ctx_ = modbus_new_tcp_pi(address_.host.toUtf8().constData(), QByteArray::number(address_.port).constData());
    if (!ctx_) {
        reason = QString::fromLocal8Bit(modbus_strerror(errno));
        return false;
    }
    if (!Connect(reason)) {
        modbus_free(ctx_);
        ctx_ = nullptr;
        return false;
    }
    open_ = true;
    return true;
}

void TcpLine::Close()
{
    if (!ctx_)
        return;
    Disconnect();
    modbus_free(ctx_);
    ctx_ = nullptr;
    open_ = false;
}

bool TcpLine::IsOpen() const
{
    return open_;
}

bool TcpLine::Reconnect(QString& reason)
{
    if (!open_) {
        reason = QStringLiteral("line not open");
        return false;
    }
    return Connect(reason);
}

bool TcpLine::IsConnected() const
{
    return ctx_ && modbus_get_socket(ctx_) >= 0;
}

// Name lookup and connect are made here rather than by modbus_connect: its lookup has no
// bound, and its connect waits the response time-out per address, not one deadline in all.
// The connected socket is then the library's.
bool TcpLine::Connect(QString& reason)
{
    Disconnect();
    const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    std::vector<Address> addresses;
    if (!Resolve(address_.host.toStdString(), std::to_string(address_.port), deadline, addresses, reason))
        return false;
    int fd = -1;
    int error = ENOENT;
    // Each address in the order the lookup gives (localhost may be ::1 first).
    for (const Address& a : addresses) {
        fd = ConnectOne(a, deadline);
        if (fd >= 0)
            break;
        error = errno;
        if (error == ETIMEDOUT)
            break;
    }
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    modbus_set_socket(ctx_, fd);
    return true;
}

void TcpLine::Disconnect()
{
    if (!ctx_)
        return;
    // Closed here rather than by modbus_close, so that nothing depends on what the
    // library's close does to a socket it did not open.
    if (const int fd = modbus_get_socket(ctx_); fd >= 0)
        ::close(fd);
    modbus_set_socket(ctx_, -1);
}

RequestOutcome TcpLine::Transact(const std::vector<quint8>& request, int slave, std::vector<quint8>& reply)
{
    if (!open_)
        return Failed(LineFailure::NotOpen);
    const bool tapped = Tapped();
    QString reason;
    // A connection that the device closed while idle is made again before the request;
    // one that is down stays down for this request when it cannot be made.
    if (IsConnected()) {
        QByteArray stale;
        int count = 0;
        const bool alive = DropStaleBytes(modbus_get_socket(ctx_), tapped ? &stale : nullptr, count);
        if (tapped && count > 0)
            PublishFrame(EventFrame(QStringLiteral("stale bytes dropped"), slave, stale, count));
        if (!alive) {
            Disconnect();
            if (tapped)
                PublishFrame(EventFrame(QStringLiteral("connection closed")));
        }
    }
    if (!IsConnected() && !Connect(reason)) {
        if (tapped)
            PublishFrame(EventFrame(QStringLiteral("no connection (%1)").arg(reason), slave));
        return Failed(LineFailure::NoAnswer, {}, reason);
    }

    const quint16 tid = ++transaction_;
    std::vector<quint8> adu(kHeaderLength + request.size());
    const size_t length = adu.size();
    adu[0] = quint8(tid >> 8);
    adu[1] = quint8(tid & 0xFF);
    adu[2] = adu[3] = 0;
    adu[4] = quint8((request.size() + 1) >> 8);
    adu[5] = quint8((request.size() + 1) & 0xFF);
    adu[6] = quint8(slave);
    std::copy(request.begin(), request.end(), adu.begin() + kHeaderLength);

    if (tapped)
        PublishFrame(TcpFrame(FrameDirection::Sent, adu.data(), length));
    // `closed`: the connection broke; it is made again for the next request.
    const auto noAnswer = [&](const auto& sent, bool closed = false, const QString& detail = {}) {
        if (tapped)
            PublishFrame(EventFrame(closed ? QStringLiteral("connection closed")
                                           : QStringLiteral("no answer after %1 ms").arg(responseTimeoutMs_),
                                    slave));
        return Failed(LineFailure::NoAnswer, sent, detail);
    };
    const auto sent = Clock::now();
    const auto deadline = sent + std::chrono::milliseconds(responseTimeoutMs_);
    if (!SendAll(modbus_get_socket(ctx_), adu.data(), length, deadline)) {
        Disconnect();
        return noAnswer(sent, true);
    }
    quint8 rsp[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return noAnswer(sent);
        // The library frames the reply by its function and counts (not by the header's
        // length) and waits the response time-out for its first byte.
        modbus_set_response_timeout(ctx_, uint32_t(left / 1000000), uint32_t(left % 1000000));
        const int n = modbus_receive_confirmation(ctx_, rsp);
        if (n < 0) {
            const int error = errno;
            if (error == ETIMEDOUT)
                return noAnswer(sent);
            if (error == EMBBADDATA) {
                if (tapped)
                    PublishFrame(EventFrame(QStringLiteral("wrong reply"), slave));
                return Failed(LineFailure::WrongReply, sent);
            }
            // The connection broke (closed mid-reply, reset): the next request makes it again.
            Disconnect();
            return noAnswer(sent, true, QString::fromLocal8Bit(modbus_strerror(error)));
        }
        if (tapped)
            PublishFrame(TcpFrame(FrameDirection::Received, rsp, size_t(n)));
        const auto wrong = [&](const QString& why) {
            if (tapped)
                PublishFrame(EventFrame(why, slave));
            return Failed(LineFailure::WrongReply, sent);
        };
        if (n < kHeaderLength + 1 || Word(rsp + 2) != 0)
            return wrong(QStringLiteral("wrong reply (not Modbus)"));
        // A late answer to an earlier request: not ours, dropped.
        if (Word(rsp) != tid) {
            if (tapped)
                PublishFrame(EventFrame(QStringLiteral("late reply dropped"), slave));
            continue;
        }
        if (Word(rsp + 4) != n - 6)
            return wrong(QStringLiteral("wrong reply (length %1, not %2)").arg(Word(rsp + 4)).arg(n - 6));
        if (rsp[6] != quint8(slave))
            return wrong(QStringLiteral("wrong reply (unit %1, not %2)").arg(rsp[6]).arg(slave));
        reply.assign(rsp + kHeaderLength, rsp + n);
        RequestOutcome ok;
        ok.elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
        JudgeReply(request, reply, ok);
        if (tapped && ok.failure == LineFailure::WrongReply)
            PublishFrame(EventFrame(QStringLiteral("wrong reply"), slave));
        return ok;
    }
}

LineResult TcpLine::Read(int function, int slave, int start, int count)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(Failed(LineFailure::NotOpen));
        return result;
    }
    if ((function != 3 && function != 4) || slave < 0 || slave > 255 || start < 0 || start > 0xFFFF || count < 1
        || count > 0x10000 - start) {
        result.requests.push_back(Failed(LineFailure::Other, {}, QStringLiteral("Invalid argument")));
        return result;
    }
    std::vector<quint16> values;
    values.reserve(size_t(count));
    std::vector<quint8> reply;
    // One request carries at most 125 registers; a longer read is made of several and
    // stops at the first that fails.
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, MaxReadRegisters);
        const int first = start + done;
        const RequestOutcome o = Transact(ReadPdu(function, first, n), slave, reply);
        result.requests.push_back(o);
        if (!o.Ok())
            return result;
        AppendRegisters(reply, values);
        done += n;
    }
    result.values = std::move(values);
    return result;
}

LineResult TcpLine::Write(int slave, int reg, int value)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(Failed(LineFailure::NotOpen));
        return result;
    }
    // A value outside 16 bits would be cut to its low bits and write something the
    // operator did not ask for.
    if (slave < 0 || slave > 255 || reg < 0 || reg > 0xFFFF || value < 0 || value > 0xFFFF) {
        result.requests.push_back(Failed(LineFailure::Other, {}, QStringLiteral("Invalid argument")));
        return result;
    }
    std::vector<quint8> reply;
    result.requests.push_back(Transact(WriteRegisterPdu(reg, value), slave, reply));
    return result;
}

LineResult TcpLine::ReadBits(int function, int slave, int start, int count)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(Failed(LineFailure::NotOpen));
        return result;
    }
    // Never split: a read of bits is one request or none.
    if ((function != 1 && function != 2) || slave < 0 || slave > 255 || start < 0 || start > 0xFFFF || count < 1
        || count > MaxReadBits || count > 0x10000 - start) {
        result.requests.push_back(Failed(LineFailure::Other, {}, QStringLiteral("Invalid argument")));
        return result;
    }
    std::vector<quint8> reply;
    const RequestOutcome o = Transact(ReadPdu(function, start, count), slave, reply);
    result.requests.push_back(o);
    if (o.Ok())
        result.values = UnpackBits(reply, count);
    return result;
}

LineResult TcpLine::WriteCoil(int slave, int coil, bool on)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(Failed(LineFailure::NotOpen));
        return result;
    }
    if (slave < 0 || slave > 255 || coil < 0 || coil > 0xFFFF) {
        result.requests.push_back(Failed(LineFailure::Other, {}, QStringLiteral("Invalid argument")));
        return result;
    }
    std::vector<quint8> reply;
    result.requests.push_back(Transact(WriteCoilPdu(coil, on), slave, reply));
    return result;
}

LineResult TcpLine::WriteRegisters(int slave, int start, const std::vector<quint16>& values)
{
    LineResult result;
    if (!open_) {
        result.requests.push_back(Failed(LineFailure::NotOpen));
        return result;
    }
    const int count = int(values.size());
    if (slave < 0 || slave > 255 || start < 0 || start > 0xFFFF || count < 1 || count > MaxWriteRegisters
        || count > 0x10000 - start) {
        result.requests.push_back(Failed(LineFailure::Other, {}, QStringLiteral("Invalid argument")));
        return result;
    }
    std::vector<quint8> reply;
    result.requests.push_back(Transact(WriteRegistersPdu(start, values), slave, reply));
    return result;
}
