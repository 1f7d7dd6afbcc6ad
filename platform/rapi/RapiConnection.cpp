// The process's connection: starting it, noticing a detached device, and the handle tables.
#include "platform/rapi/RapiConnection.h"

#include <thread>

#include "brisvel/Error.h"
#include "platform/rapi/DeviceAttachment.h"

namespace brisvel::rapi {

// Runs the process's one link to the attached device as a small state machine and keeps the tables
// behind its file and key handles. Init reads the attached-device record, builds the device and
// notes when its answer is due; Wait or Device then moves the link on to connected. Device is the
// gate for work on the device: it checks the record again and, if the device has gone or changed,
// empties both tables and marks the link lost until the next Init. Files, keys and the init event
// draw their numbers from one counter.
RapiConnection& RapiConnection::Process() {
    static RapiConnection connection;
    return connection;
}

HRESULT RapiConnection::Init(RAPIINIT* init) {
    if (init == nullptr || init->cbSize != sizeof(RAPIINIT)) return E_INVALIDARG;
    // A refused argument returns above this and leaves a running connection as it was; from here
    // on the old one is gone, even if the new start fails.
    Reset();
    connectionError_ = 0;
    deviceError_ = 0;
    try {
        // The state before the read: a record rewritten in between is read again at the next call.
        recordPath_ = AttachedRecordPath();
        struct stat st {};
        // A failed look leaves the default state with size -1, which no real file has, so
        // StillAttached would read the record again.
        recordState_ = ::stat(recordPath_.c_str(), &st) == 0 ? StateOf(st) : RecordState{};
        std::string folder = AttachedDeviceFolder();
        if (folder.empty()) return connectionError_ = E_FAIL;
        device_ = std::make_unique<RapiDevice>(folder);
    } catch (const Error&) {
        return connectionError_ = E_FAIL;  // an unreadable record or device: no device to reach
    }
    const DeviceSettings& settings = device_->Settings();
    init_ = init;
    event_ = NextHandle();
    init->heRapiInit = event_;
    init->hrRapiInit = S_OK;
    state_ = State::kStarting;
    answerAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.AnswerDelay);
    if (settings.Answers && settings.AnswerDelay <= 0) Answer();
    return S_OK;
}

void RapiConnection::Uninit() {
    Reset();
}

uint32_t RapiConnection::Wait(HANDLE event, std::chrono::milliseconds timeout) {
    // Reset leaves event_ at 0, so without the first test a wait on handle 0 would match it.
    if (event == 0 || event != event_) return WAIT_FAILED;
    if (state_ != State::kStarting) return WAIT_OBJECT_0;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // With an AnswerDelay of 500 ms, a wait of 200 ms right after Init sleeps its 200 and times
    // out; a second wait of 400 ms sleeps the remaining 300 and takes the answer.
    if (!device_->Settings().Answers || answerAt_ > deadline) {
        std::this_thread::sleep_until(deadline);
        return WAIT_TIMEOUT;
    }
    std::this_thread::sleep_until(answerAt_);
    Answer();
    return WAIT_OBJECT_0;
}

bool RapiConnection::Fail(uint32_t deviceError) {
    deviceError_ = deviceError;
    return false;
}

const RapiDevice* RapiConnection::Device() {
    if (state_ == State::kStarting && device_->Settings().Answers &&
        std::chrono::steady_clock::now() >= answerAt_)
        Answer();
    if (state_ == State::kConnected) {
        if (StillAttached()) return device_.get();
        files_.clear();
        keys_.clear();
        state_ = State::kLost;
    }
    connectionError_ = kConnectionClosed;
    return nullptr;
}

bool RapiConnection::StillAttached() {
    struct stat st {};
    if (::stat(recordPath_.c_str(), &st) != 0) return false;  // detached
    const RecordState now = StateOf(st);
    if (now == recordState_) return true;
    std::string attached;
    try {
        attached = AttachedDeviceFolder();
    } catch (const Error&) {
        attached.clear();  // a record that cannot be read attaches nothing
    }
    // A rewritten record that still names this folder keeps the connection, and storing its new
    // state spares the next call another read.
    if (attached != device_->Folder()) return false;
    recordState_ = now;
    return true;
}

RapiConnection::RecordState RapiConnection::StateOf(const struct stat& st) {
    constexpr int64_t kNs = 1000000000;
    return RecordState{static_cast<int64_t>(st.st_dev), static_cast<int64_t>(st.st_ino),
                       static_cast<int64_t>(st.st_size),
                       st.st_mtim.tv_sec * kNs + st.st_mtim.tv_nsec,
                       st.st_ctim.tv_sec * kNs + st.st_ctim.tv_nsec};
}

HANDLE RapiConnection::AddFile(OpenFile file) {
    HANDLE handle = NextHandle();
    files_.emplace(handle, std::move(file));
    return handle;
}

OpenFile* RapiConnection::File(HANDLE handle) {
    auto found = files_.find(handle);
    if (found != files_.end()) return &found->second;
    Fail(ERROR_INVALID_HANDLE);
    return nullptr;
}

HKEY RapiConnection::AddKey(OpenKey key) {
    HKEY handle = NextHandle();
    keys_.emplace(handle, std::move(key));
    return handle;
}

const OpenKey* RapiConnection::Key(HKEY key) {
    auto found = keys_.find(key);
    return found == keys_.end() ? nullptr : &found->second;
}

bool RapiConnection::Close(HANDLE handle) {
    // Both tables share one range of numbers, so a handle missing from files_ may still be a key.
    // The init event is in neither and is refused.
    if (files_.erase(handle) == 0 && keys_.erase(handle) == 0) return Fail(ERROR_INVALID_HANDLE);
    return true;
}

void RapiConnection::Reset() {
    files_.clear();
    keys_.clear();
    device_.reset();
    init_ = nullptr;
    event_ = 0;
    state_ = State::kClosed;
}

void RapiConnection::Answer() {
    state_ = State::kConnected;
    if (init_ != nullptr) init_->hrRapiInit = S_OK;
}

// Small positive numbers, never 0, -1 or one in use; the predefined keys (0x8000000x) are negative.
HANDLE RapiConnection::NextHandle() {
    do {
        // Counts on instead of filling gaps, and Reset leaves lastHandle_ alone, so a closed
        // handle's number comes back only after the count has wrapped from 0x3FFFFFFF to 1.
        lastHandle_ = lastHandle_ >= 0x3FFFFFFF ? 1 : lastHandle_ + 1;
    } while (lastHandle_ == event_ || files_.count(lastHandle_) || keys_.count(lastHandle_));
    return lastHandle_;
}

}  // namespace brisvel::rapi
