// station-slave: a Modbus RTU slave that serves register maps on a serial line (and as
// a Modbus TCP server) and can be told to misbehave, for tests and the demo. See kUsage.
#include "Line.h"
#include "Slaves.h"
#include "Tcp.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Printed by --help. It is also the description of the map format, the commands and the log lines,
// so a change to ApplyMapLine, SetFault, Handle or Command belongs here too.
const char kUsage[] = R"(usage: station-slave [options]

Serves Modbus RTU functions 01, 02, 03, 04, 05, 06, 15 and 16 as one or more slaves. By default it makes a
pseudo-terminal pair and serves on its master side; the station opens the terminal side.

  --link PATH        make PATH a symlink to the terminal side (removed at exit)
  --device PATH      serve on an existing serial device instead of a pseudo-terminal
  --slave N          serve slave address N (1 to 247); repeat for more (default 1)
  --baud N           line settings (default 19200 8N1); a pseudo-terminal ignores them
  --parity N|E|O
  --data 5|6|7|8
  --stop 1|2
  --map FILE         register map, format below
  --log FILE         write the request log there instead of to stdout
  --fault FAULT      fault switch at start, as the fault command below; repeatable
  --pace             time the line as a real one at the line settings: an answer
                     begins once the request would have arrived and 3.5 characters
                     of silence have passed, and goes out one character at a time
  --tcp [HOST:]PORT  also serve the same slaves as a Modbus TCP server on HOST (a name,
                     an IPv4 address or [IPv6]; 127.0.0.1 when left out); PORT 0 takes
                     a free port. The unit identifier is the slave address.

Once serving it prints "ready PATH" (PATH: the link, the device, or the terminal), and
with --tcp a second line "ready tcp://ADDRESS:PORT".

Map format, one entry a line, # starts a comment; registers, coils and discrete inputs
0 to 65535, all 0 at start:
  [slave N] holding|input A = V           register A holds V (decimal or 0x hex)
  [slave N] holding|input A = V1 V2 ...   registers A, A+1, ... hold V1, V2, ...
  [slave N] holding|input A..B = V        registers A to B hold V
  [slave N] holding|input size COUNT      only registers 0 to COUNT-1 exist; a request
                                          beyond gets exception 2
  [slave N] coil|discrete A = B ...       coil (discrete input) A, A+1, ... is B: 0 or 1;
                                          A..B and size COUNT as for registers
Without "slave N" an entry is for every slave served. Functions 05, 06, 15 and 16 change
the map. A value of two or four registers is written as its registers, in the order the
device sends them, e.g. 123456.0 as f32 CDAB: holding 10 = 0x2000 0x47F1.

Request log, one line per request, written when the answer has gone out:
  slave=1 fn=03 addr=0 count=10 ok
  slave=1 fn=06 addr=5 value=1234 ok
  slave=1 fn=05 addr=7 value=65280 ok       (coil 7 on: FF00)
  slave=1 fn=10 addr=5 count=2 ok           (function 16; 0F for 15)
  outcomes: ok, exception CODE, noreply, ignored (not a slave served), broadcast,
  each answer also "late MS", "badcrc" or the TCP fault's word when so faulted;
  "frame crc-error HEX..." for bytes that are no valid request, "frame tcp-error
  HEX..." for a TCP header that is none (its connection is closed).

Control: commands on stdin, one a line, each answered by "ok" or "error REASON":
  map ENTRY                        one map entry as in the map file
  fault [SLAVE] none               answer normally
  fault [SLAVE] noreply            stay silent
  fault [SLAVE] late MS            answer after MS milliseconds
  fault [SLAVE] exception CODE     answer with exception CODE (1 to 11)
  fault [SLAVE] badcrc             answer with a wrong CRC (serial line only)
  fault [SLAVE] fewer              answer a read with one register (a byte of bits)
                                   fewer than asked, its byte count saying so
  fault [SLAVE] wrongtid           Modbus TCP only, as close: answer with
                                   another transaction id
  fault [SLAVE] wrongunit          answer with another unit id (slave address)
  fault [SLAVE] wrongfunction      answer with another function (03 and 04 swapped)
  fault [SLAVE] short              leave out the last register of the answer
  fault [SLAVE] long               add a register to the answer beyond its count
  fault [SLAVE] close              send half the answer, then close the connection
  push HH HH ...                   write these bytes (hex) to the line unprompted
  drop                             close every Modbus TCP connection
  connections                      "ok accepted=N open=M": Modbus TCP connections
                                   accepted since the start, and open now
  ping                             just "ok": everything before it has been handled
  quit                             stop
