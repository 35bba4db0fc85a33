/*
 * Opens the listening socket for Modbus TCP and converts between its frames and the serial form
 * the simulated devices take. For a request, TcpRequestLength finds where it ends and SerialFormOf
 * swaps the six header bytes for a CRC; TcpAnswer then puts a new header before the reply. The
 * last two index the header unchecked, so they need a request that TcpRequestLength has found
 * complete. No state is kept between calls.
 */
#include "Tcp.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kMaxLength = 254; // unit id and the largest PDU

std::string SplitListenAddress(const std::string& where, std::string& host, std::string& port)
{
    host = "127.0.0.1";
    std::string rest = where;
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return "expected [IPv6]:PORT";
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else if (const auto colon = rest.rfind(':'); colon != std::string::npos) {
        // The split is at the last colon, so "::1:502" leaves "::1" as host and is refused for its
        // colon.
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return "an IPv6 address goes in brackets: [ADDRESS]:PORT";
    } else {
        port = rest;
    }
    // Length and digits are tested first, so stol cannot throw; 99999 gets that far and fails the
    // range.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos
        || std::stol(port) > 65535)
        return "bad port '" + port + "' (0 to 65535)";
    if (host.empty())
        return "empty host";
    return {};
}

} // namespace

std::string ListenTcp(const std::string& where, int& fd, std::string& address)
{
    fd = -1;
    std::string host, port;
    if (std::string e = SplitListenAddress(where, host, port); !e.empty())
        return "--tcp " + where + ": " + e;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list); rc != 0)
        return "--tcp " + where + ": " + ::gai_strerror(rc);
    std::string error = "--tcp " + where + ": no address";
    // The first address that can be bound is used and the rest are not tried. If none can, error
    // holds the last bind or listen failure.
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0)
            continue;
        // A simulator started again on its port must not wait for old connections.
        const int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(s, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(s, 16) == 0) {
            fd = s;
            break;
        }
        error = "--tcp " + where + ": " + std::strerror(errno);
        ::close(s);
    }
    ::freeaddrinfo(list);
    if (fd < 0)
        return error;
    // Asks the socket for its address, since port 0 lets the system choose one.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    char text[INET6_ADDRSTRLEN] = "";
    int boundPort = 0;
    if (bound.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&bound);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        boundPort = ntohs(a->sin6_port);
        address = std::string("[") + text + "]:" + std::to_string(boundPort);
    } else {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&bound);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        boundPort = ntohs(a->sin_port);
        address = std::string(text) + ":" + std::to_string(boundPort);
    }
    return {};
}

// 0 means wait for more, -1 that this cannot be a request, otherwise the length of the first one;
// bytes beyond it belong to the next.
int TcpRequestLength(const Bytes& rx)
{
    if (rx.size() < 6)
        return 0;
    const int length = (rx[4] << 8) | rx[5];
    // Checked before the rest has arrived, so a bad header is refused at once. The least length,
    // 2, is unit identifier and function.
    if (rx[2] != 0 || rx[3] != 0 || length < 2 || length > kMaxLength)
        return -1;
    return rx.size() < 6 + size_t(length) ? 0 : 6 + length;
}

// A 12-byte read request becomes 6 + 2 = 8 bytes, the size Handle expects.
Bytes SerialFormOf(const Bytes& adu)
{
    Bytes frame(adu.begin() + 6, adu.end());
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

Bytes TcpAnswer(const Bytes& request, const Bytes& unitAndPdu, bool wrongTid)
{
    // The cast makes 0xFFFF + 1 wrap to 0.
    const uint16_t tid = uint16_t(((request[0] << 8) | request[1]) + (wrongTid ? 1 : 0));
    const size_t length = unitAndPdu.size();
    // The vector starts zeroed, which leaves bytes 2 and 3, the protocol identifier, at the 0
    // Modbus requires.
    Bytes out(6 + length);
    out[0] = uint8_t(tid >> 8);
    out[1] = uint8_t(tid & 0xFF);
    out[4] = uint8_t(length >> 8);
    out[5] = uint8_t(length & 0xFF);
    std::copy(unitAndPdu.begin(), unitAndPdu.end(), out.begin() + 6);
    return out;
}
