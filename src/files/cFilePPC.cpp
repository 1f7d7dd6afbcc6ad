// cFilePPC: the block table, opening with the copy down from the device (progress shown, cancel
// polled between blocks), closing, and the members that go to the working copy or the device
// file. The write-back and the recovery of an interrupted one are in cFilePPCWriteBack.cpp.
#include "files/cFilePPC.h"

#include <algorithm>
#include <cerrno>

#include "brisvel/Utf8Text.h"
#include "common/IgnoreErrors.h"
#include "common/RunContext.h"
#include "platform/rapi/RapiTypes.h"

namespace brisvel {
namespace {

// n / d rounded to the nearest whole number, halves to even.
int32_t RoundedDivision(int32_t n, int32_t d) {
    const int32_t q = n / d, r = n % d;
    if (2 * r > d || (2 * r == d && q % 2 != 0)) return q + 1;
    return q;
}

}  // namespace

int32_t cFilePPC::BlockSize(int32_t n) {
    n = std::max(n, 0);
    int32_t block = n;
    if (n > 1000000) {
        block = RoundedDivision(n, 20);
    } else if (n > 100000) {
        block = RoundedDivision(n, 5);
    } else if (n > 1000) {
        block = RoundedDivision(n, 2);
    }
    return block < 1 ? n : block;
}

cFilePPC::~cFilePPC() {
    try {
        Discard();
    } catch (...) {
        // A destructor cannot report; the working copy may then stay in the TEMP folder.
    }
}

// ---- the working copy -----------------------------------------------------------------------

int32_t cFilePPC::FileSize() {
    return work_.IsOpen() ? work_.FileSize() : device_.FileSize();
}

void cFilePPC::ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                             int32_t llgBytesToRead, const std::string& ReadOption) {
    work_.ReadByteArray(ByteArray, iOffSet, llgBytesToRead, ReadOption);
    TakeWorkingCopyFailure();
}

void cFilePPC::WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                              const std::string& WriteOption) {
    work_.WriteByteArray(ByteArray, iOffSet, WriteOption);
    TakeWorkingCopyFailure();
    written_ = true;
}

size_t cFilePPC::ReadAt(uint8_t* to, uint32_t offset, uint32_t size) {
    const size_t got = work_.ReadAt(to, offset, size);
    TakeWorkingCopyFailure();
    return got;
}

void cFilePPC::SetTempFileInfo(const std::string& TempPrefix) {
    device_.SetTempFileInfo(TempPrefix);
}

bool cFilePPC::OpenTempFile(const std::string& /*sReadWrite*/, const std::string& /*OverridePath*/,
                            const std::string& /*TempPrefix*/) {
    return false;
}

// ---- open and close -------------------------------------------------------------------------

// A working copy still open from an earlier OpenFile is dropped without a write-back.
bool cFilePPC::OpenFile(const std::string& stFileName, const std::string& sReadWrite,
                        const std::string& /*OverridePath*/) {
    ClearFailure();
    Discard();
    if (!stFileName.empty()) device_.FullFileName(stFileName);
    FinishEarlierWriteBack(device_.FullFileName());
    if (!device_.OpenFile(stFileName, EqualsNoCase(sReadWrite, "W") ? "RW" : sReadWrite)) {
        created_ = Date::Now();
        RecordOpenFailure();
        return false;
    }
    written_ = false;
    readOnly_ = EqualsNoCase(sReadWrite, "R");
    created_ = device_.CreateDateTime();
    workMade_ = work_.OpenTempFile("", "", kWorkPrefix) || !work_.TempFileName().empty();
    if (!work_.IsOpen()) {
        Failed(work_.LastErrno() != 0 ? work_.LastErrno() : EIO,
               "cannot make a working copy of " + FullFileName() + " in the TEMP folder" +
                   (work_.LastFailure().empty() ? "" : ": " + work_.LastFailure()));
        Discard();
        return false;
    }
    if (sReadWrite == "W") return true;  // the new content is all to come
    if (CopyDown(stFileName)) return true;
    Discard();
    return false;
}