Without SLAVE a fault is set for every slave served. The simulator stops on quit, at
the end of stdin, on SIGTERM or SIGINT, and when its parent ends.
)";

// Requests of other functions have no length of their own: they end at a pause.
constexpr int kFrameGapMs = 20;

// One answer, or one run of pushed bytes, in a queue. Entries are filled by position in brace
// lists, so the order of the fields matters.
struct Outgoing {
    Clock::time_point due;
    Bytes bytes;
    // How many bytes have gone out. A non-blocking write may take a part, and the next round goes
    // on from here.
    size_t sent = 0;
    std::string log;         // empty for pushed bytes
    bool closeAfter = false; // TCP: the connection ends once these bytes are out
    // Paced: one character at a time, each this long after the one before.
    std::chrono::nanoseconds character{0};
};

// How long one character takes on a line with these settings: the start bit, the data,
// the parity bit and the stop bits.
std::chrono::nanoseconds CharacterTime(const LineSettings& settings)
{
    // 8N1 has 1 + 8 + 0 + 1 = 10 bits, which at 19200 baud last 520833 ns. The product needs 64
    // bits, as ten times a billion does not fit in 32.
    const int bits = 1 + settings.dataBits + (settings.parity == 'N' ? 0 : 1) + settings.stopBits;
    return std::chrono::nanoseconds(std::int64_t(bits) * 1000000000 / settings.baud);
}

// One Modbus TCP connection; answers go out in order, as on the serial line.
struct Client {
    // Not closed by a destructor: whoever removes a Client from the list has to close this first.
    int fd = -1;
    // What has arrived and not yet been cut into requests; it may end in the middle of one.
    Bytes rx;
    std::deque<Outgoing> out;
};

// The handler does no more than set this, and the loop in Run acts on it, so the normal cleanup in
// main still takes place.
volatile sig_atomic_t stopSignal = 0;

void OnSignal(int)
{
    stopSignal = 1;
}

// Each byte brings its own leading space, so the result can be put straight behind a word: "frame
// crc-error" and " 01 03".
std::string Hex(const Bytes& bytes)
{
    std::string out;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, " %02X", v);
        out += b;
    }
    return out;
}

// Runs the simulator in one thread around a single ppoll. Requests from the line and from TCP are
// cut into frames and answered through Slaves; the answers wait in queues until they are due, and
// commands from stdin are carried out in between. It owns the TCP connections alone: the line, the
// slaves, the log and the listening socket belong to the caller and must outlive it.
class Server {
public:
    // `character`: paced, how long one character takes; 0: as fast as the line takes it.
    Server(Line& line, Slaves& slaves, FILE* log, int listenFd, std::chrono::nanoseconds character = {})
        : line_(line), slaves_(slaves), log_(log), listenFd_(listenFd), character_(character)
    {
    }
    ~Server() { DropClients(); }

    int Run();

private:
    // Flushed at once, because the one who sent the command waits for this line, and stdout to a
    // pipe would otherwise hold it back.
    void Reply(const std::string& text)
    {
        std::fprintf(stdout, "%s\n", text.c_str());
        std::fflush(stdout);
    }
    // Flushed so that a reader of the log sees a request as soon as it is answered. Without --log
    // these lines share stdout with the command replies.
    void Log(const std::string& text)
    {
        std::fprintf(log_, "%s\n", text.c_str());
        std::fflush(log_);
    }
    void Command(const std::string& line);
    void Received(const uint8_t* data, size_t n);
    void EndFrames(bool gap);
    void Serve(const Bytes& request);
    bool WriteDue();
    // In nanoseconds; -1 when there is nothing to wait for but events.
    long long PollTimeout() const;
    void Accept();
    // false: the connection is to be closed.
    bool ReceivedTcp(Client& client);
    bool WriteDueTcp(Client& client);
    void DropClients();

