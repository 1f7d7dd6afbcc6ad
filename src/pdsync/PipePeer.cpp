// A DLP request's round trip over the conduit pipe.
#include "pdsync/PipePeer.h"

#include "brisvel/Error.h"

namespace brisvel::pdsync {

namespace {
// Carries one DLP request at a time over the conduit pipe and waits for its answer. Any Error on
// the way is remembered in failure_, and from then on Exchange raises before it reaches the pipe.
[[noreturn]] void Fail(const std::string& description) {
    Raise(errDeviceIo, "ConduitPipe", description);
}
}  // namespace

dlp::Bytes PipePeer::Exchange(dlp::ByteView request) {
    if (Broken()) Fail("the conversation with the HotSync manager ended: " + failure_);
    try {
        pipe_.Write({PipeKind::kDlpRequest, dlp::Bytes(request.begin(), request.end())});
        PipeMessage answer = pipe_.Read(timeout_);
        if (answer.kind == PipeKind::kDlpAnswer) return std::move(answer.payload);
        if (answer.kind == PipeKind::kQuit) {
            quit_ = true;
            Fail("the HotSync manager ended the HotSync while a DLP request waited for its answer");
        }
        Fail(std::string("the HotSync manager answered a DLP request with a message of kind '") +
             static_cast<char>(answer.kind) + "' instead of the answer");
    } catch (const Error& e) {
        // The raises made by Fail inside the try land here too, so a quit or a wrong message kind
        // also ends the conversation.
        failure_ = e.Description();
        throw;
    }
}

}  // namespace brisvel::pdsync
