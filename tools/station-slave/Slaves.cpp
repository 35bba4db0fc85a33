/*
 * Builds the answers of the simulated Modbus slaves and spoils them on request. Map lines and
 * fault lines go through Select, which finds the slaves meant, and then change their registers,
 * table sizes or fault switch. Handle takes one request in serial form, checks it against that
 * state, lets libmodbus compose the reply into a pipe, reads it back and applies the slave's fault
 * before returning it with its log line. The builder and the pipe are shared by all slaves, so one
 * reply has to be drained before the next is built.
 */
#include "Slaves.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

// The Modbus RTU checksum, worked out bit by bit from the low end with the reflected polynomial
// 0xA001. Its low byte goes on the wire first: 01 03 00 00 00 0A gives 0xCDC5, sent as C5 CD.
uint16_t Crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

namespace {

// Drops a # comment and puts spaces around each '=', so that "10=5" and "10 = 5" both give the
// words 10, = and 5.
std::vector<std::string> Words(std::string line)
{
    if (const auto hash = line.find('#'); hash != std::string::npos)
        line.erase(hash);
    std::string spaced;
    for (char c : line) {
        if (c == '=')
            spaced += " = ";
        else
            spaced += c;
    }
    std::istringstream in(spaced);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Decimal, or hexadecimal after 0x.
bool Number(const std::string& text, long max, long& value)
{
    if (text.empty())
        return false;
    // A bare "0x" is too short to count as hexadecimal; read as decimal it stops at the x and is
    // refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    // strtol would take a sign. Looking after the prefix refuses "0x-5" as well as "-5".
    if (*begin == '-' || *begin == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, hex ? 16 : 10);
    // errno reports overflow, and *end a tail such as the z of "12z". `value` stays untouched on
    // failure.
    if (errno != 0 || end == begin || *end != '\0' || v < 0 || v > max)
        return false;
    value = v;
    return true;
}

// Keeps the low eight bits as two digits, so function 16 is logged as "10".
std::string Hex(int v)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

const struct {
    const char* word;
    Fault::Kind kind;
} kTcpFaults[] = {
    {"wrongtid", Fault::WrongTid}, {"wrongunit", Fault::WrongUnit}, {"wrongfunction", Fault::WrongFunction},
    {"short", Fault::Short},       {"long", Fault::Long},           {"close", Fault::Close},
};

// None also means "no such word"; SetFault relies on that to go on to its other forms.
Fault::Kind TcpFault(const std::string& word)
{
    for (const auto& f : kTcpFaults)
        if (word == f.word)
            return f.kind;
    return Fault::None;
}

const char* TcpFaultWord(Fault::Kind kind)
{
    for (const auto& f : kTcpFaults)
        if (kind == f.kind)
            return f.word;
    return "";
}

} // namespace

Slaves::Slaves(const std::vector<int>& addresses)
{
    // An address given twice finds its existing entry, so its map is allocated once. The tables
    // span all 65536 addresses whatever size is set later, which keeps any 16-bit address inside
    // them.
    for (int a : addresses) {
        Slave& s = slaves_[a];
        if (!s.map)
            s.map = modbus_mapping_new(0x10000, 0x10000, 0x10000, 0x10000);
    }
    // This context is never connected, so the device name and line settings open nothing. It
    // serves to compose RTU replies, which go to the descriptor set below, the write end of the
    // pipe.
    builder_ = modbus_new_rtu("/dev/null", 19200, 'N', 8, 1);
    // Non-blocking, because the read loops in Reply and ExceptionReply stop when a read finds the
    // pipe empty; a blocking pipe would hang them there.
    if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) == 0 && builder_)
        modbus_set_socket(builder_, pipe_[1]);
    // libmodbus pauses for the response time-out before answering a request with a bad
    // register count; keep that pause short.
    if (builder_)
        modbus_set_response_timeout(builder_, 0, 1000);
}

