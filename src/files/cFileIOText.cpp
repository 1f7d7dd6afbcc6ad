// cFileIO text members: bytes read and written as text in the ANSI code page, one byte per
// character, and lines ended by CR LF, CR or LF.
#include <algorithm>
#include <cmath>

#include "brisvel/Error.h"
#include "encoding/AnsiCodePage.h"
#include "files/cFileIO.h"

namespace brisvel {
namespace {

std::string AsText(const std::vector<uint8_t>& bytes) {
    return AnsiCodePage::Decode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the line ends in a chunk: the first CR LF, else the first CR, else the first LF.
bool FindTerminator(const std::vector<uint8_t>& chunk, size_t& at, size_t& length) {
    for (size_t i = 0; i + 1 < chunk.size(); ++i)
        if (chunk[i] == '\r' && chunk[i + 1] == '\n') {
            at = i;
            length = 2;
            return true;
        }
    for (uint8_t end : {uint8_t{'\r'}, uint8_t{'\n'}}) {
        auto it = std::find(chunk.begin(), chunk.end(), end);
        if (it != chunk.end()) {
            at = static_cast<size_t>(it - chunk.begin());
            length = 1;
            return true;
        }
    }
    return false;
}

}  // namespace

void cFileIO::ReadData(std::string& stInput, int32_t iOffSet, int32_t llgBytesToRead,
                       const std::string& ReadOption) {
    std::vector<uint8_t> bytes;
    ReadByteArray(bytes, iOffSet, llgBytesToRead, ReadOption);
    stInput = AsText(bytes);
}

std::string cFileIO::ReadAllData() {
    std::string text;
    int32_t size = FileSize();
    if (size > 0) ReadData(text, 0, size);
    return text;
}

void cFileIO::InputLine(std::string& stInput) {
    stInput.clear();
    ClearError();
    std::vector<uint8_t> line;
    try {
        const int32_t size = FileSize();
        const int32_t width = utf16_ ? 2 : 1;
        while (cursor_ < size) {
            std::vector<uint8_t> chunk;
            ReadByteArray(chunk, -1, 100 * width);
            if (chunk.empty()) break;  // nothing more can be read: the line ends here
            size_t at = 0, length = 0;
            if (FindTerminator(chunk, at, length)) {
                line.insert(line.end(), chunk.begin(), chunk.begin() + static_cast<long>(at));
                cursor_ -= static_cast<int32_t>(chunk.size() - at) * width;
                cursor_ += static_cast<int32_t>(length) * width;
                break;
            }
            line.insert(line.end(), chunk.begin(), chunk.end());
        }
        std::erase_if(line, [](uint8_t b) { return b == '\r' || b == '\n'; });
        stInput = AsText(line);
    } catch (const std::exception& e) {
        stInput = AsText(line);
        RecordError("InputLine(" + stInput + "):", e);
    }
}

void cFileIO::WriteData(const std::string& stOutput, int32_t iOffSet,
                        const std::string& WriteOption) {
    ClearError();
    try {
        std::string text = AnsiCodePage::Encode(stOutput);
        if (WriteOption.find('A') != std::string::npos) {
            std::string expanded;
            for (char c : text) {
                if (static_cast<uint8_t>(c) == 254)
                    expanded += "\r\n";
                else
                    expanded.push_back(c);
            }
            text = std::move(expanded);
        }
        std::vector<uint8_t> bytes;
        if (WriteOption.find('X') != std::string::npos) {
            // Two hexadecimal digits per byte; the count is half the length rounded to even, a
            // last lone digit giving a byte of its own value.
            size_t count = static_cast<size_t>(std::nearbyint(text.size() / 2.0));
            for (size_t i = 0; i < count; ++i) {
                int high = HexDigit(text[2 * i]);
                int low = 2 * i + 1 < text.size() ? HexDigit(text[2 * i + 1]) : -2;
                if (high < 0 || low == -1) Raise(errTypeMismatch, "cFileIO");
                bytes.push_back(static_cast<uint8_t>(low == -2 ? high : high * 16 + low));
            }
        } else {
            bytes.assign(text.begin(), text.end());
        }
        WriteRaw(ResolvePosition(iOffSet), bytes);
    } catch (const std::exception& e) {
        RecordError("modMain.WriteData():", e);
    }
}

void cFileIO::PrintLine(const std::string& stOutput) {
    ClearError();
    try {
        WriteData(stOutput + "\r\n", -1, "");
    } catch (const std::exception& e) {
        RecordError("modMain.PrintLine():", e);
    }
}

}  // namespace brisvel
