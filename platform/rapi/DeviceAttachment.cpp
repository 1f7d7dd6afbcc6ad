// The attached-device record in the Brisvel home, and the connection wait.
#include "platform/rapi/DeviceAttachment.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "common/Text.h"
#include "platform/paths/Paths.h"
#include "platform/rapi/DeviceSettings.h"

namespace brisvel::rapi {
namespace {

// Keeps the attached device folder in a one-line file, so the attachment outlasts the process and
// other processes see it: AttachDevice writes the record, AttachedDeviceFolder reads it back and
// DetachDevice deletes it. The connection wait is separate, and a value held in this process comes
// before the one in the settings file.
constexpr const char* kSource = "DeviceAttachment";
constexpr std::chrono::milliseconds kDefaultConnectWait{10000};
std::optional<std::chrono::milliseconds> processConnectWait;

}  // namespace

std::string AttachedRecordPath() {
    return ActiveSyncFolder() + "/attached";
}

std::string ActiveSyncFolder() {
    return platform::BrisvelHome() + "/activesync";
}

std::string AttachDevice(const std::string& deviceFolder) {
    std::error_code error;
    // canonical fails for a missing path and resolves links and relative parts, so the record
    // means the same from any working folder.
    auto folder = std::filesystem::canonical(deviceFolder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        Raise(errPathAccess, kSource, deviceFolder + ": not a folder that can be attached");
    AtomicWriteOptions options;
    options.MakeFolders = true;
    AtomicFile::Write(AttachedRecordPath(), folder.string() + "\n", options);
    return folder.string();
}

void DetachDevice() {
    std::string path = AttachedRecordPath();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Raise(errPathAccess, kSource, path + ": " + std::strerror(errno));
}

std::string AttachedDeviceFolder() {
    std::string path = AttachedRecordPath();
    std::string bytes;
    int error = AtomicFile::Read(path, bytes);
    // No record is the ordinary detached state; other read errors raise, so they are not mistaken
    // for it.
    if (error == ENOENT) return "";
    if (error != 0) Raise(errPathAccess, kSource, path + ": " + std::strerror(error));
    // Only the first line counts, and a closing \r is dropped so that it does not become part of
    // the path.
    std::string line = Split(bytes, "\n").front();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::chrono::milliseconds ConnectWait() {
    // A value set in the process returns before the file is read, so a malformed ConnectWait line
    // then raises nothing.
    if (processConnectWait) return *processConnectWait;
    std::string path = ActiveSyncFolder() + "/settings.ini";
    auto lines = ReadSettingLines(path);
    return std::chrono::milliseconds(
        SettingNumber(lines, "ConnectWait", kDefaultConnectWait.count(), path));
}

void SetConnectWait(std::chrono::milliseconds wait) {
    // Zero is kept as a wait of its own.
    if (wait.count() < 0) {
        processConnectWait.reset();
    } else {
        processConnectWait = wait;
    }
}

}  // namespace brisvel::rapi
