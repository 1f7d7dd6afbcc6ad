// IPCFile: one named file (folder plus name) opened in a mode, read and written as byte arrays at a
// cursor the object keeps, with its creation and modification dates. Local files, files on a
// Pocket PC and Pocket PC PDB files worked on through a local copy all implement it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisvel/Date.h"
#include "brisvel/Export.h"

namespace brisvel {

class BRISVEL_EXPORT IPCFile {
  public:
    virtual ~IPCFile() = default;

    virtual void Reset() = 0;
    virtual void SetCursorPos(int32_t position) = 0;
    virtual int32_t CurrentPos() const = 0;
    virtual bool IsEOF() = 0;
    // Size of the open file; -1 when none is open.
    virtual int32_t FileSize() = 0;
    virtual std::string FullFileName() const = 0;
    virtual void FullFileName(const std::string& stFileName) = 0;
    virtual std::string FileName() const = 0;
    virtual std::string FileNameNoExt() const = 0;
    virtual std::string FilePath() const = 0;
    virtual void FilePath(const std::string& path) = 0;
    virtual std::string FileExt() const = 0;
    virtual void FileExt(const std::string& extension) = 0;
    virtual void ValidateDirectory(const std::string& sValidatePath) = 0;
    virtual void ValidateFile(const std::string& sValidateFileName) = 0;
    virtual bool IsOpen() const = 0;
    virtual void SetTempFileInfo(const std::string& TempPrefix = "") = 0;
    virtual bool OpenTempFile(const std::string& sReadWrite = "",
                              const std::string& OverridePath = "",
                              const std::string& TempPrefix = "") = 0;
    // Modes: "", "RW", "WR" read-write (created when missing); "W" write-only; anything else
    // read-only. A writable file is cut at the cursor when it closes.
    virtual bool OpenFile(const std::string& stFileName = "", const std::string& sReadWrite = "",
                          const std::string& OverridePath = "") = 0;
    virtual void CloseFile() = 0;
    virtual void DeleteFile() = 0;
    virtual bool MoveFile(const std::string& NewPath) = 0;
    virtual bool CopyFile(const std::string& NewPath) = 0;
    virtual bool RenameFile(const std::string& newName) = 0;
    // iOffSet -1 is the cursor; other negatives are 0.
    virtual void ReadByteArray(std::vector<uint8_t>& ByteArray, int32_t iOffSet = -1,
                               int32_t llgBytesToRead = 0, const std::string& ReadOption = "") = 0;
    virtual void WriteByteArray(const std::vector<uint8_t>& ByteArray, int32_t iOffSet = -1,
                                const std::string& WriteOption = "") = 0;
    virtual Date CreateDateTime() const = 0;
    virtual void CreateDateTime(Date value) = 0;
    virtual Date ModifyDateTime() const = 0;
    virtual void ModifyDateTime(Date value) = 0;
};

}  // namespace brisvel
