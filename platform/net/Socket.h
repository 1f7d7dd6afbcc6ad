// TCP streams, a TCP listener and a UDP socket over IPv4, with time-outs. Failures raise
// brisvel::Error (errDeviceIo) naming the address and the reason; a peer that closes is not a
// failure of ReadSome (it reads 0).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/UniqueFd.h"

namespace brisvel::platform {

using Millis = std::chrono::milliseconds;

// "HOST:PORT" (the host a dotted IPv4 address or a name that resolves to one).
struct Endpoint {
    std::string host;
    uint16_t port = 0;
    std::string Text() const { return host + ":" + std::to_string(port); }
};
// False, with the reason, for a text that is not HOST:PORT with a port of 1 to 65535.
bool ParseEndpoint(const std::string& text, Endpoint& endpoint, std::string& why);

// A byte stream both ways: what the NetSync framing reads and writes (a TCP connection, or a
// test's recording).
class Wire {
  public:
    virtual ~Wire() = default;
    // Waits up to timeout for bytes and reads at least one, at most size; 0 once the peer has
    // closed. Raises when nothing came in time.
    virtual size_t ReadSome(uint8_t* into, size_t size, Millis timeout) = 0;
    virtual void WriteAll(std::span<const uint8_t> bytes) = 0;
};

class TcpStream final : public Wire {
  public:
    TcpStream(UniqueFd fd, std::string peer) : fd_(std::move(fd)), peer_(std::move(peer)) {}
    static TcpStream Connect(const Endpoint& to, Millis timeout);

    size_t ReadSome(uint8_t* into, size_t size, Millis timeout) override;
    void WriteAll(std::span<const uint8_t> bytes) override;
    const std::string& Peer() const { return peer_; }
    void Close() { fd_.Reset(); }

  private:
    // False when the socket cannot wait by itself (reads then poll).
    bool SetReceiveTimeout(Millis timeout);
    [[noreturn]] void NothingCame(Millis timeout) const;

    UniqueFd fd_;
    std::string peer_;
    Millis receiveTimeout_{0};  // the socket's own, once set
};

class TcpListener {
  public:
    // Listens on address (dotted IPv4; "0.0.0.0" for every interface) and port (0: any free one).
    static TcpListener Listen(const std::string& address, uint16_t port);
    uint16_t Port() const { return port_; }
    // The next connection, or none when none came within timeout.
    std::optional<TcpStream> Accept(Millis timeout);

  private:
    TcpListener(UniqueFd fd, uint16_t port) : fd_(std::move(fd)), port_(port) {}
    UniqueFd fd_;
    uint16_t port_ = 0;
};

class UdpSocket {
  public:
    static UdpSocket Bind(const std::string& address, uint16_t port);
    uint16_t Port() const { return port_; }
    struct Datagram {
        std::vector<uint8_t> bytes;
        uint32_t fromAddress = 0;  // host order
        uint16_t fromPort = 0;
    };
    // The next datagram, or none within timeout.
    std::optional<Datagram> Receive(Millis timeout);
    void SendTo(std::span<const uint8_t> bytes, uint32_t address, uint16_t port);

  private:
    UdpSocket(UniqueFd fd, uint16_t port) : fd_(std::move(fd)), port_(port) {}
    UniqueFd fd_;
    uint16_t port_ = 0;
};

}  // namespace brisvel::platform
