// The network HotSync listener.
#include "hotsync/HotSyncListener.h"

#include <thread>

#include "brisvel/Error.h"
#include "netsync/NetSyncDesktop.h"

namespace brisvel::hotsync {
namespace {

using namespace std::chrono_literals;

constexpr auto kIdlePoll = 200ms;

}  // namespace

bool IsLoopback(const std::string& address) {
    return address == "localhost" || address.rfind("127.", 0) == 0;
}

HotSyncListener::HotSyncListener(ListenSettings settings, SessionSettings session,
                                 std::ostream& status)
    : settings_(std::move(settings)),
      session_(std::move(session)),
      status_(status),
      listener_(platform::TcpListener::Listen(settings_.address, settings_.port)) {
    if (settings_.wakeup.value_or(!IsLoopback(settings_.address)))
        wakeup_ = platform::UdpSocket::Bind(settings_.address, settings_.wakeupPort);
}

int HotSyncListener::Serve(const std::atomic<bool>& stop) {
    int synced = 0, served = 0;
    while (!stop.load() && (settings_.maxSyncs == 0 || served < settings_.maxSyncs)) {
        if (wakeup_) netsync::AnswerWakeup(*wakeup_, 0ms);
        std::optional<platform::TcpStream> stream = listener_.Accept(kIdlePoll);
        if (!stream) continue;
        ++served;
        if (SyncOne(*stream)) ++synced;
    }
    return synced;
}

bool HotSyncListener::SyncOne(platform::TcpStream& stream) {
    const std::string peer = stream.Peer();
    try {
        netsync::NetSyncConnection connection(stream, settings_.receiveTimeout);
        netsync::NetSyncDesktop desktop(connection);
        desktop.Handshake();
        const SessionOutcome outcome = HotSyncSession(desktop, session_).Run();
        if (!outcome.problem.empty()) {
            status_ << "brisvel-hotsync: " << peer << ": nothing synchronized: " << outcome.problem
                    << "\n";
            return false;
        }
        status_ << "brisvel-hotsync: " << peer << ": " << outcome.userName << ": "
                << HotSyncSession::Summary(outcome) << (outcome.succeeded ? "" : " (with failures)")
                << "\n";
        return outcome.succeeded;
    } catch (const Error& e) {
        status_ << "brisvel-hotsync: " << peer << ": the HotSync ended early: " << Describe(e)
                << "\n";
        return false;
    }
}

}  // namespace brisvel::hotsync