    Line& line_;
    Slaves& slaves_;
    FILE* log_;
    bool quit_ = false;
    // Input from stdin after the last complete line.
    std::string control_;
    // Bytes from the line that do not yet form a served request.
    Bytes rx_;
    // When the last bytes came in; meaningful while rx_ holds something.
    Clock::time_point lastRx_{};
    // Answers and pushed bytes for the line, in order. The front alone is worked on.
    std::deque<Outgoing> out_;
    int listenFd_ = -1;
    std::chrono::nanoseconds character_{0};
    // In Run, entry i belongs to the poll entry 3 + i, so nothing may be added or removed between
    // filling the poll list and going through its results, except from the back.
    std::vector<Client> clients_;
    long accepted_ = 0;
};

// Carries out one command line, given without its line end, and prints exactly one reply line for
// it, so a caller can match replies to commands by counting.
void Server::Command(const std::string& line)
{
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::string error;
    if (verb == "map") {
        error = slaves_.ApplyMapLine(rest);
    } else if (verb == "fault") {
        error = slaves_.SetFault(rest);
    } else if (verb == "push") {
        // Pushed bytes queue behind the answers already waiting. With no character time they go
        // out in one piece even when paced, and the empty log text keeps them out of the request
        // log.
        Outgoing o{Clock::now(), {}, 0, {}};
        char* p = const_cast<char*>(rest.c_str());
        // Parses everything before queueing, so one bad byte means that nothing is sent.
        while (*p) {
            char* end = nullptr;
            const long v = std::strtol(p, &end, 16);
            // No number found. For "01 03 " this happens at the trailing space, which strtol does
            // not step over when no digits follow; anything but a blank is an error.
            if (end == p) {
                if (*p == ' ' || *p == '\t') {
                    ++p;
                    continue;
                }
                error = "hex bytes expected";
                break;
            }
            // Refuses values over a byte, such as 1FF, and numbers not followed by a blank or the
            // end, such as "01,02".
            if (v < 0 || v > 255 || (*end && *end != ' ' && *end != '\t')) {
                error = "hex bytes expected";
                break;
            }
            o.bytes.push_back(uint8_t(v));
            p = end;
        }
        if (error.empty())
            out_.push_back(std::move(o));
    } else if (verb == "drop") {
        DropClients();
    } else if (verb == "connections") {
        // Prints its own reply with the counts, and returns so that the common "ok" below does not
        // follow.
        Reply("ok accepted=" + std::to_string(accepted_) + " open=" + std::to_string(clients_.size()));
        return;
    } else if (verb == "ping" || verb.empty()) {
    } else if (verb == "quit") {
        // The command still gets its "ok", but the loop in Run then ends, and answers still queued
        // are not sent.
        quit_ = true;
    } else {
        error = "unknown command '" + verb + "'";
    }
    Reply(error.empty() ? "ok" : "error " + error);
}

// The time of arrival is noted first, since the pause that ends an unfinished frame counts from
// the last bytes received.
void Server::Received(const uint8_t* data, size_t n)
{
    rx_.insert(rx_.end(), data, data + n);
    lastRx_ = Clock::now();
    EndFrames(false);
}

// Cuts complete requests off the received bytes. Functions 01 to 06 have requests of
// 8 bytes, 15 and 16 say their length in their byte count; anything else, and any
// garbage, ends at a pause on the line.
void Server::EndFrames(bool gap)
{
    // Stops when the length is unknown, bytes are missing or the CRC does not fit; the bytes then
    // stay until more arrive or a pause ends them. The CRC comes low byte first, so C5 CD is
    // compared as 0xCDC5.
    for (size_t n; (n = RequestLength(rx_)) != 0 && rx_.size() >= n
         && Crc16(rx_.data(), n - 2) == (rx_[n - 2] | (rx_[n - 1] << 8));) {
        const Bytes frame(rx_.begin(), rx_.begin() + long(n));
        rx_.erase(rx_.begin(), rx_.begin() + long(n));
        Serve(frame);
    }
    if (!gap || rx_.empty())
        return;
    const size_t n = rx_.size();
    // After a pause all that is left counts as one frame: at least address, function and two CRC
    // bytes. A stray byte ahead of a good request therefore spoils both, and they are logged
    // together.
    if (n >= 4 && Crc16(rx_.data(), n - 2) == (rx_[n - 2] | (rx_[n - 1] << 8)))
        Serve(rx_);
    else
        Log("frame crc-error" + Hex(rx_));
    rx_.clear();
}

