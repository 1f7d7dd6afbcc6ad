// SimulatedHandheld: a request parsed, handed to the function's answer, and every failure turned
// into a DLP error code, so that nothing a desktop sends can bring the handheld down.
#include "handheld/SimulatedHandheld.h"

#include <filesystem>
#include <new>
#include <unordered_map>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "handheld/HandheldWire.h"

namespace brisvel::handheld {

// The folder is checked before the settings are loaded, because Load takes a missing file for a
// fresh handheld and would give defaults for a folder that does not exist.
SimulatedHandheld::SimulatedHandheld(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_.Path(), ec))
        Raise(errPathAccess, "SimulatedHandheld",
              "the handheld's folder " + folder_.Path() + " does not exist");
    settings_ = HandheldSettings::Load(folder_.Path());
    AtomicFile::RemoveLeftoversIn(folder_.Path());  // saves a crash cut short
}

SimulatedHandheld::~SimulatedHandheld() {
    try {
        CloseAll();
    } catch (...) {  // a destructor must not throw; the files not written keep their old content
    }
}

// Works on the file alone: a SimulatedHandheld already running over the folder keeps the settings
// it loaded when it was made, and would write those over this user at its next save. Loading
// before the change is what keeps the other values.
void SimulatedHandheld::Prepare(const std::string& folder, const std::string& userName,
                                uint32_t userId) {
    std::filesystem::create_directories(folder);
    HandheldSettings settings = HandheldSettings::Load(folder);
    settings.userName = userName;
    settings.userId = userId;
    settings.Save(folder);
}

// A request that does not decode never reaches Answer, so its error text is recorded here and an
// illegal-request answer is built from the raw bytes.
dlp::Bytes SimulatedHandheld::Exchange(dlp::ByteView request) {
    dlp::Request m;
    try {
        m = dlp::DecodeRequest(request);
    } catch (const Error& e) {
        lastError_ = e.Description();
        // The low seven bits of the first byte give the function to answer for, so 0x90 becomes
        // 0x10. An empty request has no such byte and is answered as function 0.
        const uint8_t function = request.empty() ? 0 : request[0] & 0x7F;
        return dlp::Encode(dlp::ErrorResponse(function, dlp::kErrIllegalRequest));
    }
    dlp::Bytes direct;  // a record read's answer, when it made one
    // The pointer leads to a local variable and must be cleared before this method returns. Answer
    // turns refusals, Errors and standard exceptions into responses, so they do not skip the
    // reset. When Answer is called directly the pointer is null.
    answerBytes_ = &direct;
    const dlp::Response response = Answer(m);
    answerBytes_ = nullptr;
    // Bytes left by a record read are sent as they are; when there are none, the typed response is
    // encoded.
    return direct.empty() ? dlp::Encode(response) : std::move(direct);
}

// The error text is cleared first, so it never outlives the request it belongs to. A Refusal
// carries only a code and adds no text here, while the other failures go through Failed, which
// records why. The bad_alloc handler must stay ahead of the one for std::exception, its base
// class, or memory failures would be answered as system errors.
dlp::Response SimulatedHandheld::Answer(const dlp::Request& m) {
    lastError_.clear();
    try {
        return Dispatch(m);
    } catch (const Refusal& r) {
        return dlp::ErrorResponse(m.function, r.code);
    } catch (const Error& e) {
        // Arguments that do not fit the function's typed form raise this number. A request without
        // any arguments is told that one is missing; otherwise the request itself is called
        // illegal.
        if (e.Number() == dlp::kErrMalformed)
            return Failed(m, m.args.empty() ? dlp::kErrArgMissing : dlp::kErrIllegalRequest,
                          e.Description());
        // A value that parses but cannot be used ends here, such as a date DlpToPalm finds out of
        // range.
        if (e.Number() == errInvalidCall) return Failed(m, dlp::kErrParameter, e.Description());
        if (e.Number() == errDiskFull) return Failed(m, dlp::kErrNotEnoughSpace, Describe(e));
        return Failed(m, dlp::kErrSystem, Describe(e));
    } catch (const std::bad_alloc&) {
        return Failed(m, dlp::kErrMemory, "out of memory");
    } catch (const std::exception& e) {  // std::filesystem and the standard library
        return Failed(m, dlp::kErrSystem, e.what());
    }
}

