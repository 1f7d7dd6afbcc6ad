// cFileRAPI members that work on whole device files (temporary files, folders, delete, move,
// copy, rename), the text members over the positioned transfers, and the INI members, which
// device files do not offer.
#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "common/Text.h"
#include "files/FileText.h"
#include "files/cFileIO.h"
#include "files/cFileRAPI.h"
#include "platform/rapi/Rapi.h"
#include "platform/rapi/Utf16Text.h"

namespace brisvel {
namespace {

constexpr const char* kDeviceTemp = "\\TEMP\\";

}  // namespace

// ---- folders and temporary files ------------------------------------------------------------

// Each level below the path's root in turn; one that cannot be made is passed over.
void cFileRAPI::ValidateDirectory(const std::string& sValidatePath) {
    std::string path = sValidatePath;
    if (path.empty() || path.back() != '\\') path += '\\';
    std::vector<std::string> levels = Split(path, "\\");
    std::string folder = levels.front();
    for (size_t i = 1; i < levels.size(); ++i) {
        if (levels[i].empty()) continue;
        folder += "\\" + levels[i];
        rapi::CeCreateDirectory(rapi::ToUtf16(folder), nullptr);
    }
}

// Every failure is passed over.
void cFileRAPI::ValidateFile(const std::string& sValidateFileName) {
    IgnoreErrors([&] {
        if (OpenFile(sValidateFileName, "RW")) {
            cursor_ = FileSize();
            CloseFile();
        }
    });
}

void cFileRAPI::SetTempFileInfo(const std::string& TempPrefix) {
    cFileIO pcFile;
    pcFile.SetTempFileInfo(TempPrefix);
    tempFileName_ = pcFile.TempFileName();
    if (!tempFileName_.empty()) FullFileName(tempFileName_);
}

bool cFileRAPI::OpenTempFile(const std::string& sReadWrite, const std::string& OverridePath,
                             const std::string& TempPrefix) {
    SetTempFileInfo(TempPrefix);
    if (tempFileName_.empty()) return false;  // no temporary file could be made on the PC
    FilePath(kDeviceTemp);
    ValidateDirectory(kDeviceTemp);
    cursor_ = 0;
    return OpenFile(FullFileName(), sReadWrite, OverridePath);
}

// ---- delete, move, copy, rename -------------------------------------------------------------

bool cFileRAPI::DeleteFile(const std::string& name) {
    return rapi::CeDeleteFile(DeviceName(name)) != 0;
}

bool cFileRAPI::MoveFile(const std::string& source, const std::string& destination) {
    return rapi::CeMoveFile(DeviceName(source), rapi::ToUtf16(destination)) != 0;
}

bool cFileRAPI::CopyFile(const std::string& NewPath) {
    return rapi::CeCopyFile(DeviceName(""), rapi::ToUtf16(NewPath + "\\" + fileName_), false) != 0;
}

// Every failure is passed over: the result is then false and the name stays.
bool cFileRAPI::RenameFile(const std::string& newName) {
    bool renamed = false;
    IgnoreErrors([&] {
        CloseFile();
        // The new name stays in the folder.
        if (newName.empty() || newName.find_first_of("\\/") != std::string::npos) return;
        if (!rapi::CeMoveFile(DeviceName(""), rapi::ToUtf16(FilePath() + newName))) return;
        fileName_ = newName;
        renamed = true;
    });
    return renamed;
}

void cFileRAPI::Recycle(int32_t /*Action*/, bool /*Confirm*/) {
    DeleteFile(FullFileName());
}

// ---- text -----------------------------------------------------------------------------------

void cFileRAPI::ReadData(std::string& stInput, int32_t iOffSet, int32_t llgBytesToRead,
                         const std::string& ReadOption) {
    std::vector<uint8_t> bytes;
    ReadByteArray(bytes, iOffSet, llgBytesToRead, ReadOption);
    stInput = filetext::AnsiText(bytes);
}

std::string cFileRAPI::ReadAllData() {
    std::string text;
    int32_t size = FileSize();
    if (size > 0) ReadData(text, 0, size);
    return text;
}

void cFileRAPI::InputLine(std::string& stInput) {
    stInput.clear();
    ClearError();
    std::vector<uint8_t> line;
    try {
        filetext::ReadLine(*this, 1, line);
        stInput = filetext::AnsiText(line);
    } catch (const std::exception& e) {
        stInput = filetext::AnsiText(line);
        RecordError("InputLine(" + stInput + "):", e);
    }
}

void cFileRAPI::WriteData(const std::string& stOutput, int32_t iOffSet,
                          const std::string& WriteOption) {
    ClearError();
    try {
        std::vector<uint8_t> bytes = filetext::OutputBytes(stOutput, WriteOption, "cFileRAPI");
        WriteByteArray(bytes, iOffSet);
    } catch (const std::exception& e) {
        RecordError("modMain.WriteData():", e);
    }
}

void cFileRAPI::PrintLine(const std::string& stOutput) {
    ClearError();
    try {
        WriteData(stOutput + "\r\n", -1, "");
    } catch (const std::exception& e) {
        RecordError("modMain.PrintLine():", e);
    }
}

// ---- INI ------------------------------------------------------------------------------------

void cFileRAPI::ReadINI(const std::string& /*Section*/, const std::string& /*ItemName*/,
                        std::string& Value, const std::string& Default) {
    Value = Default;
    Raise(errFileNotFound, "IniFile::ReadIni", FullFileName() + " not Found");
}

IniTable cFileRAPI::ReadINISection(const Variant& /*Section*/) {
    Raise(errFileNotFound, "IniFile::ReadIni", FullFileName() + " not Found");
}

void cFileRAPI::WriteIni(const std::string& /*Section*/, const std::string& /*ItemName*/,
                         const std::string& /*Value*/) {
    Raise(errPathAccess, "IniFile::WriteIni", FullFileName() + " is a device file: no INI entries");
}

void cFileRAPI::DeleteIni(const std::string& /*Section*/, const std::string& /*ItemName*/) {
    Raise(errPathAccess, "IniFile::DeleteIni",
          FullFileName() + " is a device file: no INI entries");
}

void cFileRAPI::DeleteIniAll(const std::string& /*Section*/) {
    Raise(errPathAccess, "IniFile::DeleteIniAll",
          FullFileName() + " is a device file: no INI entries");
}

}  // namespace brisvel
