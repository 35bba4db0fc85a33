#pragma once
// The simulated devices: one map of coils, discrete inputs, holding and input registers
// and one fault switch per slave address, and the answer each request gets. Replies are built by libmodbus.
#include <modbus.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

uint16_t Crc16(const uint8_t* data, size_t length);
// The length of the serial request that starts `frame`, taken from its function (and
// byte count); 0 for a function served without a length of its own, or too few bytes
// to tell.
size_t RequestLength(const Bytes& frame);

struct Fault {
    // WrongTid .. Close spoil a Modbus TCP answer only; a serial answer goes out as it is.
    enum Kind { None, NoReply, Late, Exception, BadCrc, WrongTid, WrongUnit, WrongFunction, Short, Long, Close, Fewer };
    Kind kind = None;
    int arg = 0; // Late: delay in ms; Exception: the exception code
};

// What the line is to carry in answer to one request.
struct Answer {
    bool reply = false; // false: stay silent
    Bytes bytes;
    int delayMs = 0;
    std::string log;                 // the request log line
    Fault::Kind fault = Fault::None; // the fault that shaped the answer
};

// The two lines a request comes on. A request is always given in the serial form
// (slave address, PDU, CRC); a TCP answer comes back as unit identifier and PDU, for
// the server to put behind its MBAP header.
enum class Transport { Serial, Tcp };

class Slaves {
public:
    explicit Slaves(const std::vector<int>& addresses);
    ~Slaves();
    Slaves(const Slaves&) = delete;
    Slaves& operator=(const Slaves&) = delete;

    // One line of the map format (see the usage text); empty on success, else the reason.
    std::string ApplyMapLine(const std::string& line);
    // "[SLAVE] none|noreply|late MS|exception CODE|badcrc|wrongtid|wrongunit|
    // wrongfunction|short|long|close"; empty on success.
    std::string SetFault(const std::string& fault);

    // A complete request frame with a good CRC.
    Answer Handle(const Bytes& request, Transport transport = Transport::Serial);

private:
    struct Slave {
        modbus_mapping_t* map = nullptr;
        int holdingSize = 0x10000;
        int inputSize = 0x10000;
        int coilSize = 0x10000;
        int discreteSize = 0x10000;
        Fault fault;
    };
    // The slaves a line names: the one given, or all when none is given.
    // The size of the table a function addresses.
    static int TableSize(const Slave& slave, int function);
    std::vector<Slave*> Select(std::vector<std::string>& words, std::string& error);
    Bytes Reply(const Bytes& request, Slave& slave);
    Bytes ExceptionReply(const Bytes& request, int code);

    std::map<int, Slave> slaves_;
    // libmodbus writes its replies into this pipe, from which they are taken to be
    // sent at the right time, or spoiled first.
    modbus_t* builder_ = nullptr;
    int pipe_[2] = {-1, -1};
};
