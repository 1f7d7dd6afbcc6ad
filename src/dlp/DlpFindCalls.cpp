// FindDB and SetDBInfo: looking a database up by name, handle or type and creator, and changing
// what its header says.
#include "dlp/DlpLayout.h"

namespace brisvel::dlp {

using namespace layout;

// The way of finding is not a field of its own: r.by is the argument's id, and the options byte
// leads all three layouts. Only the fields of the chosen way are sent.
Request ToRequest(const FindDBRequest& r) {
    ArgWriter w;
    w.U8(r.options);
    switch (r.by) {
        case FindDBRequest::kByName:
            w.U8(r.card).CText(r.name);
            break;
        case FindDBRequest::kByHandle:
            w.U8(r.handle);
            break;
        case FindDBRequest::kByTypeCreator:
            w.U8(r.startFlags).U32(r.type).U32(r.creator);
            break;
        default:
            Raise(kErrMalformed, "DLP", "FindDB request: no such way of finding");
    }
    return MakeRequest(kFindDB, static_cast<uint8_t>(r.by), w.Take());
}

void FromRequest(const Request& m, FindDBRequest& r) {
    ExpectFunction(m, kFindDB);
    // This has to come before args[0] is touched. It also rules out two ways of finding in one
    // request, which ExpectArgs would let through.
    if (m.args.size() != 1) Raise(kErrMalformed, "DLP", "FindDB request: one argument expected");
    const uint8_t id = m.args[0].id;
    // None of the three ids is required by itself, hence 0. Limiting them here makes the cast
    // below valid and leaves only 0x22 for the last branch.
    ExpectArgs(m, {0x20, 0x21, 0x22}, 0);
    ArgReader in = Read(m, id);
    r.by = static_cast<FindDBRequest::By>(id);
    r.options = in.U8();
    if (id == FindDBRequest::kByName) {
        r.card = in.U8();
        r.name = in.CText();
    } else if (id == FindDBRequest::kByHandle) {
        r.handle = in.U8();
    } else {
        r.startFlags = in.U8();
        r.type = in.U32();
        r.creator = in.U32();
    }
    in.End();
}

// The options of the request being answered decide what is sent; a.hasSizes is not consulted.
Response ToResponse(uint8_t function, const FindDBAnswer& a, uint8_t options) {
    ArgWriter w;
    w.U8(a.card).U8(0).U32(a.localId).U32(a.openRef);
    if (options & kFindAttributes) WriteDbInfo(w, a.info);
    std::vector<Argument> args;
    args.push_back({0x20, w.Take()});
    // Either option brings all six numbers, as the argument has one fixed layout of 24 bytes.
    if (options & (kFindSizes | kFindMaxRecSize)) {
        ArgWriter sizes;
        sizes.U32(a.recordCount).U32(a.totalBytes).U32(a.dataBytes);
        sizes.U32(a.appBlockSize).U32(a.sortBlockSize).U32(a.maxRecordSize);
        args.push_back({0x21, sizes.Take()});
    }
    return MakeResponse(function, std::move(args));
}

void FromResponse(const Response& m, FindDBAnswer& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20, 0x21}, 1);
    ArgReader in = Read(m, 0x20);
    a.card = in.U8();
    in.U8();  // unused
    a.localId = in.U32();
    a.openRef = in.U32();
    // The database entry has no flag of its own; bytes left after the fixed fields mean it is
    // there. Otherwise info is reset, so nothing stays from an earlier answer.
    a.info = in.Left() > 0 ? ReadDbInfo(in) : DbInfo();
    in.End();
    a.hasSizes = m.Find(0x21) != nullptr;
    // The six numbers are not reset here, so they count only when hasSizes is true.
    if (!a.hasSizes) return;
    ArgReader sizes = Read(m, 0x21);
    a.recordCount = sizes.U32();
    a.totalBytes = sizes.U32();
    a.dataBytes = sizes.U32();
    a.appBlockSize = sizes.U32();
    a.sortBlockSize = sizes.U32();
    a.maxRecordSize = sizes.U32();
    sizes.End();
}

// Every field is sent, changed or not. Values that mean keep, such as version 0xFFFF or an empty
// name, travel like the others.
Request ToRequest(const SetDBInfoRequest& r) {
    ArgWriter w;
    w.U8(r.handle).U8(0).U16(r.clearFlags).U16(r.setFlags).U16(r.version);
    w.Date(r.created).Date(r.modified).Date(r.backedUp).U32(r.type).U32(r.creator).CText(r.name);
    return MakeRequest(kSetDBInfo, 0x20, w.Take());
}

void FromRequest(const Request& m, SetDBInfoRequest& r) {
    ExpectFunction(m, kSetDBInfo);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    in.U8();  // unused
    r.clearFlags = in.U16();
    r.setFlags = in.U16();
    r.version = in.U16();
    r.created = in.Date();
    r.modified = in.Date();
    r.backedUp = in.Date();
    r.type = in.U32();
    r.creator = in.U32();
    // The limit is the same as kDbNameMax in the database entries.
    r.name = in.CText(32);
    in.End();
}

}  // namespace brisvel::dlp
