// The install folder of a device folder and the queue of files waiting for a device.
#include "platform/rapi/InstallQueue.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/Utf8Text.h"
#include "platform/rapi/DeviceAttachment.h"

namespace brisvel::rapi {
namespace {

namespace fs = std::filesystem;
// Holds packages in a queue folder until a device folder is there to take them. QueueFile and
// DeliverQueue both go through CopyInto, one into the queue and the other out of it, and
// DeliverQueue removes a queued file only after its copy is written. The state is all on disk, so
// separate processes can queue and deliver.
constexpr const char* kSource = "InstallQueue";

// The entry of `folder` called `name` without regard to case; `name` itself when there is none.
fs::path EntryOf(const fs::path& folder, const std::string& name) {
    // With the error code a folder that cannot be listed gives an empty loop instead of an
    // exception, and the name is used as given.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (EqualsNoCase(entry.path().filename().string(), name)) return entry.path();
    return folder / name;
}

// One step down: an existing real folder, or a new one.
fs::path StepInto(const fs::path& folder, const std::string& name) {
    const fs::path next = EntryOf(folder, name);
    std::error_code error;
    // symlink_status looks at the link itself; status would follow it and hide that the path
    // leaves the device folder.
    const fs::file_status status = fs::symlink_status(next, error);
    if (fs::is_symlink(status))
        Raise(errPathAccess, kSource, next.string() + ": a symbolic link, not followed");
    if (fs::exists(status) && !fs::is_directory(status))
        Raise(errPathAccess, kSource, next.string() + ": not a folder");
    // create_directory also gives false, without an error, when another process has just made the
    // folder, and that is accepted.
    if (!fs::exists(status) && !fs::create_directory(next, error) && error)
        Raise(errPathAccess, kSource, next.string() + ": " + error.message());
    return next;
}

}  // namespace

std::string InstallQueueFolder() {
    return ActiveSyncFolder() + "/install-queue";
}

std::string DeviceInstallFolder(const std::string& deviceFolder) {
    fs::path folder = deviceFolder;
    // Each step continues from the spelling found: with /d/windows present, the result is
    // /d/windows/AppMgr/Install.
    for (const char* name : {"Windows", "AppMgr", "Install"}) folder = StepInto(folder, name);
    return folder.string();
}

void CopyInto(const std::string& file, const std::string& folder) {
    std::error_code error;
    // A symbolic link is not followed here, so it is refused like a missing file.
    if (!fs::is_regular_file(fs::symlink_status(file, error)))
        Raise(errFileNotFound, kSource, file + ": no such file");
    std::string bytes;
    if (int err = AtomicFile::Read(file, bytes))
        Raise(errPathAccess, kSource, file + ": " + std::strerror(err));
    // Only the last part of the path is kept: /tmp/a.cab copied into /q becomes /q/a.cab.
    AtomicFile::Write(folder + "/" + fs::path(file).filename().string(), bytes);
}

void QueueFile(const std::string& file) {
    std::error_code error;
    fs::create_directories(InstallQueueFolder(), error);
    if (error) Raise(errPathAccess, kSource, InstallQueueFolder() + ": " + error.message());
    CopyInto(file, InstallQueueFolder());
}

std::vector<std::string> QueuedFiles() {
    std::vector<std::string> names;
    std::error_code error;
    // A missing queue folder sets the error and leaves nothing to iterate, which gives the empty
    // list.
    for (const fs::directory_entry& entry : fs::directory_iterator(InstallQueueFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != '.' && entry.is_regular_file(error)) names.push_back(name);
    }
    // Directory order is unspecified; sorting by bytes makes it repeatable, with B.cab before
    // a.cab.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> DeliverQueue(const std::string& deviceFolder) {
    const std::vector<std::string> names = QueuedFiles();
    // With nothing queued the device folder is left untouched, and no install folder is made in
    // it.
    if (names.empty()) return names;
    const std::string target = DeviceInstallFolder(deviceFolder);
    for (const std::string& name : names) {
        const std::string queued = InstallQueueFolder() + "/" + name;
        // Copying comes before removal, so a failure between the two leaves the file queued, and
        // the next delivery replaces the copy instead of losing the package.
        CopyInto(queued, target);
        // Another attach delivering at the same time may have removed it first.
        if (unlink(queued.c_str()) != 0 && errno != ENOENT)
            Raise(errPathAccess, kSource, queued + ": " + std::strerror(errno));
    }
    return names;
}

}  // namespace brisvel::rapi
