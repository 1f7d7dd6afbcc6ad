// cFileRAPI over the device interface: names, opening with the device's error texts, closing,
// positioned transfers that remember the device file pointer, and the dates. Whole-file
// operations, text and the INI members are in cFileRAPIManage.cpp.
#include "files/cFileRAPI.h"

#include <algorithm>

#include "files/FileText.h"
#include "platform/rapi/Rapi.h"
#include "platform/rapi/Utf16Text.h"

namespace brisvel {
namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01, both UTC.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000;

Date LocalDateOf(const rapi::FILETIME& time) {
    int64_t ticks =
        static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    return Date::FromUnixLocal((ticks - kUnixEpochTicks) / kTicksPerSecond);
}

rapi::FILETIME FileTimeOf(Date local) {
    auto ticks = static_cast<uint64_t>(local.ToUnixLocal() * kTicksPerSecond + kUnixEpochTicks);
    return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

}  // namespace

cFileRAPI::~cFileRAPI() {
    if (IsOpen()) rapi::CeCloseHandle(handle_);
}

// ---- names ----------------------------------------------------------------------------------

void cFileRAPI::FullFileName(const std::string& stFileName) {
    // The name follows the last separator of either kind; the folder keeps that separator.
    size_t cut = stFileName.find_last_of("\\/");
    if (cut == std::string::npos) {
        fileName_ = stFileName;
        return;
    }
    folder_ = stFileName.substr(0, cut + 1);
    fileName_ = stFileName.substr(cut + 1);
}

std::string cFileRAPI::FullFileName() const {
    return FilePath() + fileName_;
}

std::string cFileRAPI::FilePath() const {
    if (folder_.empty() || folder_.back() == '\\' || folder_.back() == '/') return folder_;
    return folder_ + '\\';
}

void cFileRAPI::FilePath(const std::string& path) {
    folder_ = path;
    if (!folder_.empty() && folder_.back() == '\\') folder_.pop_back();
}

std::string cFileRAPI::FileNameNoExt() const {
    size_t dot = fileName_.rfind('.');
    return dot == std::string::npos ? fileName_ : fileName_.substr(0, dot);
}

std::string cFileRAPI::FileExt() const {
    size_t dot = fileName_.rfind('.');
    return dot == std::string::npos ? std::string() : fileName_.substr(dot + 1);
}

void cFileRAPI::FileExt(const std::string& extension) {
    RenameFile(FileNameNoExt() + "." + extension);
}

std::u16string cFileRAPI::DeviceName(const std::string& name) const {
    return rapi::ToUtf16(name.empty() ? FullFileName() : name);
}

// ---- open and close -------------------------------------------------------------------------

bool cFileRAPI::OpenFile(const std::string& stFileName, const std::string& sReadWrite,
                         const std::string& OverridePath) {
    ClearError();
    std::string shownPath = stFileName;
    bool opened = false;
    try {
        if (IsOpen()) CloseFile();  // the held file is closed rather than its handle leaked
        if (!stFileName.empty()) {
            FullFileName(stFileName);
            if (!OverridePath.empty()) folder_ = OverridePath;
        }
        shownPath = FullFileName();
        uint32_t access = rapi::GENERIC_READ;
        uint32_t disposition = rapi::OPEN_EXISTING;
        if (sReadWrite == "W") {
            access = rapi::GENERIC_WRITE;
            disposition = rapi::CREATE_ALWAYS;
        } else if (sReadWrite.empty() || sReadWrite == "RW" || sReadWrite == "WR") {
            access = rapi::GENERIC_READ | rapi::GENERIC_WRITE;
            disposition = rapi::OPEN_ALWAYS;
        }
        rapi::HANDLE handle = rapi::CeCreateFile(DeviceName(shownPath), access, 0, nullptr,
                                                 disposition, rapi::FILE_ATTRIBUTE_NORMAL, 0);
        if (handle == rapi::INVALID_HANDLE_VALUE) {
            RecordOpenFailure();
            return false;
        }
        handle_ = handle;
        opened = true;
        writable_ = (access & rapi::GENERIC_WRITE) != 0;
        devicePos_ = 0;
        ReadTimes();
        return true;
    } catch (const std::exception& e) {
        RecordError("modMain.OpenFile(" + shownPath + "):", e);
    }
    return opened;
}

// The connection's error first: a closed connection says so whatever the device last reported.
void cFileRAPI::RecordOpenFailure() {
    const uint32_t device = rapi::CeGetLastError();
    const rapi::HRESULT connection = rapi::CeRapiGetError();
    errorNo_ = static_cast<int32_t>(device);
    if (connection == rapi::kConnectionClosed) {
        errorNo_ = kConnectionClosedNo;
        errorMsg_ = kConnectionClosedMsg;
    } else if (device == rapi::ERROR_FILE_EXISTS) {
        errorMsg_ = "File Exists.";
    } else if (device == rapi::ERROR_INVALID_PARAMETER) {
        errorMsg_ = "Invalid Parameter";
    } else if (device == rapi::ERROR_DISK_FULL) {
        errorMsg_ = "Disk Full";
    } else {
        errorMsg_ = "Unknown Error: " + std::to_string(device) +
                    " RAPI Error: " + std::to_string(connection);
    }
}

// Every failure of the device is passed over: the object is closed afterwards. A file already
// ending at the cursor is not cut, so that it keeps the times set on it.
void cFileRAPI::CloseFile() {
    if (!IsOpen()) return;
    ClearError();
    const int32_t end = std::max(cursor_, 0);
    if (writable_ && FileSize() != end) {
        rapi::CeSetFilePointer(handle_, end, nullptr, rapi::FILE_BEGIN);
        rapi::CeSetEndOfFile(handle_);
    }
    rapi::CeCloseHandle(handle_);
    handle_ = kClosed;
    writable_ = false;
}

int32_t cFileRAPI::FileSize() {
    if (!IsOpen()) return -1;
    return static_cast<int32_t>(rapi::CeGetFileSize(handle_, nullptr));
}

// ---- transfers ------------------------------------------------------------------------------

int32_t cFileRAPI::ResolvePosition(int32_t iOffSet) {
    int32_t position = iOffSet == -1 ? cursor_ : (iOffSet < 0 ? 0 : iOffSet);
    cursor_ = std::max(position, 0);  // a cursor set below 0 reads and writes from the start
    return cursor_;
}

void cFileRAPI::PositionDevice() {
    if (!IsOpen() || cursor_ == devicePos_) return;
    rapi::CeSetFilePointer(handle_, cursor_, nullptr, rapi::FILE_BEGIN);
    devicePos_ = cursor_;
}

void cFileRAPI::RecordError(const std::string& prefix, const std::exception& e) {
    filetext::RecordCaught(prefix, e, errorNo_, errorMsg_);
}

// A failed device read is not an error: the cursor tells how far it got.
void cFileRAPI::ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                              int32_t llgBytesToRead, const std::string& /*ReadOption*/) {
    ClearError();
    try {
        int32_t position = ResolvePosition(iOffSet);
        int32_t size = FileSize();
        int64_t count = llgBytesToRead;
        if (count == 0) {
            count = size;
        } else if (position == size) {
            return;  // nothing after the end: the caller's array stays as it was
        }
        count = std::clamp<int64_t>(count, 0, std::max<int64_t>(int64_t{size} - position, 0));
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        PositionDevice();
        size_t done = 0;
        while (IsOpen() && done < bytes.size()) {
            uint32_t block =
                static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, kTransferBlock));
            uint32_t got = 0;
            if (!rapi::CeReadFile(handle_, bytes.data() + done, block, &got, nullptr)) got = 0;
            done += got;
            if (got < block) break;
        }
        bytes.resize(done);
        cursor_ = position + static_cast<int32_t>(done);
        devicePos_ = cursor_;
        ByteArray = std::move(bytes);
    } catch (const std::exception& e) {
        RecordError("modMain.ReadData():", e);
    }
}

