// Named arguments of the DLP functions a HotSync uses.
#include "netsync/SessionArgs.h"

#include <cstdio>

#include "dlp/DlpFunctions.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel::netsync {
namespace {

using Args = std::vector<DecodedArg>;

// The last member tells the two kinds of argument apart: true here for a number, false for the
// texts. The uint64_t parameter takes ids, flags and sizes alike without narrowing them.
DecodedArg Num(const char* name, uint64_t value) {
    return {name, std::to_string(value), true};
}
// Texts from the handheld are in its code page.
DecodedArg Text(const char* name, const std::string& value) {
    return {name, AnsiCodePage::Decode(value), false};
}

std::string Hex(dlp::ByteView bytes) {
    static const char* const kDigits = "0123456789abcdef";
    std::string out;
    // The high half of the byte comes first, in lower case and with no separator: 0x3C, 0x01 gives
    // "3c01".
    for (uint8_t b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
    return out;
}

std::string Code(uint32_t code) {
    std::string text = dlp::CodeText(code);
    // One unprintable character turns the whole code to hex, high byte first, so 0x41420001
    // becomes "41420001". Bytes above 0x7F are caught whether char is signed or not: they are
    // either negative, and so below 0x20, or above 0x7E.
    for (char c : text)
        if (c < 0x20 || c > 0x7E)
            return Hex(dlp::Bytes{uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8),
                                  uint8_t(code)});
    return text;
}

std::string DateText(const dlp::DlpDate& d) {
    if (d.None()) return "none";
    // An ordinary date takes 19 characters and the NUL; snprintf cuts a longer one short instead
    // of running past the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", d.year, d.month, d.day,
                  d.hour, d.minute, d.second);
    return text;
}

// Record data: its text when it is printable text with a closing NUL, else hex.
std::string DataText(const dlp::Bytes& data) {
    // The empty test comes first because back() needs at least one byte. Empty data gives an empty
    // text through Hex.
    if (data.empty() || data.back() != 0) return Hex(data);
    // The loop stops before the closing NUL, so a NUL anywhere earlier counts as a control byte
    // and gives hex. The bytes 'H', 'i', 0 become "Hi", while a carriage return makes the whole
    // record hex. Bytes from 0x80 up pass, because Text decodes them from the code page later.
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] < 0x20 && data[i] != '\n' && data[i] != '\t') return Hex(data);
    return std::string(data.begin(), data.end() - 1);
}

// The fallback for functions without named fields: each argument is listed under its id, so id
// 0x20 with the bytes 01 02 becomes "0x20" with the value "0102". The values are plain hex digits
// and do not go through Text, as there is nothing to decode.
Args Generic(const std::vector<dlp::Argument>& args) {
    Args out;
    for (const dlp::Argument& arg : args) {
        char name[8];
        std::snprintf(name, sizeof name, "0x%02x", arg.id);
        out.push_back({name, Hex(arg.data), false});
    }
    return out;
}

// Shared by the four record reads in ResponseArgs, so a record is listed the same way whichever
// call fetched it.
Args RecordArgs(const dlp::Record& r) {
    return {Num("id", r.id),       Num("index", r.index),       Num("size", r.size),
            Num("flags", r.flags), Num("category", r.category), Text("data", DataText(r.data))};
}

Args DbInfoArgs(const dlp::DbInfo& i) {
    return {Text("name", i.name),
            Text("type", Code(i.type)),
            Text("creator", Code(i.creator)),
            Num("attributes", i.attributes),
            Num("version", i.version),
            Text("modified", DateText(i.modified))};
}

}  // namespace