// Puts the function's name before the reason in LastError; the desktop itself gets only the code.
dlp::Response SimulatedHandheld::Failed(const dlp::Request& m, uint16_t code,
                                        const std::string& why) {
    lastError_ = dlp::FunctionName(m.function) + ": " + why;
    return dlp::ErrorResponse(m.function, code);
}

dlp::Response SimulatedHandheld::Dispatch(const dlp::Request& m) {
    using S = SimulatedHandheld;
    using Answerer = dlp::Response (S::*)(const dlp::Request&);
    // The table is built at the first request and shared by all instances, since it holds member
    // pointers and no object. Block reads, block writes and the reads by category each serve two
    // functions with one method, which receives the whole request and so the function number. A
    // new function must be entered here to be answered.
    static const std::unordered_map<uint8_t, Answerer> kAnswers = {
        {dlp::kReadUserInfo, &S::ReadUserInfo},
        {dlp::kWriteUserInfo, &S::WriteUserInfo},
        {dlp::kReadSysInfo, &S::ReadSysInfo},
        {dlp::kGetSysDateTime, &S::GetSysDateTime},
        {dlp::kSetSysDateTime, &S::SetSysDateTime},
        {dlp::kReadDBList, &S::ReadDBList},
        {dlp::kOpenDB, &S::OpenDB},
        {dlp::kCreateDB, &S::CreateDB},
        {dlp::kCloseDB, &S::CloseDB},
        {dlp::kDeleteDB, &S::DeleteDB},
        {dlp::kReadAppBlock, &S::ReadBlock},
        {dlp::kWriteAppBlock, &S::WriteBlock},
        {dlp::kReadSortBlock, &S::ReadBlock},
        {dlp::kWriteSortBlock, &S::WriteBlock},
        {dlp::kReadNextModifiedRec, &S::ReadNextModifiedRec},
        {dlp::kReadRecord, &S::ReadRecord},
        {dlp::kWriteRecord, &S::WriteRecord},
        {dlp::kDeleteRecord, &S::DeleteRecord},
        {dlp::kReadResource, &S::ReadResource},
        {dlp::kWriteResource, &S::WriteResource},
        {dlp::kDeleteResource, &S::DeleteResource},
        {dlp::kCleanUpDatabase, &S::CleanUpDatabase},
        {dlp::kResetSyncFlags, &S::ResetSyncFlags},
        {dlp::kAddSyncLogEntry, &S::AddSyncLogEntry},
        {dlp::kReadOpenDBInfo, &S::ReadOpenDBInfo},
        {dlp::kOpenConduit, &S::OpenConduit},
        {dlp::kEndOfSync, &S::EndOfSync},
        {dlp::kResetRecordIndex, &S::ResetRecordIndex},
        {dlp::kReadRecordIDList, &S::ReadRecordIDList},
        {dlp::kReadNextRecInCategory, &S::ReadNextInCategory},
        {dlp::kReadNextModifiedRecInCategory, &S::ReadNextInCategory},
        {dlp::kReadNetSyncInfo, &S::ReadNetSyncInfo},
        {dlp::kWriteNetSyncInfo, &S::WriteNetSyncInfo},
        {dlp::kFindDB, &S::FindDB},
        {dlp::kSetDBInfo, &S::SetDBInfo},
    };
    // A function without an entry is answered as not supported and leaves no error text.
    const auto it = kAnswers.find(m.function);
    if (it == kAnswers.end()) return dlp::ErrorResponse(m.function, dlp::kErrNotSupported);
    return (this->*it->second)(m);
}

}  // namespace brisvel::handheld