// A failed device write is not an error: the cursor tells how far it got.
void cFileRAPI::WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                               const std::string& /*WriteOption*/) {
    ClearError();
    try {
        int32_t position = ResolvePosition(iOffSet);
        if (!IsOpen()) return;
        PositionDevice();
        size_t done = 0;
        while (done < ByteArray.size()) {
            uint32_t block =
                static_cast<uint32_t>(std::min<size_t>(ByteArray.size() - done, kTransferBlock));
            uint32_t put = 0;
            if (!rapi::CeWriteFile(handle_, ByteArray.data() + done, block, &put, nullptr)) put = 0;
            done += put;
            if (put < block) break;
        }
        cursor_ = position + static_cast<int32_t>(done);
        devicePos_ = cursor_;
    } catch (const std::exception& e) {
        RecordError("modMain.WriteData():", e);
    }
}

// ---- dates ----------------------------------------------------------------------------------

// Times that cannot be read leave the dates as they were.
void cFileRAPI::ReadTimes() {
    rapi::FILETIME created, accessed, written;
    if (!rapi::CeGetFileTime(handle_, &created, &accessed, &written)) return;
    created_ = LocalDateOf(created);
    accessed_ = LocalDateOf(accessed);
    modified_ = LocalDateOf(written);
}

// A date never read nor set (the zero date) leaves that time of the file as it is.
void cFileRAPI::WriteTimes() {
    if (!IsOpen()) return;
    rapi::FILETIME times[3] = {FileTimeOf(created_), FileTimeOf(accessed_), FileTimeOf(modified_)};
    const Date dates[3] = {created_, accessed_, modified_};
    const rapi::FILETIME* set[3] = {};
    for (int i = 0; i < 3; ++i)
        if (dates[i].Value() != 0.0) set[i] = &times[i];
    rapi::CeSetFileTime(handle_, set[0], set[1], set[2]);
}

void cFileRAPI::CreateDateTime(Date value) {
    created_ = value;
    WriteTimes();
}

void cFileRAPI::ModifyDateTime(Date value) {
    modified_ = value;
    WriteTimes();
}

void cFileRAPI::FileTimes(Date created, Date accessed, Date modified) {
    created_ = created;
    accessed_ = accessed;
    modified_ = modified;
    WriteTimes();
}

bool cFileRAPI::ReadErrorHandler(std::string& ErrorMsg, int32_t& ErrorNo) const {
    return filetext::ReportRecorded(errorMsg_, errorNo_, ErrorMsg, ErrorNo);
}

}  // namespace brisvel