// Each case decodes the request into the struct for its function and lists the fields in a fixed
// order. Nothing is caught here, so an error from the decoding reaches the caller and no partial
// list is returned. A new function needs a case only to get named fields; until then the default
// lists its raw arguments.
Args RequestArgs(const dlp::Request& m) {
    switch (m.function) {
        case dlp::kReadSysInfo: {
            dlp::ReadSysInfoRequest r;
            dlp::FromRequest(m, r);
            return {Num("hostMajor", r.hostMajor), Num("hostMinor", r.hostMinor)};
        }
        case dlp::kWriteUserInfo: {
            dlp::WriteUserInfoRequest r;
            dlp::FromRequest(m, r);
            return {Text("name", r.name), Num("userId", r.userId), Num("lastSyncPc", r.lastSyncPc),
                    Text("lastSync", DateText(r.lastSync)), Num("modify", r.modify)};
        }
        case dlp::kReadDBList: {
            dlp::ReadDBListRequest r;
            dlp::FromRequest(m, r);
            return {Num("flags", r.flags), Num("card", r.card), Num("start", r.start)};
        }
        case dlp::kCloseDB: {
            dlp::CloseDBRequest r;
            dlp::FromRequest(m, r);
            // Closing all databases refers to no single handle, so the word "all" is listed in its
            // place.
            if (r.all) return {Text("close", "all")};
            return {Num("handle", r.handle)};
        }
        // These five requests carry just a database handle and share one struct.
        case dlp::kReadOpenDBInfo:
        case dlp::kCleanUpDatabase:
        case dlp::kResetSyncFlags:
        case dlp::kReadNextModifiedRec:
        case dlp::kResetRecordIndex: {
            dlp::HandleArg r;
            dlp::FromRequest(m, r);
            return {Num("handle", r.handle)};
        }
        case dlp::kReadAppBlock:
        case dlp::kReadSortBlock: {
            dlp::ReadBlockRequest r;
            dlp::FromRequest(m, r);
            return {Num("handle", r.handle), Num("offset", r.offset), Num("length", r.length)};
        }
        case dlp::kWriteAppBlock:
        case dlp::kWriteSortBlock: {
            dlp::WriteBlockRequest r;
            dlp::FromRequest(m, r);
            // Blocks are listed as hex even when they hold text, unlike records, which go through
            // DataText; the size is counted in bytes, not in hex digits.
            return {Num("handle", r.handle), Num("size", r.data.size()), Text("data", Hex(r.data))};
        }
        case dlp::kDeleteRecord: {
            dlp::DeleteRecordRequest r;
            dlp::FromRequest(m, r);
            return {Num("handle", r.handle), Num("flags", r.flags), Num("id", r.id)};
        }
        case dlp::kReadRecordIDList: {
            dlp::ReadRecordIDListRequest r;
            dlp::FromRequest(m, r);
            return {Num("handle", r.handle), Num("start", r.start), Num("max", r.max)};
        }
        case dlp::kFindDB: {
            dlp::FindDBRequest r;
            dlp::FromRequest(m, r);
            // Only the fields of the search form in use are listed. The final return covers the
            // search by type and creator, so a further form added to the enum would end up there
            // unless it gets its own test.
            if (r.by == dlp::FindDBRequest::kByName)
                return {Text("name", r.name), Num("options", r.options)};
            if (r.by == dlp::FindDBRequest::kByHandle)
                return {Num("handle", r.handle), Num("options", r.options)};
            return {Text("type", Code(r.type)), Text("creator", Code(r.creator)),
                    Num("options", r.options)};
        }
        case dlp::kOpenDB: {
            dlp::OpenDBRequest r;
            dlp::FromRequest(m, r);
            return {Text("name", r.name), Num("mode", r.mode), Num("card", r.card)};
        }
        case dlp::kCreateDB: {
            dlp::CreateDBRequest r;
            dlp::FromRequest(m, r);
            return {Text("name", r.name), Text("creator", Code(r.creator)),
                    Text("type", Code(r.type)), Num("flags", r.flags), Num("version", r.version)};
        }
        case dlp::kDeleteDB: {
            dlp::DeleteDBRequest r;
            dlp::FromRequest(m, r);
            return {Text("name", r.name)};
        }
        case dlp::kReadRecord: {
            dlp::ReadRecordRequest r;
            dlp::FromRequest(m, r);
            // A record is asked for either by position or by id; only the one in use is listed.
            if (r.byIndex) return {Num("handle", r.handle), Num("index", r.index)};
            return {Num("handle", r.handle), Num("id", r.id)};
        }
        case dlp::kWriteRecord: {
            dlp::WriteRecordRequest r;
            dlp::FromRequest(m, r);
            // The same conversion as in RecordArgs, so a record written and the same record read
            // back show the same text.
            return {Num("handle", r.handle), Num("id", r.id), Num("flags", r.recordFlags),
                    Num("category", r.category), Text("data", DataText(r.data))};
        }
        case dlp::kAddSyncLogEntry: {
            dlp::LogEntryRequest r;
            dlp::FromRequest(m, r);
            return {Text("text", r.text)};
        }
        case dlp::kEndOfSync: {
            dlp::EndOfSyncRequest r;
            dlp::FromRequest(m, r);
            return {Num("status", r.status)};
        }
        default:
            // The check runs before the raw listing; if it throws, no arguments are returned.
            dlp::CheckRequest(m);
            return Generic(m.args);
    }
}

