// The text members' shared steps: ANSI text, lines ended by CR LF, CR or LF, WriteData's options,
// and error records.
#include "files/FileText.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "brisvel/Error.h"
#include "encoding/AnsiCodePage.h"

namespace brisvel::filetext {
namespace {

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

std::string AnsiText(const std::vector<uint8_t>& bytes) {
    return AnsiCodePage::Decode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ReadLine(IPCFile& file, int32_t width, std::vector<uint8_t>& line) {
    const int32_t size = file.FileSize();
    while (file.CurrentPos() < size) {
        std::vector<uint8_t> chunk;
        file.ReadByteArray(chunk, -1, 100 * width);
        if (chunk.empty()) break;  // nothing more can be read: the line ends here
        size_t at = 0, length = 0;
        if (FindTerminator(chunk, at, length)) {
            line.insert(line.end(), chunk.begin(), chunk.begin() + static_cast<long>(at));
            int32_t back = static_cast<int32_t>(chunk.size() - at) * width;
            file.SetCursorPos(file.CurrentPos() - back + static_cast<int32_t>(length) * width);
            break;
        }
        line.insert(line.end(), chunk.begin(), chunk.end());
    }
    std::erase_if(line, [](uint8_t b) { return b == '\r' || b == '\n'; });
}

std::vector<uint8_t> OutputBytes(const std::string& stOutput, const std::string& WriteOption,
                                 const char* source) {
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
    if (WriteOption.find('X') == std::string::npos) return {text.begin(), text.end()};
    // Two hexadecimal digits per byte; the count is half the length rounded to even, a last lone
    // digit giving a byte of its own value.
    std::vector<uint8_t> bytes;
    size_t count = static_cast<size_t>(std::nearbyint(text.size() / 2.0));
    for (size_t i = 0; i < count; ++i) {
        int high = HexDigit(text[2 * i]);
        int low = 2 * i + 1 < text.size() ? HexDigit(text[2 * i + 1]) : -2;
        if (high < 0 || low == -1) Raise(errTypeMismatch, source);
        bytes.push_back(static_cast<uint8_t>(low == -2 ? high : high * 16 + low));
    }
    return bytes;
}

void RecordCaught(const std::string& prefix, const std::exception& e, int32_t& ErrorNo,
                  std::string& ErrorMsg) {
    if (const auto* error = dynamic_cast<const Error*>(&e)) {
        ErrorNo = error->Number();
        ErrorMsg = prefix + error->Description();
    } else if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        ErrorNo = 7;
        ErrorMsg = prefix + "Out of memory";
    } else {
        ErrorNo = errApplication;
        ErrorMsg = prefix + e.what();
    }
}

bool ReportRecorded(const std::string& recordedMsg, int32_t recordedNo, std::string& ErrorMsg,
                    int32_t& ErrorNo) {
    ErrorMsg = recordedMsg;
    ErrorNo = recordedMsg.empty() ? 0 : recordedNo;
    return !recordedMsg.empty();
}

}  // namespace brisvel::filetext
