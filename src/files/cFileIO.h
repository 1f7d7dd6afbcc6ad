// cFileIO: a local file as an IPCFile (folder and name, open modes, byte cursor, positioned
// transfers, file dates), plus text lines in the ANSI code page, temporary files, the trash and
// INI access. Errors of the transfer members are recorded, not thrown (ReadErrorHandler); the
// checked view (CheckedFile) tells the errno and the failure of the last operation beside that.
// A file opened to read holds a shared lock, one opened to write an exclusive one.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "brisvel/FileLock.h"
#include "brisvel/IPCFile.h"
#include "brisvel/Variant.h"
#include "files/CheckedFile.h"
#include "files/IniFile.h"

namespace brisvel {

class cFileIO : public IPCFile, public CheckedFile, public Object {
  public:
    cFileIO() = default;
    ~cFileIO() override;
    cFileIO(const cFileIO&) = delete;
    cFileIO& operator=(const cFileIO&) = delete;

    // Cursor and size.
    void Reset() override { cursor_ = 0; }
    void SetCursorPos(int32_t position) override { cursor_ = position; }
    int32_t CurrentPos() const override { return cursor_; }
    bool IsEOF() override { return cursor_ >= FileSize(); }
    // Low 32 bits of the size of the open file; -1 when none is open.
    int32_t FileSize() override;

    // Names. Both "\" and "/" separate; a folder keeps the separator it was given.
    std::string FullFileName() const override;
    void FullFileName(const std::string& stFileName) override;
    std::string FileName() const override { return fileName_; }
    std::string FileNameNoExt() const override;
    std::string FilePath() const override;
    void FilePath(const std::string& path) override;
    std::string FileExt() const override;
    // Renames the file on disk to the new extension.
    void FileExt(const std::string& extension) override;
    // Creates every missing folder of the path (empty: this object's folder).
    void ValidateDirectory(const std::string& sValidatePath) override;
    // Creates the file empty when it is missing; never creates its folder. Errors are ignored.
    void ValidateFile(const std::string& sValidateFileName) override;

    bool IsOpen() const override { return fd_ >= 0; }
    // A new empty file named prefix (3 characters, "bvl" when empty) + hex number + ".TMP" in
    // the TEMP folder, made this object's file.
    void SetTempFileInfo(const std::string& TempPrefix = "") override;
    bool OpenTempFile(const std::string& sReadWrite = "", const std::string& OverridePath = "",
                      const std::string& TempPrefix = "") override;
    bool OpenFile(const std::string& stFileName = "", const std::string& sReadWrite = "",
                  const std::string& OverridePath = "") override;
    void CloseFile() override;
    void DeleteFile() override;
    // Into the folder NewPath (created when missing); the file must be closed.
    bool MoveFile(const std::string& NewPath) override;
    bool CopyFile(const std::string& NewPath) override;
    // Closes the file and renames it inside its folder; an existing file is never replaced.
    bool RenameFile(const std::string& newName) override;

    void ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet = -1,
                       int32_t llgBytesToRead = 0, const std::string& ReadOption = "") override;
    void WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet = -1,
                        const std::string& WriteOption = "") override;

    Date CreateDateTime() const override { return created_; }
    void CreateDateTime(Date value) override;
    Date ModifyDateTime() const override { return modified_; }
    void ModifyDateTime(Date value) override;

    // The recorded error: true and a copy of it when there is one. The record stays.
    bool ReadErrorHandler(std::string& ErrorMsg, int32_t& ErrorNo) const;
    // Action 1 moves the file to the user's trash; any other value deletes it for good. Nothing
    // happens while the file is open. Confirm is accepted for callers; nothing is ever asked.
    void Recycle(int32_t Action = 1, bool Confirm = false);

    // Text in the ANSI code page, one byte per character.
    void ReadData(std::string& stInput, int32_t iOffSet = -1, int32_t llgBytesToRead = 0,
                  const std::string& ReadOption = "");
    // One line at the cursor, ended by CR LF, CR or LF (terminator not included).
    void InputLine(std::string& stInput);
    std::string ReadAllData();
    // Option "A": character 254 becomes CR LF; option "X": the text is hexadecimal byte pairs.
    void WriteData(const std::string& stOutput, int32_t iOffSet = -1,
                   const std::string& WriteOption = "");
    // stOutput and CR LF at the cursor.
    void PrintLine(const std::string& stOutput);

    // ---- CheckedFile
    int LastErrno() const override { return lastErrno_; }
    std::string LastFailure() const override { return failure_; }
    bool LastOpenFoundNoFile() const override { return openFoundNoFile_; }
    void ReplaceContent(const std::vector<uint8_t>& bytes, Date created, Date modified) override;
    size_t ReadAt(uint8_t* to, uint32_t offset, uint32_t size) override;

    // How long OpenFile waits for a lock another process holds before it fails.
    void LockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }
    // Whether CloseFile flushes what was written to the disk (the default). A file that is only
    // a cache of one kept elsewhere, and deleted after use, need not be.
    void FlushOnClose(bool flush) { flushOnClose_ = flush; }

    // The full path of the last file made by SetTempFileInfo.
    const std::string& TempFileName() const { return tempFileName_; }

    // INI operations on the file named by FullFileName (never opened through this object).
    void ReadINI(const std::string& Section, const std::string& ItemName, std::string& Value,
                 const std::string& Default = "");
    IniTable ReadINISection(const Variant& Section);
    void WriteIni(const std::string& Section, const std::string& ItemName,
                  const std::string& Value);
    void DeleteIni(const std::string& Section, const std::string& ItemName);
    void DeleteIniAll(const std::string& Section);

  private:
    // Reads up to count bytes at position, retrying interrupted reads; how many came.
    size_t ReadFully(uint8_t* to, int64_t position, size_t count);
    class SharingCheck;
    std::string Folder() const;
    // The path handed to the system: "\" read as "/".
    std::string SystemPath() const;
    int32_t ResolvePosition(int32_t iOffSet);
    void ReadTimes();
    void WriteTimes();
    void ClearError() {
        errorNo_ = 0;
        errorMsg_.clear();
        lastErrno_ = 0;
        failure_.clear();
        openFoundNoFile_ = false;
    }
    // The checked view's record of a failed system call.
    void Failed(int err, const std::string& what);
    bool OpenFailed(int err, const std::string& what);
    // The error record of a failure caught by a member that records errors.
    void RecordError(const std::string& prefix, const std::exception& e);
    void WriteRaw(int32_t position, const std::vector<uint8_t>& bytes);

    std::string fileName_;
    // The folder; until one is set, the Brisvel home, looked up when first needed.
    mutable std::string folder_;
    mutable bool folderSet_ = false;
    char folderSeparator_ = 0;  // the separator FilePath (set) took off the folder
    int fd_ = -1;
    bool truncateOnClose_ = false, writable_ = false, readable_ = false, written_ = false;
    bool utf16_ = false;
    bool flushOnClose_ = true;
    int32_t cursor_ = 0;
    std::string tempFileName_;
    Date created_, accessed_, modified_;
    int32_t errorNo_ = 0;
    std::string errorMsg_;
    int lastErrno_ = 0;
    std::string failure_;
    bool openFoundNoFile_ = false;
    std::chrono::milliseconds lockWait_ = FileLock::kDefaultWait;
};

}  // namespace brisvel
