// The typed DLP calls on records and resources: reading, writing and deleting them, and the
// list of a database's record ids.
#include "dlp/DlpLayout.h"

namespace brisvel::dlp {

using namespace layout;

namespace {

// The argument id itself says how the record is named; no flag inside the data does.
constexpr uint8_t kReadById = 0x20, kReadByIndex = 0x21;

// Only the data is measured, without the fields before it; 65535 is the largest size a 16-bit
// field can hold.
void CheckBlockSize(size_t size, const std::string& what) {
    if (size > 0xFFFF)
        Raise(kErrMalformed, "DLP", what + ": " + std::to_string(size) + " bytes, at most 65535");
}

Bytes Copy(ByteView view) {
    return Bytes(view.begin(), view.end());
}

}  // namespace

// The two forms differ in length: 1 + 1 + 4 + 2 + 2 = 10 bytes by id, 8 by index. The argument id
// must therefore match the branch taken here, or the reader would take offset and maxLength from
// the wrong place.
Request ToRequest(const ReadRecordRequest& r) {
    ArgWriter w;
    w.U8(r.handle).U8(0);
    if (r.byIndex)
        w.U16(r.index);
    else
        w.U32(r.id);
    w.U16(r.offset).U16(r.maxLength);
    return MakeRequest(kReadRecord, r.byIndex ? kReadByIndex : kReadById, w.Take());
}

void FromRequest(const Request& m, ReadRecordRequest& r) {
    ExpectFunction(m, kReadRecord);
    // ExpectArgs can't ask for one of two ids, so it is told that none is required and the count
    // is checked here. Together they make m.args[0] exist and be one of the two forms.
    if (m.args.size() != 1)
        Raise(kErrMalformed, "DLP", "ReadRecord request: one argument expected");
    ExpectArgs(m, {kReadById, kReadByIndex}, 0);
    r.byIndex = m.args[0].id == kReadByIndex;
    ArgReader in = Read(m, m.args[0].id);
    r.handle = in.U8();
    in.U8();  // unused
    // Only the field that was sent is set; the other keeps what r held before.
    if (r.byIndex)
        r.index = in.U16();
    else
        r.id = in.U32();
    r.offset = in.U16();
    r.maxLength = in.U16();
    in.End();
}

// EncodeRecordResponse writes these same 10 bytes of fields by hand, so a change of order or width
// has to be made there and in both decoders as well. a.size goes out as the caller set it; it is
// not derived from a.data.
Response ToResponse(uint8_t function, const Record& a) {
    ArgWriter w;
    w.Reserve(10 + a.data.size());
    w.U32(a.id).U16(a.index).U16(a.size).U8(a.flags).U8(a.category).Raw(a.data);
    return MakeResponse(function, 0x20, w.Take());
}

void FromResponse(const Response& m, Record& a) {
    // Comes before ExpectArgs because an error answer has no arguments: the other way round, the
    // device's error would be reported as a missing argument.
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    a.id = in.U32();
    a.index = in.U16();
    a.size = in.U16();
    a.flags = in.U8();
    a.category = in.U8();
    // Whatever follows the fields is the data, with no count to compare it to. Copy gives the
    // record bytes of its own.
    a.data = Copy(in.Rest());
}

Request ToRequest(const WriteRecordRequest& r) {
    CheckBlockSize(r.data.size(), "WriteRecord request");
    ArgWriter w;
    // The fields before the data: 1 + 1 + 4 + 1 + 1 = 8 bytes.
    w.Reserve(8 + r.data.size());
    w.U8(r.handle).U8(r.flags).U32(r.id).U8(r.recordFlags).U8(r.category).Raw(r.data);
    return MakeRequest(kWriteRecord, 0x20, w.Take());
}

void FromRequest(const Request& m, WriteRecordRequest& r) {
    ExpectFunction(m, kWriteRecord);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    r.flags = in.U8();
    r.id = in.U32();
    r.recordFlags = in.U8();
    r.category = in.U8();
    r.data = Copy(in.Rest());
}

Response ToResponse(uint8_t function, const RecordIdArg& a) {
    return MakeResponse(function, 0x20, ArgWriter().U32(a.id).Take());
}

void FromResponse(const Response& m, RecordIdArg& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    a.id = in.U32();
    in.End();
}

Request ToRequest(const DeleteRecordRequest& r) {
    ArgWriter w;
    w.U8(r.handle).U8(r.flags).U32(r.id);
    return MakeRequest(kDeleteRecord, 0x20, w.Take());
}

void FromRequest(const Request& m, DeleteRecordRequest& r) {
    ExpectFunction(m, kDeleteRecord);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    r.flags = in.U8();
    r.id = in.U32();
    in.End();
}

// The layout is shared by several functions, so the caller names the one it means. The list is the
// argument's two bytes.
Request ToRequest(uint8_t function, const CategoryRequest& r) {
    return MakeRequest(function, 0x20, {r.handle, r.category});
}

// Doesn't check the function, since the layout belongs to more than one; the caller has to have
// chosen by m.function already.
void FromRequest(const Request& m, CategoryRequest& r) {
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    r.category = in.U8();
    in.End();
}

Request ToRequest(const ReadRecordIDListRequest& r) {
    ArgWriter w;
    w.U8(r.handle).U8(r.flags).U16(r.start).U16(r.max);
    return MakeRequest(kReadRecordIDList, 0x20, w.Take());
}

void FromRequest(const Request& m, ReadRecordIDListRequest& r) {
    ExpectFunction(m, kReadRecordIDList);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    r.flags = in.U8();
    r.start = in.U16();
    r.max = in.U16();
    in.End();
}

// The count is a 16-bit field, so 65535 ids is the limit; 3 ids make 2 + 3 * 4 = 14 bytes.
Response ToResponse(uint8_t function, const RecordIdList& a) {
    if (a.ids.size() > 0xFFFF) Raise(kErrMalformed, "DLP", "ReadRecordIDList answer: too many ids");
    ArgWriter w;
    w.U16(static_cast<uint16_t>(a.ids.size()));
    for (uint32_t id : a.ids) w.U32(id);
    return MakeResponse(function, 0x20, w.Take());
}

void FromResponse(const Response& m, RecordIdList& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    const uint16_t count = in.U16();
    // Checked before the list is sized, so a count can't claim ids that weren't sent: 3 ids need
    // exactly 12 bytes left. The loop then uses up the argument, which is why no End follows.
    if (in.Left() != size_t{count} * 4)
        in.Fail(std::to_string(count) + " ids declared, " + std::to_string(in.Left()) +
                " bytes sent");
    a.ids.resize(count);
    for (uint32_t& id : a.ids) id = in.U32();
}

// By type the argument has 1 + 1 + 4 + 2 + 2 + 2 = 12 bytes, by index 8; id 0x21 or 0x20 tells the
// reader which.
Request ToRequest(const ReadResourceRequest& r) {
    ArgWriter w;
    w.U8(r.handle).U8(0);
    if (r.byType)
        w.U32(r.type).U16(r.id);
    else
        w.U16(r.index);
    w.U16(r.offset).U16(r.maxLength);
    return MakeRequest(kReadResource, static_cast<uint8_t>(r.byType ? 0x21 : 0x20), w.Take());
}

void FromRequest(const Request& m, ReadResourceRequest& r) {
    ExpectFunction(m, kReadResource);
    // As for ReadRecord: the count is checked here and the id by ExpectArgs, so that m.args[0] can
    // be relied on below.
    if (m.args.size() != 1)
        Raise(kErrMalformed, "DLP", "ReadResource request: one argument expected");
    ExpectArgs(m, {0x20, 0x21}, 0);
    r.byType = m.args[0].id == 0x21;
    ArgReader in = Read(m, m.args[0].id);
    r.handle = in.U8();
    in.U8();  // unused
    if (r.byType) {
        r.type = in.U32();
        r.id = in.U16();
    } else {
        r.index = in.U16();
    }
    r.offset = in.U16();
    r.maxLength = in.U16();
    in.End();
}

Response ToResponse(uint8_t function, const Resource& a) {
    ArgWriter w;
    w.U32(a.type).U16(a.id).U16(a.index).U16(a.size).Raw(a.data);
    return MakeResponse(function, 0x20, w.Take());
}

void FromResponse(const Response& m, Resource& a) {
    ExpectSuccess(m);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    a.type = in.U32();
    a.id = in.U16();
    a.index = in.U16();
    a.size = in.U16();
    a.data = Copy(in.Rest());
}

Request ToRequest(const WriteResourceRequest& r) {
    // Needed for the 16-bit size below: 65536 bytes would be cast to 0.
    CheckBlockSize(r.data.size(), "WriteResource request");
    ArgWriter w;
    w.U8(r.handle)
        .U8(0)
        .U32(r.type)
        .U16(r.id)
        .U16(static_cast<uint16_t>(r.data.size()))
        .Raw(r.data);
    return MakeRequest(kWriteResource, 0x20, w.Take());
}

void FromRequest(const Request& m, WriteResourceRequest& r) {
    ExpectFunction(m, kWriteResource);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    in.U8();  // unused
    r.type = in.U32();
    r.id = in.U16();
    const uint16_t size = in.U16();
    // Unlike a record, a resource carries its size, and it must match exactly: both missing and
    // surplus bytes are refused.
    if (in.Left() != size)
        in.Fail("resource of " + std::to_string(size) + " bytes declared, " +
                std::to_string(in.Left()) + " sent");
    r.data = Copy(in.Rest());
}

Request ToRequest(const DeleteResourceRequest& r) {
    ArgWriter w;
    w.U8(r.handle).U8(r.flags).U32(r.type).U16(r.id);
    return MakeRequest(kDeleteResource, 0x20, w.Take());
}

void FromRequest(const Request& m, DeleteResourceRequest& r) {
    ExpectFunction(m, kDeleteResource);
    ExpectArgs(m, {0x20}, 1);
    ArgReader in = Read(m, 0x20);
    r.handle = in.U8();
    r.flags = in.U8();
    r.type = in.U32();
    r.id = in.U16();
    in.End();
}

}  // namespace brisvel::dlp
