// The sync library of a component server's process: made anew from each sync context the HotSync
// manager hands over, with its log entries going to the manager and its database operations to
// the handheld through the DLP peer.
#pragma once

#include <functional>
#include <memory>

#include "dlp/Dlp.h"
#include "pdsync/ConduitPipe.h"
#include "pdsync/PDDirect.h"

namespace brisvel::startup {

using LogSink = std::function<void(const pdsync::LogMessage&)>;

// peer must outlive the library and every object it makes.
std::unique_ptr<pdsync::PDLibrary> MakeComponentLibrary(dlp::Peer& peer, pdsync::SyncStart start,
                                                        LogSink log);

}  // namespace brisvel::startup
