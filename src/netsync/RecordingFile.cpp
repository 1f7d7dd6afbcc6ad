// Reading recorded sessions: exactly the JSON shape the recordings have, no more of JSON.
#include <cctype>
#include <fstream>
#include <sstream>

#include "brisvel/Error.h"
#include "netsync/SessionDecode.h"

namespace brisvel::netsync {
namespace {

// Reads a recording in one pass from left to right, with no tree of values in between:
// ParseRecording walks the array, ReadChunk takes one object, and FromHex turns its data into
// bytes. They share one cursor, whose position moves only forward and is quoted in each parse
// error. The accepted form is an array of objects such as {"type": "write", "data": "9001"}, with
// blanks allowed between the tokens. The first departure from it raises, so no partial list is
// returned.
class JsonCursor {
  public:
    // Both strings are held by reference and must outlive the cursor.
    JsonCursor(const std::string& text, const std::string& path) : text_(text), path_(path) {}

    [[noreturn]] void Fail(const std::string& what) const {
        Raise(dlp::kErrMalformed, "NetSync",
              path_ + ": offset " + std::to_string(at_) + ": " + what + "; not a recorded session");
    }
    // The cast matters: std::isspace is undefined for a negative char, which a byte above 0x7F can
    // be.
    void Blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    // Blanks are skipped even when c is not found; otherwise the position stays, so a caller can
    // try another character.
    bool Take(char c) {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    void Expect(char c) {
        if (!Take(c)) Fail(std::string("'") + c + "' expected");
    }
    std::string String() {
        Expect('"');
        const size_t end = text_.find('"', at_);
        if (end == std::string::npos) Fail("unterminated string");
        std::string value = text_.substr(at_, end - at_);
        // The search above stops at an escaped quote too, but the piece cut off there ends in a
        // backslash, so it is refused here.
        if (value.find('\\') != std::string::npos) Fail("escapes are not expected");
        at_ = end + 1;
        return value;
    }
    bool AtEnd() {
        Blanks();
        return at_ == text_.size();
    }

  private:
    const std::string& text_;
    const std::string& path_;
    size_t at_ = 0;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

dlp::Bytes FromHex(const std::string& hex, const JsonCursor& cursor) {
    if (hex.size() % 2 != 0) cursor.Fail("hex data of odd length");
    dlp::Bytes out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) cursor.Fail("not a hex digit in the data");
        // "9a" gives 9 * 16 + 10 = 154.
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return out;
}

RecordedChunk ReadChunk(JsonCursor& in) {
    RecordedChunk chunk;
    bool haveType = false, haveData = false;
    in.Expect('{');
    // The keys may come in either order, and a repeated key replaces the earlier value. After a
    // comma another key must follow, so a trailing comma fails.
    do {
        const std::string key = in.String();
        in.Expect(':');
        const std::string value = in.String();
        if (key == "type") {
            if (value != "read" && value != "write") in.Fail("type \"" + value + "\"");
            chunk.fromDesktop = value == "write";
            haveType = true;
        } else if (key == "data") {
            chunk.data = FromHex(value, in);
            haveData = true;
        } else {
            in.Fail("unknown key \"" + key + "\"");
        }
    } while (in.Take(','));
    in.Expect('}');
    if (!haveType || !haveData) in.Fail("a chunk without its type or data");
    return chunk;
}

}  // namespace

std::vector<RecordedChunk> ParseRecording(const std::string& text, const std::string& path) {
    JsonCursor in(text, path);
    std::vector<RecordedChunk> chunks;
    in.Expect('[');
    // An empty array is a valid recording with no chunks.
    if (!in.Take(']')) {
        do chunks.push_back(ReadChunk(in));
        while (in.Take(','));
        in.Expect(']');
    }
    if (!in.AtEnd()) in.Fail("text after the array");
    return chunks;
}

std::vector<RecordedChunk> LoadRecording(const std::string& path) {
    // Binary mode keeps line ends as they are, so the offsets in error messages match the bytes of
    // the file.
    std::ifstream file(path, std::ios::binary);
    if (!file) Raise(errFileNotFound, "NetSync", path + ": cannot be read");
    std::ostringstream text;
    // An empty file leaves the text empty, and the parser then fails at offset 0 because '[' is
    // missing.
    text << file.rdbuf();
    return ParseRecording(text.str(), path);
}

}  // namespace brisvel::netsync