void Server::Serve(const Bytes& request)
{
    Answer a = slaves_.Handle(request);
    // Nothing will be written for a broadcast, an address not served or a silent slave, so the log
    // line is due now. For the others WriteDue logs it after the last byte.
    if (!a.reply) {
        Log(a.log);
        return;
    }
    // Paced, the request took its time on the wire, and the answer waits for 3.5
    // characters of silence after it.
    const auto wire = character_ * (2 * request.size() + 7) / 2;
    // For an 8-byte request the wire time is (16 + 7) / 2 = 11.5 characters, about 6 ms at 19200
    // 8N1. Unpaced, a character takes no time and just the delay of a late answer counts.
    out_.push_back({Clock::now() + std::chrono::milliseconds(a.delayMs) + wire, std::move(a.bytes), 0, std::move(a.log),
                    false, character_});
}

// Writes what is due, in order; a late answer holds back the ones after it, as a slow
// device would. false: the line is gone.
bool Server::WriteDue()
{
    while (!out_.empty() && out_.front().due <= Clock::now()) {
        Outgoing& o = out_.front();
        while (o.sent < o.bytes.size()) {
            // Paced: one character, the next when its time has come.
            const size_t chunk = o.character.count() > 0 ? 1 : o.bytes.size() - o.sent;
            const ssize_t n = ::write(line_.fd, o.bytes.data() + o.sent, chunk);
            // The line takes no more now. The front stays due, so Run asks poll to report when
            // there is room.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return true;
            if (n < 0)
                return false;
            o.sent += size_t(n);
            if (o.character.count() > 0 && o.sent < o.bytes.size()) {
                // A line never bunches characters: the next one a character's time after
                // this one went out, however late that was.
                o.due = std::max(o.due, Clock::now()) + o.character;
                return true;
            }
        }
        // Logged after the last byte, so a log line means that the answer has left.
        if (!o.log.empty())
            Log(o.log);
        out_.pop_front();
    }
    return true;
}

// Takes every waiting connection until accept4 fails, which on the non-blocking listening socket
// is also how an empty queue shows. The connections are non-blocking too, as one that blocked
// would hold up the line and all the others.
void Server::Accept()
{
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        clients_.push_back(Client{fd, {}, {}});
        ++accepted_;
    }
}

