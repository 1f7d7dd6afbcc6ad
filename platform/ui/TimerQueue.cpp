// Timers against a millisecond clock of the caller's choosing.
#include "platform/ui/TimerQueue.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace brisvel::ui {

namespace {
std::atomic<UiServices::TimerId> nextId{1};
}

TimerQueue::TimerId TimerQueue::Start(int64_t nowMs, int32_t intervalMs,
                                      std::function<void()> onTick) {
    TimerId id = nextId++;
    int32_t interval = std::max<int32_t>(intervalMs, 1);
    timers_[id] = Entry{nowMs + interval, interval, std::move(onTick)};
    return id;
}

void TimerQueue::Stop(TimerId id) {
    timers_.erase(id);
}

std::optional<int64_t> TimerQueue::NextDue() const {
    std::optional<int64_t> due;
    for (const auto& [id, entry] : timers_)
        if (!due || entry.dueMs < *due) due = entry.dueMs;
    return due;
}

int TimerQueue::FireDue(int64_t nowMs) {
    std::vector<std::pair<int64_t, TimerId>> due;
    for (const auto& [id, entry] : timers_)
        if (entry.dueMs <= nowMs) due.emplace_back(entry.dueMs, id);
    std::sort(due.begin(), due.end());
    int fired = 0;
    for (const auto& [dueMs, id] : due) {
        auto it = timers_.find(id);
        if (it == timers_.end()) continue;  // stopped by an earlier tick
        Entry& entry = it->second;
        entry.dueMs += entry.intervalMs;
        if (entry.dueMs <= nowMs) entry.dueMs = nowMs + entry.intervalMs;
        std::function<void()> onTick = entry.onTick;  // the tick may stop its own timer
        ++fired;
        onTick();
    }
    return fired;
}

}  // namespace brisvel::ui
