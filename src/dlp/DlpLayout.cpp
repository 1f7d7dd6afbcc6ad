// The helpers under the typed DLP functions; see DlpLayout.h.
#include "dlp/DlpLayout.h"

#include <algorithm>

namespace brisvel::dlp::layout {

namespace {

// Gives two hex digits, high half first: for 0x2A the halves are 2 and 10, which pick '2' and 'A'.
std::string ArgName(uint8_t id) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("argument 0x") + digits[id >> 4] + digits[id & 0xF];
}

std::string ArgsContext(uint8_t function, bool answer) {
    return FunctionName(function) + (answer ? " answer" : " request");
}

// Accepts arguments in any order, but each id at most once and only from ids. The first required
// entries of ids must be present, so {0x20, 0x21} with 1 makes 0x21 optional. Callers must list
// required ids first, and required must not exceed the length of the list.
void CheckArgs(const std::vector<Argument>& args, std::initializer_list<uint8_t> ids,
               size_t required, uint8_t function, bool answer) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (std::find(ids.begin(), ids.end(), args[i].id) == ids.end())
            Raise(kErrMalformed, "DLP",
                  ArgsContext(function, answer) + ": " + ArgName(args[i].id) + " not expected");
        // Comparing with the earlier arguments alone is enough to find each pair.
        for (size_t j = 0; j < i; ++j)
            if (args[j].id == args[i].id)
                Raise(kErrMalformed, "DLP",
                      ArgsContext(function, answer) + ": " + ArgName(args[i].id) + " twice");
    }
    for (size_t i = 0; i < required; ++i) {
        const uint8_t id = ids.begin()[i];
        if (std::none_of(args.begin(), args.end(), [id](const Argument& a) { return a.id == id; }))
            Raise(kErrMalformed, "DLP",
                  ArgsContext(function, answer) + ": " + ArgName(id) + " missing");
    }
}

// A null argument is one the message does not have. For an id that ExpectArgs treats as optional,
// callers look with Find first, or this raises.
ArgReader ReadFrom(const Argument* arg, uint8_t id, uint8_t function, bool answer) {
    if (arg == nullptr)
        Raise(kErrMalformed, "DLP",
              ArgsContext(function, answer) + ": " + ArgName(id) + " missing");
    return ArgReader(arg->data, function, answer, id);
}

// The fields before the dates take 18 bytes, the three dates 24 and the index 2.
constexpr size_t kDbInfoFixed = 44;  // an entry's fields before its name
constexpr size_t kDbNameMax = 32;    // the name with its 0 byte

}  // namespace

Request MakeRequest(uint8_t function, std::vector<Argument> args) {
    return Request{function, std::move(args)};
}

// Answers built here always carry kErrNone.
Response MakeResponse(uint8_t function, std::vector<Argument> args) {
    return Response{function, kErrNone, std::move(args)};
}

// Pushing the argument afterwards lets its bytes be moved; a braced list of arguments would copy
// them.
Request MakeRequest(uint8_t function, uint8_t id, Bytes data) {
    Request request{function, {}};
    request.args.push_back({id, std::move(data)});
    return request;
}

Response MakeResponse(uint8_t function, uint8_t id, Bytes data) {
    Response response{function, kErrNone, {}};
    response.args.push_back({id, std::move(data)});
    return response;
}

// Several calls share a layout, so the arguments alone could not show that a request is of the
// wrong kind.
void ExpectFunction(const Request& m, uint8_t function) {
    if (m.function != function)
        Raise(kErrMalformed, "DLP",
              FunctionName(m.function) + " request read as one of " + FunctionName(function));
}

void ExpectArgs(const Request& m, std::initializer_list<uint8_t> ids, size_t required) {
    CheckArgs(m.args, ids, required, m.function, false);
}

void ExpectArgs(const Response& m, std::initializer_list<uint8_t> ids, size_t required) {
    CheckArgs(m.args, ids, required, m.function, true);
}

// Belongs before ExpectArgs, so that a refusal by the other side is reported with its error's name
// and not as a missing argument.
void ExpectSuccess(const Response& m) {
    if (m.error != kErrNone)
        Raise(kErrMalformed, "DLP",
              FunctionName(m.function) + " answer: error " + ErrorName(m.error) +
                  ", no values to read");
}

ArgReader Read(const Request& m, uint8_t id) {
    return ReadFrom(m.Find(id), id, m.function, false);
}

ArgReader Read(const Response& m, uint8_t id) {
    return ReadFrom(m.Find(id), id, m.function, true);
}

// Stops at the first 0 byte, or takes all the bytes when there is none, so texts sent with or
// without their 0 read alike.
std::string CountedText(ByteView bytes) {
    const auto nul = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), nul);
}

void WriteDbInfo(ArgWriter& out, const DbInfo& info) {
    // At most 31 characters fit beside the 0 byte. A 0 inside the name would end it early for the
    // reader.
    if (info.name.size() >= kDbNameMax || info.name.find('\0') != std::string::npos)
        Raise(kErrMalformed, "DLP", "database entry: name \"" + info.name + "\" is not a name");
    // "Memo" gives 44 + 4 + 1 = 49, rounded up to 50. The longest name gives 76, so the size fits
    // its byte.
    size_t size = kDbInfoFixed + info.name.size() + 1;
    size += size % 2;
    out.U8(static_cast<uint8_t>(size)).U8(info.miscFlags).U16(info.attributes);
    out.U32(info.type).U32(info.creator).U16(info.version).U32(info.modNumber);
    out.Date(info.created).Date(info.modified).Date(info.backedUp).U16(info.index);
    out.CText(info.name);
    // The fixed part is even, so the name with its 0 byte alone decides whether a pad byte is due,
    // in step with the size above.
    if ((info.name.size() + 1) % 2) out.U8(0);
}

DbInfo ReadDbInfo(ArgReader& in) {
    const uint8_t size = in.U8();
    // The least entry is 45 bytes: the fixed fields and the 0 of an empty name.
    if (size < kDbInfoFixed + 1)
        in.Fail("database entry of " + std::to_string(size) + " bytes, at least " +
                std::to_string(kDbInfoFixed + 1) + " needed");
    // The reader is bounded by the entry's own size, so padding of any length is skipped with it
    // and a name cannot run into what follows.
    ArgReader entry = in.Sub(size - 1u, "database entry");
    DbInfo info;
    info.miscFlags = entry.U8();
    info.attributes = entry.U16();
    info.type = entry.U32();
    info.creator = entry.U32();
    info.version = entry.U16();
    info.modNumber = entry.U32();
    info.created = entry.Date();
    info.modified = entry.Date();
    info.backedUp = entry.Date();
    info.index = entry.U16();
    info.name = entry.CText(kDbNameMax);  // what follows the name is padding
    return info;
}

}  // namespace brisvel::dlp::layout
