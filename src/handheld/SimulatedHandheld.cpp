// SimulatedHandheld: a request parsed, handed to the function's answer, and every failure turned
// into a DLP error code, so that nothing a desktop sends can bring the handheld down.
#include "handheld/SimulatedHandheld.h"

#include <filesystem>
#include <new>

#include "brisvel/Error.h"
#include "handheld/HandheldWire.h"

namespace brisvel::handheld {

SimulatedHandheld::SimulatedHandheld(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_.Path(), ec))
        Raise(errPathAccess, "SimulatedHandheld",
              "the handheld's folder " + folder_.Path() + " does not exist");
    settings_ = HandheldSettings::Load(folder_.Path());
}

SimulatedHandheld::~SimulatedHandheld() {
    try {
        CloseAll();
    } catch (...) {  // a destructor must not throw; the files not written keep their old content
    }
}

void SimulatedHandheld::Prepare(const std::string& folder, const std::string& userName,
                                uint32_t userId) {
    std::filesystem::create_directories(folder);
    HandheldSettings settings = HandheldSettings::Load(folder);
    settings.userName = userName;
    settings.userId = userId;
    settings.Save(folder);
}

dlp::Bytes SimulatedHandheld::Exchange(dlp::ByteView request) {
    dlp::Request m;
    try {
        m = dlp::DecodeRequest(request);
    } catch (const Error& e) {
        lastError_ = e.Description();
        const uint8_t function = request.empty() ? 0 : request[0] & 0x7F;
        return dlp::Encode(dlp::ErrorResponse(function, dlp::kErrIllegalRequest));
    }
    return dlp::Encode(Answer(m));
}

dlp::Response SimulatedHandheld::Answer(const dlp::Request& m) {
    lastError_.clear();
    try {
        return Dispatch(m);
    } catch (const Refusal& r) {
        return dlp::ErrorResponse(m.function, r.code);
    } catch (const Error& e) {
        if (e.Number() == dlp::kErrMalformed)
            return Failed(m, m.args.empty() ? dlp::kErrArgMissing : dlp::kErrIllegalRequest,
                          e.Description());
        if (e.Number() == errInvalidCall) return Failed(m, dlp::kErrParameter, e.Description());
        if (e.Number() == errDiskFull) return Failed(m, dlp::kErrNotEnoughSpace, Describe(e));
        return Failed(m, dlp::kErrSystem, Describe(e));
    } catch (const std::bad_alloc&) {
        return Failed(m, dlp::kErrMemory, "out of memory");
    } catch (const std::exception& e) {  // std::filesystem and the standard library
        return Failed(m, dlp::kErrSystem, e.what());
    }
}

dlp::Response SimulatedHandheld::Failed(const dlp::Request& m, uint16_t code,
                                        const std::string& why) {
    lastError_ = dlp::FunctionName(m.function) + ": " + why;
    return dlp::ErrorResponse(m.function, code);
}

dlp::Response SimulatedHandheld::Dispatch(const dlp::Request& m) {
    using namespace dlp;
    switch (m.function) {
        case kReadUserInfo:
            return ReadUserInfo(m);
        case kWriteUserInfo:
            return WriteUserInfo(m);
        case kReadSysInfo:
            return ReadSysInfo(m);
        case kGetSysDateTime:
            return GetSysDateTime(m);
        case kSetSysDateTime:
            return SetSysDateTime(m);
        case kReadDBList:
            return ReadDBList(m);
        case kOpenDB:
            return OpenDB(m);
        case kCreateDB:
            return CreateDB(m);
        case kCloseDB:
            return CloseDB(m);
        case kDeleteDB:
            return DeleteDB(m);
        case kReadAppBlock:
        case kReadSortBlock:
            return ReadBlock(m);
        case kWriteAppBlock:
        case kWriteSortBlock:
            return WriteBlock(m);
        case kReadNextModifiedRec:
            return ReadNextModifiedRec(m);
        case kReadRecord:
            return ReadRecord(m);
        case kWriteRecord:
            return WriteRecord(m);
        case kDeleteRecord:
            return DeleteRecord(m);
        case kReadResource:
            return ReadResource(m);
        case kWriteResource:
            return WriteResource(m);
        case kDeleteResource:
            return DeleteResource(m);
        case kCleanUpDatabase:
            return CleanUpDatabase(m);
        case kResetSyncFlags:
            return ResetSyncFlags(m);
        case kAddSyncLogEntry:
            return AddSyncLogEntry(m);
        case kReadOpenDBInfo:
            return ReadOpenDBInfo(m);
        case kOpenConduit:
            return OpenConduit(m);
        case kEndOfSync:
            return EndOfSync(m);
        case kResetRecordIndex:
            return ResetRecordIndex(m);
        case kReadRecordIDList:
            return ReadRecordIDList(m);
        case kReadNextRecInCategory:
        case kReadNextModifiedRecInCategory:
            return ReadNextInCategory(m);
        case kReadNetSyncInfo:
            return ReadNetSyncInfo(m);
        case kWriteNetSyncInfo:
            return WriteNetSyncInfo(m);
        case kFindDB:
            return FindDB(m);
        case kSetDBInfo:
            return SetDBInfo(m);
        default:
            return ErrorResponse(m.function, kErrNotSupported);
    }
}

}  // namespace brisvel::handheld