// The response's own function picks the case. The request is looked at in the default branch
// alone, so passing null is allowed and costs only the check made there.
Args ResponseArgs(const dlp::Request* request, const dlp::Response& m) {
    switch (m.function) {
        case dlp::kGetSysDateTime: {
            dlp::DateTimeArg a;
            dlp::FromResponse(m, a);
            return {Text("date", DateText(a.date))};
        }
        case dlp::kReadOpenDBInfo: {
            dlp::OpenDBInfo a;
            dlp::FromResponse(m, a);
            return {Num("records", a.recordCount)};
        }
        case dlp::kReadAppBlock:
        case dlp::kReadSortBlock: {
            dlp::Block a;
            dlp::FromResponse(m, a);
            // Hex as for the block writes in RequestArgs, so a block read and a block written can
            // be compared directly.
            return {Num("size", a.data.size()), Text("data", Hex(a.data))};
        }
        case dlp::kReadRecordIDList: {
            dlp::RecordIdList a;
            dlp::FromResponse(m, a);
            std::string ids;
            // The separator is left out while the text is still empty, so the ids 5 and 9 give "5
            // 9" with no blank at either end, and an empty list gives an empty text.
            for (uint32_t id : a.ids) ids += (ids.empty() ? "" : " ") + std::to_string(id);
            return {Num("count", a.ids.size()), Text("ids", ids)};
        }
        case dlp::kReadUserInfo: {
            dlp::UserInfo a;
            dlp::FromResponse(m, a);
            return {Text("name", a.name), Num("userId", a.userId), Num("lastSyncPc", a.lastSyncPc),
                    Text("lastSync", DateText(a.lastSync))};
        }
        case dlp::kReadSysInfo: {
            dlp::SysInfo a;
            dlp::FromResponse(m, a);
            char rom[16];
            // The result is ten characters, "0x" and eight digits padded with zeros, and fits the
            // buffer with its NUL.
            std::snprintf(rom, sizeof rom, "0x%08x", a.romVersion);
            return {Text("romVersion", rom), Num("dlpMajor", a.dlpMajor),
                    Num("dlpMinor", a.dlpMinor)};
        }
        case dlp::kOpenDB:
        case dlp::kCreateDB: {
            dlp::HandleArg a;
            dlp::FromResponse(m, a);
            return {Num("handle", a.handle)};
        }
        // The two reads by category have named fields here but no case in RequestArgs, so their
        // requests are listed as raw arguments.
        case dlp::kReadRecord:
        case dlp::kReadNextModifiedRec:
        case dlp::kReadNextRecInCategory:
        case dlp::kReadNextModifiedRecInCategory: {
            dlp::Record a;
            dlp::FromResponse(m, a);
            return RecordArgs(a);
        }
        case dlp::kWriteRecord: {
            dlp::RecordIdArg a;
            dlp::FromResponse(m, a);
            return {Num("id", a.id)};
        }
        case dlp::kReadDBList: {
            dlp::DbList a;
            dlp::FromResponse(m, a);
            // "more" is bit 0x80 of the flags shown as 0 or 1: flags of 0x80 give 1, flags of 0x40
            // give 0.
            Args out{Num("lastIndex", a.lastIndex), Num("more", (a.flags & 0x80) != 0)};
            // Each entry adds an argument with the same name, "database", so the result cannot be
            // put into a map by name without losing entries.
            for (const auto& entry : a.entries) out.push_back(Text("database", entry.name));
            return out;
        }
        case dlp::kFindDB: {
            dlp::FindDBAnswer a;
            dlp::FromResponse(m, a);
            return DbInfoArgs(a.info);
        }
        default:
            // The check compares against the request, so without one it is skipped and the
            // arguments are still listed.
            if (request != nullptr) dlp::CheckResponse(*request, m);
            return Generic(m.args);
    }
}

}  // namespace brisvel::netsync
