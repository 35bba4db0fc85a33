/*
 * Opens a serial line in raw mode, as a new pseudo-terminal or an existing device, and closes it
 * again. Both openers fill the caller's Line step by step and return an empty string on success.
 * When a step fails they call CloseLine, which can take a half-filled Line because -1 and an empty
 * link mean there is nothing to undo.
 */
#include "Line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t Speed(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

std::string Raw(int fd, const LineSettings& s)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return std::string("tcgetattr: ") + std::strerror(errno);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // The lines below only set bits, so whatever an earlier user of the device left in these
    // fields has to be cleared first.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= s.dataBits == 5 ? CS5 : s.dataBits == 6 ? CS6 : s.dataBits == 7 ? CS7 : CS8;
    // Any letter other than N and O gives even parity.
    if (s.parity != 'N')
        tio.c_cflag |= PARENB | (s.parity == 'O' ? PARODD : 0);
    if (s.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    // Flow control would swallow the bytes 0x11 and 0x13, which are ordinary data in a binary
    // frame.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetspeed(&tio, Speed(s.baud));
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return std::string("tcsetattr: ") + std::strerror(errno);
    return {};
}

// The reason is built before CloseLine, whose own system calls may overwrite errno.
std::string Fail(Line& line, const std::string& what)
{
    const std::string reason = what + ": " + std::strerror(errno);
    CloseLine(line);
    return reason;
}

} // namespace

std::string OpenPseudoTerminal(Line& line, const LineSettings& settings, const std::string& link)
{
    line.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line.fd < 0)
        return Fail(line, "posix_openpt");
    char name[PATH_MAX];
    // The terminal side can be opened only after grantpt and unlockpt have succeeded.
    if (::grantpt(line.fd) != 0 || ::unlockpt(line.fd) != 0 || ::ptsname_r(line.fd, name, sizeof name) != 0)
        return Fail(line, "pseudo-terminal");
    line.terminal = name;
    // Holding the terminal side open keeps the pair alive between the station's opens:
    // without it the master side would see a hang-up each time the station closes.
    line.keepOpenFd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line.keepOpenFd < 0)
        return Fail(line, name);
    if (std::string e = Raw(line.keepOpenFd, settings); !e.empty()) {
        CloseLine(line);
        return e;
    }
    termios master{};
    if (::tcgetattr(line.fd, &master) == 0) {
        ::cfmakeraw(&master);
        ::tcsetattr(line.fd, TCSANOW, &master);
    }
    ::fcntl(line.fd, F_SETFL, ::fcntl(line.fd, F_GETFL) | O_NONBLOCK);
    if (!link.empty()) {
        struct stat st {};
        // Replace a link left by an earlier run, never anything else.
        if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(link.c_str());
        if (::symlink(name, link.c_str()) != 0)
            return Fail(line, "symlink " + link);
        // Set only once the symlink exists, so that a failure above never makes CloseLine look at
        // a name we did not create.
        line.link = link;
    }
    return {};
}

std::string OpenDevice(Line& line, const LineSettings& settings, const std::string& path)
{
    // O_NONBLOCK also keeps open() from waiting for a carrier signal on the device.
    line.fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.fd < 0)
        return Fail(line, path);
    line.terminal = path;
    if (std::string e = Raw(line.fd, settings); !e.empty()) {
        CloseLine(line);
        return e;
    }
    ::tcflush(line.fd, TCIOFLUSH);
    return {};
}

void CloseLine(Line& line)
{
    if (!line.link.empty()) {
        char target[PATH_MAX];
        // readlink adds no terminating zero, hence the length n. A link that a later run has
        // pointed at its own terminal does not match and stays.
        const ssize_t n = ::readlink(line.link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == line.terminal)
            ::unlink(line.link.c_str());
        line.link.clear();
    }
    for (int* fd : {&line.fd, &line.keepOpenFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}
