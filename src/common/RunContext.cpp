// The sync run in progress as engine code sees it; the platform layer gives the answers when
// none is (NoRunContext).
#include "common/RunContext.h"

namespace brisvel {

namespace {

RunContext* current = nullptr;

}  // namespace

RunContext& CurrentRun() {
    return current != nullptr ? *current : NoRunContext();
}

bool RunInProgress() {
    return current != nullptr;
}

void SetCurrentRun(RunContext* run) {
    current = run;
}

void ClearCurrentRun(RunContext* run) {
    if (current == run) current = nullptr;
}

}  // namespace brisvel
