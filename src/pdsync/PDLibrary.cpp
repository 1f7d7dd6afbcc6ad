// The process's current sync library: none until the conduit's component server (or a test)
// installs one, and then every object comes from it.
#include "brisvel/Error.h"
#include "pdsync/PDDirect.h"

namespace brisvel::pdsync {
namespace {

// Stands in while no HotSync runs: every object it would make is refused.
class NoLibrary final : public PDLibrary {
  public:
    std::shared_ptr<PDSyncContext> NewSyncContext() override { Refuse(); }
    std::shared_ptr<PDDatabaseQuery> NewDatabaseQuery() override { Refuse(); }

  private:
    [[noreturn]] static void Refuse() {
        Raise(kErrNoLink, "PDDirect",
              "the Palm sync library is not available: no HotSync is running in this process");
    }
};

NoLibrary gNone;
PDLibrary* gCurrent = &gNone;

}  // namespace

PDLibrary& PDLibrary::Current() {
    return *gCurrent;
}

void PDLibrary::Install(PDLibrary* library) {
    gCurrent = library ? library : &gNone;
}

}  // namespace brisvel::pdsync
