// ShellAndWait: the start of the program or of xdg-open, and the wait with its time-out counted
// on the time of day.
#include "activesync/modShellandWait.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "brisvel/Utf8Text.h"
#include "common/Text.h"
#include "platform/process/ChildStart.h"
#include "platform/process/RunningProgram.h"
#include "platform/process/SplitCommandLine.h"
#include "platform/ui/UiServices.h"

namespace brisvel::modShellandWait {
namespace {

// How long one round of the wait lets the windows wait for events.
constexpr int32_t kPollMs = 50;

TimeOfDayClock& Clock() {
    static TimeOfDayClock clock;
    return clock;
}

int32_t SystemTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

bool IsProgramFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The program file the first argument names; "" when it names none.
std::string ProgramOf(const std::string& first) {
    if (first.find('/') != std::string::npos) return IsProgramFile(first) ? first : "";
    return first.empty() ? "" : platform::childstart::FindInPath(first);
}

// Waits, processing window events, until the program ends or the time-out is over; true when
// the program ended.
bool WaitFor(platform::RunningProgram& program, WaitDeadline& deadline) {
    while (!program.Ended()) {
        ui::Ui().WaitEvents(kPollMs);
        if (deadline.Passed(TimeOfDay())) return false;
    }
    return true;
}

}  // namespace

int32_t TimeOfDay() {
    return Clock() ? Clock()() : SystemTimeOfDay();
}

void SetTimeOfDayClock(TimeOfDayClock clock) {
    Clock() = std::move(clock);
}

WaitDeadline::WaitDeadline(int32_t Start, int32_t TimeOut)
    : start_(Start), timeOut_(TimeOut), last_(Start) {}

bool WaitDeadline::Passed(int32_t Now) {
    if (timeOut_ <= 0) return false;
    if (Now < last_ && last_ - Now > kSecondsPerDay / 2) ++days_;
    last_ = Now;
    return static_cast<int64_t>(Now) + days_ * kSecondsPerDay - start_ > timeOut_;
}

bool ShellAndWait(const std::string& CmdLine, int32_t TimeOut, int16_t, const std::string& Verb) {
    WaitDeadline deadline(TimeOfDay(), TimeOut);
    const std::vector<std::string> args = platform::SplitCommandLine(CmdLine);
    if (args.empty()) return false;
    std::vector<std::string> argv = args;
    const bool opener = (argv[0] = ProgramOf(args[0])).empty();
    if (opener) {
        if (!Verb.empty() && !EqualsNoCase(Verb, "open")) return false;
        argv = {platform::childstart::FindInPath("xdg-open"),
                args.size() == 1 ? args[0] : Trim(CmdLine)};
        if (argv[0].empty()) return false;
    }
    platform::RunningProgram program(argv);
    if (!program.Started()) return false;
    if (!WaitFor(program, deadline)) return true;
    // The opener's own status tells whether it could open the command; a program's is its own.
    return !opener || program.ExitStatus() == 0;
}

bool ShellAndWait(const std::vector<std::string>& Arguments, int32_t TimeOut,
                  std::string& Failure) {
    WaitDeadline deadline(TimeOfDay(), TimeOut);
    Failure.clear();
    std::vector<std::string> argv = Arguments;
    if (argv.empty() || (argv[0] = ProgramOf(Arguments[0])).empty()) {
        Failure = "there is no program \"" + (Arguments.empty() ? "" : Arguments[0]) +
                  "\" (no executable file of that path, nor of that name in $PATH)";
        return false;
    }
    platform::RunningProgram program(argv);
    if (!program.Started()) {
        Failure = program.StartError();
        return false;
    }
    if (!WaitFor(program, deadline)) return true;
    const bool opener = argv[0].size() >= 9 && argv[0].substr(argv[0].size() - 9) == "/xdg-open";
    if (!opener || program.ExitStatus() == 0) return true;
    Failure =
        "xdg-open could not open it (exit status " + std::to_string(program.ExitStatus()) + ")";
    return false;
}

}  // namespace brisvel::modShellandWait
