// cFileIO text members: bytes read and written as text in the ANSI code page, one byte per
// character, and lines ended by CR LF, CR or LF.
#include "files/FileText.h"
#include "files/cFileIO.h"

namespace brisvel {

using filetext::AnsiText;

// Failures are left to ReadByteArray; whatever bytes it leaves, even none, replace the old text in
// stInput.
void cFileIO::ReadData(std::string& stInput, int32_t iOffSet, int32_t llgBytesToRead,
                       const std::string& ReadOption) {
    std::vector<uint8_t> bytes;
    ReadByteArray(bytes, iOffSet, llgBytesToRead, ReadOption);
    stInput = AnsiText(bytes);
}

std::string cFileIO::ReadAllData() {
    std::string text;
    // A zero or negative size skips the read, so the result is then empty text.
    int32_t size = FileSize();
    if (size > 0) ReadData(text, 0, size);
    return text;
}

void cFileIO::InputLine(std::string& stInput) {
    stInput.clear();
    ClearError();
    // Declared outside the try so that the handler can still reach the bytes gathered before a
    // failure.
    std::vector<uint8_t> line;
    try {
        filetext::ReadLine(*this, utf16_ ? 2 : 1, line);
        stInput = AnsiText(line);
    } catch (const std::exception& e) {
        // The caller keeps the part of the line read so far, and the recorded error quotes it.
        stInput = AnsiText(line);
        RecordError("InputLine(" + stInput + "):", e);
    }
}

void cFileIO::WriteData(const std::string& stOutput, int32_t iOffSet,
                        const std::string& WriteOption) {
    ClearError();
    try {
        // The bytes are made before the position is resolved, so a failed conversion writes
        // nothing.
        std::vector<uint8_t> bytes = filetext::OutputBytes(stOutput, WriteOption, "cFileIO");
        WriteRaw(ResolvePosition(iOffSet), bytes);
    } catch (const std::exception& e) {
        RecordError("modMain.WriteData():", e);
    }
}
void cFileIO::PrintLine(const std::string& stOutput) {
    ClearError();
    try {
        // Text and line end go out in one write; WriteData records a failed write itself, under
        // its own name.
        WriteData(stOutput + "\r\n", -1, "");
    } catch (const std::exception& e) {
        RecordError("modMain.PrintLine():", e);
    }
}

}  // namespace brisvel
