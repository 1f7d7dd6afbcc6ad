// The simulated handheld against recorded sessions of a real handheld: fed the desktop's
// requests in order, it answers with the same error codes and argument shapes, and with the same
// values wherever they are not the device's own (what the desktop wrote and reads back, record
// counts and sizes, the "not found" endings). An id the handheld makes for a record written with
// id 0 is its own: it must be new in the database, and later answers are compared through it.
#include <map>
#include <set>

#include "HandheldFixture.h"
#include "handheld/HandheldDatabase.h"
#include "handheld/HandheldWire.h"
#include "support/NetSyncRecording.h"

namespace brisvel::handheld::test {
namespace {

class RecordingsTest : public HandheldTest {
  protected:
    // Recorded ids the handheld made, mapped to the ones this handheld made in their place.
    std::map<uint32_t, uint32_t> ids_;
    std::set<uint32_t> written_;  // ids written in the database open at the moment

    uint32_t Ours(uint32_t recorded) const {
        const auto it = ids_.find(recorded);
        return it == ids_.end() ? recorded : it->second;
    }

    // The request with the recorded ids it carries put in ours.
    dlp::Request Translate(dlp::Request m) const {
        if (m.function == dlp::kReadRecord && m.Find(0x20)) {
            auto r = Args<dlp::ReadRecordRequest>(m);
            r.id = Ours(r.id);
            return dlp::ToRequest(r);
        }
        if (m.function == dlp::kWriteRecord) {
            auto r = Args<dlp::WriteRecordRequest>(m);
            r.id = Ours(r.id);
            return dlp::ToRequest(r);
        }
        return m;
    }

    void CompareRecord(const dlp::Response& ours, const dlp::Response& recorded) {
        dlp::Record a, b;
        dlp::FromResponse(ours, a);
        dlp::FromResponse(recorded, b);
        EXPECT_EQ(a.id, Ours(b.id));
        EXPECT_EQ(a.index, b.index);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.category, b.category);
        EXPECT_EQ(a.data, b.data);
    }

    void CompareWrite(const dlp::Request& m, const dlp::Response& ours,
                      const dlp::Response& recorded) {
        const auto r = Args<dlp::WriteRecordRequest>(m);
        dlp::RecordIdArg a, b;
        dlp::FromResponse(ours, a);
        dlp::FromResponse(recorded, b);
        if (r.id != 0) {
            EXPECT_EQ(a.id, Ours(b.id));
        } else {
            EXPECT_NE(a.id, 0u);
            EXPECT_FALSE(written_.count(a.id)) << "the new id " << a.id << " is taken";
            ids_[b.id] = a.id;
        }
        written_.insert(a.id);
    }

    void CompareFind(const dlp::Response& ours, const dlp::Response& recorded) {
        dlp::FindDBAnswer a, b;
        dlp::FromResponse(ours, a);
        dlp::FromResponse(recorded, b);
        EXPECT_EQ(a.info.name, b.info.name);
        EXPECT_EQ(a.info.type, b.info.type);
        EXPECT_EQ(a.info.creator, b.info.creator);
        EXPECT_EQ(a.info.version, b.info.version);
        EXPECT_EQ(a.info.attributes, b.info.attributes);
        EXPECT_EQ(a.hasSizes, b.hasSizes);
        EXPECT_EQ(a.recordCount, b.recordCount);
        EXPECT_EQ(a.dataBytes, b.dataBytes);
        EXPECT_EQ(a.appBlockSize, b.appBlockSize);
        EXPECT_EQ(a.sortBlockSize, b.sortBlockSize);
    }

    // The values of an answer that are not the device's own.
    void CompareValues(const dlp::Request& m, const dlp::Response& ours,
                       const dlp::Response& recorded) {
        switch (m.function) {
            case dlp::kOpenDB:
            case dlp::kCreateDB:
                written_.clear();
                EXPECT_EQ(ours.args, recorded.args) << "handles are handed out in turn";
                break;
            case dlp::kReadRecord:
            case dlp::kReadNextModifiedRec:
                CompareRecord(ours, recorded);
                break;
            case dlp::kWriteRecord:
                CompareWrite(m, ours, recorded);
                break;
            case dlp::kFindDB:
                CompareFind(ours, recorded);
                break;
            case dlp::kReadAppBlock:
            case dlp::kReadSortBlock:
            case dlp::kReadOpenDBInfo:
                EXPECT_EQ(ours.args, recorded.args);
                break;
            default:
                break;  // system information, user, clock: the device's own
        }
    }

