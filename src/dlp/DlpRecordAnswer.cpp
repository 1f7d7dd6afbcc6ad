// Record answers straight to and from their byte form. The decoder reads only the shape a
// successful answer has (one argument 0x20 that ends the message and holds the record's fields)
// and hands everything else to the general path, which decides and words what is wrong: so both
// paths accept and refuse the same bytes.
#include "brisvel/ByteOrder.h"
#include "dlp/DlpFunctions.h"

namespace brisvel::dlp {
namespace {

constexpr size_t kMessageHeader = 4;  // id, argument count, error
constexpr size_t kRecordFields = 10;  // unique id, index, size, flags, category
constexpr uint8_t kShortForm = 0x80, kLongForm = 0x40, kFormMask = 0xC0;

// The argument header's size for an argument of length bytes, as the general encoder picks it.
size_t ArgHeaderSize(size_t length) {
    return length < 0x100 ? 2 : length <= 0xFFFF ? 4 : 6;
}

void WriteArgHeader(uint8_t* out, size_t length) {
    out[0] = 0x20;
    if (length < 0x100) {
        out[1] = static_cast<uint8_t>(length);
        return;
    }
    out[1] = 0;
    if (length <= 0xFFFF) {
        out[0] |= kShortForm;
        byteorder::StoreBig16(out + 2, static_cast<uint16_t>(length));
    } else {
        out[0] |= kLongForm;
        byteorder::StoreBig32(out + 2, static_cast<uint32_t>(length));
    }
}

// Where the record's fields start when bytes is a successful answer of one argument 0x20 that
// holds at least the fields and ends the message; 0 otherwise.
size_t RecordAt(ByteView bytes) {
    if (bytes.size() < kMessageHeader + 2 || !(bytes[0] & 0x80) || bytes[1] != 1 || bytes[2] != 0 ||
        bytes[3] != 0)
        return 0;
    const uint8_t head = bytes[kMessageHeader];
    const uint8_t form = head & kFormMask;
    if (form == kFormMask || (head & ~kFormMask) != 0x20) return 0;
    const size_t header = form == 0 ? 2 : (form & kShortForm) ? 4 : 6;
    if (bytes.size() < kMessageHeader + header) return 0;
    const uint8_t* at = bytes.data() + kMessageHeader;
    const size_t length = header == 2   ? at[1]
                          : header == 4 ? byteorder::LoadBig16(at + 2)
                                        : byteorder::LoadBig32(at + 2);
    const size_t start = kMessageHeader + header;
    if (length < kRecordFields || length != bytes.size() - start) return 0;
    return start;
}

}  // namespace

Bytes EncodeRecordResponse(uint8_t function, const Record& a) {
    return EncodeRecordResponse(function, a, a.data);
}

Bytes EncodeRecordResponse(uint8_t function, const Record& a, ByteView data) {
    const size_t length = kRecordFields + data.size();
    if ((function & 0x80) || length > 0xFFFFFFFFu) {  // refused there, in its words
        Record copy = a;
        copy.data.assign(data.begin(), data.end());
        return Encode(ToResponse(function, copy));
    }
    // The message header, the argument header and the fields, then the data: written once each.
    uint8_t head[kMessageHeader + 6 + kRecordFields];
    const size_t header = ArgHeaderSize(length);
    head[0] = static_cast<uint8_t>(function | 0x80);
    head[1] = 1;  // one argument, error 0
    head[2] = head[3] = 0;
    WriteArgHeader(head + kMessageHeader, length);
    uint8_t* p = head + kMessageHeader + header;
    byteorder::StoreBig32(p, a.id);
    byteorder::StoreBig16(p + 4, a.index);
    byteorder::StoreBig16(p + 6, a.size);
    p[8] = a.flags;
    p[9] = a.category;
    Bytes out;
    out.reserve(kMessageHeader + header + length);
    out.assign(head, p + kRecordFields);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

uint16_t DecodeRecordResponse(ByteView bytes, Record& a) {
    const size_t start = RecordAt(bytes);
    if (start == 0) {
        const Response m = DecodeResponse(bytes);
        if (m.error == kErrNone) FromResponse(m, a);
        return m.error;
    }
    const uint8_t* p = bytes.data() + start;
    a.id = byteorder::LoadBig32(p);
    a.index = byteorder::LoadBig16(p + 4);
    a.size = byteorder::LoadBig16(p + 6);
    a.flags = p[8];
    a.category = p[9];
    a.data.assign(p + kRecordFields, bytes.data() + bytes.size());
    return kErrNone;
}

}  // namespace brisvel::dlp
