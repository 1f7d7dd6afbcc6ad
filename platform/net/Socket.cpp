// TCP and UDP sockets over IPv4 with poll-based time-outs.
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "brisvel/Error.h"

namespace brisvel::platform {
namespace {

// Carries TCP connections, a TCP listener and a UDP socket over POSIX calls. Factory methods make
// and configure a descriptor before handing it to its object, so connecting or binding errors are
// raised before an object exists. Waits go through WaitReady, except that ReadSome lets the socket
// time itself out where it can. Accept and Receive give an empty optional when time runs out,
// while Connect and ReadSome raise.
constexpr const char* kSource = "Network";

// Takes the error number as an argument instead of reading errno, because a connection that fails
// late reports its cause through SO_ERROR.
[[noreturn]] void Fail(const std::string& what, int error) {
    Raise(errDeviceIo, kSource, what + ": " + std::strerror(error));
}

// Waits until fd is ready for events; false when the time-out passed first.
bool WaitReady(int fd, short events, Millis timeout) {
    pollfd ready{fd, events, 0};
    // The deadline is fixed once, so a wait restarted after a signal (EINTR) gets only the time
    // left: 1000 ms interrupted after 300 goes on for about 700.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        const int waitMs =
            left.count() <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
        const int polled = poll(&ready, 1, waitMs);
        // A socket error or hang-up also counts as ready; the caller's next call on the socket
        // then finds out which it is.
        if (polled > 0) return true;
        if (polled == 0) return false;
        if (errno != EINTR) Fail("waiting on a socket", errno);
    }
}

sockaddr_in Address(const std::string& host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // A dotted address is taken directly and never reaches the resolver.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return address;
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid; the first address
    // found is used.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr)
        Raise(errDeviceIo, kSource,
              "the address '" + host + "' does not resolve: " + gai_strerror(status));
    address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return address;
}

std::string Text(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

UniqueFd NewSocket(int type) {
    UniqueFd fd(socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) Fail("making a socket", errno);
    return fd;
}

// Asks the system for the port, since after binding to port 0 only the system knows which one it
// picked.
uint16_t BoundPort(int fd) {
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
        Fail("reading a socket's port", errno);
    return ntohs(bound.sin_port);
}

void BindTo(int fd, const std::string& host, uint16_t port) {
    const int on = 1;
    // Must come before bind: it lets a restarted listener take its port again while old
    // connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Address(host, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Fail("listening on " + host + ":" + std::to_string(port), errno);
}

}  // namespace

bool ParseEndpoint(const std::string& text, Endpoint& endpoint, std::string& why) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        why = "'" + text + "' is not HOST:PORT";
        return false;
    }
    const std::string port = text.substr(colon + 1);
    // The length and digit tests come before std::stoul, which would throw on a text without
    // digits or on a number too large for it. "70000" passes them and fails the range test.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoul(port) == 0 ||
        std::stoul(port) > 65535) {
        why = "'" + port + "' in '" + text + "' is not a port from 1 to 65535";
        return false;
    }
    endpoint.host = text.substr(0, colon);
    endpoint.port = static_cast<uint16_t>(std::stoul(port));
    return true;
}

TcpStream TcpStream::Connect(const Endpoint& to, Millis timeout) {
    UniqueFd fd = NewSocket(SOCK_STREAM);
    // Resolving a name happens before the timed wait, so timeout does not cover it.
    const sockaddr_in address = Address(to.host, to.port);
    // Non-blocking only while connecting: connect then returns at once with EINPROGRESS, and the
    // wait can be limited.
    fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) | O_NONBLOCK);
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) Fail("connecting to " + to.Text(), errno);
        if (!WaitReady(fd.Get(), POLLOUT, timeout))
            Raise(errDeviceIo, kSource, "connecting to " + to.Text() + ": no answer in time");
        // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) Fail("connecting to " + to.Text(), error);
    }
    // Back to blocking, which ReadSome needs for the socket's own time-out to work and WriteAll
    // for send to wait for room.
    fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    // Sends small writes at once instead of holding them back to be joined with later ones.
    setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return TcpStream(std::move(fd), to.Text());
}