    // skip: functions the handheld does not answer, left out of the session.
    void Replay(const std::string& name, std::set<uint8_t> skip = {}) {
        const std::string path = brisvel::test::NetSyncRecording(name);
        if (path.empty()) GTEST_SKIP() << "recording not found: " << name;
        const auto calls = brisvel::test::LoadRecordedSession(path);
        ASSERT_FALSE(calls.empty());
        size_t n = 0;
        for (const brisvel::test::RecordedExchange& call : calls) {
            const dlp::Request request = Translate(dlp::DecodeRequest(call.request));
            if (skip.count(request.function)) continue;
            const dlp::Response recorded = dlp::DecodeResponse(call.response);
            SCOPED_TRACE(name + " call " + std::to_string(n++) + " " +
                         dlp::FunctionName(request.function));
            const dlp::Response ours = Call(request);
            ASSERT_EQ(ours.function, recorded.function);
            ASSERT_EQ(ours.error, recorded.error)
                << dlp::ErrorName(ours.error) << " " << Device().LastError();
            ASSERT_EQ(ours.args.size(), recorded.args.size());
            for (size_t k = 0; k < ours.args.size(); ++k)
                EXPECT_EQ(ours.args[k].id, recorded.args[k].id);
            EXPECT_NO_THROW(dlp::CheckResponse(request, ours));
            if (ours.error == dlp::kErrNone) CompareValues(request, ours, recorded);
        }
    }
};

TEST_F(RecordingsTest, ASyncWithNothingToDo) {
    Replay("no-op-test.net.json");
}

// The storage information is not one of the functions the handheld answers ("not supported").
TEST_F(RecordingsTest, TheUserTheClockAndTheNetworkSettings) {
    Replay("device-info-test.net.json", {dlp::kReadStorageInfo});
}

TEST_F(RecordingsTest, CreateAndDeleteADatabase) {
    Replay("create-delete-db-test.net.json");
}

// The session deletes the MemoDB it finds before it creates its own.
TEST_F(RecordingsTest, EighteenRoundsOfATwoWaySync) {
    Close(Create("MemoDB", 0, 0x44415441, 0x6D656D6F));
    Ok0(dlp::ToRequest(dlp::EndOfSyncRequest{}));  // handles start again at 1 in the next sync
    Replay("sync-db-test.net.json");
}

// The MemoDB the session reads is made from what the session read of it: the check is that the
// handheld hands back what it holds in the shapes and order a real one does.
TEST_F(RecordingsTest, ReadAMemo) {
    const std::string path = brisvel::test::NetSyncRecording("read-memo-test.net.json");
    if (path.empty()) GTEST_SKIP() << "recording not found";
    HandheldDatabase memo;
    memo.header.name = "MemoDB";
    memo.header.type = "DATA";
    memo.header.creator = "memo";
    for (const auto& call : brisvel::test::LoadRecordedSession(path)) {
        const dlp::Request request = dlp::DecodeRequest(call.request);
        const dlp::Response answer = dlp::DecodeResponse(call.response);
        if (answer.error != dlp::kErrNone) continue;
        if (request.function == dlp::kReadAppBlock) {
            dlp::Block block;
            dlp::FromResponse(answer, block);
            memo.appInfo = block.data;
            memo.hasAppInfo = true;
        } else if (request.function == dlp::kReadRecord) {
            dlp::Record record;
            dlp::FromResponse(answer, record);
            HandheldRecord& r = memo.Add(record.id, false);
            r.flags = record.flags;
            r.category = record.category;
            r.data = record.data;
        }
    }
    ASSERT_EQ(memo.records.size(), 1u);
    SaveHandheldDatabase(PathOf("MemoDB.pdb"), memo);
    Replay("read-memo-test.net.json");
}

}  // namespace
}  // namespace brisvel::handheld::test
