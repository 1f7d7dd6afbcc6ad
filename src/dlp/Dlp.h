// DLP, the protocol a Palm handheld speaks during a HotSync: function ids, error codes, dates,
// and requests and responses as argument lists, with their byte form. Decoding is bounds-checked
// and trusts no length: a message that does not parse raises kErrMalformed naming what is wrong.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brisvel/ByteOrder.h"
#include "brisvel/Date.h"
#include "brisvel/Error.h"

namespace brisvel::dlp {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Raised by every decoder for a message that does not parse.
inline constexpr int32_t kErrMalformed = errApplication + 40;

// Function ids (a response carries the id + 0x80).
enum Function : uint8_t {
    kReadUserInfo = 0x10,
    kWriteUserInfo = 0x11,
    kReadSysInfo = 0x12,
    kGetSysDateTime = 0x13,
    kSetSysDateTime = 0x14,
    kReadStorageInfo = 0x15,
    kReadDBList = 0x16,
    kOpenDB = 0x17,
    kCreateDB = 0x18,
    kCloseDB = 0x19,
    kDeleteDB = 0x1A,
    kReadAppBlock = 0x1B,
    kWriteAppBlock = 0x1C,
    kReadSortBlock = 0x1D,
    kWriteSortBlock = 0x1E,
    kReadNextModifiedRec = 0x1F,
    kReadRecord = 0x20,
    kWriteRecord = 0x21,
    kDeleteRecord = 0x22,
    kReadResource = 0x23,
    kWriteResource = 0x24,
    kDeleteResource = 0x25,
    kCleanUpDatabase = 0x26,
    kResetSyncFlags = 0x27,
    kAddSyncLogEntry = 0x2A,
    kReadOpenDBInfo = 0x2B,
    kOpenConduit = 0x2E,
    kEndOfSync = 0x2F,
    kResetRecordIndex = 0x30,
    kReadRecordIDList = 0x31,
    kReadNextRecInCategory = 0x32,
    kReadNextModifiedRecInCategory = 0x33,
    kReadNetSyncInfo = 0x36,
    kWriteNetSyncInfo = 0x37,
    kFindDB = 0x39,
    kSetDBInfo = 0x3A,
};

// The function's name ("ReadRecord"), or "function 0xNN" for an id not listed above.
std::string FunctionName(uint8_t function);

// Error codes of a response.
enum ErrorCode : uint16_t {
    kErrNone = 0x00,
    kErrSystem = 0x01,
    kErrIllegalRequest = 0x02,
    kErrMemory = 0x03,
    kErrParameter = 0x04,
    kErrNotFound = 0x05,
    kErrNoneOpen = 0x06,
    kErrDatabaseOpen = 0x07,
    kErrTooManyOpen = 0x08,
    kErrAlreadyExists = 0x09,
    kErrCantOpen = 0x0A,
    kErrRecordDeleted = 0x0B,
    kErrRecordBusy = 0x0C,
    kErrNotSupported = 0x0D,
    kErrUnused = 0x0E,
    kErrReadOnly = 0x0F,
    kErrNotEnoughSpace = 0x10,
    kErrLimitExceeded = 0x11,
    kErrCancelSync = 0x12,
    kErrBadWrapper = 0x13,
    kErrArgMissing = 0x14,
    kErrBadArgSize = 0x15,
};

// "not found", "read-only", ...; "error 0xNNNN" for a code not listed above.
std::string ErrorName(uint16_t code);

// A four-character code (creator id, database type) as its four bytes of text ("memo" for
// 0x6D656D6F), and back (the first four bytes, 0-padded).
std::string CodeText(uint32_t code);
uint32_t TextCode(std::string_view text);

// Record flags as they travel (the category goes in a byte of its own).
enum RecordFlag : uint8_t {
    kRecDeleted = 0x80,
    kRecDirty = 0x40,
    kRecBusy = 0x20,
    kRecSecret = 0x10,
    kRecArchived = 0x08,
};
// A PDB file's attribute byte (flags high nibble, category low nibble) from the wire's two bytes,
// and back.
uint8_t PdbAttributes(uint8_t flags, uint8_t category);
void SplitPdbAttributes(uint8_t pdbAttributes, uint8_t& flags, uint8_t& category);

// A DLP date: local time with no zone; year 0 means "none".
struct DlpDate {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;

