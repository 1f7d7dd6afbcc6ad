// The component server's conversation: kReady, then kStart (a new sync context each time),
// kCall (answered with kReturn) and kQuit from the manager, in any number and order, until kQuit
// or the manager closes the pipe. Calls go to one cPalmSync, made at the first of them.
#include "startup/ComponentServer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "brisvel/Error.h"
#include "pdsync/PipePeer.h"
#include "startup/ComponentCalls.h"
#include "startup/ComponentLibrary.h"
#include "sync/cPalmSync.h"

namespace brisvel::startup {
namespace {

using pdsync::PipeKind;
using pdsync::PipeMessage;

void Complain(const std::string& text) {
    std::cerr << "brisvel -Embedding: " << text << "\n";
}

// A failed run's text for a terminal: CR LF line ends as plain ones.
void ShowOnStandardError(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
    std::cerr << "brisvel: " << plain << "\n" << std::flush;
}

int MovedAbove(int fd) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        RaiseErrno("ComponentServer", "cannot take over", "descriptor " + std::to_string(fd),
                   errno);
    return moved;
}

// The objects of one conversation; the library is uninstalled and the entry object released
// when it ends.
class Conversation {
  public:
    Conversation(int readFd, int writeFd, const ComponentServerOptions& options)
        : pipe_(readFd, writeFd), peer_(pipe_), options_(options) {}
    ~Conversation() {
        entry_.reset();
        pdsync::PDLibrary::Install(nullptr);
    }
    int Run();

  private:
    // The exit status once the conversation ends with this message; -1 to go on.
    int Answer(const PipeMessage& message);
    void Start(const PipeMessage& message);
    int Call(const PipeMessage& message);

    pdsync::MessagePipe pipe_;
    pdsync::PipePeer peer_;
    ComponentServerOptions options_;
    std::unique_ptr<pdsync::PDLibrary> library_;
    std::unique_ptr<cPalmSync> entry_;
};

int Conversation::Run() {
    try {
        pipe_.Write({PipeKind::kReady, {}});
    } catch (const Error& e) {
        Complain(Describe(e));
        return ComponentServer::kEnded;  // nobody is there to talk to
    }
    for (;;) {
        PipeMessage message;
        try {
            message = pipe_.Read();
        } catch (const Error& e) {
            if (pipe_.PeerClosed()) return ComponentServer::kEnded;
            Complain(Describe(e));
            return ComponentServer::kMalformed;
        }
        int status = Answer(message);
        if (status >= 0) return status;
    }
}

int Conversation::Answer(const PipeMessage& message) {
    try {
        switch (message.kind) {
            case PipeKind::kStart:
                Start(message);
                return -1;
            case PipeKind::kCall:
                return Call(message);
            case PipeKind::kQuit:
                return ComponentServer::kEnded;
            default:
                Complain(std::string("a message of kind '") + static_cast<char>(message.kind) +
                         "' has no place here");
                return ComponentServer::kMalformed;
        }
    } catch (const Error& e) {  // a payload that does not parse
        Complain(Describe(e));
        return ComponentServer::kMalformed;
    }
}

void Conversation::Start(const PipeMessage& message) {
    pdsync::SyncStart start = pdsync::DecodeStart(message.payload);
    auto log = [this](const pdsync::LogMessage& entry) {
        pipe_.Write({PipeKind::kLog, pdsync::EncodeLog(entry)});
    };
    auto library = MakeComponentLibrary(peer_, std::move(start), log);
    pdsync::PDLibrary::Install(library.get());
    library_ = std::move(library);
}

int Conversation::Call(const PipeMessage& message) {
    pdsync::ComponentCall call = pdsync::DecodeCall(message.payload);
    CheckCall(call);
    if (!entry_) {
        entry_ = std::make_unique<cPalmSync>();
        if (options_.Headless) entry_->ShowMessage = ShowOnStandardError;
    }
    pdsync::CallResult result;
    try {
        result = CallEntry(*entry_, call);
    } catch (const Error& e) {
        Complain(Describe(e));  // the call failed; it returns nothing
    }
    // A conversation that broke during the call ends with it: in order after a quit or a closed
    // pipe, otherwise as after any message out of place.
    if (peer_.QuitReceived() || pipe_.PeerClosed()) return ComponentServer::kEnded;
    if (peer_.Broken()) {
        Complain("the conversation broke during the call");
        return ComponentServer::kMalformed;
    }
    try {
        pipe_.Write({PipeKind::kReturn, pdsync::EncodeResult(result)});
    } catch (const Error& e) {
        Complain(Describe(e));
        return ComponentServer::kEnded;  // the manager is gone
    }
    return -1;
}

}  // namespace

ComponentServer ComponentServer::FromStandardStreams() {
    std::cout.flush();
    const int readFd = MovedAbove(0), writeFd = MovedAbove(1);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, 0) < 0 || dup2(2, 1) < 0)
        RaiseErrno("ComponentServer", "cannot point the standard streams away from", "the pipe",
                   errno);
    close(null);
    // A write to a closed standard error must not end the process: it fails instead.
    signal(SIGPIPE, SIG_IGN);
    return ComponentServer(readFd, writeFd);
}

int ComponentServer::Serve(const ComponentServerOptions& options) {
    Conversation conversation(read_, write_, options);
    return conversation.Run();
}

}  // namespace brisvel::startup
