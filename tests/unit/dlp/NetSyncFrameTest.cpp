// NetSync framing: datagrams assembled from chunks of any size, tickles, refused headers, xids.
#include <gtest/gtest.h>

#include "dlp/NetSyncFrame.h"

namespace brisvel::dlp {
namespace {

// Takes the finished datagrams out in order of arrival until the reader has no more.
std::vector<Datagram> Drain(DatagramReader& reader) {
    std::vector<Datagram> out;
    Datagram d;
    while (reader.Next(d)) out.push_back(d);
    return out;
}

TEST(NetSyncFrame, AssemblesDatagramsFedByteByByteAndSkipsTickles) {
    Bytes stream = EncodeDatagram(7, Bytes{0x12, 0x01, 0x20, 0x00});
    // A tickle is a bare six-byte header with length 0. The datagram after it also has no payload
    // but must still be delivered, so type and not length decides what is skipped.
    const Bytes tickle{kDatagramTickle, 0, 0, 0, 0, 0};
    stream.insert(stream.end(), tickle.begin(), tickle.end());
    const Bytes second = EncodeDatagram(8, Bytes{});
    stream.insert(stream.end(), second.begin(), second.end());

    DatagramReader reader;
    for (size_t i = 0; i < stream.size(); ++i) {
        reader.Feed(ByteView(&stream[i], 1));
        // Four bytes have been fed by now, fewer than the six of a header, so they all wait.
        if (i == 3) {
            EXPECT_EQ(reader.Pending(), 4u);
        }
    }
    // Pending counts the bytes of an unfinished datagram; the two finished ones not yet taken do
    // not add to it.
    EXPECT_EQ(reader.Pending(), 0u);
    const std::vector<Datagram> got = Drain(reader);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].xid, 7);
    EXPECT_EQ(got[0].payload, (Bytes{0x12, 0x01, 0x20, 0x00}));
    EXPECT_EQ(got[1].xid, 8);
    EXPECT_TRUE(got[1].payload.empty());
}

TEST(NetSyncFrame, RefusesBadHeadersAsSoonAsTheyAreComplete) {
    struct Case {
        const char* what;
        Bytes header;
    } cases[] = {
        {"type 3", {3, 1, 0, 0, 0, 0}},
        {"type 0", {0, 1, 0, 0, 0, 0}},
        {"length above 1 MiB", {1, 1, 0x00, 0x10, 0x00, 0x01}},
        {"length 4 GiB", {1, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        DatagramReader reader;
        // Five bytes must pass without complaint, even with a wrong type, since the header is
        // judged when its sixth byte arrives.
        reader.Feed(ByteView(c.header).first(5));  // not yet a whole header
        try {
            reader.Feed(ByteView(c.header).subspan(5));
            ADD_FAILURE() << c.what << " accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), kErrMalformed) << c.what;
            EXPECT_NE(std::string(e.what()).find("NetSync datagram"), std::string::npos);
        }
    }
}

TEST(NetSyncFrame, AcceptsThePayloadLimitExactly) {
    const Bytes big(kMaxPayload, 0xAB);
    DatagramReader reader;
    // A payload of exactly the limit passes; the case above with 0x00100001 is one byte over 1
    // MiB.
    reader.Feed(EncodeDatagram(1, big));
    const std::vector<Datagram> got = Drain(reader);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload.size(), kMaxPayload);
    EXPECT_THROW(EncodeDatagram(1, Bytes(kMaxPayload + 1)), Error);
}

TEST(NetSyncFrame, TransactionIdsSkipZeroAndFF) {
    EXPECT_EQ(NextXid(1), 2);
    EXPECT_EQ(NextXid(253), 254);
    // 255 and 0 are both passed over, so the sequence wraps from 254 straight to 1.
    EXPECT_EQ(NextXid(254), 1);
    EXPECT_EQ(NextXid(0xFF), 1);  // after the handheld's unsolicited first datagram
}

}  // namespace
}  // namespace brisvel::dlp
