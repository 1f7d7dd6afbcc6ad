// The process-wide objects of the sync run.
#include "sync/RunState.h"

#include "registry/cConduitList.h"
#include "sync/CLog.h"
#include "sync/frmStatus.h"

namespace brisvel {

// The function-local static is built on the first call, and callers assign or reset the shared
// pointer through the returned reference.
std::shared_ptr<frmStatus>& gStatusForm() {
    static std::shared_ptr<frmStatus> statusForm;
    return statusForm;
}

std::shared_ptr<cConduitList>& gConduitList() {
    static std::shared_ptr<cConduitList> conduitList;
    return conduitList;
}

namespace {
// Kept apart from gLog so that HasLog and ReleaseLog can reach the pointer without creating a log.
std::unique_ptr<CLog>& LogHolder() {
    static std::unique_ptr<CLog> log;
    return log;
}
}  // namespace

CLog& gLog() {
    auto& log = LogHolder();
    if (!log) log = std::make_unique<CLog>();
    return *log;
}

// A reference obtained earlier from gLog dangles after this.
void ReleaseLog() {
    LogHolder().reset();
}

bool HasLog() {
    return LogHolder() != nullptr;
}

}  // namespace brisvel
