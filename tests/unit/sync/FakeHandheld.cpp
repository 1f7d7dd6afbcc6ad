// The tests' sync library: a record adapter, database query and sync context over FakeHandheld's
// databases, with the device semantics a conduit relies on (ids handed out for new records, flags
// kept as written, the end-of-file flag set by a read that finds nothing).
#include "FakeHandheld.h"

#include <algorithm>

#include "brisvel/Error.h"

namespace brisvel::test {
namespace {

using pdsync::Bytes;
// Keeps all handheld state in the public members of FakeHandheld, so a test can prepare it before
// a call and inspect it afterwards. A query checks or adds the named map entry and hands out an
// adapter, whose lifetime is what marks that database open. Adapters, queries and contexts hold a
// reference to the handheld, so it must outlive them. Operations that can be made to fail go
// through FakeHandheld::Call first, before they change any database.
constexpr int32_t kNotFound = pdsync::kErrBase + 0x05;
constexpr int32_t kDatabaseOpen = pdsync::kErrBase + 0x07;
constexpr int32_t kAlreadyExists = pdsync::kErrBase + 0x09;

// Reads the map entry itself rather than a copy, so it may be used only while that database
// remains in the map.
class FakeInfo final : public pdsync::PDDatabaseInfo {
  public:
    explicit FakeInfo(const FakeDatabase& db) : db_(db) {}
    Date CreationDate() const override { return db_.created; }
    Date ModificationDate() const override { return db_.modified; }
    int32_t Size() const override { return db_.size; }

  private:
    const FakeDatabase& db_;
};

class FakeAdapter final : public pdsync::PDRecordAdapter {
  public:
    FakeAdapter(FakeHandheld& hand, std::string name) : hand_(hand), name_(std::move(name)) {
        Db().open = true;
        // With a buffer of 0 a write of any non-empty record raises, until the caller sets
        // InputBufferSize.
        Db().bufferSize = 0;
    }
    ~FakeAdapter() override {
        // The entry may have been erased from the map while the adapter was alive. Db() would then
        // throw, and an exception leaving a destructor ends the program.
        if (auto it = hand_.databases.find(name_); it != hand_.databases.end())
            it->second.open = false;
    }

