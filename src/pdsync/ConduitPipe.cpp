// The conduit pipe: whole messages over file descriptors (partial reads and writes, interrupted
// calls, a time-out) and the byte form of each payload, every field bounds-checked.
//
// Payloads, numbers big-endian, a text as its length (4) and its UTF-8 bytes:
//   start:  creator id 4 | second code 4 | user name text | user id 4 | device time 8 (a Date's
//           IEEE double bits)
//   call:   operation 1 | argument count 2 | each: tag 1 (0 number, 1 text) | number 4 or text
//   result: type 1 | nothing, 1 (0/1), 4, 8 (IEEE double bits) or a text, by type
//   log:    activity 4 | a 4 | b 4 | text
#include "pdsync/ConduitPipe.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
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

// A write to a pipe whose reader is gone, with SIGPIPE held back for this thread and the one it
// raised taken away, so that the write fails with EPIPE instead of ending the process.
ssize_t WritePipe(int fd, const uint8_t* data, size_t size) {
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
ssize_t WriteSome(int fd, const uint8_t* data, size_t size) {
    ssize_t done = send(fd, data, size, MSG_NOSIGNAL);
    if (done < 0 && errno == ENOTSOCK) done = WritePipe(fd, data, size);
    return done;
}

void WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t done = WriteSome(fd, data, size);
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
    while (got < size) {
        if (!WaitReadable(fd, deadline))
            Fail("no message came in time (waiting for " + what + ", " + std::to_string(got) +
                 " of " + std::to_string(size) + " bytes read)");
        ssize_t done = read(fd, data + got, size - got);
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

// Builds a payload.
class Writer {
  public:
    Writer& U8(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Writer& U16(uint16_t value) { return Put(value, 2); }
    Writer& U32(uint32_t value) { return Put(value, 4); }
    Writer& Real(double value) { return Put(std::bit_cast<uint64_t>(value), 8); }
    Writer& Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

  private:
    Writer& Put(uint64_t value, int width) {
        size_t at = bytes_.size();
        bytes_.resize(at + static_cast<size_t>(width));
        byteorder::StoreBigEndian(bytes_.data() + at, value, width);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// Reads a payload; every read checks the bytes are there and names the message and the field.
class Reader {
  public:
    Reader(const std::vector<uint8_t>& bytes, const char* message)
        : bytes_(bytes), message_(message) {}
    uint8_t U8(const char* field) { return static_cast<uint8_t>(Get(field, 1)); }
    uint16_t U16(const char* field) { return static_cast<uint16_t>(Get(field, 2)); }
    uint32_t U32(const char* field) { return static_cast<uint32_t>(Get(field, 4)); }
    double Real(const char* field) { return std::bit_cast<double>(Get(field, 8)); }
    std::string Text(const char* field) {
        uint32_t size = U32(field);
        if (size > Left())
            Bad(std::string(field) + ": a text of " + std::to_string(size) + " bytes where " +
                std::to_string(Left()) + " are left");
        std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
        at_ += size;
        return text;
    }
    void End() const {
        if (Left() != 0) Bad(std::to_string(Left()) + " bytes left over after its last field");
    }
    [[noreturn]] void Bad(const std::string& what) const {
        Fail(std::string("a ") + message_ + " message that does not parse: " + what);
    }

  private:
    size_t Left() const { return bytes_.size() - at_; }
    uint64_t Get(const char* field, int width) {
        if (static_cast<size_t>(width) > Left())
            Bad(std::string(field) + ": needs " + std::to_string(width) + " bytes, " +
                std::to_string(Left()) + " are left");
        uint64_t value = byteorder::LoadBigEndian(bytes_.data() + at_, width);
        at_ += static_cast<size_t>(width);
        return value;
    }
    const std::vector<uint8_t>& bytes_;
    const char* message_;
    size_t at_ = 0;
};

}  // namespace

void MessagePipe::Write(const PipeMessage& message) {
    if (message.payload.size() > kMaxMessage)
        Fail("cannot send a message of " + std::to_string(message.payload.size()) +
             " bytes: the largest is " + std::to_string(kMaxMessage));
    std::vector<uint8_t> bytes(kHeaderSize + message.payload.size());
    bytes[0] = static_cast<uint8_t>(message.kind);
    byteorder::StoreBig32(bytes.data() + 1, static_cast<uint32_t>(message.payload.size()));
    std::copy(message.payload.begin(), message.payload.end(), bytes.begin() + kHeaderSize);
    WriteAll(write_, bytes.data(), bytes.size());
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

std::vector<uint8_t> EncodeStart(const SyncStart& start) {
    return Writer()
        .U32(static_cast<uint32_t>(start.creatorId))
        .U32(static_cast<uint32_t>(start.secondCode))
        .Text(start.userName)
        .U32(start.userId)
        .Real(start.deviceTime.Value())
        .Take();
}

SyncStart DecodeStart(const std::vector<uint8_t>& payload) {
    Reader in(payload, "start");
    SyncStart start;
    start.creatorId = static_cast<int32_t>(in.U32("creator id"));
    start.secondCode = static_cast<int32_t>(in.U32("second code"));
    start.userName = in.Text("user name");
    start.userId = in.U32("user id");
    start.deviceTime = Date(in.Real("device time"));
    in.End();
    return start;
}

std::vector<uint8_t> EncodeCall(const ComponentCall& call) {
    if (call.args.size() > 0xFFFF)
        Fail("cannot send a call of " + std::to_string(call.args.size()) + " arguments");
    Writer out;
    out.U8(static_cast<uint8_t>(call.op)).U16(static_cast<uint16_t>(call.args.size()));
    for (const CallArg& arg : call.args) {
        out.U8(arg.isText ? 1 : 0);
        if (arg.isText)
            out.Text(arg.text);
        else
            out.U32(static_cast<uint32_t>(arg.number));
    }
    return out.Take();
}

ComponentCall DecodeCall(const std::vector<uint8_t>& payload) {
    Reader in(payload, "call");
    ComponentCall call;
    uint8_t op = in.U8("operation");
    if (op < static_cast<uint8_t>(ComponentOp::kBeginProcess) ||
        op > static_cast<uint8_t>(ComponentOp::kCfgConduit))
        in.Bad("operation: unknown operation " + std::to_string(op));
    call.op = static_cast<ComponentOp>(op);
    uint16_t count = in.U16("argument count");
    for (uint16_t i = 0; i < count; ++i) {
        CallArg arg;
        uint8_t tag = in.U8("argument tag");
        if (tag > 1)
            in.Bad("argument " + std::to_string(i + 1) + ": unknown tag " + std::to_string(tag));
        arg.isText = tag == 1;
        if (arg.isText)
            arg.text = in.Text("argument text");
        else
            arg.number = static_cast<int32_t>(in.U32("argument number"));
        call.args.push_back(std::move(arg));
    }
    in.End();
    return call;
}

std::vector<uint8_t> EncodeResult(const CallResult& result) {
    Writer out;
    out.U8(static_cast<uint8_t>(result.type));
    switch (result.type) {
        case CallResult::Type::kEmpty:
            break;
        case CallResult::Type::kBool:
            out.U8(result.boolean ? 1 : 0);
            break;
        case CallResult::Type::kLong:
            out.U32(static_cast<uint32_t>(result.number));
            break;
        case CallResult::Type::kDouble:
            out.Real(result.real);
            break;
        case CallResult::Type::kText:
            out.Text(result.text);
            break;
    }
    return out.Take();
}

CallResult DecodeResult(const std::vector<uint8_t>& payload) {
    Reader in(payload, "return");
    CallResult result;
    uint8_t type = in.U8("result type");
    switch (type) {
        case 0:
            break;
        case 1: {
            uint8_t value = in.U8("true/false");
            if (value > 1) in.Bad("true/false: " + std::to_string(value) + " is neither 0 nor 1");
            result.boolean = value == 1;
            break;
        }
        case 2:
            result.number = static_cast<int32_t>(in.U32("number"));
            break;
        case 3:
            result.real = in.Real("floating point number");
            break;
        case 4:
            result.text = in.Text("text");
            break;
        default:
            in.Bad("result type: unknown type " + std::to_string(type));
    }
    result.type = static_cast<CallResult::Type>(type);
    in.End();
    return result;
}

std::vector<uint8_t> EncodeLog(const LogMessage& log) {
    return Writer()
        .U32(static_cast<uint32_t>(log.activity))
        .U32(static_cast<uint32_t>(log.a))
        .U32(static_cast<uint32_t>(log.b))
        .Text(log.text)
        .Take();
}

LogMessage DecodeLog(const std::vector<uint8_t>& payload) {
    Reader in(payload, "log");
    LogMessage log;
    log.activity = static_cast<int32_t>(in.U32("activity"));
    log.a = static_cast<int32_t>(in.U32("a"));
    log.b = static_cast<int32_t>(in.U32("b"));
    log.text = in.Text("text");
    in.End();
    return log;
}

}  // namespace brisvel::pdsync
