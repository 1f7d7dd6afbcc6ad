// The typed DLP calls on databases: listing, opening, creating, closing and deleting them, their
// AppInfo and SortInfo blocks, and their record counts.
#include "dlp/DlpLayout.h"

namespace brisvel::dlp {

using namespace layout;

// Four bytes: flags, card and a two-byte start index.
Request ToRequest(const ReadDBListRequest& r) {
    ArgWriter w;
    w.U8(r.flags).U8(r.card).U16(r.start);
    return MakeRequest(kReadDBList, 0x20, w.Take());
}

void FromRequest(const Request& m, ReadDBListRequest& r) {
    ExpectFunction(m, kReadDBList);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.flags = in.U8();
    r.card = in.U8();
    r.start = in.U16();
    in.End();
}

Response ToResponse(uint8_t function, const DbList& a) {
    // The count travels in one byte, so 256 entries would be written as 0; raising here keeps the
    // count and the entries in step.
    if (a.entries.size() > 0xFF) Raise(kErrMalformed, "DLP", "ReadDBList answer: too many entries");
    ArgWriter w;
    w.U16(a.lastIndex).U8(a.flags).U8(static_cast<uint8_t>(a.entries.size()));
    for (const DbInfo& info : a.entries) WriteDbInfo(w, info);
    return MakeResponse(function, 0x20, w.Take());
}

void FromResponse(const Response& m, DbList& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    a.lastIndex = in.U16();
    a.flags = in.U8();
    const uint8_t count = in.U8();
    // The caller may pass in a list that already holds entries, and decoding replaces them.
    a.entries.clear();
    // The index can be as narrow as count: at the largest count, 255, it stops on reaching 255 and
    // never wraps.
    for (uint8_t i = 0; i < count; ++i) a.entries.push_back(ReadDbInfo(in));
    // Raises if bytes remain after the declared number of entries.
    in.End();
}

Request ToRequest(const OpenDBRequest& r) {
    ArgWriter w;
    w.U8(r.card).U8(r.mode).CText(r.name);
    return MakeRequest(kOpenDB, 0x20, w.Take());
}

void FromRequest(const Request& m, OpenDBRequest& r) {
    ExpectFunction(m, kOpenDB);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.card = in.U8();
    r.mode = in.U8();
    r.name = in.CText();
    in.End();
}

Request ToRequest(const CreateDBRequest& r) {
    ArgWriter w;
    // Fourteen fixed bytes (4 + 4 + 1 + 1 + 2 + 2) come before the name, so a name of "memo" with
    // its 0 makes 19. The 0 after the card is filler that keeps the later fields in place.
    w.U32(r.creator).U32(r.type).U8(r.card).U8(0).U16(r.flags).U16(r.version).CText(r.name);
    return MakeRequest(kCreateDB, 0x20, w.Take());
}

void FromRequest(const Request& m, CreateDBRequest& r) {
    ExpectFunction(m, kCreateDB);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.creator = in.U32();
    r.type = in.U32();
    r.card = in.U8();
    // Has to be read to reach the flags; its value is not checked.
    in.U8();  // unused
    r.flags = in.U16();
    r.version = in.U16();
    r.name = in.CText();
    in.End();
}

// The braces build a one-byte argument holding the handle. The function id is a parameter because
// several calls share this layout.
Request ToRequest(uint8_t function, const HandleArg& r) {
    return MakeRequest(function, 0x20, {r.handle});
}

// No ExpectFunction here, unlike the decoders for a single function: the caller has to know that
// the message is one of those that carry a handle.
void FromRequest(const Request& m, HandleArg& r) {
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    in.End();
}

Response ToResponse(uint8_t function, const HandleArg& a) {
    return MakeResponse(function, 0x20, {a.handle});
}

void FromResponse(const Response& m, HandleArg& a) {
    // Checked first, since an error answer carries no arguments and would otherwise look like a
    // malformed one.
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    a.handle = in.U8();
    in.End();
}

Request ToRequest(const CloseDBRequest& r) {
    // The argument id itself carries the choice: 0x21 with no bytes closes all databases, 0x20
    // with one byte closes the one with that handle. When all is set, the handle is not sent.
    if (r.all) return MakeRequest(kCloseDB, 0x21, {});
    return MakeRequest(kCloseDB, 0x20, {r.handle});
}

void FromRequest(const Request& m, CloseDBRequest& r) {
    ExpectFunction(m, kCloseDB);
    r.all = m.Find(0x21) != nullptr;
    if (r.all) {
        ExpectArgs(m, {0x21}, 1);
        // The argument must be empty; a single byte in it raises.
        Read(m, 0x21).End();
        // Clears whatever handle the struct held before, as none was sent.
        r.handle = 0;
        return;
    }
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    in.End();
}

Request ToRequest(const DeleteDBRequest& r) {
    ArgWriter w;
    w.U8(r.card).U8(0).CText(r.name);
    return MakeRequest(kDeleteDB, 0x20, w.Take());
}

void FromRequest(const Request& m, DeleteDBRequest& r) {
    ExpectFunction(m, kDeleteDB);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.card = in.U8();
    in.U8();  // unused
    r.name = in.CText();
    in.End();
}

// Six bytes, the same for the AppInfo and SortInfo blocks; only the function id tells them apart.
Request ToRequest(uint8_t function, const ReadBlockRequest& r) {
    ArgWriter w;
    w.U8(r.handle).U8(0).U16(r.offset).U16(r.length);
    return MakeRequest(function, 0x20, w.Take());
}

void FromRequest(const Request& m, ReadBlockRequest& r) {
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    in.U8();  // unused
    r.offset = in.U16();
    r.length = in.U16();
    in.End();
}

Response ToResponse(uint8_t function, const Block& a) {
    // The length field has two bytes, so 65,535 is the longest block it can state.
    if (a.data.size() > 0xFFFF)
        Raise(kErrMalformed, "DLP", FunctionName(function) + " answer: block too long");
    ArgWriter w;
    w.U16(static_cast<uint16_t>(a.data.size())).Raw(a.data);
    return MakeResponse(function, 0x20, w.Take());
}

void FromResponse(const Response& m, Block& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    const uint16_t size = in.U16();
    // Checked both ways once the length is read: a declared 5 with 3 bytes left raises, and so
    // does a declared 3 with 5 left. Because the sizes match, Rest takes everything and no End is
    // needed.
    if (in.Left() != size)
        in.Fail("block of " + std::to_string(size) + " bytes declared, " +
                std::to_string(in.Left()) + " sent");
    const ByteView data = in.Rest();
    // Copies the bytes, because a ByteView does not own what it points to and the block may
    // outlive the message.
    a.data.assign(data.begin(), data.end());
}

Request ToRequest(uint8_t function, const WriteBlockRequest& r) {
    if (r.data.size() > 0xFFFF)
        Raise(kErrMalformed, "DLP", FunctionName(function) + " request: block too long");
    ArgWriter w;
    // A four-byte header and then the data: 3 bytes of data give a length of 00 03 and an argument
    // of 7 bytes.
    w.U8(r.handle).U8(0).U16(static_cast<uint16_t>(r.data.size())).Raw(r.data);
    return MakeRequest(function, 0x20, w.Take());
}

void FromRequest(const Request& m, WriteBlockRequest& r) {
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    in.U8();  // unused
    const uint16_t size = in.U16();
    // The same exact match as for a block that is read, so a cut-off block is refused rather than
    // accepted short.
    if (in.Left() != size)
        in.Fail("block of " + std::to_string(size) + " bytes declared, " +
                std::to_string(in.Left()) + " sent");
    const ByteView data = in.Rest();
    r.data.assign(data.begin(), data.end());
}

Response ToResponse(uint8_t function, const OpenDBInfo& a) {
    // Take moves the bytes out before the temporary writer is destroyed at the end of the
    // statement.
    return MakeResponse(function, 0x20, ArgWriter().U16(a.recordCount).Take());
}

void FromResponse(const Response& m, OpenDBInfo& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    a.recordCount = in.U16();
    in.End();
}

}  // namespace brisvel::dlp
