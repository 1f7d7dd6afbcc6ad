// The conversation with a conduit's component process, and the relay of its DLP requests with the
// handles it may use.
#include "hotsync/ConduitRun.h"

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "dlp/DlpFunctions.h"
#include "platform/process/PipedChild.h"

namespace brisvel::hotsync {

namespace {

using pdsync::PipeKind;
using pdsync::PipeMessage;

// How long a conduit may take to exit after it was told to quit, and how long one that failed
// gets to be collected before it is killed.
constexpr std::chrono::milliseconds kEndGrace(5000), kFailedGrace(200);

// Raised for what a conduit process did wrong; its description ends up in the log.
[[noreturn]] void Misbehaved(const std::string& what) {
    Raise(errDeviceIo, "HotSync", what);
}

// The handle a request works on, when it names one: the first byte of its first argument, or
// for FindDB by handle (argument 0x21) the second.
bool HandleOf(const dlp::Request& request, uint8_t& handle) {
    switch (request.function) {
        case dlp::kReadAppBlock:
        case dlp::kWriteAppBlock:
        case dlp::kReadSortBlock:
        case dlp::kWriteSortBlock:
        case dlp::kReadNextModifiedRec:
        case dlp::kReadRecord:
        case dlp::kWriteRecord:
        case dlp::kDeleteRecord:
        case dlp::kReadResource:
        case dlp::kWriteResource:
        case dlp::kDeleteResource:
        case dlp::kCleanUpDatabase:
        case dlp::kResetSyncFlags:
        case dlp::kReadOpenDBInfo:
        case dlp::kResetRecordIndex:
        case dlp::kReadRecordIDList:
        case dlp::kReadNextRecInCategory:
        case dlp::kReadNextModifiedRecInCategory:
        case dlp::kSetDBInfo:
            // A request without its handle names none; the handheld refuses it.
            if (request.args.empty() || request.args.front().data.empty()) return false;
            handle = request.args.front().data.front();
            return true;
        case dlp::kFindDB: {
            const dlp::Argument* byHandle = request.Find(0x21);
            if (!byHandle || byHandle->data.size() < 2) return false;
            handle = byHandle->data[1];
            return true;
        }
        default:
            return false;
    }
}

// Functions that belong to the manager's handling of the session, not to a conduit.
bool SessionOnly(uint8_t function) {
    return function == dlp::kEndOfSync || function == dlp::kWriteUserInfo ||
           function == dlp::kOpenConduit || function == dlp::kSetSysDateTime ||
           function == dlp::kWriteNetSyncInfo;
}

}  // namespace

bool ConduitRun::Run(const ConduitSetup& setup) {
    open_.clear();
    handheldLost_ = false;
    platform::ProcessRequest request{.argv = setup.command,
                                     .err = platform::ProcessOutput::PassThrough};
    platform::PipedChild child(request);
    if (!child.Started()) {
        log_.Add(setup.title + ": the conduit could not be started: " + child.StartError(),
                 kActivityFailed);
        return false;
    }
    pdsync::MessagePipe pipe(child.OutputFd(), child.InputFd());
    std::string failure;
    try {
        if (Converse(pipe, setup)) IgnoreErrors([&] { pipe.Write({PipeKind::kQuit, {}}); });
    } catch (const Error& e) {
        if (handheldLost_) {
            EndWithoutHandheld(pipe, child, setup);
            throw;
        }
        failure = e.Description();
    }
    CloseLeftOpen();
    const platform::ProcessResult ended = child.Finish(failure.empty() ? kEndGrace : kFailedGrace);
    if (failure.empty()) return true;
    log_.Add(setup.title + ": the conduit failed: " + failure +
                 " (its process: " + (ended.timedOut ? "ended by HotSync" : ended.Describe()) + ")",
             kActivityFailed);
    return false;
}

// The handheld went away while the conduit waited for an answer: it is told the HotSync ended
// (its request fails, and it returns from BeginProcess as after any failed call) and given time
// to end by itself before it is ended.
void ConduitRun::EndWithoutHandheld(pdsync::MessagePipe& pipe, platform::PipedChild& child,
                                    const ConduitSetup& setup) {
    IgnoreErrors([&] { pipe.Write({PipeKind::kQuit, {}}); });
    open_.clear();  // the handheld closes what was open when its sync ends
    const platform::ProcessResult ended = child.Finish(kEndGrace);
    log_.Add(setup.title + ": the handheld went away during the conduit (its process: " +
                 (ended.timedOut ? "ended by HotSync" : ended.Describe()) + ")",
             kActivityFailed);
}

// Hands over the context, calls BeginProcess and serves the call until it returns.
bool ConduitRun::Converse(pdsync::MessagePipe& pipe, const ConduitSetup& setup) {
    PipeMessage first = pipe.Read(setup.timeout);
    if (first.kind != PipeKind::kReady) Misbehaved("it did not start with its ready message");
    pipe.Write({PipeKind::kStart, pdsync::EncodeStart(setup.start)});
    pipe.Write({PipeKind::kCall, pdsync::EncodeCall({pdsync::ComponentOp::kBeginProcess, {}})});
    for (;;) {
        PipeMessage m = pipe.Read(setup.timeout);
        switch (m.kind) {
            case PipeKind::kLog: {
                const pdsync::LogMessage entry = pdsync::DecodeLog(m.payload);
                log_.Add(entry.text, entry.activity);
                break;
            }
            case PipeKind::kDlpRequest:
                pipe.Write({PipeKind::kDlpAnswer, Relay(m.payload)});
                break;
            case PipeKind::kReturn:
                pdsync::DecodeResult(m.payload);
                return true;
            default:
                Misbehaved("it sent a message of kind " + std::to_string(int(m.kind)) +
                           " during BeginProcess");
        }
    }
}

dlp::Bytes ConduitRun::Relay(const std::vector<uint8_t>& payload) {
    const dlp::Request request = dlp::DecodeRequest(payload);
    if (SessionOnly(request.function))
        return dlp::Encode(dlp::ErrorResponse(request.function, dlp::kErrIllegalRequest));
    if (request.function == dlp::kCloseDB) return CloseOwn(request);
    uint8_t handle = 0;
    if (HandleOf(request, handle) && !open_.count(handle))
        return dlp::Encode(dlp::ErrorResponse(request.function, dlp::kErrNoneOpen));
    return Forward(request, payload);
}

dlp::Bytes ConduitRun::Forward(const dlp::Request& request, const std::vector<uint8_t>& payload) {
    dlp::Bytes answer;
    try {
        answer = handheld_.Exchange(payload);
    } catch (const Error&) {
        handheldLost_ = true;
        throw;
    }
    if (request.function != dlp::kOpenDB && request.function != dlp::kCreateDB) return answer;
    // The handle of a database it opened or made is the conduit's from now on.
    IgnoreErrors([&] {  // an answer that does not decode is passed on as it came
        const dlp::Response response = dlp::DecodeResponse(answer);
        dlp::HandleArg handle;
        if (response.error == dlp::kErrNone) {
            dlp::FromResponse(response, handle);
            open_.insert(handle.handle);
        }
    });
    return answer;
}

// CloseDB of one of its handles, or of all of them; the handheld's other databases stay open.
dlp::Bytes ConduitRun::CloseOwn(const dlp::Request& request) {
    dlp::CloseDBRequest close;
    dlp::FromRequest(request, close);
    if (close.all) {
        CloseLeftOpen();
        return dlp::Encode(dlp::EmptyResponse(dlp::kCloseDB));
    }
    if (!open_.count(close.handle))
        return dlp::Encode(dlp::ErrorResponse(dlp::kCloseDB, dlp::kErrNoneOpen));
    open_.erase(close.handle);
    return Forward(request, dlp::Encode(request));
}

void ConduitRun::CloseLeftOpen() {
    for (uint8_t handle : open_)
        // A database that will not close is passed over: the next ones still get their close.
        IgnoreErrors([&] {
            dlp::Call(handheld_, dlp::ToRequest(dlp::CloseDBRequest{handle, false}));
        });
    open_.clear();
}

}  // namespace brisvel::hotsync
