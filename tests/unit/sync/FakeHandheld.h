// An in-memory handheld behind a sync library of the tests' own: its databases and records, the
// arguments of the last open and create, every adapter call counted by name, and failures
// injected by operation name. Installed as the current sync library while it lives.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdsync/PDDirect.h"

namespace brisvel::test {

struct FakeRecord {
    int32_t id = 0;
    int32_t category = 0;
    int32_t attributes = 0;
    pdsync::Bytes data;
};

struct FakeDatabase {
    FakeDatabase() = default;
    FakeDatabase(std::string creator_, std::string type_)
        : creator(std::move(creator_)), type(std::move(type_)) {}

    std::string creator, type;
    std::vector<FakeRecord> records;
    std::optional<pdsync::Bytes> appInfo, sortInfo;
    Date created{45000.25}, modified{45100.5};
    int32_t size = 4096;     // the information object's size value
    int32_t bufferSize = 0;  // the open adapter's input buffer size
    bool open = false;
};

// The arguments of the last open or create.
struct FakeOpen {
    std::string name, adapterClass, creator, type;
    int32_t mode = 0, flags = -1, card = -1, version = -1;
};

class FakeHandheld final : public pdsync::PDLibrary {
  public:
    FakeHandheld();
    ~FakeHandheld() override;
    FakeHandheld(const FakeHandheld&) = delete;
    FakeHandheld& operator=(const FakeHandheld&) = delete;

    std::shared_ptr<pdsync::PDSyncContext> NewSyncContext() override;
    std::shared_ptr<pdsync::PDDatabaseQuery> NewDatabaseQuery() override;

    // Counts the call, then raises (number kErrBase + 1) when the operation is in `failing`.
    void Call(const std::string& operation);
    int Calls(const std::string& operation) const;
    // The adapters alive (databases open on the handheld).
    int OpenAdapters() const;

    std::map<std::string, FakeDatabase> databases;
    std::map<std::string, int> calls;
    std::set<std::string> failing;
    FakeOpen lastOpen;
    std::string userName = "Tess Palm";
    int32_t creatorCode = pdsync::PDUtility::TextToCode("memo");
    int32_t secondCode = pdsync::PDUtility::TextToCode("DATA");
    Date clock{45200.75};
    int32_t nextId = 0x00800001;
    std::vector<std::string> logEntries;
};

// A database of three records: id 0x100 (category 1, clean), 0x101 (category 2, dirty), 0x102
// (category 0, deleted), each holding its number as text ("one", "two", "three").
FakeDatabase ThreeRecords();
pdsync::Bytes BytesOf(const std::string& text);

}  // namespace brisvel::test
