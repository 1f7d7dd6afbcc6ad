// The recorded sessions: every datagram and DLP message decodes, generically and with its
// function's layout, nothing is left over, and encoding what was decoded gives the same bytes.
#include <gtest/gtest.h>

#include "dlp/DlpFunctions.h"
#include "dlp/NetSyncFrame.h"
#include "support/NetSyncRecording.h"
#include "support/TempDir.h"

namespace brisvel::dlp {
namespace {

using test::LoadRecordedSession;
using test::NetSyncRecording;
using test::NetSyncRecordings;

TEST(RecordingReader, ReadsTheShapeAndRefusesOthers) {
    test::TempDir dir;
    const std::string good = dir / "good.net.json";
    // The keys come in either order and the spacing varies, so the reader may not depend on one
    // fixed text layout.
    test::TempDir::WriteFile(good,
                             "[\n {\"type\": \"read\",\n  \"data\":\"01FF00\"},"
                             "{ \"data\": \"\", \"type\" : \"write\" } ]\n");
    const std::vector<test::RecordedChunk> chunks = test::LoadRecording(good);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_FALSE(chunks[0].write);
    EXPECT_EQ(chunks[0].data, (Bytes{0x01, 0xFF, 0x00}));
    EXPECT_TRUE(chunks[1].write);
    EXPECT_TRUE(chunks[1].data.empty());
    // The refused texts are, in order: an odd number of hex digits, an unknown type, digits that
    // are not hex, a missing data key, an array left open, text after the array, and an object in
    // place of the array.
    for (const char* bad :
         {"[{\"type\": \"read\", \"data\": \"0\"}]", "[{\"type\": \"sent\", \"data\": \"00\"}]",
          "[{\"type\": \"read\", \"data\": \"zz\"}]", "[{\"type\": \"read\"}]",
          "[{\"type\": \"read\", \"data\": \"00\"}", "[] x", "{}"}) {
        test::TempDir::WriteFile(good, bad);
        EXPECT_THROW(test::LoadRecording(good), std::runtime_error) << bad;
    }
    EXPECT_THROW(test::LoadRecording(dir / "absent.net.json"), std::runtime_error);
    // A stream that ends inside a datagram.
    EXPECT_THROW(test::SplitDatagrams({{false, {1, 1, 0, 0, 0, 2, 9}}}), std::runtime_error);
}

TEST(Recordings, HandshakeAndCallsPairUpByXid) {
    const std::vector<std::string> paths = NetSyncRecordings();
    // The recordings may be absent from a checkout; the test is then reported as skipped, not as
    // passed.
    if (paths.empty()) GTEST_SKIP() << "no recorded sessions";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const test::RecordedDatagrams d = test::SplitDatagrams(test::LoadRecording(path));
        // The checks below index up to the third read, so a shorter session has to end the test
        // here.
        ASSERT_GE(d.reads.size(), 3u);
        // The handheld opens with an unsolicited datagram whose xid is 0xFF, a value NextXid does
        // not hand out.
        EXPECT_EQ(d.reads[0].xid, 0xFF);
        EXPECT_EQ(d.reads[0].payload.size(), 22u);
        EXPECT_EQ(d.reads[0].payload[0], 0x90);
        EXPECT_EQ(d.writes[0].payload.size(), 50u);
        EXPECT_EQ(d.writes[1].payload.size(), 46u);
        EXPECT_EQ(d.reads[2].payload.size(), 8u);

        // This gives the calls as pairs of request and response, where the lists above hold the
        // raw datagrams of each direction, handshake included.
        const std::vector<test::RecordedExchange> calls = LoadRecordedSession(path);
        ASSERT_FALSE(calls.empty());
        // The xid is advanced before it is compared, so a start of 2 means that the first call
        // must carry 3. From there each call must follow the one before without a gap.
        uint8_t xid = 2;
        for (const test::RecordedExchange& call : calls) {
            xid = NextXid(xid);
            EXPECT_EQ(call.xid, xid);
            EXPECT_EQ(call.responseXid, call.xid);
        }
    }
}

TEST(Recordings, EveryCallDecodesWithItsLayoutAndEncodesBackTheSame) {
    const std::vector<std::string> paths = NetSyncRecordings();
    if (paths.empty()) GTEST_SKIP() << "no recorded sessions";
    // Counts the calls of the sessions together, so that the test cannot pass by looping over
    // nothing.
    size_t calls = 0;
    for (const std::string& path : paths) {
        for (const test::RecordedExchange& call : LoadRecordedSession(path)) {
            SCOPED_TRACE(path + " xid " + std::to_string(call.xid));
            Request request;
            Response response;
            // A message that does not decode ends the test, because the checks that follow would
            // otherwise look at default objects.
            ASSERT_NO_THROW(request = DecodeRequest(call.request));
            ASSERT_NO_THROW(response = DecodeResponse(call.response));
            EXPECT_EQ(response.function, request.function);
            EXPECT_NO_THROW(CheckRequest(request)) << FunctionName(request.function);
            // The answer is checked together with its request, since what an answer holds may
            // depend on what was asked, as the options of FindDB do.
            EXPECT_NO_THROW(CheckResponse(request, response)) << FunctionName(request.function);
            // Equal bytes mean that the encoder also picks the same argument form as the recorded
            // peer did for that length, not merely that the values survive.
            EXPECT_EQ(Encode(request), call.request);
            EXPECT_EQ(Encode(response), call.response);
            ++calls;
        }
    }
    // A floor for the set of recordings as a whole. Taking sessions out of the set can bring the
    // count below it.
    EXPECT_GT(calls, 380u);
}

// A request and its answer read with their function's layout and written again from it.
template <class T>
Bytes Again(const Request& m) {
    // The value starts from its defaults and is filled from the message alone. Anything the layout
    // failed to keep is then missing or different in the bytes written from it.
    T value;
    FromRequest(m, value);
    return Encode(ToRequest(value));
}
template <class T>
Bytes AgainAs(const Request& m) {
    T value;
    FromRequest(m, value);
    // For types that several functions share, such as HandleArg. The type cannot tell which
    // function it belongs to, so the id is carried over from the message; the types used with
    // Again settle it themselves.
    return Encode(ToRequest(m.function, value));
}
template <class T>
Bytes Again(const Response& m) {
    T value;
    FromResponse(m, value);
    // The function is passed here for every type, because answers share types too: OpenDB and
    // CreateDB both answer with a HandleArg.
    return Encode(ToResponse(m.function, value));
}

// Picks the typed form by function id and returns the request as written again from it, for the
// caller to compare with the recorded bytes.
Bytes TypedRequest(const Request& m) {
    switch (m.function) {
        case kReadUserInfo:
        case kOpenConduit:
        case kGetSysDateTime:
        case kReadNetSyncInfo:
            // Built from the function id alone, so a recorded argument would show up as a
            // difference in the bytes.
            return Encode(NoArgRequest(m.function));
        case kReadSysInfo:
            return Again<ReadSysInfoRequest>(m);
        case kWriteUserInfo:
            return Again<WriteUserInfoRequest>(m);
        case kSetSysDateTime:
            return AgainAs<DateTimeArg>(m);
        case kReadStorageInfo:
            return Again<StorageInfoRequest>(m);
        case kWriteNetSyncInfo:
            return Again<NetSyncInfo>(m);
        case kOpenDB:
            return Again<OpenDBRequest>(m);
        case kCreateDB:
            return Again<CreateDBRequest>(m);
        case kCloseDB:
            return Again<CloseDBRequest>(m);
        case kDeleteDB:
            return Again<DeleteDBRequest>(m);
        case kReadAppBlock:
        case kReadSortBlock:
            return AgainAs<ReadBlockRequest>(m);
        case kWriteAppBlock:
            return AgainAs<WriteBlockRequest>(m);
        case kReadOpenDBInfo:
        case kReadNextModifiedRec:
        case kCleanUpDatabase:
        case kResetSyncFlags:
            // The handle is the whole argument of these four functions, which is why they share
            // one type.
            return AgainAs<HandleArg>(m);
        case kReadRecordIDList:
            return Again<ReadRecordIDListRequest>(m);
        case kReadRecord:
            return Again<ReadRecordRequest>(m);
        case kWriteRecord:
            return Again<WriteRecordRequest>(m);
        case kFindDB:
            return Again<FindDBRequest>(m);
        case kEndOfSync:
            return Again<EndOfSyncRequest>(m);
        // A function seen in a recording but without a case here fails by name. The empty result
        // then fails the caller's comparison too, so a new recording may call for a new case
        // above.
        default:
            ADD_FAILURE() << "no typed form for " << FunctionName(m.function);
            return {};
    }
}

Bytes TypedResponse(const Request& request, const Response& m) {
    // Error answers are dealt with first: they carry no arguments, and reading one into a typed
    // value would throw.
    if (m.error != kErrNone) return Encode(ErrorResponse(m.function, m.error));
    // The layout is chosen by the function asked for, while the bytes are written with the id the
    // answer itself carries.
    switch (request.function) {
        case kReadUserInfo:
            return Again<UserInfo>(m);
        case kReadSysInfo:
            return Again<SysInfo>(m);
        case kGetSysDateTime:
            return Again<DateTimeArg>(m);
        case kReadStorageInfo:
            return Again<StorageInfo>(m);
        case kReadNetSyncInfo:
            return Again<NetSyncInfo>(m);
        case kOpenDB:
        case kCreateDB:
            return Again<HandleArg>(m);
        case kReadAppBlock:
            return Again<Block>(m);
        case kReadOpenDBInfo:
            return Again<OpenDBInfo>(m);
        case kReadRecordIDList:
            return Again<RecordIdList>(m);
        case kReadRecord:
        case kReadNextModifiedRec:
            return Again<Record>(m);
        case kWriteRecord:
            return Again<RecordIdArg>(m);
        case kFindDB: {
            // The answer alone does not say which parts were asked for. The request is read as
            // well, and its options tell ToResponse what to write, as they did for the device.
            FindDBRequest q;
            FindDBAnswer a;
            FromRequest(request, q);
            FromResponse(m, a);
            return Encode(ToResponse(m.function, a, q.options));
        }
        default:
            // Taken for answers without arguments. If an answer with arguments ended up here, its
            // bytes would differ from the empty one and the caller's comparison would fail.
            return Encode(EmptyResponse(m.function));
    }
}

TEST(Recordings, TypedFormsWriteTheRecordedBytes) {
    const std::vector<std::string> paths = NetSyncRecordings();
    if (paths.empty()) GTEST_SKIP() << "no recorded sessions";
    for (const std::string& path : paths) {
        for (const test::RecordedExchange& call : LoadRecordedSession(path)) {
            SCOPED_TRACE(path + " xid " + std::to_string(call.xid));
            const Request request = DecodeRequest(call.request);
            // The request is compared before the exception below, so that exception leaves out the
            // answer of one call and nothing of its request.
            EXPECT_EQ(TypedRequest(request), call.request) << FunctionName(request.function);
            // That emulator's user information holds uninitialised dates, their last byte not 0;
            // a date keeps no such byte.
            if (path.ends_with("create-delete-db-test.net.json") &&
                request.function == kReadUserInfo)
                continue;
            EXPECT_EQ(TypedResponse(request, DecodeResponse(call.response)), call.response)
                << FunctionName(request.function);
        }
    }
}

// Decodes the typed request and answer of a recorded call and encodes them again.
template <class Q, class A>
void ExpectTypedRoundTrip(const test::RecordedExchange& call, Q& q, A& a) {
    const Request request = DecodeRequest(call.request);
    const Response response = DecodeResponse(call.response);
    // The caller owns both values and goes on to inspect them after the round trip.
    FromRequest(request, q);
    FromResponse(response, a);
    // No options are passed, so this suits answers whose layout does not depend on the request.
    // FindDB answers are written with their options instead, in the last test.
    EXPECT_EQ(Encode(ToResponse(response.function, a)), call.response);
}

TEST(Recordings, TheMemoSessionReadsItsCategoriesAndRecord) {
    const std::string path = NetSyncRecording("read-memo-test.net.json");
    if (path.empty()) GTEST_SKIP() << "no recorded sessions";
    // The checks sit in branches that a session might never enter. These flags make the test fail
    // if one of the three calls did not occur.
    bool sawOpen = false, sawAppInfo = false, sawRecord = false;
    for (const test::RecordedExchange& call : LoadRecordedSession(path)) {
        const Request request = DecodeRequest(call.request);
        const Response response = DecodeResponse(call.response);
        if (request.function == kOpenDB) {
            OpenDBRequest open;
            FromRequest(request, open);
            EXPECT_EQ(open.name, "MemoDB");
            EXPECT_EQ(open.mode, kOpenRead);
            EXPECT_EQ(Encode(ToRequest(open)), call.request);
            sawOpen = true;
        } else if (request.function == kReadAppBlock) {
            ReadBlockRequest read;
            Block block;
            ExpectTypedRoundTrip(call, read, block);
            EXPECT_EQ(read.length, 0xFFFF);
            // The names are read below without a bounds check. The word of 2 bytes and three names
            // of 16 make 50 bytes, and the test must stop if there are fewer.
            ASSERT_GE(block.data.size(), 2u + 3 * 16);
            // Category names: 16 bytes each after the renamed-categories word.
            auto name = [&](int i) {
                // Reads up to the first 0 in the slot, so the padding after a name is not part of
                // the result. Name 2, for instance, starts at byte 2 + 32 = 34.
                return std::string(reinterpret_cast<const char*>(&block.data[2 + 16 * i]));
            };
            EXPECT_EQ(name(0), "Unfiled");
            EXPECT_EQ(name(1), "Business");
            EXPECT_EQ(name(2), "Personal");
            sawAppInfo = true;
        } else if (request.function == kReadRecord) {
            ReadRecordRequest read;
            Record record;
            ExpectTypedRoundTrip(call, read, record);
            EXPECT_FALSE(read.byIndex);
            // The record was asked for by id, so the answer has to carry that same id.
            EXPECT_EQ(read.id, record.id);
            // Built from the whole range and not from a pointer, so the ending 0 stored in the
            // record stays in the string: 13 characters and the 0 make 14.
            const std::string text(record.data.begin(), record.data.end());
            EXPECT_EQ(text, std::string("Hello, world!") + '\0');
            // The size is the record's own length, sent as a separate field. It equals the data
            // here because the record was read whole; a read from an offset returns less.
            EXPECT_EQ(record.size, record.data.size());
            sawRecord = true;
        }
    }
    EXPECT_TRUE(sawOpen && sawAppInfo && sawRecord);
}

TEST(Recordings, DeviceInformationAndDatabaseLookups) {
    const std::string info = NetSyncRecording("device-info-test.net.json");
    const std::string db = NetSyncRecording("create-delete-db-test.net.json");
    // An empty path means that the recording is absent. Both sessions are needed, so lacking
    // either one skips the test.
    if (info.empty() || db.empty()) GTEST_SKIP() << "no recorded sessions";
    for (const test::RecordedExchange& call : LoadRecordedSession(info)) {
        const Request request = DecodeRequest(call.request);
        if (request.function == kReadStorageInfo) {
            StorageInfoRequest q;
            StorageInfo a;
            ExpectTypedRoundTrip(call, q, a);
            // Must stop the test on failure, since the checks below use cards[0].
            ASSERT_EQ(a.cards.size(), 1u);
            EXPECT_EQ(a.cards[0].name, "PalmCard");
            EXPECT_EQ(a.cards[0].manufacturer, "Palm Computing");
            // 0x800000 bytes is 8 MiB.
            EXPECT_EQ(a.cards[0].ramSize, 0x800000u);
            // The database counts are an optional part of the answer, so the flag is checked
            // before the count is relied on.
            EXPECT_TRUE(a.hasDbCounts);
            EXPECT_EQ(a.ramDbCount, 13);
        } else if (request.function == kWriteNetSyncInfo) {
            // The same type serves the request that writes these settings and the answer that
            // reads them; here it is filled from a request.
            NetSyncInfo q;
            FromRequest(request, q);
            EXPECT_EQ(q.modifyFlags, 0xF0);
            EXPECT_TRUE(q.lanSync);
            EXPECT_EQ(q.pcAddress, "192.168.2.4");
            EXPECT_EQ(q.pcName, "");
            EXPECT_EQ(Encode(ToRequest(q)), call.request);
        } else if (request.function == kWriteUserInfo) {
            WriteUserInfoRequest q;
            FromRequest(request, q);
            EXPECT_EQ(q.name, "Test 0");
            EXPECT_EQ(q.lastSync, (DlpDate{2023, 6, 13, 0, 0, 1}));
            // Writing the request again also covers the fields not checked by name above.
            EXPECT_EQ(Encode(ToRequest(q)), call.request);
        }
    }
    for (const test::RecordedExchange& call : LoadRecordedSession(db)) {
        const Request request = DecodeRequest(call.request);
        // Calls other than the lookups, such as those that create or delete the database, are
        // passed over.
        if (request.function != kFindDB) continue;
        FindDBRequest q;
        FindDBAnswer a;
        FromRequest(request, q);
        FromResponse(DecodeResponse(call.response), a);
        // The lookup goes by the handle of an open database, so the name and type checked below
        // come from the device and not from the question.
        EXPECT_EQ(q.by, FindDBRequest::kByHandle);
        EXPECT_EQ(a.info.name, "foobar");
        EXPECT_EQ(a.info.type, 0x44415441u);     // DATA
        EXPECT_EQ(a.info.creator, 0x41414141u);  // AAAA
        // The sizes are present because the request's options asked for them; an answer written
        // with options 0 has none.
        EXPECT_TRUE(a.hasSizes);
        EXPECT_EQ(Encode(ToRequest(q)), call.request);
        // The same options must be given again, or the encoder would leave out parts that the
        // recorded answer holds.
        EXPECT_EQ(Encode(ToResponse(kFindDB, a, q.options)), call.response);
    }
}

}  // namespace
}  // namespace brisvel::dlp
