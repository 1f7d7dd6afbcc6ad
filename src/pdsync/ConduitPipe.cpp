// The conduit pipe's messages over file descriptors: whole messages across partial reads and
// writes, interrupted calls and a time-out. The payloads' byte form is in ConduitPayloads.cpp.
#include "pdsync/ConduitPipe.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brisvel/ByteOrder.h"
#include "brisvel/Error.h"

namespace brisvel::pdsync {
namespace {

constexpr const char* kSource = "ConduitPipe";
constexpr size_t kHeaderSize = 5;  // kind 1 | payload length 4

[[noreturn]] void Fail(const std::string& description) {
    Raise(errDeviceIo, kSource, description);
}

bool KnownKind(uint8_t kind) {
    switch (static_cast<PipeKind>(kind)) {
        case PipeKind::kReady:
        case PipeKind::kStart:
        case PipeKind::kCall:
        case PipeKind::kReturn:
        case PipeKind::kLog:
        case PipeKind::kDlpRequest:
        case PipeKind::kDlpAnswer:
        case PipeKind::kQuit:
            return true;
    }
    return false;
}

std::string KindText(uint8_t kind) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", kind);
    return text;
}

bool SigpipeIgnored() {
    struct sigaction current {};
    return sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// A write to a pipe whose reader is gone, with SIGPIPE held back for this thread and the one it
// raised taken away, so that the write fails with EPIPE instead of ending the process. A process
// that ignores SIGPIPE (the component server does) needs none of that.
ssize_t WritePipe(int fd, const uint8_t* data, size_t size) {
    if (SigpipeIgnored()) return write(fd, data, size);
    sigset_t pipeSignal, old, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t done = write(fd, data, size);
    int err = errno;
    if (done < 0 && err == EPIPE && !wasPending) {
        timespec none{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return done;
}

// One write of the bytes left; a socket is written without SIGPIPE, a pipe through WritePipe.
// notSocket remembers that fd is no socket, so that it is not asked again with each message.
ssize_t WriteSome(int fd, const uint8_t* data, size_t size, bool& notSocket) {
    if (notSocket) return WritePipe(fd, data, size);
    ssize_t done = send(fd, data, size, MSG_NOSIGNAL);
    if (done < 0 && errno == ENOTSOCK) {
        notSocket = true;
        done = WritePipe(fd, data, size);
    }
    return done;
}

void WriteAll(int fd, const uint8_t* data, size_t size, bool& notSocket) {
    while (size > 0) {
        ssize_t done = WriteSome(fd, data, size, notSocket);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && errno == EPIPE)
            Fail("cannot send a message: the other end closed the pipe");
        if (done < 0) Fail(std::string("cannot send a message: ") + std::strerror(errno));
        data += done;
        size -= static_cast<size_t>(done);
    }
}

using Clock = std::chrono::steady_clock;

// Waits until fd can be read; false when the deadline passed first.
bool WaitReadable(int fd, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int wait = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 1 << 30)));
        }
        pollfd item{fd, POLLIN, 0};
        int ready = poll(&item, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) Fail(std::string("cannot wait for a message: ") + std::strerror(errno));
        return ready > 0;
    }
}

// Reads exactly size bytes; what names them in an error ("a message's header"). With atBoundary,
// an end of file before the first byte sets it (the other end closed between two messages).
void ReadAll(int fd, uint8_t* data, size_t size, std::optional<Clock::time_point> deadline,
             const std::string& what, bool* atBoundary = nullptr) {
    size_t got = 0;
    bool waited = false;  // without a deadline a blocking read waits by itself
    while (got < size) {
        if ((deadline || waited) && !WaitReadable(fd, deadline))
            Fail("no message came in time (waiting for " + what + ", " + std::to_string(got) +
                 " of " + std::to_string(size) + " bytes read)");
        ssize_t done = read(fd, data + got, size - got);
        waited = done < 0 && errno == EAGAIN;  // a descriptor that does not block: poll first
        if (done < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (done < 0) Fail("cannot read " + what + ": " + std::strerror(errno));
        if (done == 0) {
            if (got == 0 && atBoundary) {
                *atBoundary = true;
                Fail("the other end closed the pipe");
            }
            Fail("the other end closed the pipe in the middle of " + what + " (" +
                 std::to_string(got) + " of " + std::to_string(size) + " bytes read)");
        }
        got += static_cast<size_t>(done);
    }
}

}  // namespace

void MessagePipe::Write(const PipeMessage& message) {
    if (message.payload.size() > kMaxMessage)
        Fail("cannot send a message of " + std::to_string(message.payload.size()) +
             " bytes: the largest is " + std::to_string(kMaxMessage));
    std::vector<uint8_t> bytes(kHeaderSize + message.payload.size());
    bytes[0] = static_cast<uint8_t>(message.kind);
    byteorder::StoreBig32(bytes.data() + 1, static_cast<uint32_t>(message.payload.size()));
    std::copy(message.payload.begin(), message.payload.end(), bytes.begin() + kHeaderSize);
    WriteAll(write_, bytes.data(), bytes.size(), writeNotSocket_);
}

PipeMessage MessagePipe::Read(std::optional<std::chrono::milliseconds> timeout) {
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = Clock::now() + *timeout;
    uint8_t header[kHeaderSize];
    ReadAll(read_, header, kHeaderSize, deadline, "a message's header", &peerClosed_);
    if (!KnownKind(header[0])) Fail("a message of unknown kind " + KindText(header[0]));
    uint32_t size = byteorder::LoadBig32(header + 1);
    if (size > kMaxMessage)
        Fail("a message of " + std::to_string(size) + " bytes: the largest is " +
             std::to_string(kMaxMessage));
    PipeMessage message;
    message.kind = static_cast<PipeKind>(header[0]);
    message.payload.resize(size);
    ReadAll(read_, message.payload.data(), size, deadline, "a message's payload");
    return message;
}

}  // namespace brisvel::pdsync
