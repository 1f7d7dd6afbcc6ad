// The entries of a HotSync and their lines in the user's HotSync.log.
#include "hotsync/HotSyncLog.h"

#include <cerrno>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel::hotsync {

void HotSyncLog::Add(const std::string& text, int32_t activity) {
    entries_.push_back({Date::Now(), activity, text});
}

bool HotSyncLog::AnyFailed() const {
    for (const LogEntry& e : entries_)
        if (e.activity == kActivityFailed) return true;
    return false;
}

std::string HotSyncLog::Text() const {
    std::string out;
    for (const LogEntry& e : entries_) {
        std::string text = e.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        const std::string code = std::to_string(e.activity);
        for (std::string line : Split(text, "\n")) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out += e.time.ToText() + "  " +
                   std::string(code.size() < 2 ? 2 - code.size() : 0, ' ') + code + "  " + line +
                   "\n";
        }
    }
    return out;
}

void HotSyncLog::AppendTo(const std::string& path) const {
    std::string bytes;
    const int read = AtomicFile::Read(path, bytes);
    if (read != 0 && read != ENOENT) RaiseErrno("HotSyncLog", "cannot read", path, read);
    bytes += Text();
    AtomicWriteOptions options;
    options.MakeFolders = true;
    AtomicFile::Write(path, bytes, options);
}

}  // namespace brisvel::hotsync
