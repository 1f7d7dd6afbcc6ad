// A recorded HotSync session (*.net.json: a JSON array of {"type": "read" | "write", "data":
// hex}, what a desktop read from and wrote to a handheld) read and decoded into its conversation:
// the handshake, then every DLP request and answer with its decoded arguments. Whatever does not
// decode is kept as a line that says so, with its offset.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dlp/Dlp.h"

namespace brisvel::netsync {

struct RecordedChunk {
    bool fromDesktop = false;  // "write"; else "read"
    dlp::Bytes data;
};

// Raises kErrMalformed naming the file and the offset when it is not a recording.
std::vector<RecordedChunk> LoadRecording(const std::string& path);
std::vector<RecordedChunk> ParseRecording(const std::string& text, const std::string& path);

struct DecodedArg {
    std::string name, value;
    bool number = false;  // value is a decimal number (unquoted in JSON)
};

struct DecodedMessage {
    bool fromDesktop = false;
    int xid = -1;
    std::string function;  // "handshake", "ReadRecord", ...
    std::string error;     // answers only: "none", "not found", ...
    std::vector<DecodedArg> args;
    std::string problem;  // what did not decode; empty when it did
    size_t offset = 0;    // of the datagram in its direction's byte stream
};

std::vector<DecodedMessage> DecodeSession(const std::vector<RecordedChunk>& chunks);
// One line per message: direction, xid, function, error, arguments.
void PrintSession(const std::vector<DecodedMessage>& messages, std::ostream& out);
// A JSON list of objects with the keys dir, xid, function, error and args (and problem, offset).
void PrintSessionJson(const std::vector<DecodedMessage>& messages, std::ostream& out);

}  // namespace brisvel::netsync
