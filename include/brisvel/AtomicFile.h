// AtomicFile: writes a whole file so that a reader, a crash or a failure at any moment leaves the
// old content or the new one, never a part: a new file with a unique name beside the old one
// (created with O_EXCL | O_NOFOLLOW), fsync of the file, rename over the old one, fsync of the
// folder. Every failure raises brisvel::Error naming the file and the reason; the temporary file
// is then removed and the old file is left as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "brisvel/Export.h"

namespace brisvel {

struct AtomicWriteOptions {
    // Permissions of a new file (the umask applies); a replaced file keeps its own.
    unsigned Mode = 0666;
    // Folders of the path are made when missing.
    bool MakeFolders = false;
    // Modification time of the new file in nanoseconds since 1970 (UTC); -1 leaves it "now".
    int64_t ModifiedNs = -1;
    // Called with the new file's descriptor after its content is written and before it is
    // flushed and published (times, attributes); what it throws ends the write.
    std::function<void(int fd)> BeforePublish;
};

namespace AtomicFile {

// Replaces (or creates) the file at `path` with `bytes`. A path that is a symbolic link is
// followed: the file it points to is replaced and the link stays. A file that exists but may
// not be written (read-only) is not replaced: that raises too.
BRISVEL_EXPORT void Write(const std::string& path, std::span<const uint8_t> bytes,
                          const AtomicWriteOptions& options = {});
BRISVEL_EXPORT void Write(const std::string& path, std::string_view bytes,
                          const AtomicWriteOptions& options = {});

// The file a write to `path` replaces: the path itself, or the end of its chain of links.
BRISVEL_EXPORT std::string ResolveTarget(const std::string& path);

// Makes a unique, empty temporary file beside `path` (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600
// before fchmod), returns its descriptor and puts its name in `tempPath`. Raises on failure.
BRISVEL_EXPORT int CreateTemporary(const std::string& path, std::string& tempPath);

// Reads what a descriptor holds from where it stands to its end into `bytes`; 0, or the errno
// of the read that failed.
BRISVEL_EXPORT int ReadAll(int fd, std::string& bytes);
// Reads a whole file into `bytes`; 0, or the errno of the open or read that failed (ENOENT: no
// such file). A file written by Write is read whole, old or new, never a part.
BRISVEL_EXPORT int Read(const std::string& path, std::string& bytes);

// fsync of the folder that holds `path`; raises on failure.
BRISVEL_EXPORT void SyncFolderOf(const std::string& path);

// Removes temporary files left beside `path` by writes that were cut short (a crash), older
// than a minute, so that a write in progress in another process is left alone.
BRISVEL_EXPORT void RemoveLeftovers(const std::string& path);
// The same for every file of a folder.
BRISVEL_EXPORT void RemoveLeftoversIn(const std::string& folder);

}  // namespace AtomicFile
}  // namespace brisvel