Slaves::~Slaves()
{
    for (auto& [address, s] : slaves_)
        modbus_mapping_free(s.map);
    // Not modbus_close: it would apply line settings to the pipe.
    if (builder_)
        modbus_free(builder_);
    // modbus_free leaves the descriptor open, so both ends are closed here. They are still -1 if
    // the pipe could not be made.
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

// Takes an optional leading "slave N" or plain "N" off `words`, so the caller finds its own
// keyword at words[0]. Without an address every slave is selected. Callers have to look at
// `error`, which is set for a bad address or one not served.
std::vector<Slaves::Slave*> Slaves::Select(std::vector<std::string>& words, std::string& error)
{
    std::vector<Slave*> selected;
    long address = -1;
    if (!words.empty() && words[0] == "slave") {
        if (words.size() < 2 || !Number(words[1], 255, address)) {
            error = "slave address expected";
            return {};
        }
        words.erase(words.begin(), words.begin() + 2);
    } else if (!words.empty() && Number(words[0], 255, address)) {
        words.erase(words.begin());
    }
    if (address < 0) {
        for (auto& [a, s] : slaves_)
            selected.push_back(&s);
    } else if (auto it = slaves_.find(int(address)); it != slaves_.end()) {
        selected.push_back(&it->second);
    } else {
        error = "slave " + std::to_string(address) + " is not served";
    }
    return selected;
}

// Checks the whole line before touching a map, so a refused line changes nothing. A blank line or
// a pure comment succeeds.
std::string Slaves::ApplyMapLine(const std::string& line)
{
    std::vector<std::string> w = Words(line);
    if (w.empty())
        return {};
    std::string error;
    const std::vector<Slave*> targets = Select(w, error);
    if (!error.empty())
        return error;
    // Registers hold 0 to 65535, coils and discrete inputs 0 or 1.
    enum class Table { Holding, Input, Coil, Discrete } table;
    if (w.size() >= 3 && w[0] == "holding")
        table = Table::Holding;
    else if (w.size() >= 3 && w[0] == "input")
        table = Table::Input;
    else if (w.size() >= 3 && w[0] == "coil")
        table = Table::Coil;
    else if (w.size() >= 3 && w[0] == "discrete")
        table = Table::Discrete;
    else
        return "expected: [slave N] holding|input|coil|discrete ADDRESS[..LAST] = VALUE...";
    const bool bits = table == Table::Coil || table == Table::Discrete;
    long n = 0;
    // "size" takes no '='. It moves the limit that Handle checks requests against; the registers
    // beyond keep their values and can still be set by map lines.
    if (w[1] == "size") {
        if (w.size() != 3 || !Number(w[2], 0x10000, n))
            return "expected: holding|input|coil|discrete size COUNT (0 to 65536)";
        for (Slave* s : targets) {
            switch (table) {
            case Table::Holding: s->holdingSize = int(n); break;
            case Table::Input: s->inputSize = int(n); break;
            case Table::Coil: s->coilSize = int(n); break;
            case Table::Discrete: s->discreteSize = int(n); break;
            }
        }
        return {};
    }
    long first = 0, last = 0;
    const auto dots = w[1].find("..");
    if (dots == std::string::npos) {
        if (!Number(w[1], 0xFFFF, first))
            return "bad address '" + w[1] + "'";
        last = -1; // taken from the number of values
    } else if (!Number(w[1].substr(0, dots), 0xFFFF, first) || !Number(w[1].substr(dots + 2), 0xFFFF, last)
               || last < first) {
        return "bad range '" + w[1] + "'";
    }
    if (w[2] != "=" || w.size() < 4)
        return "'=' and a value expected";
    std::vector<uint16_t> values;
    for (size_t i = 3; i < w.size(); ++i) {
        long v = 0;
        if (!Number(w[i], bits ? 1 : 0xFFFF, v))
            return "bad value '" + w[i] + (bits ? "' (0 or 1)" : "' (0 to 65535)");
        values.push_back(uint16_t(v));
    }
    // For "10 = 1 2 3", last becomes 10 + 3 - 1 = 12 and the count is 3.
    if (last < 0)
        last = first + long(values.size()) - 1;
    const long count = last - first + 1;
    // An explicit range was already held to 65535, so this catches a list of values that starts
    // near the end, such as 65535 = 1 2. It keeps the writes below inside the tables.
    if (last > 0xFFFF)
        return "values run past address 65535";
    if (values.size() != 1 && long(values.size()) != count)
        return "a range takes one value or one per address";
    for (Slave* s : targets) {
        for (long k = 0; k < count; ++k) {
            // A single value fills the range: "0..9 = 7" sets ten registers to 7.
            const uint16_t v = values.size() == 1 ? values[0] : values[size_t(k)];
            switch (table) {
            case Table::Holding: s->map->tab_registers[first + k] = v; break;
            case Table::Input: s->map->tab_input_registers[first + k] = v; break;
            case Table::Coil: s->map->tab_bits[first + k] = uint8_t(v); break;
            case Table::Discrete: s->map->tab_input_bits[first + k] = uint8_t(v); break;
            }
        }
    }
    return {};
}

// Replaces the whole switch of each selected slave: a new fault ends the one before, and faults do
// not add up. A refused line leaves the switches as they were.
std::string Slaves::SetFault(const std::string& fault)
{
    std::vector<std::string> w = Words(fault);
    std::string error;
    const std::vector<Slave*> targets = Select(w, error);
    if (!error.empty())
        return error;
    Fault f;
    long arg = 0;
    if (w.size() == 1 && w[0] == "none")
        f.kind = Fault::None;
    else if (w.size() == 1 && w[0] == "noreply")
        f.kind = Fault::NoReply;
    else if (w.size() == 1 && w[0] == "badcrc")
        f.kind = Fault::BadCrc;
    else if (w.size() == 1 && w[0] == "fewer")
        f.kind = Fault::Fewer;
    else if (w.size() == 1 && TcpFault(w[0]) != Fault::None)
        f.kind = TcpFault(w[0]);
    else if (w.size() == 2 && w[0] == "late" && Number(w[1], 600000, arg))
        f = {Fault::Late, int(arg)};
    else if (w.size() == 2 && w[0] == "exception" && Number(w[1], MODBUS_EXCEPTION_MAX - 1, arg) && arg > 0)
        f = {Fault::Exception, int(arg)};
    else
        return "expected: [SLAVE] none|noreply|late MS|exception CODE (1 to 11)|badcrc|fewer"
               "|wrongtid|wrongunit|wrongfunction|short|long|close";
    for (Slave* s : targets)
        s->fault = f;
    return {};
}

// Has libmodbus carry out the request on the slave's map, writes included, and collects the RTU
// reply from the pipe. Empty when libmodbus reports a failure.
Bytes Slaves::Reply(const Bytes& request, Slave& slave)
{
    Bytes out;
    if (!builder_ || modbus_reply(builder_, request.data(), int(request.size()), slave.map) < 0)
        return out;
    uint8_t chunk[512];
    for (ssize_t n; (n = ::read(pipe_[0], chunk, sizeof chunk)) > 0;)
        out.insert(out.end(), chunk, chunk + n);
    return out;
}

// As Reply, but without a map: the exception is built from the request's address and function
// alone, so nothing is read or written.
Bytes Slaves::ExceptionReply(const Bytes& request, int code)
{
    Bytes out;
    if (!builder_ || modbus_reply_exception(builder_, request.data(), unsigned(code)) < 0)
        return out;
    uint8_t chunk[512];
    for (ssize_t n; (n = ::read(pipe_[0], chunk, sizeof chunk)) > 0;)
        out.insert(out.end(), chunk, chunk + n);
    return out;
}

// Functions 3, 6 and 16 fall to the default. Handle asks this after RequestLength has recognized
// the function, so no unknown one arrives here.
int Slaves::TableSize(const Slave& slave, int function)
{
    switch (function) {
    case 1:
    case 5:
    case 15: return slave.coilSize;
    case 2: return slave.discreteSize;
    case 4: return slave.inputSize;
    default: return slave.holdingSize;
    }
}

size_t RequestLength(const Bytes& frame)
{
    if (frame.size() < 2)
        return 0;
    switch (frame[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: return 8;
    case 15:
    case 16:
        // Address, function, start, count, byte count, the bytes, CRC.
        return frame.size() < 7 ? 0 : 9 + size_t(frame[6]);
    default: return 0;
    }
}

Answer Slaves::Handle(const Bytes& request, Transport transport)
{
    Answer a;
    const int address = request[0];
    const int function = request[1];
    // False for an unsupported function and for a supported one whose length does not fit, which
    // can arrive over TCP. The two fields are then not read.
    const bool known = RequestLength(request) == request.size();
    const int first = known ? (request[2] << 8) | request[3] : 0;
    const int second = known ? (request[4] << 8) | request[5] : 0;
    const bool single = function == 5 || function == 6;
    const bool write = single || function == 15 || function == 16;
    a.log = "slave=" + std::to_string(address) + " fn=" + Hex(function);
    if (known)
        a.log += " addr=" + std::to_string(first) + (single ? " value=" : " count=") + std::to_string(second);

    if (address == MODBUS_BROADCAST_ADDRESS) {
        // Never answered; a write reaches every slave.
        if (known && write)
            for (auto& [addr, s] : slaves_)
                Reply(request, s);
        a.log += " broadcast";
        return a;
    }
    auto it = slaves_.find(address);
    if (it == slaves_.end()) {
        a.log += " ignored";
        return a;
    }
    Slave& s = it->second;
    if (s.fault.kind == Fault::NoReply) {
        a.log += " noreply";
        return a;
    }
    // The order decides which exception wins: the one set as a fault, then an unknown request,
    // then the address range. With 100 registers, a read of 3 from 98 fails as 3 > 100 - 98.
    // Functions 5 and 6 carry a value in the second field, so just their address is checked.
    int exception = 0;
    if (s.fault.kind == Fault::Exception)
        exception = s.fault.arg;
    else if (!known)
        exception = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
    else if (const int size = TableSize(s, function); first >= size || (!single && second > size - first))
        exception = MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;

    // An exception bypasses Reply, so a refused write leaves the map as it was.
    a.bytes = exception ? ExceptionReply(request, exception) : Reply(request, s);
    // Too short for a reply; the indexing and the removal of the CRC below need these bytes.
    if (a.bytes.size() < 4) {
        a.log += " failed";
        return a;
    }
    a.reply = true;
    // libmodbus can answer with an exception of its own, so the outcome is read from the high bit
    // of the function.
    if (a.bytes[1] & 0x80)
        a.log += " exception " + std::to_string(a.bytes[2]);
    else
        a.log += " ok";
    if (s.fault.kind == Fault::Late) {
        a.delayMs = s.fault.arg;
        a.log += " late " + std::to_string(s.fault.arg);
        a.fault = Fault::Late;
    }
    // A well-formed answer of a read that carries one register (or one byte of bits)
    // fewer than asked, its byte count saying so.
    if (s.fault.kind == Fault::Fewer && function >= 1 && function <= 4 && !(a.bytes[1] & 0x80) && a.bytes.size() >= 6
        && a.bytes[2] >= 1) {
        // For two registers, 01 03 04 with four data bytes becomes 01 03 02 with two: the last
        // data bytes before the CRC go, and the count drops from 4 to 2.
        const size_t fewer = function <= 2 ? 1 : 2;
        if (a.bytes[2] >= fewer) {
            a.bytes.erase(a.bytes.end() - 2 - long(fewer), a.bytes.end() - 2);
            a.bytes[2] = uint8_t(a.bytes[2] - fewer);
            const uint16_t crc = Crc16(a.bytes.data(), a.bytes.size() - 2);
            a.bytes[a.bytes.size() - 2] = uint8_t(crc & 0xFF);
            a.bytes[a.bytes.size() - 1] = uint8_t(crc >> 8);
            a.log += " fewer";
        }
    }
    if (transport == Transport::Serial && s.fault.kind == Fault::BadCrc) {
        // Flipping every bit of one CRC byte makes sure that it no longer matches.
        a.bytes.back() ^= 0xFF;
        a.log += " badcrc";
        a.fault = Fault::BadCrc;
        return a;
    }
    // The faults of the reply's content: on the unit identifier and PDU, without the CRC
    // (TCP carries none; the serial line gets a good one for the spoilt reply).
    a.bytes.resize(a.bytes.size() - 2);
    const Fault::Kind kind = s.fault.kind;
    const bool serial = transport == Transport::Serial;
    const auto withCrc = [&a, serial] {
        if (serial) {
            const uint16_t crc = Crc16(a.bytes.data(), a.bytes.size());
            a.bytes.push_back(uint8_t(crc & 0xFF));
            a.bytes.push_back(uint8_t(crc >> 8));
        }
    };
    // These two need a transaction id or a connection, so on the serial line the reply goes out
    // unspoilt and a.fault stays None.
    if (serial && (kind == Fault::WrongTid || kind == Fault::Close)) {
        withCrc();
        return a;
    }
    switch (kind) {
    case Fault::WrongUnit: a.bytes[0] = uint8_t(a.bytes[0] + 1); break;
    case Fault::WrongFunction:
        // 03 becomes 04 and 04 03, an exception 0x83 0x84; 06 becomes 01.
        a.bytes[1] ^= 0x07;
        break;
    // Address, function and count are kept: a read of one byte of bits loses one byte instead of
    // two, and a three-byte exception loses none.
    case Fault::Short:
        // The last register (or byte) never comes; the count still promises it.
        a.bytes.resize(a.bytes.size() - std::min<size_t>(2, a.bytes.size() - 3));
        break;
    case Fault::Long:
        // One register more than the count says, inside the MBAP length.
        a.bytes.push_back(0xAB);
        a.bytes.push_back(0xCD);
        break;
    // The bytes stay as they are; a.fault tells the caller what to do.
    case Fault::WrongTid:
    case Fault::Close: break; // the server's part: the header, the connection
    default: withCrc(); return a;
    }
    withCrc();
    a.log += std::string(" ") + TcpFaultWord(kind);
    a.fault = kind;
    return a;
}
