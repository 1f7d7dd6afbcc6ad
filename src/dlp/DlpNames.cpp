// The names of DLP functions and error codes, for messages and logs.
#include <array>
#include <string>
#include <utility>

#include "dlp/Dlp.h"

namespace brisvel::dlp {

namespace {

// Goes from the highest digit down, keeping leading zeros: 0x1F with 4 digits shifts by 12, 8, 4
// and 0 and gives "0x001F". Bits above the asked digits are dropped, so callers choose digits to
// fit their type: 2 for a byte, 4 for 16 bits.
std::string Hex(unsigned value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
    return out;
}

// Searched from the top by id, so the order is free and a function left out only loses its name,
// not its handling.
constexpr std::pair<uint8_t, const char*> kFunctionNames[] = {
    {kReadUserInfo, "ReadUserInfo"},
    {kWriteUserInfo, "WriteUserInfo"},
    {kReadSysInfo, "ReadSysInfo"},
    {kGetSysDateTime, "GetSysDateTime"},
    {kSetSysDateTime, "SetSysDateTime"},
    {kReadStorageInfo, "ReadStorageInfo"},
    {kReadDBList, "ReadDBList"},
    {kOpenDB, "OpenDB"},
    {kCreateDB, "CreateDB"},
    {kCloseDB, "CloseDB"},
    {kDeleteDB, "DeleteDB"},
    {kReadAppBlock, "ReadAppBlock"},
    {kWriteAppBlock, "WriteAppBlock"},
    {kReadSortBlock, "ReadSortBlock"},
    {kWriteSortBlock, "WriteSortBlock"},
    {kReadNextModifiedRec, "ReadNextModifiedRec"},
    {kReadRecord, "ReadRecord"},
    {kWriteRecord, "WriteRecord"},
    {kDeleteRecord, "DeleteRecord"},
    {kReadResource, "ReadResource"},
    {kWriteResource, "WriteResource"},
    {kDeleteResource, "DeleteResource"},
    {kCleanUpDatabase, "CleanUpDatabase"},
    {kResetSyncFlags, "ResetSyncFlags"},
    {kAddSyncLogEntry, "AddSyncLogEntry"},
    {kReadOpenDBInfo, "ReadOpenDBInfo"},
    {kOpenConduit, "OpenConduit"},
    {kEndOfSync, "EndOfSync"},
    {kResetRecordIndex, "ResetRecordIndex"},
    {kReadRecordIDList, "ReadRecordIDList"},
    {kReadNextRecInCategory, "ReadNextRecInCategory"},
    {kReadNextModifiedRecInCategory, "ReadNextModifiedRecInCategory"},
    {kReadNetSyncInfo, "ReadNetSyncInfo"},
    {kWriteNetSyncInfo, "WriteNetSyncInfo"},
    {kFindDB, "FindDB"},
    {kSetDBInfo, "SetDBInfo"},
};

// The position is the error code, so entries can't be reordered or skipped: code 5 reads "not
// found". Too many entries won't compile, but too few leave null pointers at the end that
// ErrorName would turn into a string.
constexpr std::array<const char*, kErrBadArgSize + 1> kErrorNames = {
    "none",
    "system",
    "illegal request",
    "memory",
    "parameter",
    "not found",
    "no database open",
    "database open elsewhere",
    "too many open databases",
    "already exists",
    "can't open",
    "record deleted",
    "record busy",
    "not supported",
    "unused",
    "read-only",
    "not enough space",
    "limit exceeded",
    "cancel sync",
    "bad argument wrapper",
    "argument missing",
    "bad argument size",
};

}  // namespace

// Never fails: an id without an entry comes back in hex, as messages about unknown functions need
// a name too.
std::string FunctionName(uint8_t function) {
    for (const auto& [id, name] : kFunctionNames)
        if (id == function) return name;
    return "function " + Hex(function, 2);
}

std::string ErrorName(uint16_t code) {
    if (code < kErrorNames.size()) return kErrorNames[code];
    return "error " + Hex(code, 4);
}

// Highest byte first, so 0x44415441 becomes "DATA". The text has 4 characters even when some are
// 0.
std::string CodeText(uint32_t code) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return text;
}

// Takes the first four characters and fills a shorter text with 0 bytes: "AB" gives 0x41420000.
// The cast to uint8_t keeps a negative char from spreading its sign over the characters already
// shifted in.
uint32_t TextCode(std::string_view text) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
    return code;
}

}  // namespace brisvel::dlp
