// NetSync: the desktop's side replayed against recorded handhelds (what it writes must be what the
// recorded desktop wrote), the desktop and a handheld of our own over loopback TCP, and the
// faults a connection must survive: a peer that closes, stalls, or sends what is not NetSync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "brisvel/Error.h"
#include "netsync/NetSyncDesktop.h"
#include "netsync/NetSyncDevice.h"
#include "netsync/Wakeup.h"
#include "support/NetSyncRecording.h"

namespace brisvel::netsync {
namespace {

using namespace std::chrono_literals;

// Answers every request with its own bytes turned into an empty response.
class EchoPeer final : public dlp::Peer {
  public:
    // Only the first byte of the request survives, with its high bit set: 0x10 would come back as
    // 0x90, followed by three zeros. The request must hold at least one byte, since request[0] is
    // read unchecked.
    dlp::Bytes Exchange(dlp::ByteView request) override {
        ++calls;
        return {static_cast<uint8_t>(request[0] | 0x80), 0, 0, 0};
    }
    // Raised on the device thread and read by the test only after join(), so it needs no lock.
    int calls = 0;
};

TEST(NetSyncDesktop, MakingTheRecordedCallsWritesTheRecordedBytes) {
    const auto recordings = test::NetSyncRecordings();
    if (recordings.empty()) GTEST_SKIP() << "no recorded sessions beside the repository";
    for (const std::string& path : recordings) {
        SCOPED_TRACE(path);
        const auto chunks = test::LoadRecording(path);
        test::RecordedWire wire(chunks);
        NetSyncConnection connection(wire, 1000ms);
        NetSyncDesktop desktop(connection);
        desktop.Handshake();
        for (const auto& exchange : test::LoadRecordedSession(path))
            EXPECT_EQ(desktop.Exchange(exchange.request), exchange.response);
        // Compared once at the end, so the handshake's own writes count as well as those of the
        // exchanges.
        EXPECT_EQ(wire.written, test::RecordedWrites(chunks));
    }
}

// The size must not exceed bytes.size(), or the end iterator runs past the data.
dlp::Bytes Prefix(const dlp::Bytes& bytes, size_t size) {
    return dlp::Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

TEST(NetSyncDesktop, RefusesWhatNoHandheldSends) {
    struct Case {
        const char* what;
        dlp::Bytes bytes;
    };
    // 22 bytes long. The case of 22 bytes of 0x11 has the same length, so it is wrong in content
    // alone.
    const dlp::Bytes hello = {0x90, 1, 0, 0, 0, 0, 0, 0, 0, 0x20, 0,
                              0,    0, 8, 1, 0, 0, 0, 0, 0, 0,    0};
    auto datagram = [](uint8_t xid, const dlp::Bytes& payload) {
        return dlp::EncodeDatagram(xid, payload);
    };
    // The two cases written out raw skip the encoder to set the type byte, the transaction id and
    // the four length bytes directly; 0xFFFFFFFF is one byte less than 4 GiB.
    const Case cases[] = {
        {"nothing at all", {}},
        {"a short first message", datagram(0xFF, {0x90, 1})},
        {"another first byte", datagram(0xFF, dlp::Bytes(22, 0x11))},
        {"a length of 4 GiB", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a datagram of type 3", {3, 0xFF, 0, 0, 0, 0}},
        {"the hello cut short", Prefix(datagram(0xFF, hello), 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordedWire wire({{false, c.bytes}});
        NetSyncConnection connection(wire, 200ms);
        NetSyncDesktop desktop(connection);
        EXPECT_THROW(desktop.Handshake(), Error);
    }
}

TEST(NetSyncLoopback, DesktopAndHandheldTalkOverTcpAndTimeOutsEndAStall) {
    // Port 0 lets the system pick a free port. Listening starts before the thread does, so its
    // Connect finds the port open.
    auto listener = platform::TcpListener::Listen("127.0.0.1", 0);
    EchoPeer handheld;
    std::thread device([&] {
        auto stream = platform::TcpStream::Connect({"127.0.0.1", listener.Port()}, 2000ms);
        NetSyncConnection connection(stream, 2000ms);
        NetSyncDevice(connection, handheld).Serve();
    });
    auto stream = listener.Accept(2000ms);
    ASSERT_TRUE(stream.has_value());
    NetSyncConnection connection(*stream, 2000ms);
    NetSyncDesktop desktop(connection);
    desktop.Handshake();
    // More calls than there are transaction ids: the ids wrap and every answer still pairs.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(desktop.Exchange(dlp::Bytes{dlp::kReadUserInfo, 0})[0],
                  dlp::kReadUserInfo | 0x80);
    // Ends Serve() on the other thread; without it the join below would wait for a handheld still
    // expecting requests.
    desktop.Exchange(dlp::Bytes{dlp::kEndOfSync, 1, 0x20, 2, 0, 0});
    device.join();
    // The 300 calls of the loop and the one that ends the sync.
    EXPECT_EQ(handheld.calls, 301);

    // A handheld that connects and then says nothing ends at the time-out.
    auto silent = platform::TcpStream::Connect({"127.0.0.1", listener.Port()}, 2000ms);
    // No second thread is needed: the system completes the connection while it waits to be
    // accepted. The silent stream stays in scope, so the handshake meets a stall and not a close.
    auto accepted = listener.Accept(2000ms);
    ASSERT_TRUE(accepted.has_value());
    NetSyncConnection waiting(*accepted, 100ms);
    NetSyncDesktop stalled(waiting);
    EXPECT_THROW(stalled.Handshake(), Error);
}

TEST(Wakeup, EchoesAWakeupWithTypeTwoAndIgnoresTheRest) {
    dlp::Bytes wakeup = {0xFA, 0xDE, 0x01, 0xC0, 0xA8, 0x01, 0x05,
                         0xFF, 0xFF, 0xFF, 0x00, 'p',  'c',  0};
    auto answer = WakeupAnswer(wakeup);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)[2], 0x02);
    // The two leading bytes are accepted in either order.
    wakeup[0] = 0xDE, wakeup[1] = 0xFA;
    EXPECT_TRUE(WakeupAnswer(wakeup).has_value());
    // Type 2 marks an answer, and an answer gets none.
    wakeup[2] = 0x02;
    EXPECT_FALSE(WakeupAnswer(wakeup).has_value());
    EXPECT_FALSE(WakeupAnswer(dlp::Bytes{0xFA, 0xDE, 0x01}).has_value());

    auto socket = platform::UdpSocket::Bind("127.0.0.1", 0);
    auto client = platform::UdpSocket::Bind("127.0.0.1", 0);
    // Restores the valid wakeup, which the checks above left swapped and with type 2.
    wakeup[0] = 0xFA, wakeup[1] = 0xDE, wakeup[2] = 0x01;
    // The number is the loopback address, highest byte first. Both sockets are already bound, so
    // the datagram waits in the queue until AnswerWakeup reads it.
    client.SendTo(wakeup, 0x7F000001, socket.Port());
    EXPECT_TRUE(AnswerWakeup(socket, 2000ms));
    auto echoed = client.Receive(2000ms);
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(echoed->bytes[2], 0x02);
}

}  // namespace
}  // namespace brisvel::netsync
