// Recorded HotSync sessions (*.net.json: a JSON array of {"type": "read" | "write", "data": hex},
// what the desktop read from and wrote to the handheld) as chunks, datagrams and exchanges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dlp/NetSyncFrame.h"
#include "platform/net/Socket.h"

namespace brisvel::test {

struct RecordedChunk {
    bool write = false;  // written by the desktop; else read from the handheld
    dlp::Bytes data;
};

// The chunks of a recording in order; raises std::runtime_error naming the file and the place
// for a file that is not of this shape.
std::vector<RecordedChunk> LoadRecording(const std::string& path);

// Each direction's byte stream split into data datagrams.
struct RecordedDatagrams {
    std::vector<dlp::Datagram> reads, writes;
};
RecordedDatagrams SplitDatagrams(const std::vector<RecordedChunk>& chunks);

// One DLP call: the desktop's request, the handheld's answer (payloads only) and their xids.
struct RecordedExchange {
    dlp::Bytes request, response;
    uint8_t xid = 0;          // the request's
    uint8_t responseXid = 0;  // the answer's (the same on every device recorded so far)
};

// The handshake's datagrams: read, write, read, write, read.
inline constexpr size_t kHandshakeDatagrams = 5;

// The DLP calls after the handshake, requests and answers paired in order; raises
// std::runtime_error when the handshake is not there or the two sides do not pair up.
std::vector<RecordedExchange> LoadRecordedSession(const std::string& path);

// The folder of the recordings; "" when it is absent (tests then skip).
std::string NetSyncFixturesDir();
// The recordings in it (full paths, sorted); empty when the folder is absent.
std::vector<std::string> NetSyncRecordings();
// The path of one recording by file name ("read-memo-test.net.json"); "" when it is absent.
std::string NetSyncRecording(const std::string& name);

// A byte stream that hands out the recorded reads (in chunks as recorded; then end of file) and
// keeps what is written, for replaying a recording against the desktop's side.
class RecordedWire final : public platform::Wire {
  public:
    explicit RecordedWire(const std::vector<RecordedChunk>& chunks);
    size_t ReadSome(uint8_t* into, size_t size, platform::Millis timeout) override;
    void WriteAll(std::span<const uint8_t> bytes) override;
    dlp::Bytes written;

  private:
    std::vector<dlp::Bytes> reads_;
    size_t next_ = 0, at_ = 0;
};

// What the recorded desktop wrote, as one byte stream.
dlp::Bytes RecordedWrites(const std::vector<RecordedChunk>& chunks);

}  // namespace brisvel::test
