// Reading recorded HotSync sessions (netsync's reader) as tests use them; see NetSyncRecording.h.
#include "NetSyncRecording.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "brisvel/Error.h"
#include "netsync/SessionDecode.h"

namespace brisvel::test {

// Turns a recorded session into chunks, datagrams and request/answer pairs, and replays its reads
// as a byte stream. LoadRecording converts the reader's Error to std::runtime_error;
// SplitDatagrams reassembles each direction, and LoadRecordedSession drops the handshake and pairs
// the rest by position. RecordedWire works on the raw chunks instead, so the code under test does
// its own reassembly. The lookup helpers return empty results when the folder or file is absent.
std::vector<RecordedChunk> LoadRecording(const std::string& path) {
    std::vector<RecordedChunk> chunks;
    try {
        for (netsync::RecordedChunk& chunk : netsync::LoadRecording(path))
            chunks.push_back({chunk.fromDesktop, std::move(chunk.data)});
    } catch (const Error& e) {
        throw std::runtime_error(e.Description());
    }
    return chunks;
}

// Each direction has its own reader because a datagram may span several chunks, with chunks of the
// other direction in between. The inner loop takes out all datagrams a chunk completes before the
// next is fed.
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
    // The size check above keeps these unsigned subtractions from wrapping. With 12 reads and 11
    // writes there are 9 of each, and the first pair is writes[2] with reads[3].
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
    // Directory iteration has no defined order; sorting keeps test runs comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string NetSyncRecording(const std::string& name) {
    const std::string dir = NetSyncFixturesDir();
    if (dir.empty() || !std::filesystem::is_regular_file(dir + "/" + name)) return {};
    return dir + "/" + name;
}

RecordedWire::RecordedWire(const std::vector<RecordedChunk>& chunks) {
    for (const RecordedChunk& chunk : chunks)
        if (!chunk.write) reads_.push_back(chunk.data);
}

// Hands out at most one chunk per call and ignores the timeout. A 10-byte chunk read with size 4
// gives 4, 4 and 2 bytes, and at_ returns to 0 as next_ moves on. Empty chunks are skipped because
// a result of 0 means the end of the stream.
size_t RecordedWire::ReadSome(uint8_t* into, size_t size, platform::Millis) {
    while (next_ < reads_.size() && reads_[next_].empty()) ++next_;  // an empty chunk is no read
    if (next_ == reads_.size()) return 0;
    const dlp::Bytes& chunk = reads_[next_];
    const size_t n = std::min(size, chunk.size() - at_);
    std::memcpy(into, chunk.data() + at_, n);
    at_ += n;
    if (at_ == chunk.size()) ++next_, at_ = 0;
    return n;
}

void RecordedWire::WriteAll(std::span<const uint8_t> bytes) {
    written.insert(written.end(), bytes.begin(), bytes.end());
}

dlp::Bytes RecordedWrites(const std::vector<RecordedChunk>& chunks) {
    dlp::Bytes bytes;
    for (const RecordedChunk& chunk : chunks)
        if (chunk.write) bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
    return bytes;
}

}  // namespace brisvel::test
