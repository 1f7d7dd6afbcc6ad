// The DLP functions a desktop and a handheld exchange during a HotSync, as typed requests and
// answers, each with its argument layout. For every request type X: ToRequest(X) gives the
// message, FromRequest(message, X&) reads one back (raising kErrMalformed when the message is
// not one of X). For every answer type Y: ToResponse(function, Y) and FromResponse(message, Y&);
// FromResponse raises kErrMalformed on a response whose error is not 0 (check error first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dlp/Dlp.h"

namespace brisvel::dlp {

// ---- user and system information -------------------------------------------------------------

struct UserInfo {  // ReadUserInfo's answer
    uint32_t userId = 0, viewerId = 0, lastSyncPc = 0;
    DlpDate lastSuccessfulSync, lastSync;
    std::string name;  // without its NUL
    Bytes password;
};

enum UserInfoModify : uint8_t {
    kModUserId = 0x80,
    kModSyncPc = 0x40,
    kModSyncDate = 0x20,
    kModName = 0x10,
    kModViewer = 0x08,
};

struct WriteUserInfoRequest {
    uint32_t userId = 0, viewerId = 0, lastSyncPc = 0;
    DlpDate lastSync;
    uint8_t modify = 0;  // UserInfoModify flags
    std::string name;
};

struct ReadSysInfoRequest {
    uint16_t hostMajor = 1, hostMinor = 4;
};

struct SysInfo {  // ReadSysInfo's answer
    uint32_t romVersion = 0, locale = 0;
    Bytes productId;
    bool hasVersions = false;  // the second argument (DLP 1.2 and later)
    uint16_t dlpMajor = 0, dlpMinor = 0, compatMajor = 0, compatMinor = 0;
    uint32_t maxRecordSize = 0;
};

struct DateTimeArg {  // GetSysDateTime's answer, SetSysDateTime's request
    DlpDate date;
};

struct StorageInfoRequest {  // ReadStorageInfo: the cards from this one on
    uint8_t card = 0;
};

struct CardInfo {  // an entry of ReadStorageInfo's answer
    uint8_t card = 0;
    uint16_t version = 0;
    DlpDate created;
    uint32_t romSize = 0, ramSize = 0, freeRam = 0;
    std::string name, manufacturer;
};

struct StorageInfo {  // ReadStorageInfo's answer
    uint8_t lastCard = 0;
    uint8_t more = 0;  // not 0: more cards to ask for, from lastCard + 1
    std::vector<CardInfo> cards;
    bool hasDbCounts = false;  // the second argument
    uint16_t romDbCount = 0, ramDbCount = 0;
};

// ---- databases -----------------------------------------------------------------------------

enum DbListFlag : uint8_t { kListRam = 0x80, kListRom = 0x40, kListMultiple = 0x20 };
enum DbAttribute : uint16_t { kDbResource = 0x0001, kDbReadOnly = 0x0002, kDbBackup = 0x0008 };

struct DbInfo {  // an entry of ReadDBList, or FindDB's
    uint8_t miscFlags = 0;
    uint16_t attributes = 0;
    uint32_t type = 0, creator = 0;
    uint16_t version = 0;
    uint32_t modNumber = 0;
    DlpDate created, modified, backedUp;
    uint16_t index = 0;
    std::string name;
};

struct ReadDBListRequest {
    uint8_t flags = kListRam | kListMultiple;
    uint8_t card = 0;
    uint16_t start = 0;
};

struct DbList {  // ReadDBList's answer
    uint16_t lastIndex = 0;
    uint8_t flags = 0;  // 0x80: more to ask for, from lastIndex + 1
    std::vector<DbInfo> entries;
};

enum OpenMode : uint8_t {
    kOpenRead = 0x80,
    kOpenWrite = 0x40,
    kOpenExclusive = 0x20,
    kOpenSecret = 0x10
};

struct OpenDBRequest {
    uint8_t card = 0, mode = kOpenRead | kOpenWrite;
    std::string name;
};

struct CreateDBRequest {
    uint32_t creator = 0, type = 0;
    uint8_t card = 0;
    uint16_t flags = 0, version = 0;
    std::string name;
};

struct HandleArg {  // OpenDB's and CreateDB's answers; the request of every call on one handle
    uint8_t handle = 0;
};

struct CloseDBRequest {
    uint8_t handle = 0;
    bool all = false;  // argument 0x21, empty: close every open database
};

struct DeleteDBRequest {
    uint8_t card = 0;
    std::string name;
};

struct ReadBlockRequest {  // ReadAppBlock and ReadSortBlock
    uint8_t handle = 0;
    uint16_t offset = 0, length = 0xFFFF;
};

struct Block {  // their answer
    Bytes data;
};

struct WriteBlockRequest {  // WriteAppBlock and WriteSortBlock
    uint8_t handle = 0;
    Bytes data;
};

struct OpenDBInfo {  // ReadOpenDBInfo's answer
    uint16_t recordCount = 0;
};

// FindDB: by name (argument 0x20), by handle (0x21), or by type and creator (0x22).
enum FindOption : uint8_t { kFindAttributes = 0x80, kFindSizes = 0x40, kFindMaxRecSize = 0x20 };

struct FindDBRequest {
    enum By : uint8_t { kByName = 0x20, kByHandle = 0x21, kByTypeCreator = 0x22 } by = kByName;
    uint8_t options = kFindAttributes;
    uint8_t card = 0, handle = 0;
    std::string name;
    uint8_t startFlags = 0;  // by type and creator: new search 0x80, only the latest 0x40
    uint32_t type = 0, creator = 0;
};

struct FindDBAnswer {
    uint8_t card = 0;
    uint32_t localId = 0, openRef = 0;
    DbInfo info;            // with kFindAttributes
    bool hasSizes = false;  // with kFindSizes
    uint32_t recordCount = 0, totalBytes = 0, dataBytes = 0, appBlockSize = 0, sortBlockSize = 0,
             maxRecordSize = 0;
};

struct SetDBInfoRequest {
    uint8_t handle = 0;
    uint16_t clearFlags = 0, setFlags = 0;
    uint16_t version = 0xFFFF;            // 0xFFFF keeps
    DlpDate created, modified, backedUp;  // year 0 keeps
    uint32_t type = 0, creator = 0;       // 0 keeps
    std::string name;                     // empty keeps
};

// ---- records and resources -----------------------------------------------------------------

struct ReadRecordRequest {
    bool byIndex = false;  // argument 0x21; else 0x20, by unique id
    uint8_t handle = 0;
    uint32_t id = 0;
    uint16_t index = 0, offset = 0, maxLength = 0xFFFF;
};

struct Record {  // the answer of ReadRecord, ReadNextModifiedRec and the in-category reads
    uint32_t id = 0;
    uint16_t index = 0, size = 0;
    uint8_t flags = 0, category = 0;  // RecordFlag bits; the category apart
    Bytes data;
};

enum WriteRecordFlag : uint8_t { kWriteDataIncluded = 0x80 };

struct WriteRecordRequest {
    uint8_t handle = 0, flags = kWriteDataIncluded;
    uint32_t id = 0;  // 0 asks the handheld for a new one
    uint8_t recordFlags = 0, category = 0;
    Bytes data;
};

struct RecordIdArg {  // WriteRecord's answer
    uint32_t id = 0;
};

enum DeleteRecordFlag : uint8_t { kDeleteOne = 0x00, kDeleteAll = 0x80, kDeleteCategory = 0x40 };

struct DeleteRecordRequest {
    uint8_t handle = 0, flags = kDeleteOne;
    uint32_t id = 0;  // with kDeleteCategory: the category in the low byte
};

struct CategoryRequest {  // ReadNextRecInCategory, ReadNextModifiedRecInCategory
    uint8_t handle = 0, category = 0;
};

struct ReadRecordIDListRequest {
    uint8_t handle = 0, flags = 0;  // 0x80: sort first
    uint16_t start = 0, max = 0xFFFF;
};

struct RecordIdList {
    std::vector<uint32_t> ids;
};

struct ReadResourceRequest {
    bool byType = false;  // argument 0x21; else 0x20, by index
    uint8_t handle = 0;
    uint16_t index = 0;
    uint32_t type = 0;
    uint16_t id = 0;
    uint16_t offset = 0, maxLength = 0xFFFF;
};

struct Resource {
    uint32_t type = 0;
    uint16_t id = 0, index = 0, size = 0;
    Bytes data;
};

struct WriteResourceRequest {
    uint8_t handle = 0;
    uint32_t type = 0;
    uint16_t id = 0;
    Bytes data;
};

struct DeleteResourceRequest {
    uint8_t handle = 0, flags = 0;  // 0x80: all
    uint32_t type = 0;
    uint16_t id = 0;
};

// ---- the sync itself -----------------------------------------------------------------------

struct LogEntryRequest {  // AddSyncLogEntry
    std::string text;
};

enum EndStatus : uint16_t {
    kEndNormal = 0,
    kEndOutOfMemory = 1,
    kEndUserCancel = 2,
    kEndOther = 3,
    kEndIncompatible = 4
};

struct EndOfSyncRequest {
    uint16_t status = kEndNormal;
};

struct NetSyncInfo {  // ReadNetSyncInfo's answer, WriteNetSyncInfo's request (with its flags)
    uint8_t modifyFlags = 0;  // write only
    bool lanSync = false;
    std::string pcName, pcAddress, pcMask;
};

// ---- byte forms ----------------------------------------------------------------------------
// A request needs its function where several share one layout (the block and handle calls).

Request ToRequest(const WriteUserInfoRequest& r);
Request ToRequest(const ReadSysInfoRequest& r);
Request ToRequest(uint8_t function, const DateTimeArg& r);  // SetSysDateTime
Request ToRequest(const ReadDBListRequest& r);
Request ToRequest(const OpenDBRequest& r);
Request ToRequest(const CreateDBRequest& r);
Request ToRequest(uint8_t function, const HandleArg& r);  // CleanUpDatabase, ResetSyncFlags, ...
Request ToRequest(const CloseDBRequest& r);
Request ToRequest(const DeleteDBRequest& r);
Request ToRequest(uint8_t function, const ReadBlockRequest& r);
Request ToRequest(uint8_t function, const WriteBlockRequest& r);
Request ToRequest(const FindDBRequest& r);
Request ToRequest(const SetDBInfoRequest& r);
Request ToRequest(const ReadRecordRequest& r);
Request ToRequest(const WriteRecordRequest& r);
Request ToRequest(const DeleteRecordRequest& r);
Request ToRequest(uint8_t function, const CategoryRequest& r);
Request ToRequest(const ReadRecordIDListRequest& r);
Request ToRequest(const ReadResourceRequest& r);
Request ToRequest(const WriteResourceRequest& r);
Request ToRequest(const DeleteResourceRequest& r);
Request ToRequest(const LogEntryRequest& r);
Request ToRequest(const EndOfSyncRequest& r);
Request ToRequest(const NetSyncInfo& r);  // WriteNetSyncInfo
Request ToRequest(const StorageInfoRequest& r);
Request NoArgRequest(uint8_t function);  // ReadUserInfo, GetSysDateTime, OpenConduit, ...

void FromRequest(const Request& m, WriteUserInfoRequest& r);
void FromRequest(const Request& m, ReadSysInfoRequest& r);
void FromRequest(const Request& m, DateTimeArg& r);
void FromRequest(const Request& m, ReadDBListRequest& r);
void FromRequest(const Request& m, OpenDBRequest& r);
void FromRequest(const Request& m, CreateDBRequest& r);
void FromRequest(const Request& m, HandleArg& r);
void FromRequest(const Request& m, CloseDBRequest& r);
void FromRequest(const Request& m, DeleteDBRequest& r);
void FromRequest(const Request& m, ReadBlockRequest& r);
void FromRequest(const Request& m, WriteBlockRequest& r);
void FromRequest(const Request& m, FindDBRequest& r);
void FromRequest(const Request& m, SetDBInfoRequest& r);
void FromRequest(const Request& m, ReadRecordRequest& r);
void FromRequest(const Request& m, WriteRecordRequest& r);
void FromRequest(const Request& m, DeleteRecordRequest& r);
void FromRequest(const Request& m, CategoryRequest& r);
void FromRequest(const Request& m, ReadRecordIDListRequest& r);
void FromRequest(const Request& m, ReadResourceRequest& r);
void FromRequest(const Request& m, WriteResourceRequest& r);
void FromRequest(const Request& m, DeleteResourceRequest& r);
void FromRequest(const Request& m, LogEntryRequest& r);
void FromRequest(const Request& m, EndOfSyncRequest& r);
void FromRequest(const Request& m, NetSyncInfo& r);
void FromRequest(const Request& m, StorageInfoRequest& r);

Response ToResponse(uint8_t function, const UserInfo& a);
Response ToResponse(uint8_t function, const SysInfo& a);
Response ToResponse(uint8_t function, const DateTimeArg& a);
Response ToResponse(uint8_t function, const DbList& a);
Response ToResponse(uint8_t function, const HandleArg& a);
Response ToResponse(uint8_t function, const Block& a);
Response ToResponse(uint8_t function, const OpenDBInfo& a);
Response ToResponse(uint8_t function, const FindDBAnswer& a, uint8_t options);
Response ToResponse(uint8_t function, const Record& a);
Response ToResponse(uint8_t function, const RecordIdArg& a);
Response ToResponse(uint8_t function, const RecordIdList& a);
Response ToResponse(uint8_t function, const Resource& a);
Response ToResponse(uint8_t function, const NetSyncInfo& a);
Response ToResponse(uint8_t function, const StorageInfo& a);
Response EmptyResponse(uint8_t function);  // error 0, no arguments

void FromResponse(const Response& m, UserInfo& a);
void FromResponse(const Response& m, SysInfo& a);
void FromResponse(const Response& m, DateTimeArg& a);
void FromResponse(const Response& m, DbList& a);
void FromResponse(const Response& m, HandleArg& a);
void FromResponse(const Response& m, Block& a);
void FromResponse(const Response& m, OpenDBInfo& a);
void FromResponse(const Response& m, FindDBAnswer& a);
void FromResponse(const Response& m, Record& a);
void FromResponse(const Response& m, RecordIdArg& a);
void FromResponse(const Response& m, RecordIdList& a);
void FromResponse(const Response& m, Resource& a);
void FromResponse(const Response& m, NetSyncInfo& a);
void FromResponse(const Response& m, StorageInfo& a);

// ---- record answers in one step -------------------------------------------------------------
// The answer of ReadRecord, ReadNextModifiedRec and the in-category reads straight to and from its
// byte form, without the argument list between: one allocation each way (the bytes; the record's
// data) where the general path makes six.

// Encode(ToResponse(function, a))'s bytes, and raises where it does.
Bytes EncodeRecordResponse(uint8_t function, const Record& a);
// The same with the record's data given apart (a.data is not read): a handheld answers from its
// own copy of the record, or from a part of it.
Bytes EncodeRecordResponse(uint8_t function, const Record& a, ByteView data);
// Decodes an answer as DecodeResponse does and, when its error is 0, reads its record into a as
// FromResponse does; gives the error (a is left as it was when that is not 0). Raises
// kErrMalformed exactly where those two would, with the same description.
uint16_t DecodeRecordResponse(ByteView bytes, Record& a);

// Decodes a request of any function above with its typed layout, and an answer to it; raises
// kErrMalformed when either does not fit. Used to check recordings and fuzz the decoders.
void CheckRequest(const Request& m);
void CheckResponse(const Request& request, const Response& m);

}  // namespace brisvel::dlp
