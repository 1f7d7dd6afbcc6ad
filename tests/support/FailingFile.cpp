// FailingFile: the faults, each raised or recorded as cFileIO would raise or record it.
#include "support/FailingFile.h"

#include <cerrno>
#include <cstring>

#include "brisvel/Error.h"

namespace brisvel::test {

void FailingFile::Fail(Op op, int nth, int err) {
    failAt_[op] = counts_[op] + nth;
    failErrno_[op] = err;
}

bool FailingFile::Due(Op op, const std::string& what) {
    faulted_ = false;
    if (++counts_[op] != failAt_[op]) return false;
    failAt_[op] = 0;
    faulted_ = true;
    faultErrno_ = failErrno_[op];
    faultText_ = faultErrno_ == EWOULDBLOCK
                     ? FullFileName() + " is in use by another process"
                     : what + " " + FullFileName() + ": " + std::strerror(faultErrno_);
    return true;
}

bool FailingFile::OpenFile(const std::string& stFileName, const std::string& sReadWrite,
                           const std::string& OverridePath) {
    if (!stFileName.empty()) inner_->FullFileName(stFileName);
    if (!OverridePath.empty()) inner_->FilePath(OverridePath);
    if (Due(kOpen, "cannot open")) return false;
    writable_ = sReadWrite.empty() || sReadWrite == "RW" || sReadWrite == "WR" || sReadWrite == "W";
    return inner_->OpenFile("", sReadWrite, "");
}

// Only a file opened to write is flushed when it closes.
void FailingFile::CloseFile() {
    const bool flushes = inner_->IsOpen() && writable_;
    inner_->CloseFile();
    if (flushes) Due(kFlush, "cannot flush");
}

void FailingFile::ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                                int32_t llgBytesToRead, const std::string& ReadOption) {
    if (Due(kRead, "cannot read")) {
        // What cFileIO does when the system's read fails at once: nothing came.
        ByteArray.clear();
        if (iOffSet >= 0) inner_->SetCursorPos(iOffSet);
        return;
    }
    inner_->ReadByteArray(ByteArray, iOffSet, llgBytesToRead, ReadOption);
}

size_t FailingFile::ReadAt(uint8_t* to, uint32_t offset, uint32_t size) {
    if (Due(kRead, "cannot read")) return 0;  // nothing came
    return inner_->ReadAt(to, offset, size);
}

void FailingFile::WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                                 const std::string& WriteOption) {
    if (Due(kWrite, "cannot write")) {
        if (iOffSet >= 0) inner_->SetCursorPos(iOffSet);
        return;
    }
    inner_->WriteByteArray(ByteArray, iOffSet, WriteOption);
}

void FailingFile::ReplaceContent(const std::vector<uint8_t>& bytes, Date created, Date modified) {
    // A failed write or flush of the new file leaves the old one as it was.
    if (Due(kWrite, "cannot write") || Due(kFlush, "cannot flush"))
        Raise(faultErrno_ == ENOSPC ? 61 : 57, "FailingFile", faultText_);
    inner_->ReplaceContent(bytes, created, modified);
}

}  // namespace brisvel::test