    Bytes ReadByIndex(int32_t& position, int32_t& id, int32_t& category,
                      int32_t& attributes) override {
        hand_.Call("ReadByIndex");
        // The position goes in counted from 0 and comes back counted from 1: 1 reads the second
        // record and returns 2. Take receives its index by value, so using one variable for both
        // is harmless.
        return Take(position, position, id, category, attributes);
    }
    Bytes ReadById(int32_t& position, int32_t id, int32_t& category, int32_t& attributes) override {
        hand_.Call("ReadById");
        const auto& r = Db().records;
        auto it = std::find_if(r.begin(), r.end(), [&](const FakeRecord& x) { return x.id == id; });
        int32_t ignored = 0;
        // An unknown id gives the index one past the last record, which Take reports as end of
        // file. The caller's id is an input only, so the id Take returns is dropped.
        return Take(static_cast<int32_t>(it - r.begin()), position, ignored, category, attributes);
    }
    Bytes ReadNext(int32_t& position, int32_t& id, int32_t& category,
                   int32_t& attributes) override {
        hand_.Call("ReadNext");
        Bytes data = Take(iteration_, position, id, category, attributes);
        // At the end the index stays put, so a record appended later is found by the next call.
        if (!eof_) ++iteration_;
        return data;
    }
    Bytes ReadNextModified(int32_t& position, int32_t& id, int32_t& category,
                           int32_t& attributes) override {
        hand_.Call("ReadNextModified");
        const auto& r = Db().records;
        // The scan shares its index with ReadNext and stops at a record with bit 0x40 (dirty) or
        // 0x80 (deleted). From 0 over ThreeRecords it skips 0x100, returns 0x101 with position 2
        // and leaves the index at 2.
        int32_t at = iteration_;
        while (at < static_cast<int32_t>(r.size()) &&
               !(r[static_cast<size_t>(at)].attributes & 0xC0))
            ++at;
        Bytes data = Take(at, position, id, category, attributes);
        if (!eof_) iteration_ = at + 1;
        return data;
    }
    bool EOF_() const override { return eof_; }
    void Write(int32_t& id, int32_t category, int32_t attributes, const Bytes& data) override {
        hand_.Call("Write");
        // A record of exactly the buffer's size fits. The check comes before the search, so a
        // refused write leaves both the records and the id counter as they were.
        if (static_cast<int32_t>(data.size()) > Db().bufferSize)
            Raise(pdsync::kErrBase + 0x15, "FakeHandheld", "the record exceeds the input buffer");
        FakeRecord record{id, category, attributes, data};
        auto& r = Db().records;
        auto it = std::find_if(r.begin(), r.end(), [&](const FakeRecord& x) { return x.id == id; });
        // Id 0 asks for a new record, so it must not match a stored one. A non-zero id that is not
        // found is appended under that same id, without using up nextId.
        if (id != 0 && it != r.end()) {
            *it = record;
            return;
        }
        // The record was copied from the arguments above, so the new id has to go into both the
        // copy and the caller's variable.
        if (id == 0) id = record.id = hand_.nextId++;
        r.push_back(record);
    }
    void Remove(int32_t id) override {
        hand_.Call("Remove");
        auto& r = Db().records;
        auto it = std::find_if(r.begin(), r.end(), [&](const FakeRecord& x) { return x.id == id; });
        if (it == r.end()) Raise(kNotFound, "FakeHandheld", "no such record");
        r.erase(it);
    }
    void RemoveSet(int32_t kind, int32_t category) override {
        // The arguments are part of the counted name, so a test can refuse "RemoveSet 1 255" while
        // "RemoveSet 0 255" still works.
        hand_.Call("RemoveSet " + std::to_string(kind) + " " + std::to_string(category));
        // Kind 0 removes every record, any other kind those with the deleted bit 0x80. The
        // category does not narrow the choice.
        std::erase_if(Db().records,
                      [&](const FakeRecord& x) { return kind == 0 || (x.attributes & 0x80); });
    }
    Bytes ReadAppInfo() override { return Block("ReadAppInfo", Db().appInfo); }
    void WriteAppInfo(const Bytes& data) override {
        hand_.Call("WriteAppInfo");
        Db().appInfo = data;
    }
    Bytes ReadSortInfo() override { return Block("ReadSortInfo", Db().sortInfo); }
    void WriteSortInfo(const Bytes& data) override {
        hand_.Call("WriteSortInfo");
        Db().sortInfo = data;
    }
    void ResetModifyFlags() override {
        hand_.Call("ResetModifyFlags");
        // Only the dirty bit goes: 0xC0 becomes 0x80, so a deleted record stays marked for
        // removal.
        for (FakeRecord& x : Db().records) x.attributes &= ~0x40;
    }
    int32_t RecordCount() override {
        hand_.Call("RecordCount");
        return static_cast<int32_t>(Db().records.size());
    }
    int32_t IterationIndex() const override { return iteration_; }
    void IterationIndex(int32_t value) override {
        iteration_ = value;
        // A new starting place makes the earlier end of file obsolete.
        eof_ = false;
    }
    int32_t InputBufferSize() const override { return Db().bufferSize; }
    void InputBufferSize(int32_t value) override {
        hand_.Call("SetInputBufferSize");
        Db().bufferSize = value;
    }
    std::shared_ptr<pdsync::PDDatabaseInfo> DatabaseInfo() override {
        return std::make_shared<FakeInfo>(Db());
    }

  private:
    // Looked up on each use, and with at(), so an erased database throws instead of coming back as
    // an empty entry.
    FakeDatabase& Db() const { return hand_.databases.at(name_); }
    // The record at `at` (from 0) into the outputs, position past it; the end-of-file flag when
    // there is none, the outputs then left alone.
    Bytes Take(int32_t at, int32_t& position, int32_t& id, int32_t& category, int32_t& attributes) {
        const auto& r = Db().records;
        // Decided afresh by each read, so a successful ReadById clears the end that ReadNext
        // reached. With three records, both -1 and 3 count as the end.
        eof_ = at < 0 || at >= static_cast<int32_t>(r.size());
        if (eof_) return {};
        const FakeRecord& x = r[static_cast<size_t>(at)];
        position = at + 1;
        id = x.id;
        category = x.category;
        attributes = x.attributes;
        return x.data;
    }
    Bytes Block(const std::string& operation, const std::optional<Bytes>& block) {
        hand_.Call(operation);
        // A block that was never written raises, while one written empty is returned as empty.
        if (!block) Raise(kNotFound, "FakeHandheld", "the database has no such block");
        return *block;
    }

