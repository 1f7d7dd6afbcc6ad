// cFileRAPI: a file on the Pocket PC as an IPCFile, every operation carried out on the device
// over this process's device connection, with cFileIO's own members. The device file pointer is
// remembered, so sequential transfers cost no positioning call.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "brisvel/IPCFile.h"
#include "brisvel/Variant.h"
#include "files/IniFile.h"

namespace brisvel {

class cFileRAPI : public IPCFile, public Object {
  public:
    // The error OpenFile records when the device connection is closed or lost.
    static constexpr int32_t kConnectionClosedNo = -2147014795;  // 0x80072775
    static constexpr const char* kConnectionClosedMsg = "Connection to ActiveSync has been closed.";
    // Bytes moved by one device read or write; larger transfers take several. Each is a round
    // trip to the device, and the blocks cFilePPC moves (a twentieth of a file above 1 MB) stay
    // within one up to files of 20 MB.
    static constexpr uint32_t kTransferBlock = 1024 * 1024;

    cFileRAPI() = default;
    // Releases the device handle of a file left open, without the cut at the cursor that
    // CloseFile makes: the users close their files themselves.
    ~cFileRAPI() override;
    cFileRAPI(const cFileRAPI&) = delete;
    cFileRAPI& operator=(const cFileRAPI&) = delete;

    void Reset() override { cursor_ = 0; }
    void SetCursorPos(int32_t position) override { cursor_ = position; }
    int32_t CurrentPos() const override { return cursor_; }
    bool IsEOF() override { return cursor_ >= FileSize(); }
    int32_t FileSize() override;

    // Device names: "\" between folders ("/" also splits). The folder starts empty.
    std::string FullFileName() const override;
    void FullFileName(const std::string& stFileName) override;
    std::string FileName() const override { return fileName_; }
    std::string FileNameNoExt() const override;
    std::string FilePath() const override;
    void FilePath(const std::string& path) override;
    std::string FileExt() const override;
    void FileExt(const std::string& extension) override;
    // Creates each level of the device path below its root; failures are passed over.
    void ValidateDirectory(const std::string& sValidatePath) override;
    void ValidateFile(const std::string& sValidateFileName) override;

    bool IsOpen() const override { return handle_ != kClosed; }
    // An empty file in the PC's TEMP folder, made this object's file (as cFileIO does).
    void SetTempFileInfo(const std::string& TempPrefix = "") override;
    // Opens the PC temporary file's name in \TEMP\ on the device (the folder made when missing).
    bool OpenTempFile(const std::string& sReadWrite = "", const std::string& OverridePath = "",
                      const std::string& TempPrefix = "") override;
    // "W" empties the file at open; "", "RW" and "WR" open or create it; others open it to read.
    // A failure is recorded (ReadErrorHandler) with the device's and the connection's error.
    bool OpenFile(const std::string& stFileName = "", const std::string& sReadWrite = "",
                  const std::string& OverridePath = "") override;
    void CloseFile() override;
    // Deletes FullFileName without closing it; the result is dropped.
    void DeleteFile() override { DeleteFile(""); }
    // The file named (empty: FullFileName), left open if it is; true when the device deleted it.
    bool DeleteFile(const std::string& name);
    // Renames FullFileName to the full device name NewPath; this object's name stays.
    bool MoveFile(const std::string& NewPath) override { return MoveFile("", NewPath); }
    bool MoveFile(const std::string& source, const std::string& destination);
    // Copies into the device folder NewPath, replacing a file of the same name there.
    bool CopyFile(const std::string& NewPath) override;
    bool RenameFile(const std::string& newName) override;

    void ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet = -1,
                       int32_t llgBytesToRead = 0, const std::string& ReadOption = "") override;
    void WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet = -1,
                        const std::string& WriteOption = "") override;

    // Local dates on the device's clock, read at every open; setting one writes all three.
    Date CreateDateTime() const override { return created_; }
    void CreateDateTime(Date value) override;
    Date ModifyDateTime() const override { return modified_; }
    void ModifyDateTime(Date value) override;
    Date AccessDateTime() const { return accessed_; }
    // Sets the three dates at once and writes them to the open file (a zero date leaves that one).
    void FileTimes(Date created, Date accessed, Date modified);

    bool ReadErrorHandler(std::string& ErrorMsg, int32_t& ErrorNo) const;
    // Deletes the device file; Action and Confirm have no effect and nothing is reported.
    void Recycle(int32_t Action = 1, bool Confirm = false);

    void ReadData(std::string& stInput, int32_t iOffSet = -1, int32_t llgBytesToRead = 0,
                  const std::string& ReadOption = "");
    void InputLine(std::string& stInput);
    std::string ReadAllData();
    void WriteData(const std::string& stOutput, int32_t iOffSet = -1,
                   const std::string& WriteOption = "");
    void PrintLine(const std::string& stOutput);

    const std::string& TempFileName() const { return tempFileName_; }
    // The device handle of the open file; the device interface's invalid handle when closed.
    int32_t Handle() const { return handle_; }

    // INI files are not read or written on the device: each raises at once.
    void ReadINI(const std::string& Section, const std::string& ItemName, std::string& Value,
                 const std::string& Default = "");
    IniTable ReadINISection(const Variant& Section);
    void WriteIni(const std::string& Section, const std::string& ItemName,
                  const std::string& Value);
    void DeleteIni(const std::string& Section, const std::string& ItemName);
    void DeleteIniAll(const std::string& Section);

  private:
    static constexpr int32_t kClosed = -1;

    std::u16string DeviceName(const std::string& name) const;
    int32_t ResolvePosition(int32_t iOffSet);
    // Puts the device file pointer at the cursor unless it was left there.
    void PositionDevice();
    void ReadTimes();
    void WriteTimes();
    void RecordOpenFailure();
    void ClearError() {
        errorNo_ = 0;
        errorMsg_.clear();
    }
    void RecordError(const std::string& prefix, const std::exception& e);

    std::string fileName_;
    std::string folder_;
    int32_t handle_ = kClosed;
    bool writable_ = false;
    int32_t cursor_ = 0;
    int32_t devicePos_ = 0;  // where the last transfer or positioning left the device pointer
    std::string tempFileName_;
    Date created_, accessed_, modified_;
    int32_t errorNo_ = 0;
    std::string errorMsg_;
};

}  // namespace brisvel
