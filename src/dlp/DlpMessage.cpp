// DLP requests and responses in byte form: the message header and its arguments in their tiny,
// short and long forms. Nothing here trusts a length it reads.
#include <string>

#include "brisvel/ByteOrder.h"
#include "dlp/Dlp.h"

namespace brisvel::dlp {

namespace {

constexpr uint8_t kShortForm = 0x80;
constexpr uint8_t kLongForm = 0x40;
constexpr uint8_t kFormMask = 0xC0;

std::string Hex2(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 0xF] + digits[value & 0xF];
}

void AppendArguments(Bytes& out, const std::vector<Argument>& args, const std::string& context) {
    if (args.size() > 0xFF) Raise(kErrMalformed, "DLP", context + ": more than 255 arguments");
    for (const Argument& arg : args) {
        if (arg.id & kFormMask)
            Raise(kErrMalformed, "DLP",
                  context + ": argument id " + Hex2(arg.id) + " out of range");
        const size_t size = arg.data.size();
        const size_t at = out.size();
        if (size < 0x100) {
            out.resize(at + 2);
            out[at] = arg.id;
            out[at + 1] = static_cast<uint8_t>(size);
        } else if (size <= 0xFFFF) {
            out.resize(at + 4);
            out[at] = arg.id | kShortForm;
            out[at + 1] = 0;
            byteorder::StoreBig16(&out[at + 2], static_cast<uint16_t>(size));
        } else {
            if (size > 0xFFFFFFFFu) Raise(kErrMalformed, "DLP", context + ": argument too long");
            out.resize(at + 6);
            out[at] = arg.id | kLongForm;
            out[at + 1] = 0;
            byteorder::StoreBig32(&out[at + 2], static_cast<uint32_t>(size));
        }
        out.insert(out.end(), arg.data.begin(), arg.data.end());
    }
}

// The arguments from `at` to the end of bytes.
std::vector<Argument> ReadArguments(ByteView bytes, size_t at, size_t count,
                                    const std::string& context) {
    std::vector<Argument> args;
    args.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string which =
            context + ": argument " + std::to_string(i + 1) + " of " + std::to_string(count);
        if (at >= bytes.size()) Raise(kErrMalformed, "DLP", which + " is missing");
        const uint8_t head = bytes[at];
        const size_t headerSize = (head & kFormMask) == 0 ? 2 : (head & kShortForm) ? 4 : 6;
        if ((head & kFormMask) == kFormMask)
            Raise(kErrMalformed, "DLP", which + ": id byte " + Hex2(head) + " names no form");
        if (bytes.size() - at < headerSize)
            Raise(kErrMalformed, "DLP", which + ": header cut short");
        size_t size = headerSize == 2   ? bytes[at + 1]
                      : headerSize == 4 ? byteorder::LoadBig16(&bytes[at + 2])
                                        : byteorder::LoadBig32(&bytes[at + 2]);
        at += headerSize;
        if (bytes.size() - at < size)
            Raise(kErrMalformed, "DLP",
                  which + " (id " + Hex2(head & ~kFormMask) + ") declares " + std::to_string(size) +
                      " bytes, " + std::to_string(bytes.size() - at) + " left");
        const auto start = bytes.begin() + static_cast<ptrdiff_t>(at);
        args.push_back({static_cast<uint8_t>(head & ~kFormMask),
                        Bytes(start, start + static_cast<ptrdiff_t>(size))});
        at += size;
    }
    if (at != bytes.size())
        Raise(
            kErrMalformed, "DLP",
            context + ": " + std::to_string(bytes.size() - at) + " bytes after the last argument");
    return args;
}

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
    Bytes out{request.function, static_cast<uint8_t>(request.args.size())};
    AppendArguments(out, request.args, FunctionName(request.function) + " request");
    return out;
}

Bytes Encode(const Response& response) {
    const std::string context = FunctionName(response.function) + " answer";
    if (response.function & 0x80) Raise(kErrMalformed, "DLP", context + ": id above 0x7F");
    if (response.error != kErrNone && !response.args.empty())
        Raise(kErrMalformed, "DLP",
              context + ": arguments with error " + ErrorName(response.error));
    Bytes out{static_cast<uint8_t>(response.function | 0x80),
              static_cast<uint8_t>(response.args.size()), 0, 0};
    byteorder::StoreBig16(&out[2], response.error);
    AppendArguments(out, response.args, context);
    return out;
}

Request DecodeRequest(ByteView bytes) {
    if (bytes.size() < 2)
        Raise(kErrMalformed, "DLP",
              "DLP request: " + std::to_string(bytes.size()) + " bytes, a header needs 2");
    Request request;
    request.function = bytes[0];
    const std::string context = FunctionName(request.function) + " request";
    if (request.function & 0x80)
        Raise(kErrMalformed, "DLP", context + ": id " + Hex2(bytes[0]) + " is a response's");
    request.args = ReadArguments(bytes, 2, bytes[1], context);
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
    response.args = ReadArguments(bytes, 4, bytes[1], FunctionName(response.function) + " answer");
    // An error answer carries no arguments; bytes a device sends anyway are checked and dropped,
    // so that the error still reaches the caller.
    if (response.error != kErrNone) response.args.clear();
    return response;
}

Response ErrorResponse(uint8_t function, uint16_t error) {
    Response response;
    response.function = function;
    response.error = error;
    return response;
}

Response Call(Peer& peer, const Request& request) {
    const Bytes answer = peer.Exchange(Encode(request));
    return DecodeResponse(answer);
}

}  // namespace brisvel::dlp
