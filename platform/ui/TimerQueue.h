// The timers of a UI services implementation that runs its own clock (the headless and the
// scripted services): which timer is due when, and firing the due ones.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "platform/ui/UiServices.h"

namespace brisvel::ui {

class TimerQueue {
  public:
    using TimerId = UiServices::TimerId;

    // Ids are unique across every queue of the process, so a stale id never stops another timer.
    TimerId Start(int64_t nowMs, int32_t intervalMs, std::function<void()> onTick);
    void Stop(TimerId id);
    bool Empty() const { return timers_.empty(); }
    // The earliest due time of a running timer.
    std::optional<int64_t> NextDue() const;
    // Fires, once each and in order of due time, the timers due at nowMs. A late timer ticks
    // once and is then due a whole interval later. Returns how many fired.
    int FireDue(int64_t nowMs);

  private:
    struct Entry {
        int64_t dueMs;
        int32_t intervalMs;
        std::function<void()> onTick;
    };
    std::map<TimerId, Entry> timers_;
};

}  // namespace brisvel::ui