size_t TcpStream::ReadSome(uint8_t* into, size_t size, Millis timeout) {
    if (!fd_.Valid()) return 0;
    // A wait with a time-out is the socket's own (one system call a read); the time-out is set
    // on the socket when it changes. A zero time-out (SO_RCVTIMEO would wait for ever) polls.
    const bool socketWaits = timeout.count() > 0 && SetReceiveTimeout(timeout);
    for (;;) {
        if (!socketWaits && !WaitReady(fd_.Get(), POLLIN, timeout)) NothingCame(timeout);
        const ssize_t got = recv(fd_.Get(), into, size, 0);
        if (got >= 0) return static_cast<size_t>(got);
        // A reset by the peer is reported like an orderly close.
        if (errno == ECONNRESET) return 0;
        // On a socket that waits by itself, EAGAIN means its time-out passed. On the polling path
        // it means that the readiness came to nothing, and the loop polls again.
        if (socketWaits && (errno == EAGAIN || errno == EWOULDBLOCK)) NothingCame(timeout);
        if (errno != EINTR && errno != EAGAIN) Fail("reading from " + peer_, errno);
    }
}

bool TcpStream::SetReceiveTimeout(Millis timeout) {
    // Skips the system call while successive reads use the same time-out.
    if (timeout == receiveTimeout_) return true;
    timeval wait{};
    wait.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // The remainder goes into microseconds: 2500 ms becomes 2 s and 500000 µs.
    wait.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return false;
    receiveTimeout_ = timeout;
    return true;
}

void TcpStream::NothingCame(Millis timeout) const {
    // Whole seconds, rounded down: a wait of 1500 ms is reported as 1.
    Raise(errDeviceIo, kSource,
          peer_ + " sent nothing for " + std::to_string(timeout.count() / 1000) + " seconds");
}

// Repeats send until all bytes are taken, since one call may accept only part. There is no
// time-out here: a peer that stops reading can block it.
void TcpStream::WriteAll(std::span<const uint8_t> bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        if (!fd_.Valid()) Raise(errDeviceIo, kSource, "writing to " + peer_ + ": closed");
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE that would end the process.
        const ssize_t put =
            send(fd_.Get(), bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (put > 0) {
            written += static_cast<size_t>(put);
        } else if (put < 0 && errno != EINTR) {
            Fail("writing to " + peer_, errno);
        }
    }
}

TcpListener TcpListener::Listen(const std::string& address, uint16_t port) {
    UniqueFd fd = NewSocket(SOCK_STREAM);
    BindTo(fd.Get(), address, port);
    if (listen(fd.Get(), 8) != 0) Fail("listening on " + address, errno);
    const uint16_t bound = BoundPort(fd.Get());
    return TcpListener(std::move(fd), bound);
}

std::optional<TcpStream> TcpListener::Accept(Millis timeout) {
    if (!WaitReady(fd_.Get(), POLLIN, timeout)) return std::nullopt;
    sockaddr_in from{};
    socklen_t size = sizeof from;
    UniqueFd client(accept4(fd_.Get(), reinterpret_cast<sockaddr*>(&from), &size, SOCK_CLOEXEC));
    if (!client.Valid()) {
        // The client may give up between the poll and accept4; that counts as no connection, not
        // as a failure.
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) return std::nullopt;
        Fail("accepting a connection", errno);
    }
    const int on = 1;
    setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return TcpStream(std::move(client), Text(from));
}

UdpSocket UdpSocket::Bind(const std::string& address, uint16_t port) {
    UniqueFd fd = NewSocket(SOCK_DGRAM);
    BindTo(fd.Get(), address, port);
    const uint16_t bound = BoundPort(fd.Get());
    return UdpSocket(std::move(fd), bound);
}

std::optional<UdpSocket::Datagram> UdpSocket::Receive(Millis timeout) {
    if (!WaitReady(fd_.Get(), POLLIN, timeout)) return std::nullopt;
    Datagram datagram;
    // Room for one datagram: recvfrom cuts a longer one to 2048 bytes and drops the rest. An empty
    // datagram is still returned, with no bytes.
    datagram.bytes.resize(2048);
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(fd_.Get(), datagram.bytes.data(), datagram.bytes.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0) return std::nullopt;
    datagram.bytes.resize(static_cast<size_t>(got));
    datagram.fromAddress = ntohl(from.sin_addr.s_addr);
    datagram.fromPort = ntohs(from.sin_port);
    return datagram;
}

void UdpSocket::SendTo(std::span<const uint8_t> bytes, uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    if (sendto(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        Fail("answering a wakeup", errno);
}

}  // namespace brisvel::platform
