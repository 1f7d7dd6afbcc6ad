// modShellandWait: starts a program, or opens a file with the desktop's opener, and waits for it
// to end or for a time-out, keeping the windows responsive meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brisvel::modShellandWait {

inline constexpr int32_t kSecondsPerDay = 86400;

// The time of day in whole seconds since midnight, local time; tests put a clock of their own.
using TimeOfDayClock = std::function<int32_t()>;
int32_t TimeOfDay();
// Replaces the clock; an empty one restores the system's.
void SetTimeOfDayClock(TimeOfDayClock clock);

// When a wait of TimeOut seconds begun at the time of day Start is over, from the times of day
// read one after the other while waiting. A time-out of 0 or less never ends the wait. A time
// of day smaller than the one before by more than half a day means midnight has passed; a
// smaller step back (the clock set back) only lengthens the wait. So a wait ends once more than
// TimeOut seconds have passed, across midnight too, and a time-out of a day or more is kept.
class WaitDeadline {
  public:
    WaitDeadline(int32_t Start, int32_t TimeOut);
    bool Passed(int32_t Now);

  private:
    int32_t start_, timeOut_, last_;
    int64_t days_ = 0;
};

// Splits CmdLine into its arguments (SplitCommandLine: double quotes group, no shell). When the
// first names a program file (a path to an executable file, or an executable found in $PATH),
// that program is started with the arguments; otherwise the command (its one argument, or the
// whole line when there are more) is opened with xdg-open, which is how the desktop carries out
// the verb "open" (Verb "" counts as "open"; other verbs are refused). Then waits, processing the
// pending window events, until the program ends or TimeOut seconds have passed (WaitDeadline; 0
// waits without a time-out). A program still running at the time-out is left running.
// True once the wait is over; false when nothing could be started, for another verb, or when
// xdg-open reports that it could not open the command. WindowStyle is accepted and not used.
bool ShellAndWait(const std::string& CmdLine, int32_t TimeOut, int16_t WindowStyle = 1,
                  const std::string& Verb = "open");

// Starts the program Arguments[0] (a path to an executable file, or a name found in $PATH) with
// the rest of the list as its arguments, each passed as it is, and waits as above. True once the
// wait is over; the program's exit status is not looked at, except xdg-open's, whose non-zero
// status means it could not open what it was given. False, with the reason in Failure, when the
// program is not found or does not start, or xdg-open failed.
bool ShellAndWait(const std::vector<std::string>& Arguments, int32_t TimeOut, std::string& Failure);

}  // namespace brisvel::modShellandWait
