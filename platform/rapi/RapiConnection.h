// RapiConnection: this process's one connection to the attached device, with the handles it hands
// out (open files, open registry keys, the init event) and its two last errors: the device's
// (CeGetLastError) and the connection's (CeRapiGetError).
//
// A connection starts when CeRapiInitEx finds a device attached (DeviceAttachment.h) and ends at
// CeRapiUninit. The device answers after its AnswerDelay, or never (Answers=0); the answer is
// taken when the init event is waited on, or by the first call after it is due. Every call looks
// at the attached-device record of the home the connection was made in (a look at its state,
// and a read only when it changed): once the device is detached (or another is attached) the
// connection is lost, its handles are closed, and every call fails with the connection error
// 0x80072775 until the next CeRapiInitEx.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/rapi/RapiDevice.h"
#include "platform/rapi/RapiTypes.h"
#include "platform/rapi/UniqueFd.h"

namespace brisvel::rapi {

struct OpenFile {
    UniqueFd fd;
    bool read = false;
    bool write = false;
};

struct OpenKey {
    HKEY root = 0;
    std::string path;  // below the root, "\" between names
};

class RapiConnection {
  public:
    // The connection of this process.
    static RapiConnection& Process();

    // The init record must stay in place until its event is signalled or Uninit is called.
    HRESULT Init(RAPIINIT* init);
    void Uninit();
    uint32_t Wait(HANDLE event, std::chrono::milliseconds timeout);

    HRESULT ConnectionError() const { return connectionError_; }
    uint32_t DeviceError() const { return deviceError_; }
    // Records a device error; gives false, the failure result of most calls.
    bool Fail(uint32_t deviceError);

    // The connected device; null (with the connection error set) when there is none, or when it
    // was detached since.
    const RapiDevice* Device();

    // Handles of open files and keys; null (with the device error 6) for a handle that is none.
    HANDLE AddFile(OpenFile file);
    OpenFile* File(HANDLE handle);
    HKEY AddKey(OpenKey key);
    const OpenKey* Key(HKEY key);
    // Closes a file or key handle; false (with error 6) when it is none.
    bool Close(HANDLE handle);

  private:
    enum class State { kClosed, kStarting, kConnected, kLost };

    void Reset();
    void Answer();
    HANDLE NextHandle();
    // Whether the record still names the connected device.
    bool StillAttached();

    // The attached-device record as it was when last read: a record in the same state names the
    // same device.
    struct RecordState {
        int64_t device = 0, inode = 0, size = -1;
        int64_t modifiedNs = 0, changedNs = 0;
        bool operator==(const RecordState&) const = default;
    };
    static RecordState StateOf(const struct stat& st);

    State state_ = State::kClosed;
    std::unique_ptr<RapiDevice> device_;
    std::string recordPath_;
    RecordState recordState_;
    RAPIINIT* init_ = nullptr;
    HANDLE event_ = 0;
    std::chrono::steady_clock::time_point answerAt_;
    HRESULT connectionError_ = 0;
    uint32_t deviceError_ = 0;
    HANDLE lastHandle_ = 0;
    std::map<HANDLE, OpenFile> files_;
    std::map<HKEY, OpenKey> keys_;
};

}  // namespace brisvel::rapi
