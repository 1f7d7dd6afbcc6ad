// InsideConduit: a count of the driver's calls into a conduit in progress, and the exit handler
// that turns an exit during one into a failed run.
#include "sync/InsideConduit.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace brisvel {
namespace {

std::atomic<int> gInsideConduit{0};

void FailAnUnfinishedRun() {
    if (gInsideConduit == 0) return;
    static const char text[] = "brisvel: the conduit ended the program during the sync run\n";
    [[maybe_unused]] ssize_t written = ::write(2, text, sizeof text - 1);
    ::_exit(1);
}

}  // namespace

InsideConduit::InsideConduit() {
    static const bool registered = std::atexit(FailAnUnfinishedRun) == 0;
    (void)registered;
    ++gInsideConduit;
}

InsideConduit::~InsideConduit() {
    --gInsideConduit;
}

}  // namespace brisvel
