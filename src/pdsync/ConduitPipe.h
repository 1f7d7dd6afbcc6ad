// What the HotSync manager and a conduit's component process (brisvel -Embedding) say to each
// other over the component's standard input and output. Each message is a kind byte, a payload
// length (4, big-endian, at most kMaxMessage) and the payload.
//
//   manager -> component: kStart (the sync context), kCall (a component call), kDlpAnswer, kQuit
//   component -> manager: kReady (once, at start), kReturn (a call's result), kLog (a HotSync log
//                         entry), kDlpRequest (a DLP request for the handheld)
//
// While a call runs, the component may send any number of kLog and kDlpRequest messages; the
// manager answers every kDlpRequest with one kDlpAnswer (a DLP response, possibly an error it
// made itself) before the component goes on. The call ends with kReturn.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brisvel/Date.h"

namespace brisvel::pdsync {

inline constexpr uint32_t kMaxMessage = 0x200000;

enum class PipeKind : uint8_t {
    kReady = 'Y',
    kStart = 'S',
    kCall = 'C',
    kReturn = 'R',
    kLog = 'L',
    kDlpRequest = 'D',
    kDlpAnswer = 'A',
    kQuit = 'Q',
};

struct PipeMessage {
    PipeKind kind = PipeKind::kQuit;
    std::vector<uint8_t> payload;
};

// Blocking reads and writes of whole messages on file descriptors. Read raises brisvel::Error
// (errDeviceIo) when the other end closed, sent a message that does not parse, or (with a
// time-out) said nothing in time; Write raises when the other end is gone.
class MessagePipe {
  public:
    MessagePipe(int readFd, int writeFd) : read_(readFd), write_(writeFd) {}
    void Write(const PipeMessage& message);
    PipeMessage Read(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // True once a Read found the other end closed between two messages (the orderly end of a
    // conversation, as opposed to a message cut short).
    bool PeerClosed() const { return peerClosed_; }

  private:
    int read_, write_;
    bool peerClosed_ = false;
    bool writeNotSocket_ = false;  // write_ turned out to be a pipe: sent to without send()
};

// The sync context a conduit runs in.
struct SyncStart {
    int32_t creatorId = 0;
    int32_t secondCode = 0;  // the database type a conduit's new databases get
    std::string userName;
    uint32_t userId = 0;
    Date deviceTime;
};

enum class ComponentOp : uint8_t {
    kBeginProcess = 1,
    kConfigureConduit = 2,
    kGetConduitInfo = 3,
    kCfgConduit = 4,
};

// A component call's arguments, each a 32-bit number or a text, in the operation's order.
struct CallArg {
    bool isText = false;
    int32_t number = 0;
    std::string text;
};

struct ComponentCall {
    ComponentOp op = ComponentOp::kBeginProcess;
    std::vector<CallArg> args;
};

// A call's result: nothing, true/false, a 32-bit number, a 64-bit floating point number, a text.
struct CallResult {
    enum class Type : uint8_t {
        kEmpty = 0,
        kBool = 1,
        kLong = 2,
        kDouble = 3,
        kText = 4
    } type = Type::kEmpty;
    bool boolean = false;
    int32_t number = 0;
    double real = 0;
    std::string text;
};

struct LogMessage {
    std::string text;
    int32_t activity = -1, a = -1, b = 0;
};

// Payload forms; the decoders raise errDeviceIo naming the message for a payload that does not
// parse.
std::vector<uint8_t> EncodeStart(const SyncStart& start);
SyncStart DecodeStart(const std::vector<uint8_t>& payload);
std::vector<uint8_t> EncodeCall(const ComponentCall& call);
ComponentCall DecodeCall(const std::vector<uint8_t>& payload);
std::vector<uint8_t> EncodeResult(const CallResult& result);
CallResult DecodeResult(const std::vector<uint8_t>& payload);
std::vector<uint8_t> EncodeLog(const LogMessage& log);
LogMessage DecodeLog(const std::vector<uint8_t>& payload);

}  // namespace brisvel::pdsync