    FakeHandheld& hand_;
    std::string name_;
    int32_t iteration_ = 0;
    bool eof_ = false;
};

class FakeQuery final : public pdsync::PDDatabaseQuery {
  public:
    explicit FakeQuery(FakeHandheld& hand) : hand_(hand) {}
    pdsync::PDRecordAdapterPtr OpenRecordDatabase(const std::string& name,
                                                  const std::string& adapterClass,
                                                  int32_t mode) override {
        hand_.Call("Open");
        // Recorded before the checks, so a test can see what was asked for even when the open
        // fails below. Flags, card and version keep their -1, which tells an open from a create.
        hand_.lastOpen = FakeOpen{name, adapterClass, "", "", mode};
        auto it = hand_.databases.find(name);
        if (it == hand_.databases.end()) Raise(kNotFound, "FakeHandheld", "no database " + name);
        if (it->second.open) Raise(kDatabaseOpen, "FakeHandheld", name + " is open already");
        return std::make_shared<FakeAdapter>(hand_, name);
    }
    pdsync::PDRecordAdapterPtr CreateRecordDatabase(const std::string& name,
                                                    const std::string& adapterClass,
                                                    const std::string& creator,
                                                    const std::string& type, int32_t mode,
                                                    int32_t flags, int32_t card,
                                                    int32_t version) override {
        hand_.Call("Create");
        hand_.lastOpen = FakeOpen{name, adapterClass, creator, type, mode, flags, card, version};
        if (hand_.databases.count(name) != 0)
            Raise(kAlreadyExists, "FakeHandheld", name + " exists already");
        // The entry must exist before the adapter is made, because the adapter's constructor looks
        // it up.
        hand_.databases[name] = FakeDatabase{creator, type};
        return std::make_shared<FakeAdapter>(hand_, name);
    }
    void RemoveDatabase(const std::string& name) override {
        hand_.Call("Delete");
        auto it = hand_.databases.find(name);
        if (it == hand_.databases.end()) Raise(kNotFound, "FakeHandheld", "no database " + name);
        if (it->second.open) Raise(kDatabaseOpen, "FakeHandheld", name + " is open");
        hand_.databases.erase(it);
    }

  private:
    FakeHandheld& hand_;
};

class FakeSyncInfo final : public pdsync::PDSyncInfo {
  public:
    explicit FakeSyncInfo(FakeHandheld& hand) : hand_(hand) {}
    std::string UserName() const override { return hand_.userName; }
    int32_t CreatorId() const override { return hand_.creatorCode; }
    int32_t SecondCode() const override { return hand_.secondCode; }

  private:
    FakeHandheld& hand_;
};

class FakeContext final : public pdsync::PDSyncContext {
  public:
    explicit FakeContext(FakeHandheld& hand) : hand_(hand) {}
    // The activity number leads the stored line, so activity 2 with the text "done" becomes "2
    // done". The last two arguments are not kept.
    void LogEntry(const std::string& text, int32_t activity, int32_t, int32_t) override {
        hand_.logEntries.push_back(std::to_string(activity) + " " + text);
    }
    std::shared_ptr<pdsync::PDSyncInfo> SyncInformation() override {
        return std::make_shared<FakeSyncInfo>(hand_);
    }
    Date DeviceDateTime() override { return hand_.clock; }

  private:
    FakeHandheld& hand_;
};

}  // namespace

FakeHandheld::FakeHandheld() {
    pdsync::PDLibrary::Install(this);
}

FakeHandheld::~FakeHandheld() {
    // No earlier library is put back, so none is installed once a handheld is gone.
    pdsync::PDLibrary::Install(nullptr);
}

std::shared_ptr<pdsync::PDSyncContext> FakeHandheld::NewSyncContext() {
    Call("NewSyncContext");
    return std::make_shared<FakeContext>(*this);
}

std::shared_ptr<pdsync::PDDatabaseQuery> FakeHandheld::NewDatabaseQuery() {
    Call("NewDatabaseQuery");
    return std::make_shared<FakeQuery>(*this);
}

void FakeHandheld::Call(const std::string& operation) {
    // Counted before the refusal, so a call that the test makes fail still shows in Calls.
    ++calls[operation];
    if (failing.count(operation) != 0)
        Raise(pdsync::kErrBase + 0x01, "FakeHandheld", operation + " refused by the test");
}

int FakeHandheld::Calls(const std::string& operation) const {
    // A lookup with find adds no entry for an operation that was never called.
    auto it = calls.find(operation);
    return it == calls.end() ? 0 : it->second;
}

int FakeHandheld::OpenAdapters() const {
    // Counts the flags in the map, so a database erased while its adapter lives no longer counts.
    return static_cast<int>(std::count_if(databases.begin(), databases.end(),
                                          [](const auto& db) { return db.second.open; }));
}

pdsync::Bytes BytesOf(const std::string& text) {
    return pdsync::Bytes(text.begin(), text.end());
}

FakeDatabase ThreeRecords() {
    FakeDatabase db{"memo", "DATA"};
    db.records = {{0x100, 1, 0, BytesOf("one")},
                  {0x101, 2, 0x40, BytesOf("two")},
                  {0x102, 0, 0x80, BytesOf("three")}};
    // The sort block is left unset, so reading it raises until a test writes one.
    db.appInfo = BytesOf("categories");
    return db;
}

}  // namespace brisvel::test