// A block that arrives short (the device stopped answering) ends the copy, as a cancel does.
bool cFilePPC::CopyDown(const std::string& shownName) {
    RunContext& run = CurrentRun();
    const int32_t n = std::max(device_.FileSize(), 0);
    int32_t block = BlockSize(n);
    run.ShowFileProgress(shownName, n, true);
    std::vector<uint8_t> bytes;
    int32_t p = 0;
    while (p < n) {
        block = std::min(block, n - p);
        bytes.clear();
        device_.ReadByteArray(bytes, p, block);
        if (static_cast<int32_t>(bytes.size()) != block) {
            Failed(EIO, "the device stopped answering after " + std::to_string(p) + " of " +
                            std::to_string(n) + " bytes of " + FullFileName());
            break;
        }
        work_.WriteByteArray(bytes, p);
        if (work_.CurrentPos() != p + block) {
            TakeWorkingCopyFailure();
            if (lastErrno_ == 0) Failed(EIO, "cannot write the working copy of " + FullFileName());
            break;
        }
        p = device_.CurrentPos();
        run.UpdateFileProgress(p);
        if (run.CancelSync()) {
            Failed(ECANCELED, "the copy of " + FullFileName() + " from the device was cancelled");
            break;
        }
    }
    run.HideFileProgress();
    return p >= n;
}

// Every failure of the write-back is passed over: the device keeps the copy it had.
void cFilePPC::CloseFile() {
    if (!work_.IsOpen()) return;
    if (!readOnly_ && written_) {
        const BlockSource fromWorkingCopy = [this](int32_t p, int32_t count,
                                                   std::vector<uint8_t>& bytes) {
            work_.ReadByteArray(bytes, p, count);
        };
        IgnoreErrors([&] {
            WriteBack(std::max(work_.FileSize(), 0), fromWorkingCopy, created_,
                      device_.AccessDateTime(), device_.ModifyDateTime());
        });
    }
    Discard();
}

void cFilePPC::CloseDeviceUncut() {
    if (!device_.IsOpen()) return;
    device_.SetCursorPos(device_.FileSize());
    device_.CloseFile();
}

void cFilePPC::Discard() {
    if (workMade_) work_.DeleteFile();
    workMade_ = false;
    CloseDeviceUncut();
    written_ = false;
}

// ---- whole-file operations ------------------------------------------------------------------

void cFilePPC::DeleteFile() {
    CloseFile();
    device_.DeleteFile("");
}

bool cFilePPC::MoveFile(const std::string& NewPath) {
    CloseFile();
    return device_.MoveFile("", NewPath);
}

bool cFilePPC::CopyFile(const std::string& NewPath) {
    CloseFile();
    return device_.CopyFile(NewPath);
}

bool cFilePPC::RenameFile(const std::string& newName) {
    CloseFile();
    return device_.RenameFile(newName);
}

// ---- the checked view's record --------------------------------------------------------------

void cFilePPC::RecordOpenFailure() {
    std::string message;
    int32_t number = 0;
    device_.ReadErrorHandler(message, number);
    int err = EIO;
    if (number == static_cast<int32_t>(rapi::ERROR_FILE_NOT_FOUND) ||
        number == static_cast<int32_t>(rapi::ERROR_PATH_NOT_FOUND)) {
        err = ENOENT;
    } else if (number == cFileRAPI::kConnectionClosedNo) {
        err = ENOTCONN;
    } else if (number == static_cast<int32_t>(rapi::ERROR_DISK_FULL)) {
        err = ENOSPC;
    }
    Failed(err, "cannot open " + FullFileName() + " on the device: " + message);
    foundNoFile_ = err == ENOENT;
}

void cFilePPC::Failed(int err, const std::string& what) {
    lastErrno_ = err;
    failure_ = what;
}

void cFilePPC::TakeWorkingCopyFailure() {
    lastErrno_ = work_.LastErrno();
    failure_ = work_.LastFailure();
}

void cFilePPC::ClearFailure() {
    lastErrno_ = 0;
    failure_.clear();
    foundNoFile_ = false;
}

}  // namespace brisvel
