// The recorded sessions: every datagram and DLP message decodes, nothing is left over.
#include <gtest/gtest.h>

#include "dlp/NetSyncFrame.h"
#include "support/NetSyncRecording.h"

namespace brisvel::dlp {
namespace {

using test::LoadRecordedSession;
using test::NetSyncRecordings;

TEST(Recordings, HandshakeAndCallsPairUpByXid) {
    const std::vector<std::string> paths = NetSyncRecordings();
    if (paths.empty()) GTEST_SKIP() << "no recorded sessions";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const test::RecordedDatagrams d = test::SplitDatagrams(test::LoadRecording(path));
        ASSERT_GE(d.reads.size(), 3u);
        EXPECT_EQ(d.reads[0].xid, 0xFF);
        EXPECT_EQ(d.reads[0].payload.size(), 22u);
        EXPECT_EQ(d.reads[0].payload[0], 0x90);
        EXPECT_EQ(d.writes[0].payload.size(), 50u);
        EXPECT_EQ(d.writes[1].payload.size(), 46u);
        EXPECT_EQ(d.reads[2].payload.size(), 8u);

        const std::vector<test::RecordedExchange> calls = LoadRecordedSession(path);
        ASSERT_FALSE(calls.empty());
        uint8_t xid = 2;
        for (const test::RecordedExchange& call : calls) {
            xid = NextXid(xid);
            EXPECT_EQ(call.xid, xid);
            EXPECT_EQ(call.responseXid, call.xid);
        }
    }
}

}  // namespace
}  // namespace brisvel::dlp
