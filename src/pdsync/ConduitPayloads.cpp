// The byte form of the conduit pipe's payloads, every field bounds-checked. Numbers are
// big-endian, a text is its length (4) and its UTF-8 bytes:
//   start:  creator id 4 | second code 4 | user name text | user id 4 | device time 8 (a Date's
//           IEEE double bits)
//   call:   operation 1 | argument count 2 | each: tag 1 (0 number, 1 text) | number 4 or text
//   result: type 1 | nothing, 1 (0/1), 4, 8 (IEEE double bits) or a text, by type
//   log:    activity 4 | a 4 | b 4 | text
#include "pdsync/ConduitPipe.h"

#include <bit>
#include <string>

#include "brisvel/ByteOrder.h"
#include "brisvel/Error.h"

namespace brisvel::pdsync {
namespace {

// The one exit for payload errors of both directions. It raises and does not return, so callers
// need no return statement after it.
[[noreturn]] void Fail(const std::string& description) {
    Raise(errDeviceIo, "ConduitPipe", description);
}

// Builds a payload.
class Writer {
  public:
    // Each append returns the writer, so calls chain, and the order of the calls is the order of
    // the bytes.
    Writer& U8(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Writer& U16(uint16_t value) { return Put(value, 2); }
    Writer& U32(uint32_t value) { return Put(value, 4); }
    // Carries the bit pattern rather than a rounded or printed value, so the other end gets
    // exactly the same double.
    Writer& Real(double value) { return Put(std::bit_cast<uint64_t>(value), 8); }
    // The length counts UTF-8 bytes, not characters: "é" goes out as 00 00 00 02 C3 A9.
    Writer& Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // Moves the buffer out, so this is the last call on a writer.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

  private:
    // The position is kept as an index and data() is asked for after the resize, because growing
    // may move the buffer. U16(0x0102) appends 01 02.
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
    // Keeps a reference to the payload and the bare message pointer, so both must outlive the
    // reader.
    Reader(const std::vector<uint8_t>& bytes, const char* message)
        : bytes_(bytes), message_(message) {}
    uint8_t U8(const char* field) { return static_cast<uint8_t>(Get(field, 1)); }
    uint16_t U16(const char* field) { return static_cast<uint16_t>(Get(field, 2)); }
    uint32_t U32(const char* field) { return static_cast<uint32_t>(Get(field, 4)); }
    double Real(const char* field) { return std::bit_cast<double>(Get(field, 8)); }
    // The length is checked against what is left before the string is built, so a false length
    // cannot cause a huge allocation. For 00 00 00 05 41 42 the length is 5 with 2 bytes left, and
    // the message is refused.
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
    // Called after the last field: surplus bytes mean that the two ends disagree about the format,
    // so they are an error rather than ignored.
    void End() const {
        if (Left() != 0) Bad(std::to_string(Left()) + " bytes left over after its last field");
    }
    [[noreturn]] void Bad(const std::string& what) const {
        Fail(std::string("a ") + message_ + " message that does not parse: " + what);
    }

  private:
    // Cannot wrap below zero, because at_ advances only after a check that the bytes are there.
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

// The fields must keep the order in which DecodeStart reads them, since nothing in the payload
// marks them. Signed codes travel as their unsigned bit pattern: -1 becomes FF FF FF FF and is
// cast back to -1.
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
    // The count field has 16 bits: 65535 arguments fit, while 65536 would be written as 0.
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
    // Tested on the raw byte before the cast to the enum. Every value between the two named
    // operations is accepted, so an operation added outside that range needs this test changed.
    if (op < static_cast<uint8_t>(ComponentOp::kBeginProcess) ||
        op > static_cast<uint8_t>(ComponentOp::kCfgConduit))
        in.Bad("operation: unknown operation " + std::to_string(op));
    call.op = static_cast<ComponentOp>(op);
    uint16_t count = in.U16("argument count");
    // The vector grows only as arguments are really read, so a count larger than the payload fails
    // at the first missing tag instead of reserving memory for it.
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
    // Only the member that belongs to the type is sent; an empty result is the single type byte.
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
    // These numbers are the values of CallResult::Type that EncodeResult writes by a cast, so the
    // enum and both switches must change together.
    switch (type) {
        case 0:
            break;
        case 1: {
            uint8_t value = in.U8("true/false");
            // Stricter than a plain conversion to bool: a 2 is reported as a damaged message, not
            // taken as true.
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
    // Bad does not return, so only 0 to 4 reach this cast.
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

// Mirrors EncodeLog field by field; the three numbers are cast back to signed, so negative values
// survive the trip.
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
