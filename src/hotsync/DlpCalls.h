// The manager's DLP calls to the handheld: a request sent and its answer checked, raising on a
// DLP error with the function's and the error's names.
#pragma once

#include <cstdint>
#include <string>

#include "dlp/Dlp.h"
#include "dlp/DlpFunctions.h"

namespace brisvel::hotsync {

// Raised for a DLP error answer; the number is kErrDlpBase + the DLP error code.
inline constexpr int32_t kErrDlpBase = static_cast<int32_t>(0x80042000u);

// Sends the request and raises (source "HotSync") unless the handheld answers with error 0.
dlp::Response Ask(dlp::Peer& handheld, const dlp::Request& request);
// The same, for calls whose failure only needs telling: the DLP error code, 0 on success.
uint16_t Try(dlp::Peer& handheld, const dlp::Request& request, dlp::Response* answer = nullptr);

}  // namespace brisvel::hotsync
