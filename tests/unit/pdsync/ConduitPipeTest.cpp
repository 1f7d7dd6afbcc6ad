// The conduit pipe: whole messages whatever the reads and writes cut them into, every way a
// message or a payload can be wrong, and a DLP request's round trip through PipePeer.
#include "pdsync/ConduitPipe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "brisvel/Error.h"
#include "pdsync/PipePeer.h"

namespace brisvel::test {
namespace {

using namespace std::chrono_literals;
using pdsync::MessagePipe;
using pdsync::PipeKind;
using pdsync::PipeMessage;
using Bytes = std::vector<uint8_t>;

// Two connected ends: `near` is read and written through a MessagePipe, `far` by hand.
struct SocketPair {
    // A failed socketpair is reported with EXPECT because a fatal ASSERT returns from the function
    // it stands in, which googletest does not allow in a constructor.
    SocketPair() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        near = fds[0];
        far = fds[1];
    }
    ~SocketPair() {
        CloseNear();
        CloseFar();
    }
    // Resetting to -1 makes a second close a no-op. Tests close an end early and the destructor
    // closes both again; without the reset it would close a number that may by then belong to
    // another open file.
    void CloseNear() {
        if (near >= 0) close(near);
        near = -1;
    }
    void CloseFar() {
        if (far >= 0) close(far);
        far = -1;
    }
    // Returns nothing because ASSERT_EQ needs a void function. An empty vector is fine: write then
    // returns 0, which equals its size. Larger data must still fit the socket's buffer, since
    // nobody reads meanwhile.
    void SendFar(const Bytes& bytes) const {
        ASSERT_EQ(write(far, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int near = -1, far = -1;
};

// The description of the errDeviceIo that action raises; fails the test when it raises none.
std::string IoError(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        // A wrong number is recorded without stopping, so the caller can still compare the text.
        // An exception that is not an Error passes through and fails the test by itself.
        EXPECT_EQ(e.Number(), errDeviceIo) << e.Description();
        return e.Description();
    }
    // The empty string returned after this makes the caller's search for its expected text fail as
    // well.
    ADD_FAILURE() << "no error raised";
    return {};
}

TEST(ConduitPipeTest, WholeMessagesArriveWhateverTheCuts) {
    SocketPair ends;
    // The same descriptor serves for reading and for writing, as a socket carries both directions.
    MessagePipe pipe(ends.near, ends.near);
    Bytes big(300000);
    // The pattern repeats after 256 bytes, so a piece lost or shifted by another amount shows up
    // in the comparison. Byte 37, for example, is 259 cut to 8 bits, which is 3.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);

    // A message larger than the socket's buffer goes out in several writes; the far side reads
    // it back whole and returns it a few bytes at a time, so that every read sees a fragment.
    std::thread far([&] {
        PipeMessage got = MessagePipe(ends.far, ends.far).Read(10s);
        EXPECT_EQ(got.payload.size(), 300000u);
        // A header is the kind's byte and the payload's length in four bytes, highest first: 1000
        // is 0x03E8 and goes out as 0, 0, 3, 0xE8.
        Bytes bytes{static_cast<uint8_t>(got.kind), 0, 0, 1000 >> 8, 1000 & 0xFF};
        bytes.insert(bytes.end(), got.payload.begin(), got.payload.begin() + 1000);
        // A second message with an empty payload follows directly, so the first Read must stop
        // exactly at its own end and leave these five bytes for the next one.
        bytes.insert(bytes.end(), {'Q', 0, 0, 0, 0});
        for (size_t at = 0; at < bytes.size(); at += 3) {
            // The two messages make 1005 + 5 = 1010 bytes: 336 writes of three bytes and a last
            // one of two. Both headers are cut after their third byte.
            size_t size = std::min<size_t>(3, bytes.size() - at);
            ASSERT_EQ(write(ends.far, bytes.data() + at, size), static_cast<ssize_t>(size));
        }
    });
    pipe.Write({PipeKind::kDlpRequest, big});
    // Only the first 1000 bytes come back, so the expected payload is cut to the same length.
    big.resize(1000);
    PipeMessage first = pipe.Read(10s);
    PipeMessage second = pipe.Read(10s);
    // The thread uses the socket pair by reference, so it has to end before the pair is destroyed.
    far.join();
    EXPECT_EQ(first.kind, PipeKind::kDlpRequest);
    EXPECT_EQ(first.payload, big);
    EXPECT_EQ(second.kind, PipeKind::kQuit);
    EXPECT_TRUE(second.payload.empty());
}

TEST(ConduitPipeTest, BadMessagesRaiseNamingTheFault) {
    struct Case {
        const char* name;
        Bytes sent;
        // Decides between the two ways a message can stay incomplete. With the far end closed the
        // reader meets the end of the stream; with it left open it can only wait until its time is
        // up.
        bool closeAfter;
        const char* expected;
    };
    // The numbers in the expected texts come from the bytes sent: 'L' with length 4 and two bytes
    // after it gives "2 of 4", and 'D' with length 0x00200001 gives 2097153, one above the limit.
    // That last case sends the header alone, so the length must be refused before the payload is
    // waited for.
    const Case cases[] = {
        {"nothing, closed", {}, true, "the other end closed the pipe"},
        {"half a header", {'L', 0, 0}, true, "in the middle of a message's header (3 of 5"},
        {"short payload", {'L', 0, 0, 0, 4, 1, 2}, true, "a message's payload (2 of 4"},
        {"unknown kind", {'x', 0, 0, 0, 0}, false, "unknown kind 0x78"},
        {"too long", {'D', 0, 0x20, 0, 1}, false, "2097153 bytes: the largest is 2097152"},
        {"silence", {}, false, "no message came in time"},
        {"silence mid-message", {'D', 0, 0, 0, 9, 1}, false, "no message came in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair ends;
        // The bytes go in before the far end closes; the reader still receives them and meets the
        // end of the stream after them.
        ends.SendFar(c.sent);
        if (c.closeAfter) ends.CloseFar();
        MessagePipe pipe(ends.near, ends.near);
        // The limit of 50 ms is waited out just in the two silent cases. In the others the bytes
        // or the close are already there when Read starts.
        EXPECT_NE(IoError([&] { pipe.Read(50ms); }).find(c.expected), std::string::npos);
        // Only an end between two messages is the orderly end of the conversation.
        EXPECT_EQ(pipe.PeerClosed(), c.sent.empty() && c.closeAfter);
    }
}

TEST(ConduitPipeTest, LargestMessageFitsAndOneByteMoreIsRefused) {
    SocketPair ends;
    MessagePipe pipe(ends.near, ends.near);
    // Nothing of the refused message may reach the socket: the same pair carries the next message,
    // and stray bytes would be taken for its header. No reader runs yet either, so the refusal
    // cannot depend on one.
    EXPECT_NE(IoError([&] {
                  pipe.Write({PipeKind::kLog, Bytes(pdsync::kMaxMessage + 1)});
              }).find("the largest is"),
              std::string::npos);
    // The reader has to run beside the Write, which would otherwise block as soon as the socket's
    // buffer is full.
    std::thread reader([&] {
        MessagePipe other(ends.far, ends.far);
        EXPECT_EQ(other.Read(10s).payload.size(), pdsync::kMaxMessage);
    });
    pipe.Write({PipeKind::kLog, Bytes(pdsync::kMaxMessage)});
    reader.join();
}

TEST(ConduitPipeTest, WritingToAGoneReaderRaisesInsteadOfEndingTheProcess) {
    SocketPair ends;
    // A write to a socket or pipe without a reader raises SIGPIPE, whose default action ends the
    // process. Sockets can suppress it for a single send, pipes cannot, so the test covers both
    // kinds.
    ends.CloseFar();
    MessagePipe toSocket(ends.near, ends.near);
    EXPECT_NE(IoError([&] {
                  toSocket.Write({PipeKind::kReady, {}});
              }).find("closed the pipe"),
              std::string::npos);

    int fds[2];
    // This is the system call, which a local variable named pipe, as the other tests have, would
    // hide.
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // There is no descriptor to read from here, so writing has to work with -1 in its place.
    MessagePipe toPipe(-1, fds[1]);
    EXPECT_NE(IoError([&] {
                  toPipe.Write({PipeKind::kReady, {}});
              }).find("closed the pipe"),
              std::string::npos);
    close(fds[1]);
}

TEST(ConduitPipeTest, PayloadsReadBackAsWritten) {
    // The values sit where a wrong conversion shows: a negative code, a user id that would be -16
    // as a signed 32-bit number, and a date with a time of day, .75 being 18:00.
    pdsync::SyncStart start{0x6D656D6F, -2, "Jane Doe", 0xFFFFFFF0u, Date(45000.75)};
    pdsync::SyncStart startBack = pdsync::DecodeStart(pdsync::EncodeStart(start));
    EXPECT_EQ(startBack.creatorId, start.creatorId);
    EXPECT_EQ(startBack.secondCode, -2);
    EXPECT_EQ(startBack.userName, "Jane Doe");
    EXPECT_EQ(startBack.userId, 0xFFFFFFF0u);
    EXPECT_EQ(startBack.deviceTime, start.deviceTime);

    pdsync::ComponentCall call{pdsync::ComponentOp::kCfgConduit,
                               {{false, -7, {}}, {true, 0, "Ä text"}, {true, 0, ""}}};
    pdsync::ComponentCall callBack = pdsync::DecodeCall(pdsync::EncodeCall(call));
    EXPECT_EQ(callBack.op, call.op);
    // Stops the test on a wrong count, because the lines below index the arguments.
    ASSERT_EQ(callBack.args.size(), 3u);
    EXPECT_EQ(callBack.args[0].number, -7);
    EXPECT_FALSE(callBack.args[0].isText);
    EXPECT_EQ(callBack.args[1].text, "Ä text");
    EXPECT_TRUE(callBack.args[2].isText);

    using Type = pdsync::CallResult::Type;
    // Each result fills at most the field that belongs to its type, and the loop compares all of
    // them, so decoding must also leave the unused fields at their defaults.
    for (pdsync::CallResult result :
         {pdsync::CallResult{}, pdsync::CallResult{Type::kBool, true, 0, 0, {}},
          pdsync::CallResult{Type::kLong, false, 268435456, 0, {}},
          pdsync::CallResult{Type::kDouble, false, 0, 1.0, {}},
          pdsync::CallResult{Type::kText, false, 0, 0, "HotSync"}}) {
        pdsync::CallResult back = pdsync::DecodeResult(pdsync::EncodeResult(result));
        EXPECT_EQ(back.type, result.type);
        EXPECT_EQ(back.boolean, result.boolean);
        EXPECT_EQ(back.number, result.number);
        EXPECT_EQ(back.real, result.real);
        EXPECT_EQ(back.text, result.text);
    }

    // The three numbers differ, so two fields swapped between encoding and decoding would be
    // noticed.
    pdsync::LogMessage log{"Conduit failed", 21, 3, -4};
    pdsync::LogMessage logBack = pdsync::DecodeLog(pdsync::EncodeLog(log));
    EXPECT_EQ(logBack.text, log.text);
    EXPECT_EQ(logBack.activity, 21);
    EXPECT_EQ(logBack.a, 3);
    EXPECT_EQ(logBack.b, -4);
}

// Every cut of a good payload, one byte too many, and the fields whose values are checked.
TEST(ConduitPipeTest, PayloadsThatDoNotParseRaiseNamingMessageAndField) {
    struct Decoder {
        const char* message;
        Bytes good;
        std::function<void(const Bytes&)> decode;
    };
    const Decoder decoders[] = {
        {"start", pdsync::EncodeStart({1, 2, "Jo", 3, Date(1.5)}),
         [](const Bytes& b) { pdsync::DecodeStart(b); }},
        {"call", pdsync::EncodeCall({pdsync::ComponentOp::kBeginProcess, {{true, 0, "App"}}}),
         [](const Bytes& b) { pdsync::DecodeCall(b); }},
        {"return", pdsync::EncodeResult({pdsync::CallResult::Type::kText, false, 0, 0, "ab"}),
         [](const Bytes& b) { pdsync::DecodeResult(b); }},
        {"log", pdsync::EncodeLog({"line", -1, -1, 0}),
         [](const Bytes& b) { pdsync::DecodeLog(b); }},
    };
    for (const Decoder& d : decoders) {
        SCOPED_TRACE(d.message);
        const std::string named = std::string("a ") + d.message + " message that does not parse";
        // Size 0 up to one byte short. By the layout the bad payloads below show, the call takes 1
        // byte for the operation, 2 for the count, 1 for the tag, 4 for the length and 3 for
        // "App": 11 bytes, cut at 0 to 10.
        for (size_t size = 0; size < d.good.size(); ++size) {
            Bytes cut(d.good.begin(), d.good.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_NE(IoError([&] { d.decode(cut); }).find(named), std::string::npos) << size;
        }
        Bytes longer = d.good;
        // A decoder must use up its whole payload, so even a harmless zero at the end is an error.
        longer.push_back(0);
        EXPECT_NE(IoError([&] { d.decode(longer); }).find("1 bytes left over"), std::string::npos);
    }

    struct Bad {
        Bytes payload;
        bool isCall;
        const char* expected;
    };
    // In the third payload, 1 is the operation, 0 1 the count and 2 the tag; arguments are
    // numbered from one in the text. In the fourth, tag 1 announces a text whose length is
    // 0xFFFFFFFF with 0 bytes left, which must be refused by comparing with what remains, before
    // anything is allocated or copied.
    const Bad bad[] = {
        {{0, 0, 0}, true, "unknown operation 0"},
        {{5, 0, 0}, true, "unknown operation 5"},
        {{1, 0, 1, 2, 0, 0, 0, 0}, true, "argument 1: unknown tag 2"},
        {{1, 0, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF}, true, "a text of 4294967295 bytes where 0"},
        {{5}, false, "unknown type 5"},
        {{1, 2}, false, "2 is neither 0 nor 1"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.expected);
        std::string description = IoError([&] {
            if (b.isCall)
                pdsync::DecodeCall(b.payload);
            else
                pdsync::DecodeResult(b.payload);
        });
        EXPECT_NE(description.find(b.expected), std::string::npos) << description;
    }
}

TEST(PipePeerTest, ExchangeSendsTheRequestAndGivesTheAnswer) {
    SocketPair ends;
    MessagePipe pipe(ends.near, ends.near);
    pdsync::PipePeer peer(pipe, 10s);
    // Exchange writes the request and then blocks for the answer, so the manager's side needs a
    // thread of its own.
    std::thread manager([&] {
        MessagePipe other(ends.far, ends.far);
        PipeMessage request = other.Read(10s);
        EXPECT_EQ(request.kind, PipeKind::kDlpRequest);
        EXPECT_EQ(request.payload, (Bytes{0x10, 0}));
        other.Write({PipeKind::kDlpAnswer, {0x90, 0, 0, 0}});
    });
    const Bytes request{0x10, 0};
    EXPECT_EQ(peer.Exchange(request), (Bytes{0x90, 0, 0, 0}));
    manager.join();
}

TEST(PipePeerTest, ExchangeRaisesForQuitClosedPipeOrAnotherMessage) {
    struct Case {
        std::optional<PipeKind> reply;  // none: the manager closes the pipe
        const char* expected;
    };
    const Case cases[] = {
        {PipeKind::kQuit, "ended the HotSync"},
        {std::nullopt, "closed the pipe"},
        {PipeKind::kCall, "message of kind 'C' instead of the answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SocketPair ends;
        // The reply is put into the socket before the request is sent. It waits in the buffer, so
        // this test needs no second thread.
        if (c.reply)
            MessagePipe(ends.far, ends.far).Write({*c.reply, {}});
        else
            ends.CloseFar();
        MessagePipe pipe(ends.near, ends.near);
        pdsync::PipePeer peer(pipe, 5s);
        const Bytes request{0x12, 0};
        EXPECT_NE(IoError([&] { peer.Exchange(request); }).find(c.expected), std::string::npos);
        // An empty optional equals no kind, so the closed pipe expects false here.
        EXPECT_EQ(peer.QuitReceived(), c.reply == PipeKind::kQuit);
        EXPECT_TRUE(peer.Broken());
        // A later exchange fails at once, naming the first failure, and sends nothing.
        EXPECT_NE(IoError([&] { peer.Exchange(request); }).find(c.expected), std::string::npos);
        if (c.reply) {  // only the first request came
            EXPECT_EQ(MessagePipe(ends.far, ends.far).Read(5s).payload, request);
            char byte;
            // -1 means that no byte is waiting while the near end is still open; a closed near end
            // would give 0. A second request would have left bytes to receive.
            EXPECT_EQ(recv(ends.far, &byte, 1, MSG_DONTWAIT), -1);
        }
    }
}

}  // namespace
}  // namespace brisvel::test
