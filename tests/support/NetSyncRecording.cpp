// Reading recorded HotSync sessions; see NetSyncRecording.h. The reader takes exactly the shape
// the recordings have, no more of JSON.
#include "NetSyncRecording.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace brisvel::test {

namespace {

class JsonCursor {
  public:
    JsonCursor(std::string text, std::string path)
        : text_(std::move(text)), path_(std::move(path)) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(path_ + ": offset " + std::to_string(at_) + ": " + what);
    }
    void Blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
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
        if (value.find('\\') != std::string::npos) Fail("escapes are not expected");
        at_ = end + 1;
        return value;
    }
    bool AtEnd() {
        Blanks();
        return at_ == text_.size();
    }

  private:
    std::string text_, path_;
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
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return out;
}

RecordedChunk ReadChunk(JsonCursor& in) {
    RecordedChunk chunk;
    bool haveType = false, haveData = false;
    in.Expect('{');
    do {
        const std::string key = in.String();
        in.Expect(':');
        const std::string value = in.String();
        if (key == "type") {
            if (value != "read" && value != "write") in.Fail("type \"" + value + "\"");
            chunk.write = value == "write";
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

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(path + ": cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::vector<RecordedChunk> LoadRecording(const std::string& path) {
    JsonCursor in(ReadWhole(path), path);
    std::vector<RecordedChunk> chunks;
    in.Expect('[');
    if (!in.Take(']')) {
        do chunks.push_back(ReadChunk(in));
        while (in.Take(','));
        in.Expect(']');
    }
    if (!in.AtEnd()) in.Fail("text after the array");
    return chunks;
}

RecordedDatagrams SplitDatagrams(const std::vector<RecordedChunk>& chunks) {
    dlp::DatagramReader reads, writes;
    RecordedDatagrams out;
    dlp::Datagram datagram;
    for (const RecordedChunk& chunk : chunks) {
        dlp::DatagramReader& reader = chunk.write ? writes : reads;
        reader.Feed(chunk.data);
        while (reader.Next(datagram)) (chunk.write ? out.writes : out.reads).push_back(datagram);
    }
    if (reads.Pending() != 0 || writes.Pending() != 0)
        throw std::runtime_error("recording ends inside a datagram");
    return out;
}

std::vector<RecordedExchange> LoadRecordedSession(const std::string& path) {
    const RecordedDatagrams datagrams = SplitDatagrams(LoadRecording(path));
    // The handshake takes three reads and two writes.
    if (datagrams.reads.size() < 3 || datagrams.writes.size() < 2)
        throw std::runtime_error(path + ": no whole handshake");
    const size_t requests = datagrams.writes.size() - 2, answers = datagrams.reads.size() - 3;
    if (requests != answers)
        throw std::runtime_error(path + ": " + std::to_string(requests) + " requests but " +
                                 std::to_string(answers) + " answers");
    std::vector<RecordedExchange> exchanges;
    for (size_t i = 0; i < requests; ++i) {
        const dlp::Datagram& request = datagrams.writes[i + 2];
        const dlp::Datagram& answer = datagrams.reads[i + 3];
        exchanges.push_back({request.payload, answer.payload, request.xid, answer.xid});
    }
    return exchanges;
}

std::string NetSyncFixturesDir() {
    const std::string dir = BRISVEL_NETSYNC_FIXTURES_DIR;
    return std::filesystem::is_directory(dir) ? dir : std::string();
}

std::vector<std::string> NetSyncRecordings() {
    std::vector<std::string> paths;
    const std::string dir = NetSyncFixturesDir();
    if (dir.empty()) return paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 9 && name.ends_with(".net.json")) paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string NetSyncRecording(const std::string& name) {
    const std::string dir = NetSyncFixturesDir();
    if (dir.empty() || !std::filesystem::is_regular_file(dir + "/" + name)) return {};
    return dir + "/" + name;
}

}  // namespace brisvel::test
