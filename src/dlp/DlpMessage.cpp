// DLP requests and responses in byte form: the message header and its arguments in their tiny,
// short and long forms. Nothing here trusts a length it reads.
#include <string>

#include "brisvel/ByteOrder.h"
#include "dlp/Dlp.h"

namespace brisvel::dlp {

namespace {

// The top two bits of an id byte give the argument's form: both clear is tiny, 0x80 short, 0x40
// long, and both set is refused. That leaves argument ids the range 0 to 0x3F.
constexpr uint8_t kShortForm = 0x80;
constexpr uint8_t kLongForm = 0x40;
constexpr uint8_t kFormMask = 0xC0;

std::string Hex2(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 0xF] + digits[value & 0xF];
}

std::string Context(uint8_t function, bool answer) {
    return FunctionName(function) + (answer ? " answer" : " request");
}

// Picks header sizes by the same limits as AppendArguments: 255 data bytes take 2 + 255 = 257, and
// 256 take 4 + 256 = 260. The sum is only used to reserve, so a mismatch would cost a
// reallocation, not wrong bytes.
size_t EncodedSize(const std::vector<Argument>& args) {
    size_t size = 0;
    for (const Argument& arg : args) {
        const size_t length = arg.data.size();
        size += (length < 0x100 ? 2 : length <= 0xFFFF ? 4 : 6) + length;
    }
    return size;
}

// Appends to out as it checks, so a raise can leave out half written. Both Encode functions pass a
// local buffer that is dropped in that case.
void AppendArguments(Bytes& out, const std::vector<Argument>& args, uint8_t function, bool answer) {
    if (args.size() > 0xFF)
        Raise(kErrMalformed, "DLP", Context(function, answer) + ": more than 255 arguments");
    for (const Argument& arg : args) {
        // An id that reached into the form bits would be read back as a smaller id in another
        // form.
        if (arg.id & kFormMask)
            Raise(kErrMalformed, "DLP",
                  Context(function, answer) + ": argument id " + Hex2(arg.id) + " out of range");
        const size_t size = arg.data.size();
        if (size > 0xFFFFFFFFu)
            Raise(kErrMalformed, "DLP", Context(function, answer) + ": argument too long");
        // In the short and long forms byte 1 stays 0 and the size starts at byte 2. Id 0x20 with
        // 300 bytes gives A0 00 01 2C; with 70000 bytes it gives 60 00 00 01 11 70.
        uint8_t header[6] = {arg.id, 0, 0, 0, 0, 0};
        size_t headerSize = 2;
        if (size < 0x100) {
            header[1] = static_cast<uint8_t>(size);
        } else if (size <= 0xFFFF) {
            header[0] |= kShortForm;
            byteorder::StoreBig16(&header[2], static_cast<uint16_t>(size));
            headerSize = 4;
        } else {
            header[0] |= kLongForm;
            byteorder::StoreBig32(&header[2], static_cast<uint32_t>(size));
            headerSize = 6;
        }
        out.insert(out.end(), header, header + headerSize);
        out.insert(out.end(), arg.data.begin(), arg.data.end());
    }
}

// Says what is wrong with argument `index` (0-based) of count.
[[noreturn]] void BadArgument(uint8_t function, bool answer, size_t index, size_t count,
                              const std::string& what) {
    Raise(kErrMalformed, "DLP",
          Context(function, answer) + ": argument " + std::to_string(index + 1) + " of " +
              std::to_string(count) + what);
}

// The arguments from `at` to the end of bytes.
std::vector<Argument> ReadArguments(ByteView bytes, size_t at, size_t count, uint8_t function,
                                    bool answer) {
    // Needs at <= bytes.size() on entry, which both decoders ensure by checking the header's size
    // first. Every step below keeps that true, so bytes.size() - at can't wrap. Since count comes
    // from a single header byte, at most 255 entries are reserved.
    std::vector<Argument> args;
    args.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (at >= bytes.size()) BadArgument(function, answer, i, count, " is missing");
        const uint8_t head = bytes[at];
        if ((head & kFormMask) == kFormMask)
            BadArgument(function, answer, i, count, ": id byte " + Hex2(head) + " names no form");
        // With 0xC0 already refused, a set form has exactly one of the two bits, so testing
        // kShortForm alone tells 4 from 6.
        const size_t headerSize = (head & kFormMask) == 0 ? 2 : (head & kShortForm) ? 4 : 6;
        if (bytes.size() - at < headerSize)
            BadArgument(function, answer, i, count, ": header cut short");
        // The size decides nothing about the form here: a short or long header declaring fewer
        // than 256 bytes is accepted too, though AppendArguments wouldn't write one. Byte 1 of
        // those headers is not looked at.
        const size_t size = headerSize == 2   ? bytes[at + 1]
                            : headerSize == 4 ? byteorder::LoadBig16(&bytes[at + 2])
                                              : byteorder::LoadBig32(&bytes[at + 2]);
        at += headerSize;
        // Compared before any copy is made, so a false length of up to 4 GB allocates nothing.
        if (bytes.size() - at < size)
            BadArgument(function, answer, i, count,
                        " (id " + Hex2(head & ~kFormMask) + ") declares " + std::to_string(size) +
                            " bytes, " + std::to_string(bytes.size() - at) + " left");
        const auto start = bytes.begin() + static_cast<ptrdiff_t>(at);
        args.push_back({static_cast<uint8_t>(head & ~kFormMask),
                        Bytes(start, start + static_cast<ptrdiff_t>(size))});
        at += size;
    }
    // The count and the bytes must agree both ways: too few bytes raise in the loop, leftover ones
    // here.
    if (at != bytes.size())
        Raise(kErrMalformed, "DLP",
              Context(function, answer) + ": " + std::to_string(bytes.size() - at) +
                  " bytes after the last argument");
    return args;
}

