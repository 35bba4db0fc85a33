#pragma once
// Loopback ports that misbehave as unreachable devices do, without traffic beyond the
// machine: a refusal and a connect that hangs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A port on 127.0.0.1 that refuses: bound, never listening, for as long as it lives.
struct ClosedPort {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int port = 0;
    ClosedPort()
    {
        sockaddr_in a = Loopback(0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
    }
    ~ClosedPort() { ::close(fd); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    static sockaddr_in Loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
};

// A port on 127.0.0.1 whose listener never accepts and whose backlog is full: a connect
// to it hangs (its SYN is dropped) until the connecting side gives up.
struct HangingPort {
    ClosedPort listener;
    std::vector<std::unique_ptr<ClosedPort>> queued;
    int port = 0;
    // False when the backlog would not fill.
    bool Fill()
    {
        port = listener.port;
        if (::listen(listener.fd, 0) != 0)
            return false;
        const sockaddr_in a = ClosedPort::Loopback(port);
        for (int i = 0; i < 16; ++i) {
            auto s = std::make_unique<ClosedPort>();
            ::fcntl(s->fd, F_SETFL, O_NONBLOCK);
            ::connect(s->fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            pollfd p{s->fd, POLLOUT, 0};
            const bool connected = ::poll(&p, 1, 200) == 1;
            queued.push_back(std::move(s));
            if (!connected)
                return true;
        }
        return false;
    }
};
