#pragma once
// The Modbus TCP side of the simulator: the listening socket, and the MBAP header
// (transaction id, protocol 0, length, unit id) around each PDU.
#include "Slaves.h"

#include <string>

// Listens on "[HOST:]PORT" (HOST a name, an IPv4 address or [IPv6]; 127.0.0.1 when
// left out; PORT 0 for any free one). Empty on success, otherwise the reason; `fd` is
// the listening socket (non-blocking), `address` what it listens on, e.g.
// "127.0.0.1:1502" or "[::1]:1502".
std::string ListenTcp(const std::string& where, int& fd, std::string& address);

// Bytes at the start of `rx` that hold one whole request: 0 while the header or the
// body is still incomplete, -1 when the header is no Modbus TCP header.
int TcpRequestLength(const Bytes& rx);

// The serial form of a request (unit id, PDU, CRC) that Slaves::Handle takes.
Bytes SerialFormOf(const Bytes& adu);

// The answer to `request` with its header: the request's transaction id (one more
// when `wrongTid`), protocol 0, the length of `unitAndPdu`.
Bytes TcpAnswer(const Bytes& request, const Bytes& unitAndPdu, bool wrongTid);