// When an id occurs twice the first one wins. The pointer leads into args and holds only as long
// as that vector is unchanged.
const Argument* FindArgument(const std::vector<Argument>& args, uint8_t id) {
    for (const Argument& arg : args)
        if (arg.id == id) return &arg;
    return nullptr;
}

}  // namespace

const Argument* Request::Find(uint8_t id) const {
    return FindArgument(args, id);
}

const Argument* Response::Find(uint8_t id) const {
    return FindArgument(args, id);
}

Bytes Encode(const Request& request) {
    Bytes out;
    out.reserve(2 + EncodedSize(request.args));
    out.push_back(request.function);
    // With 256 arguments this cast would give 0, but AppendArguments then raises before the
    // message is returned.
    out.push_back(static_cast<uint8_t>(request.args.size()));
    AppendArguments(out, request.args, request.function, false);
    return out;
}

Bytes Encode(const Response& response) {
    // The top bit is what marks an answer on the wire, so it must still be free in the id: 0x95
    // would go out unchanged and be decoded as function 0x15.
    if (response.function & 0x80)
        Raise(kErrMalformed, "DLP", Context(response.function, true) + ": id above 0x7F");
    // DecodeResponse drops the arguments of an error answer, so sending them would lose data
    // silently.
    if (response.error != kErrNone && !response.args.empty())
        Raise(kErrMalformed, "DLP",
              Context(response.function, true) + ": arguments with error " +
                  ErrorName(response.error));
    Bytes out;
    out.reserve(4 + EncodedSize(response.args));
    out.push_back(static_cast<uint8_t>(response.function | 0x80));
    out.push_back(static_cast<uint8_t>(response.args.size()));
    out.push_back(static_cast<uint8_t>(response.error >> 8));
    out.push_back(static_cast<uint8_t>(response.error));
    AppendArguments(out, response.args, response.function, true);
    return out;
}

Request DecodeRequest(ByteView bytes) {
    if (bytes.size() < 2)
        Raise(kErrMalformed, "DLP",
              "DLP request: " + std::to_string(bytes.size()) + " bytes, a header needs 2");
    Request request;
    request.function = bytes[0];
    if (request.function & 0x80)
        Raise(kErrMalformed, "DLP",
              Context(request.function, false) + ": id " + Hex2(bytes[0]) + " is a response's");
    request.args = ReadArguments(bytes, 2, bytes[1], request.function, false);
    return request;
}

Response DecodeResponse(ByteView bytes) {
    if (bytes.size() < 4)
        Raise(kErrMalformed, "DLP",
              "DLP answer: " + std::to_string(bytes.size()) + " bytes, a header needs 4");
    if (!(bytes[0] & 0x80))
        Raise(kErrMalformed, "DLP", "DLP answer: id " + Hex2(bytes[0]) + " is a request's");
    Response response;
    response.function = bytes[0] & 0x7F;
    response.error = byteorder::LoadBig16(&bytes[2]);
    // Arguments are parsed even when an error is set, so a malformed error answer raises instead
    // of returning its code.
    response.args = ReadArguments(bytes, 4, bytes[1], response.function, true);
    // An error answer carries no arguments; bytes a device sends anyway are checked and dropped,
    // so that the error still reaches the caller.
    if (response.error != kErrNone) response.args.clear();
    return response;
}

// Leaves args empty, as Encode demands of an answer with an error.
Response ErrorResponse(uint8_t function, uint16_t error) {
    Response response;
    response.function = function;
    response.error = error;
    return response;
}

// An error code in the answer is returned in the Response, not raised here; ExpectSuccess, called
// first by the typed FromResponse functions, turns it into a raise.
Response Call(Peer& peer, const Request& request) {
    const Bytes answer = peer.Exchange(Encode(request));
    return DecodeResponse(answer);
}

}  // namespace brisvel::dlp
