// DLP calls whose error answers become errors that name the function.
#include "hotsync/DlpCalls.h"

#include "brisvel/Error.h"

namespace brisvel::hotsync {

dlp::Response Ask(dlp::Peer& handheld, const dlp::Request& request) {
    dlp::Response answer = dlp::Call(handheld, request);
    if (answer.error != dlp::kErrNone)
        Raise(kErrDlpBase + answer.error, "HotSync",
              "the handheld answered " + dlp::FunctionName(request.function) + " with \"" +
                  dlp::ErrorName(answer.error) + "\"");
    return answer;
}

uint16_t Try(dlp::Peer& handheld, const dlp::Request& request, dlp::Response* answer) {
    dlp::Response got = dlp::Call(handheld, request);
    const uint16_t error = got.error;
    if (answer) *answer = std::move(got);
    return error;
}

}  // namespace brisvel::hotsync
