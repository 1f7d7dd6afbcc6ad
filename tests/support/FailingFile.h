// FailingFile: a real local file (a cFileIO underneath) that fails on purpose: the n-th open,
// read, write or flush from now on fails with the errno a test chooses, as a disk, a permission
// or another process holding the file would make it fail. It offers the checked view, so the
// engine sees the failure exactly as it sees one of cFileIO.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "files/CheckedFile.h"
#include "files/cFileIO.h"

namespace brisvel::test {

class FailingFile : public IPCFile, public CheckedFile {
  public:
    // kFlush is the flush of CloseFile and of ReplaceContent; ReplaceContent also counts as a
    // write.
    enum Op { kOpen, kRead, kWrite, kFlush };

    FailingFile() : inner_(std::make_shared<cFileIO>()) {}

    // The n-th operation of that kind (from 1, counted from this call) fails with err: ENOENT
    // for a file that is not there, EACCES, EIO, ENOSPC, or EWOULDBLOCK for a lock held by
    // another process.
    void Fail(Op op, int nth, int err);
    // How many operations of that kind ran (failed ones included).
    int Count(Op op) const { return counts_[op]; }
    cFileIO& Inner() { return *inner_; }

    // ---- IPCFile, passed to the real file unless a fault is due
    void Reset() override { inner_->Reset(); }
    void SetCursorPos(int32_t position) override { inner_->SetCursorPos(position); }
    int32_t CurrentPos() const override { return inner_->CurrentPos(); }
    bool IsEOF() override { return inner_->IsEOF(); }
    int32_t FileSize() override { return inner_->FileSize(); }
    std::string FullFileName() const override { return inner_->FullFileName(); }
    void FullFileName(const std::string& name) override { inner_->FullFileName(name); }
    std::string FileName() const override { return inner_->FileName(); }
    std::string FileNameNoExt() const override { return inner_->FileNameNoExt(); }
    std::string FilePath() const override { return inner_->FilePath(); }
    void FilePath(const std::string& path) override { inner_->FilePath(path); }
    std::string FileExt() const override { return inner_->FileExt(); }
    void FileExt(const std::string& extension) override { inner_->FileExt(extension); }
    void ValidateDirectory(const std::string& path) override { inner_->ValidateDirectory(path); }
    void ValidateFile(const std::string& name) override { inner_->ValidateFile(name); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    void SetTempFileInfo(const std::string& prefix) override { inner_->SetTempFileInfo(prefix); }
    bool OpenTempFile(const std::string& mode, const std::string& path,
                      const std::string& prefix) override {
        return inner_->OpenTempFile(mode, path, prefix);
    }
    bool OpenFile(const std::string& stFileName, const std::string& sReadWrite,
                  const std::string& OverridePath) override;
    void CloseFile() override;
    void DeleteFile() override { inner_->DeleteFile(); }
    bool MoveFile(const std::string& path) override { return inner_->MoveFile(path); }
    bool CopyFile(const std::string& path) override { return inner_->CopyFile(path); }
    bool RenameFile(const std::string& name) override { return inner_->RenameFile(name); }
    void ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet, int32_t llgBytesToRead,
                       const std::string& ReadOption) override;
    void WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet,
                        const std::string& WriteOption) override;
    Date CreateDateTime() const override { return inner_->CreateDateTime(); }
    void CreateDateTime(Date value) override { inner_->CreateDateTime(value); }
    Date ModifyDateTime() const override { return inner_->ModifyDateTime(); }
    void ModifyDateTime(Date value) override { inner_->ModifyDateTime(value); }

    // ---- CheckedFile
    int LastErrno() const override { return faulted_ ? faultErrno_ : inner_->LastErrno(); }
    std::string LastFailure() const override {
        return faulted_ ? faultText_ : inner_->LastFailure();
    }
    bool LastOpenFoundNoFile() const override {
        return faulted_ ? faultErrno_ == ENOENT : inner_->LastOpenFoundNoFile();
    }
    void ReplaceContent(const std::vector<uint8_t>& bytes, Date created, Date modified) override;
    // Counts as a read.
    size_t ReadAt(uint8_t* to, uint32_t offset, uint32_t size) override;

  private:
    // Counts the operation; true (with the fault recorded) when this one is to fail.
    bool Due(Op op, const std::string& what);

    std::shared_ptr<cFileIO> inner_;
    std::array<int, 4> counts_{};
    std::array<int, 4> failAt_{};  // the count at which the fault is due; 0 none
    std::array<int, 4> failErrno_{};
    bool writable_ = false;
    bool faulted_ = false;
    int faultErrno_ = 0;
    std::string faultText_;
};

}  // namespace brisvel::test