// Reads once and answers each complete request in what has arrived so far. False when the peer has
// closed, on an error, or when the header cannot be understood; the caller then closes the socket,
// and queued answers are lost.
bool Server::ReceivedTcp(Client& client)
{
    uint8_t buf[512];
    const ssize_t n = ::recv(client.fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return false;
    if (n < 0)
        return true;
    client.rx.insert(client.rx.end(), buf, buf + n);
    // One read may bring several requests or a part of one. 0 means the rest is still to come, and
    // it stays in client.rx.
    for (int length; (length = TcpRequestLength(client.rx)) != 0;) {
        if (length < 0) {
            // No way to find the next request in the stream: a server closes.
            Log("frame tcp-error" + Hex(client.rx));
            return false;
        }
        const Bytes adu(client.rx.begin(), client.rx.begin() + length);
        client.rx.erase(client.rx.begin(), client.rx.begin() + length);
        // Slaves knows the serial form alone, so the header is taken off and a CRC added before,
        // and a new header put on after.
        Answer a = slaves_.Handle(SerialFormOf(adu), Transport::Tcp);
        if (!a.reply) {
            Log(a.log);
            continue;
        }
        Bytes bytes = TcpAnswer(adu, a.bytes, a.fault == Fault::WrongTid);
        // The seven bytes kept are the MBAP header with its unit id. An answer with two registers
        // has a PDU of 6 bytes, 13 in all, and is cut to 7 + 6 / 2 = 10.
        const bool close = a.fault == Fault::Close;
        // The header and half the PDU: a reply cut off after its start.
        if (close)
            bytes.resize(7 + (bytes.size() - 7) / 2);
        // No character time is given, so --pace does not slow down TCP answers.
        client.out.push_back(
            {Clock::now() + std::chrono::milliseconds(a.delayMs), std::move(bytes), 0, std::move(a.log), close});
    }
    return true;
}

// As WriteDue, for one connection and without pacing. False asks the caller to close it, either
// after an error or because the answer was to be the last.
bool Server::WriteDueTcp(Client& client)
{
    while (!client.out.empty() && client.out.front().due <= Clock::now()) {
        Outgoing& o = client.out.front();
        while (o.sent < o.bytes.size()) {
            // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
            // SIGPIPE.
            const ssize_t n = ::send(client.fd, o.bytes.data() + o.sent, o.bytes.size() - o.sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return true;
            if (n < 0)
                return false;
            o.sent += size_t(n);
        }
        Log(o.log);
        // Checked after logging, so an answer cut short on purpose still has its line in the log.
        if (o.closeAfter)
            return false;
        client.out.pop_front();
    }
    return true;
}

// Closes all connections at once, along with answers not yet sent, which are then not logged
// either.
void Server::DropClients()
{
    for (Client& c : clients_)
        ::close(c.fd);
    clients_.clear();
}

// Finds the nearest moment at which the loop has to act without an event: an answer falling due,
// the next paced character, or the pause that ends a frame.
long long Server::PollTimeout() const
{
    // In nanoseconds: a paced character lasts about half a millisecond at 19200 baud, and
    // waking on whole milliseconds would stretch every answer by half.
    auto until = [](Clock::time_point t) {
        // A moment already past gives 0, so poll returns at once. A longer wait is cut to a
        // minute, after which the loop just works out the timeout again.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - Clock::now()).count();
        return std::clamp<long long>(ns, 0, 60'000'000'000LL);
    };
    long long timeout = -1;
    // Keeps the smaller of the two, where -1 stands for no limit yet and gives way to any time.
    auto sooner = [&](long long ns) { timeout = timeout < 0 ? ns : std::min(timeout, ns); };
    // Later entries wait behind the front, so its time is enough. A partly written unpaced answer
    // waits for room, not for time: its due moment has passed, and counting it would make poll
    // return at once again and again.
    if (!out_.empty() && (out_.front().sent == 0 || out_.front().character.count() > 0))
        timeout = until(out_.front().due);
    for (const Client& c : clients_)
        if (!c.out.empty() && c.out.front().sent == 0)
            sooner(until(c.out.front().due));
    // Bytes without a complete frame need a wake-up 20 ms after the last of them; otherwise an
    // unfinished frame would lie there until something else happened.
    if (!rx_.empty())
        sooner(until(lastRx_ + std::chrono::milliseconds(kFrameGapMs)));
    return timeout;
}

// The main loop: write what is due, wait, then handle the line, the connections, new connections
// and stdin. Returns 0 after quit, the end of stdin or a signal, and 1 when the line or poll
// fails.
int Server::Run()
{
    sigset_t blocked, original;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    // The signals stay blocked outside ppoll, which restores the original mask just while it
    // waits. A signal that comes between the check of stopSignal and the wait is thus kept until
    // ppoll, and interrupts it, instead of being missed.
    sigprocmask(SIG_BLOCK, &blocked, &original);
    bool stdinOpen = true;
    while (!quit_ && !stopSignal) {
        if (!WriteDue()) {
            std::fprintf(stderr, "station-slave: the line is gone\n");
            return 1;
        }
        // Backwards, because erasing moves just the later entries, which are done already.
        for (size_t i = clients_.size(); i-- > 0;) {
            if (!WriteDueTcp(clients_[i])) {
                ::close(clients_[i].fd);
                clients_.erase(clients_.begin() + long(i));
            }
        }
        // The line, stdin, the listening socket, then one entry per connection.
        std::vector<pollfd> fds = {
            {line_.fd, POLLIN, 0}, {STDIN_FILENO, short(stdinOpen ? POLLIN : 0), 0}, {listenFd_, POLLIN, 0}};
        // Room to write is asked for only while something is due. A line is writable most of the
        // time, so asking without need would make poll return at once and the loop spin.
        if (!out_.empty() && out_.front().due <= Clock::now())
            fds[0].events |= POLLOUT;
        for (const Client& c : clients_) {
            pollfd p{c.fd, POLLIN, 0};
            if (!c.out.empty() && c.out.front().due <= Clock::now())
                p.events |= POLLOUT;
            fds.push_back(p);
        }
        const long long timeoutNs = PollTimeout();
        // 520833 ns becomes 0 s and 520833 ns. With -1 this value is not used, as ppoll then gets
        // a null pointer.
        timespec ts{time_t(timeoutNs / 1'000'000'000LL), long(timeoutNs % 1'000'000'000LL)};
        // A negative descriptor is left out by poll: no TCP without --tcp, no stdin once
        // it has ended (its entry keeps the indexes).
        if (!stdinOpen)
            fds[1].fd = -1;
        const int rc = ::ppoll(fds.data(), fds.size(), timeoutNs < 0 ? nullptr : &ts, &original);
        if (rc < 0) {
            // A signal came in; the loop condition decides whether it was one to stop for.
            if (errno == EINTR)
                continue;
            std::perror("station-slave: poll");
            return 1;
        }
        // Data goes before a hang-up: bytes that came before the other side left are still read,
        // and the line counts as gone when there are none.
        if (fds[0].revents & POLLIN) {
            uint8_t buf[512];
            const ssize_t n = ::read(line_.fd, buf, sizeof buf);
            if (n > 0)
                Received(buf, size_t(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                std::fprintf(stderr, "station-slave: read: %s\n", std::strerror(errno));
                return 1;
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            std::fprintf(stderr, "station-slave: the line is gone\n");
            return 1;
        }
        // Measured anew instead of taken from the poll timeout, as other events may have ended the
        // wait early, and bytes read just now start the pause again.
        if (!rx_.empty() && Clock::now() - lastRx_ >= std::chrono::milliseconds(kFrameGapMs))
            EndFrames(true);
        // Connections first, as they were polled; accepted ones join the next round.
        for (size_t i = clients_.size(); i-- > 0;) {
            // Read by position. Going backwards, an erased connection does not shift the ones
            // still to come, so the indexes keep matching.
            const short events = fds[3 + i].revents;
            if ((events & (POLLIN | POLLHUP | POLLERR)) && !ReceivedTcp(clients_[i])) {
                ::close(clients_[i].fd);
                clients_.erase(clients_.begin() + long(i));
            }
        }
        // After the loop above, because a new connection has no entry in this round's poll list.
        if (fds[2].revents & POLLIN)
            Accept();
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // The end of stdin stops the simulator like quit, so it does not stay behind when the
            // controlling process closes the pipe.
            if (n <= 0) {
                stdinOpen = false; // the parent is done with us
                quit_ = true;
            } else {
                control_.append(buf, size_t(n));
                // One read may hold several commands or part of one; the part waits in control_
                // for its line end. Commands after quit are not carried out.
                for (size_t eol; !quit_ && (eol = control_.find('\n')) != std::string::npos;) {
                    std::string cmd = control_.substr(0, eol);
                    control_.erase(0, eol + 1);
                    // Accepts lines that end in CR LF.
                    if (!cmd.empty() && cmd.back() == '\r')
                        cmd.pop_back();
                    Command(cmd);
                }
            }
        }
    }
    return 0;
}

// Takes a whole decimal number from low to high. On failure `value` is untouched and the result
// false, which in main's chain of options leads on to the "bad option" message.
bool IntArg(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high)
        return false;
    value = int(v);
    return true;
}

// Returns 2, the exit status for bad arguments and for files they name that cannot be used;
// failures to open or keep the line or the TCP port give 1.
int Usage(const std::string& error)
{
    std::fprintf(stderr, "station-slave: %s (--help for the usage)\n", error.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Never outlive the test or script that started us.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // With SIGPIPE ignored, a write to a pipe whose reader has gone returns an error instead of
    // ending the process before its cleanup.
    std::signal(SIGPIPE, SIG_IGN);

    std::string link, device, mapFile, logFile, tcp;
    std::vector<int> addresses;
    std::vector<std::string> faults;
    LineSettings settings;
    bool pace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (opt == "--pace") {
            pace = true;
            continue;
        }
        // --help and --pace are dealt with above; each option from here on takes a value.
        if (i + 1 >= argc)
            return Usage("missing value for " + opt);
        const char* value = argv[++i];
        int n = 0;
        if (opt == "--link")
            link = value;
        else if (opt == "--device")
            device = value;
        else if (opt == "--map")
            mapFile = value;
        else if (opt == "--log")
            logFile = value;
        else if (opt == "--fault")
            faults.push_back(value);
        else if (opt == "--tcp")
            tcp = value;
        else if (opt == "--slave" && IntArg(value, 1, 247, n))
            addresses.push_back(n);
        else if (opt == "--baud" && IntArg(value, 1, 1 << 30, n)
                 && std::string("1200 2400 4800 9600 19200 38400 57600 115200 230400 ").find(std::string(value) + " ")
                     != std::string::npos)
            settings.baud = n;
        else if (opt == "--parity" && std::strlen(value) == 1 && std::strchr("NEOneo", value[0]))
            settings.parity = char(std::toupper(value[0]));
        else if (opt == "--data" && IntArg(value, 5, 8, n))
            settings.dataBits = n;
        else if (opt == "--stop" && IntArg(value, 1, 2, n))
            settings.stopBits = n;
        else
            return Usage("bad option " + opt + " " + value);
    }
    if (!link.empty() && !device.empty())
        return Usage("--link and --device exclude each other");
    if (addresses.empty())
        addresses.push_back(1);

    // Made after all options are read, so --slave may stand behind --map or --fault. Both need the
    // full list, as a line for an address not served is an error.
    Slaves slaves(addresses);
    if (!mapFile.empty()) {
        std::ifstream in(mapFile);
        if (!in)
            return Usage("cannot read " + mapFile);
        int number = 0;
        for (std::string text; std::getline(in, text);) {
            // Counts blank and comment lines too, so the number in the message matches the one in
            // an editor.
            ++number;
            if (std::string e = slaves.ApplyMapLine(text); !e.empty())
                return Usage(mapFile + ":" + std::to_string(number) + ": " + e);
        }
    }
    for (const std::string& f : faults)
        if (std::string e = slaves.SetFault(f); !e.empty())
            return Usage("--fault " + f + ": " + e);

    // Appended to, so earlier logs stay. stdout is not ours to close, hence the comparisons with
    // it below.
    FILE* log = stdout;
    if (!logFile.empty() && !(log = std::fopen(logFile.c_str(), "a")))
        return Usage("cannot write " + logFile);

    // Stays -1 without --tcp, which poll skips.
    int listenFd = -1;
    std::string tcpAddress;
    // Opened before the line, so a port that cannot be had ends the program before a terminal or
    // symlink is made.
    if (!tcp.empty()) {
        if (std::string e = ListenTcp(tcp, listenFd, tcpAddress); !e.empty()) {
            std::fprintf(stderr, "station-slave: %s\n", e.c_str());
            if (log != stdout)
                std::fclose(log);
            return 1;
        }
    }
    Line line;
    const std::string error = device.empty() ? OpenPseudoTerminal(line, settings, link)
                                             : OpenDevice(line, settings, device);
    if (!error.empty()) {
        std::fprintf(stderr, "station-slave: %s\n", error.c_str());
        if (listenFd >= 0)
            ::close(listenFd);
        if (log != stdout)
            std::fclose(log);
        return 1;
    }
    // Printed when the line and the TCP port are both open, so a script may use them once it has
    // read this. The flush gets it through a pipe without delay.
    std::printf("ready %s\n", (!link.empty() ? link : line.terminal).c_str());
    if (listenFd >= 0)
        std::printf("ready tcp://%s\n", tcpAddress.c_str());
    std::fflush(stdout);

    // The Server is a temporary that ends with this statement, so its connections are closed
    // before the line, the listening socket and the log.
    const int rc = Server(line, slaves, log, listenFd, pace ? CharacterTime(settings) : std::chrono::nanoseconds(0))
                       .Run();
    CloseLine(line);
    if (listenFd >= 0)
        ::close(listenFd);
    if (log != stdout)
        std::fclose(log);
    return rc;
}
