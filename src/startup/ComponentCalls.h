// A component call of the conduit pipe made on the HotSync entry object: its arguments checked
// against the operation's list, and its result in the pipe's form.
#pragma once

#include "pdsync/ConduitPipe.h"

namespace brisvel {
class cPalmSync;
}

namespace brisvel::startup {

// Raises errDeviceIo naming the operation and the argument when the call's arguments do not fit
// its operation (their number or kind).
void CheckCall(const pdsync::ComponentCall& call);
// Makes a checked call; errors of the call itself rise as they are.
pdsync::CallResult CallEntry(cPalmSync& entry, const pdsync::ComponentCall& call);

}  // namespace brisvel::startup
