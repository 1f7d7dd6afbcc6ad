// The sync library over DLP: the sync context answers from the context the HotSync manager handed
// over, and the database query and record adapters turn each operation into DLP requests to the
// handheld through a dlp::Peer (in a conduit's process, the pipe to the manager).
#pragma once

#include <functional>
#include <memory>

#include "dlp/Dlp.h"
#include "pdsync/ConduitPipe.h"
#include "pdsync/PDDirect.h"

namespace brisvel::pdsync {

class DlpLibrary final : public PDLibrary {
  public:
    using LogSink = std::function<void(const LogMessage&)>;
    // peer must outlive the library and every object it made.
    DlpLibrary(dlp::Peer& peer, SyncStart start, LogSink log);

    std::shared_ptr<PDSyncContext> NewSyncContext() override;
    std::shared_ptr<PDDatabaseQuery> NewDatabaseQuery() override;

  private:
    dlp::Peer& peer_;
    SyncStart start_;
    LogSink log_;
};

// One DLP call that must succeed: raises kErrBase + the error code, the description naming the
// function, what it was about (subject) and the reason.
dlp::Response CallOrRaise(dlp::Peer& peer, const dlp::Request& request, const std::string& subject);

}  // namespace brisvel::pdsync
