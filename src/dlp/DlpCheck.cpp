// Reading any request, and the answer to it, with the layout of its function: how recordings
// are checked and how the decoders are fuzzed.
#include "dlp/DlpLayout.h"

namespace brisvel::dlp {

using namespace layout;

namespace {

// The decoded value is thrown away; what counts is whether FromRequest raises. T picks the
// FromRequest overload, so a new layout needs only that overload and a case below.
template <class T>
void ParseRequest(const Request& m) {
    T value;
    FromRequest(m, value);
}

// Same idea for answers. The FromResponse overloads expect a successful answer, so CheckResponse
// deals with error answers before it gets here.
template <class T>
void ParseResponse(const Response& m) {
    T value;
    FromResponse(m, value);
}

// Being noreturn, it can end the default branches below without a return after it.
[[noreturn]] void NoLayout(uint8_t function, const char* what) {
    Raise(kErrMalformed, "DLP", FunctionName(function) + " " + what + ": no layout known");
}

}  // namespace

// Returns quietly when the request parses and raises otherwise. The switch is on a plain byte, not
// on the Function enum, so the compiler can't be relied on to point out an id without a case; a
// new function needs one here and one in CheckResponse.
void CheckRequest(const Request& m) {
    switch (m.function) {
        // These requests carry no arguments, so there is no struct to decode into and the empty
        // argument list is checked directly.
        case kReadUserInfo:
        case kGetSysDateTime:
        case kOpenConduit:
        case kReadNetSyncInfo:
            return ExpectArgs(m, {}, 0);
        case kWriteUserInfo:
            return ParseRequest<WriteUserInfoRequest>(m);
        case kReadSysInfo:
            return ParseRequest<ReadSysInfoRequest>(m);
        case kSetSysDateTime:
            return ParseRequest<DateTimeArg>(m);
        case kReadStorageInfo:
            return ParseRequest<StorageInfoRequest>(m);
        case kReadDBList:
            return ParseRequest<ReadDBListRequest>(m);
        case kOpenDB:
            return ParseRequest<OpenDBRequest>(m);
        case kCreateDB:
            return ParseRequest<CreateDBRequest>(m);
        case kCloseDB:
            return ParseRequest<CloseDBRequest>(m);
        case kDeleteDB:
            return ParseRequest<DeleteDBRequest>(m);
        case kReadAppBlock:
        case kReadSortBlock:
            return ParseRequest<ReadBlockRequest>(m);
        case kWriteAppBlock:
        case kWriteSortBlock:
            return ParseRequest<WriteBlockRequest>(m);
        // These five send nothing but a database handle. The HandleArg decoder can't check the
        // function id because it is shared, so this switch is what ties the id to the layout.
        case kReadNextModifiedRec:
        case kCleanUpDatabase:
        case kResetSyncFlags:
        case kReadOpenDBInfo:
        case kResetRecordIndex:
            return ParseRequest<HandleArg>(m);
        case kReadRecord:
            return ParseRequest<ReadRecordRequest>(m);
        case kWriteRecord:
            return ParseRequest<WriteRecordRequest>(m);
        case kDeleteRecord:
            return ParseRequest<DeleteRecordRequest>(m);
        case kReadResource:
            return ParseRequest<ReadResourceRequest>(m);
        case kWriteResource:
            return ParseRequest<WriteResourceRequest>(m);
        case kDeleteResource:
            return ParseRequest<DeleteResourceRequest>(m);
        case kAddSyncLogEntry:
            return ParseRequest<LogEntryRequest>(m);
        case kEndOfSync:
            return ParseRequest<EndOfSyncRequest>(m);
        case kReadRecordIDList:
            return ParseRequest<ReadRecordIDListRequest>(m);
        case kReadNextRecInCategory:
        case kReadNextModifiedRecInCategory:
            return ParseRequest<CategoryRequest>(m);
        case kWriteNetSyncInfo:
            return ParseRequest<NetSyncInfo>(m);
        case kFindDB:
            return ParseRequest<FindDBRequest>(m);
        case kSetDBInfo:
            return ParseRequest<SetDBInfoRequest>(m);
        default:
            NoLayout(m.function, "request");
    }
}

// The layout is chosen by the request's function, not by the id in the answer, because some
// devices answer a few calls with another id. The caller must therefore pair each answer with the
// request that caused it.
void CheckResponse(const Request& request, const Response& m) {
    // Must come before the switch: an error answer has no arguments, so its function's layout
    // would not fit. It also means that an id with no layout, say 0x40 answered with
    // kErrNotSupported, passes here as long as the answer is empty, and only a successful answer
    // reaches NoLayout.
    if (m.error != kErrNone) return ExpectArgs(m, {}, 0);
    switch (request.function) {
        case kReadUserInfo:
            return ParseResponse<UserInfo>(m);
        case kReadSysInfo:
            return ParseResponse<SysInfo>(m);
        case kGetSysDateTime:
            // The same struct that kSetSysDateTime sends as its request, read here from the
            // answer.
            return ParseResponse<DateTimeArg>(m);
        case kReadStorageInfo:
            return ParseResponse<StorageInfo>(m);
        case kReadDBList:
            return ParseResponse<DbList>(m);
        // Opening and creating both answer with the handle that later calls on the database pass
        // back.
        case kOpenDB:
        case kCreateDB:
            return ParseResponse<HandleArg>(m);
        case kReadAppBlock:
        case kReadSortBlock:
            return ParseResponse<Block>(m);
        case kReadOpenDBInfo:
            return ParseResponse<OpenDBInfo>(m);
        case kFindDB:
            return ParseResponse<FindDBAnswer>(m);
        // Four ways of choosing a record, one answer layout.
        case kReadRecord:
        case kReadNextModifiedRec:
        case kReadNextRecInCategory:
        case kReadNextModifiedRecInCategory:
            return ParseResponse<Record>(m);
        case kWriteRecord:
            return ParseResponse<RecordIdArg>(m);
        case kReadRecordIDList:
            return ParseResponse<RecordIdList>(m);
        case kReadResource:
            return ParseResponse<Resource>(m);
        case kReadNetSyncInfo:
            return ParseResponse<NetSyncInfo>(m);
        // Success is the whole answer for these, so any argument is an error. They are listed one
        // by one so that default is left for ids that are not known.
        case kWriteUserInfo:
        case kSetSysDateTime:
        case kCloseDB:
        case kDeleteDB:
        case kWriteAppBlock:
        case kWriteSortBlock:
        case kDeleteRecord:
        case kWriteResource:
        case kDeleteResource:
        case kCleanUpDatabase:
        case kResetSyncFlags:
        case kAddSyncLogEntry:
        case kOpenConduit:
        case kEndOfSync:
        case kResetRecordIndex:
        case kWriteNetSyncInfo:
        case kSetDBInfo:
            return ExpectArgs(m, {}, 0);
        default:
            NoLayout(request.function, "answer");
    }
}

}  // namespace brisvel::dlp
