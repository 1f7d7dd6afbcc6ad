// The desktop HotSync log of one HotSync: its entries with their activity codes (-1 a text line,
// 20 a conduit that finished, 21 one that failed) and times, appended to the user's HotSync.log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisvel/Date.h"

namespace brisvel::hotsync {

inline constexpr int32_t kActivityText = -1;
inline constexpr int32_t kActivityFinished = 20;
inline constexpr int32_t kActivityFailed = 21;

struct LogEntry {
    Date time;
    int32_t activity = kActivityText;
    std::string text;
};

class HotSyncLog {
  public:
    void Add(const std::string& text, int32_t activity = kActivityText);
    const std::vector<LogEntry>& Entries() const { return entries_; }
    bool AnyFailed() const;

    // One line per line of each entry's text: "YYYY-MM-DD HH:MM:SS  <code>  <text>"; an entry's
    // trailing line breaks are dropped.
    std::string Text() const;
    // Adds Text() to the end of the file (made with its folders when missing), replacing the file
    // whole so that a crash leaves the old log or the new one; raises naming the file.
    void AppendTo(const std::string& path) const;

  private:
    std::vector<LogEntry> entries_;
};

}  // namespace brisvel::hotsync
