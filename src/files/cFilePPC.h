// cFilePPC: a PDB file on the Pocket PC worked on through a local working copy in the TEMP folder:
// copied down whole at OpenFile, read and written locally, written back at CloseFile when changed.
// The write-back never leaves a half-written device file: it goes to a new file beside the device
// file, which replaces it only once whole (order of steps and recovery in cFilePPCWriteBack.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "brisvel/IPCFile.h"
#include "brisvel/Variant.h"
#include "files/CheckedFile.h"
#include "files/cFileIO.h"
#include "files/cFileRAPI.h"

namespace brisvel {

class cFilePPC : public IPCFile, public CheckedFile, public Object {
  public:
    // Beside the device file during a write-back: the copy being written, and the same copy once
    // whole, waiting to take the device file's name.
    static constexpr const char* kPartSuffix = ".bvlpart";
    static constexpr const char* kWholeSuffix = ".bvlnew";

    // The size of the blocks in which n bytes cross to or from the device (the last block is
    // what remains): n up to 1 000, n / 2 up to 100 000, n / 5 up to 1 000 000, else n / 20.
    static int32_t BlockSize(int32_t n);

    // The working copy is only a cache of the device file, deleted at close: never flushed.
    cFilePPC() { work_.FlushOnClose(false); }
    // Closes and deletes the working copy and closes the device file, without a write-back.
    ~cFilePPC() override;
    cFilePPC(const cFilePPC&) = delete;
    cFilePPC& operator=(const cFilePPC&) = delete;

    // ---- the working copy
    void Reset() override { work_.Reset(); }
    void SetCursorPos(int32_t position) override { work_.SetCursorPos(position); }
    int32_t CurrentPos() const override { return work_.CurrentPos(); }
    bool IsEOF() override { return work_.IsEOF(); }
    bool IsOpen() const override { return work_.IsOpen(); }
    // The working copy's size while it is open, otherwise the device file's (-1 when closed).
    int32_t FileSize() override;
    void ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet = -1,
                       int32_t llgBytesToRead = 0, const std::string& ReadOption = "") override;
    // Marks the file written: CloseFile then writes it back (unless it was opened "R").
    void WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet = -1,
                        const std::string& WriteOption = "") override;

    // ---- the device file's names and folders (device paths, no default folder)
    std::string FullFileName() const override { return device_.FullFileName(); }
    void FullFileName(const std::string& stFileName) override { device_.FullFileName(stFileName); }
    std::string FileName() const override { return device_.FileName(); }
    std::string FileNameNoExt() const override { return device_.FileNameNoExt(); }
    std::string FilePath() const override { return device_.FilePath(); }
    void FilePath(const std::string& path) override { device_.FilePath(path); }
    std::string FileExt() const override { return device_.FileExt(); }
    void FileExt(const std::string& extension) override { device_.FileExt(extension); }
    void ValidateDirectory(const std::string& path) override { device_.ValidateDirectory(path); }
    void ValidateFile(const std::string& name) override { device_.ValidateFile(name); }
    void SetTempFileInfo(const std::string& TempPrefix = "") override;
    // Not offered for device databases: false.
    bool OpenTempFile(const std::string& sReadWrite = "", const std::string& OverridePath = "",
                      const std::string& TempPrefix = "") override;

    // Opens the device file ("W" opens it "RW", so that it keeps its content until a write-back
    // replaces it) and a new working copy, filled from the device unless the mode is exactly "W".
    // False when either cannot be opened, the copy down is cancelled or the device stops
    // answering; nothing is then left open and the device file is untouched. OverridePath is
    // not used.
    bool OpenFile(const std::string& stFileName = "", const std::string& sReadWrite = "",
                  const std::string& OverridePath = "") override;
    // Writes a changed working copy back (not for "R"), then closes and deletes it and closes the
    // device file. Every failure is passed over; the device then keeps its earlier copy.
    void CloseFile() override;
    // Each first closes this object (with its write-back), then acts on the device file.
    void DeleteFile() override;
    bool MoveFile(const std::string& NewPath) override;
    bool CopyFile(const std::string& NewPath) override;
    bool RenameFile(const std::string& newName) override;

    // The created date taken at open; setting it only stores it, for the write-back.
    Date CreateDateTime() const override { return created_; }
    void CreateDateTime(Date value) override { created_ = value; }
    // The device file's modified date; setting it writes the device file's dates.
    Date ModifyDateTime() const override { return device_.ModifyDateTime(); }
    void ModifyDateTime(Date value) override { device_.ModifyDateTime(value); }

    // ---- CheckedFile
    int LastErrno() const override { return lastErrno_; }
    std::string LastFailure() const override { return failure_; }
    bool LastOpenFoundNoFile() const override { return foundNoFile_; }
    // Writes the bytes to the device by the same safe write-back as CloseFile, with the two
    // dates, straight from memory (no working copy is made for them). The file must be closed.
    // Raises brisvel::Error naming the device file; the device keeps its earlier copy.
    void ReplaceContent(const std::vector<uint8_t>& bytes, Date created, Date modified) override;
    size_t ReadAt(uint8_t* to, uint32_t offset, uint32_t size) override;

    // The device file and the working copy, for the run's messages and for tests.
    const cFileRAPI& DeviceFile() const { return device_; }
    const cFileIO& WorkingCopy() const { return work_; }

  private:
    static constexpr const char* kWorkPrefix = "PDB";  // of the working copy's name in TEMP

    // Where a write-back takes its bytes from: fills `bytes` with the `count` bytes at `p`.
    using BlockSource = std::function<void(int32_t p, int32_t count, std::vector<uint8_t>& bytes)>;

    bool CopyDown(const std::string& shownName);
    // The write-back of n bytes from `source`; raises brisvel::Error when it does not complete.
    void WriteBack(int32_t n, const BlockSource& source, Date created, Date accessed,
                   Date modified);
    void CopyToPart(cFileRAPI& part, const std::string& partName, int32_t n,
                    const BlockSource& source);
    // Completes or clears what an interrupted write-back left beside the device file `name`.
    void FinishEarlierWriteBack(const std::string& name);
    // Closes the device file without the cut at the cursor that cFileRAPI makes at close.
    void CloseDeviceUncut();
    // Closes and deletes the working copy, closes the device file; no write-back.
    void Discard();
    void RecordOpenFailure();
    void Failed(int err, const std::string& what);
    void TakeWorkingCopyFailure();
    void ClearFailure();

    cFileIO work_;
    cFileRAPI device_;
    bool readOnly_ = false;
    bool written_ = false;
    bool workMade_ = false;  // a working copy was made in TEMP and is not deleted yet
    Date created_;
    int lastErrno_ = 0;
    std::string failure_;
    bool foundNoFile_ = false;
};

}  // namespace brisvel