    bool None() const { return year == 0; }
    bool operator==(const DlpDate&) const = default;
    // A Date of the same moment; the zero Date for "none" or for parts that name no moment.
    Date ToDate() const;
    // The moment of a Date; "none" for the zero Date.
    static DlpDate FromDate(const Date& date);
};

// One argument: its id (0x20 for the first, 0x21 for the next ...) and its bytes.
struct Argument {
    uint8_t id = 0x20;
    Bytes data;
    bool operator==(const Argument&) const = default;
};

struct Request {
    uint8_t function = 0;
    std::vector<Argument> args;
    bool operator==(const Request&) const = default;
    const Argument* Find(uint8_t id) const;  // nullptr when absent
};

// function is the request's id (without the 0x80). A response whose error is not 0 carries no
// arguments.
struct Response {
    uint8_t function = 0;
    uint16_t error = kErrNone;
    std::vector<Argument> args;
    bool operator==(const Response&) const = default;
    const Argument* Find(uint8_t id) const;
};

// Byte form. Arguments of fewer than 256 bytes are written tiny, longer ones short, and over
// 65 535 bytes long. Decoding accepts every form (a 255-byte argument tiny or short), requires
// the message to end exactly after its last argument, and checks a response's id is a response
// id (>= 0x80).
Bytes Encode(const Request& request);
Bytes Encode(const Response& response);
Request DecodeRequest(ByteView bytes);
Response DecodeResponse(ByteView bytes);

// A response to request with only an error code.
Response ErrorResponse(uint8_t function, uint16_t error);

// The handheld side of DLP: takes one request's bytes and answers with one response's bytes.
// A simulated handheld answers itself; a real one is a connection. Raises when the handheld
// cannot be reached (the link is gone); a DLP error is an answer, not a raise.
class Peer {
  public:
    virtual ~Peer() = default;
    virtual Bytes Exchange(ByteView request) = 0;
};

// Encodes request, exchanges it and decodes the answer. The answer's function id is checked
// leniently (some devices answer a few calls with another id): only its being a response.
Response Call(Peer& peer, const Request& request);

// Reading and writing argument bytes, big-endian, bounds-checked: a read past the end raises
// kErrMalformed with the context given at construction ("ReadRecord answer").
class ArgWriter {
  public:
    ArgWriter& U8(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    ArgWriter& U16(uint16_t value) { return Put(value, 2); }
    ArgWriter& U32(uint32_t value) { return Put(value, 4); }
    ArgWriter& Date(const DlpDate& value);
    ArgWriter& Raw(ByteView bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ArgWriter& CText(std::string_view text);  // the text and a 0 byte
    ArgWriter& Reserve(size_t count) {
        bytes_.reserve(count);
        return *this;
    }
    Bytes Take() { return std::move(bytes_); }

  private:
    ArgWriter& Put(uint32_t value, int width) {
        uint8_t big[4];
        byteorder::StoreBigEndian(big, value, width);
        bytes_.insert(bytes_.end(), big, big + width);
        return *this;
    }
    Bytes bytes_;
};

class ArgReader {
  public:
    ArgReader(ByteView bytes, std::string context);
    // The context "<function> request: argument 0xNN" (or "answer"), put into words only when
    // a read fails.
    ArgReader(ByteView bytes, uint8_t function, bool answer, uint8_t argument);
    uint8_t U8() { return Raw(1)[0]; }
    uint16_t U16() { return byteorder::LoadBig16(Raw(2).data()); }
    uint32_t U32() { return byteorder::LoadBig32(Raw(4).data()); }
    DlpDate Date();
    ByteView Raw(size_t count) {
        if (Left() < count) TooShort(count);
        const ByteView out = bytes_.subspan(at_, count);
        at_ += count;
        return out;
    }
    // Up to the first 0 byte (consumed); raises when there is none within max bytes.
    std::string CText(size_t max = 0xFFFF);
    ByteView Rest();
    size_t Left() const { return bytes_.size() - at_; }
    // Raises unless every byte was read.
    void End() const;
    [[noreturn]] void Fail(const std::string& what) const;
    // A reader of the next count bytes (consumed here) whose context adds ": <what>".
    ArgReader Sub(size_t count, const char* what);
    std::string Context() const;

  private:
    [[noreturn]] void TooShort(size_t count) const;

    ByteView bytes_;
    size_t at_ = 0;
    std::string context_;
    const char* what_ = nullptr;  // a Sub's addition to the context
    uint8_t function_ = 0, argument_ = 0;
    bool answer_ = false, named_ = false;  // named_: the context is function_ and argument_
};

}  // namespace brisvel::dlp
