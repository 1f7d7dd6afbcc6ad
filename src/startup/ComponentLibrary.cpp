// The component server's sync library: the DLP one, over the pipe to the HotSync manager.
#include "startup/ComponentLibrary.h"

#include "pdsync/DlpLibrary.h"

namespace brisvel::startup {

std::unique_ptr<pdsync::PDLibrary> MakeComponentLibrary(dlp::Peer& peer, pdsync::SyncStart start,
                                                        LogSink log) {
    return std::make_unique<pdsync::DlpLibrary>(peer, std::move(start), std::move(log));
}

}  // namespace brisvel::startup
