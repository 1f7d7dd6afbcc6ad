// The arguments of a DLP request or answer as named values for a person to read: the typed layout
// of the functions a HotSync uses, and each argument's bytes in hex for the rest.
#pragma once

#include <vector>

#include "dlp/Dlp.h"
#include "netsync/SessionDecode.h"

namespace brisvel::netsync {

// Raise kErrMalformed when the message does not fit its function's layout.
std::vector<DecodedArg> RequestArgs(const dlp::Request& request);
// request: the one answered (its variant decides some layouts); nullptr when unknown.
std::vector<DecodedArg> ResponseArgs(const dlp::Request* request, const dlp::Response& response);

}  // namespace brisvel::netsync
