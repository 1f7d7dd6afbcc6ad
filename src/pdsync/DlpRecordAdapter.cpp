// A record adapter over DLP: each operation is one request on the database's handle.
#include "pdsync/DlpRecordAdapter.h"

#include <utility>

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "pdsync/DlpLibrary.h"

namespace brisvel::pdsync {
namespace {

constexpr const char* kSource = "PDDirect";
constexpr int32_t kAllCategories = 255;
constexpr int32_t kLastCategory = 15;

// A category the handheld has (0 to 15); any other raises instead of landing in another one.
uint8_t CategoryNumber(int32_t category, const std::string& subject) {
    if (category < 0 || category > kLastCategory)
        Raise(errInvalidCall, kSource,
              "category " + std::to_string(category) + " for " + subject +
                  ": a handheld's categories are 0 to 15");
    return static_cast<uint8_t>(category);
}

constexpr int32_t kDeletedBit = 0x80, kArchivedBit = 0x08;

// The attribute byte a conduit sees: the record's flags in the high bits, its category in the low
// four, as in a PDB file, where an archived record is a deleted one with 0x08 in place of the
// category.
int32_t AttributeByte(const dlp::Record& record) {
    if (record.flags & dlp::kRecArchived) return (record.flags & 0xF0) | kDeletedBit | kArchivedBit;
    return (record.flags & 0xF0) | (record.category & 0x0F);
}

bool IsArchivedByte(int32_t attributes) {
    return (attributes & kDeletedBit) && (attributes & kArchivedBit);
}

class DlpDatabaseInfo final : public PDDatabaseInfo {
  public:
    DlpDatabaseInfo(Date created, Date modified, int32_t size)
        : created_(created), modified_(modified), size_(size) {}
    Date CreationDate() const override { return created_; }
    Date ModificationDate() const override { return modified_; }
    int32_t Size() const override { return size_; }

  private:
    Date created_, modified_;
    int32_t size_;
};

}  // namespace

DlpRecordAdapter::DlpRecordAdapter(dlp::Peer& peer, uint8_t handle, std::string name)
    : peer_(peer), handle_(handle), name_(std::move(name)) {}

DlpRecordAdapter::~DlpRecordAdapter() {
    IgnoreErrors([&] {
        dlp::CloseDBRequest close;
        close.handle = handle_;
        dlp::Call(peer_, dlp::ToRequest(close));
    });
}

bool DlpRecordAdapter::ReadRecord(const dlp::Request& request, dlp::Record& record,
                                  const char* what) {
    // The answer read straight into the record, without its argument list.
    const uint16_t error = dlp::DecodeRecordResponse(peer_.Exchange(dlp::Encode(request)), record);
    if (error == dlp::kErrNotFound || error == dlp::kErrRecordDeleted) {
        eof_ = true;
        return false;
    }
    if (error != dlp::kErrNone)
        Raise(kErrBase + error, kSource,
              std::string(what) + " of " + Subject() + ": the handheld answered " +
                  dlp::ErrorName(error));
    eof_ = false;
    return true;
}

Bytes DlpRecordAdapter::Deliver(dlp::Record& record, int32_t& position, int32_t& id,
                                int32_t& category, int32_t& attributes) {
    iteration_ = record.index + 1;
    position = iteration_;
    id = static_cast<int32_t>(record.id);
    category = record.category;
    attributes = AttributeByte(record);
    return std::move(record.data);
}

Bytes DlpRecordAdapter::ReadByIndex(int32_t& position, int32_t& id, int32_t& category,
                                    int32_t& attributes) {
    dlp::Record record;
    if (position < 0 || position > 0xFFFF) {
        eof_ = true;
        return {};
    }
    dlp::ReadRecordRequest read;
    read.byIndex = true;
    read.handle = handle_;
    read.index = static_cast<uint16_t>(position);
    if (!ReadRecord(dlp::ToRequest(read), record, "Reading a record by position")) return {};
    return Deliver(record, position, id, category, attributes);
}

Bytes DlpRecordAdapter::ReadById(int32_t& position, int32_t id, int32_t& category,
                                 int32_t& attributes) {
    dlp::Record record;
    dlp::ReadRecordRequest read;
    read.handle = handle_;
    read.id = static_cast<uint32_t>(id);
    if (!ReadRecord(dlp::ToRequest(read), record, "Reading a record by id")) return {};
    int32_t unusedId = 0;
    return Deliver(record, position, unusedId, category, attributes);
}

Bytes DlpRecordAdapter::ReadNext(int32_t& position, int32_t& id, int32_t& category,
                                 int32_t& attributes) {
    int32_t at = iteration_;
    Bytes data = ReadByIndex(at, id, category, attributes);
    if (!eof_) position = at;
    return data;
}

Bytes DlpRecordAdapter::ReadNextModified(int32_t& position, int32_t& id, int32_t& category,
                                         int32_t& attributes) {
    dlp::Record record;
    dlp::HandleArg on{handle_};
    if (!ReadRecord(dlp::ToRequest(dlp::kReadNextModifiedRec, on), record,
                    "Reading the next changed record"))
        return {};
    return Deliver(record, position, id, category, attributes);
}

void DlpRecordAdapter::Write(int32_t& id, int32_t category, int32_t attributes, const Bytes& data) {
    if (attributes < 0 || attributes > 0xFF)
        Raise(errOverflow, kSource, "record attributes " + std::to_string(attributes));
    if (inputBufferSize_ > 0 && data.size() > static_cast<size_t>(inputBufferSize_))
        Raise(errInvalidCall, kSource,
              "a record of " + std::to_string(data.size()) + " bytes for " + Subject() +
                  " is larger than the input buffer size of " + std::to_string(inputBufferSize_));
    dlp::WriteRecordRequest write;
    write.handle = handle_;
    write.id = static_cast<uint32_t>(id);
    // The attribute byte is a PDB file's, both ways: flags high, category low. A conduit written
    // for PDB files keeps the category there and passes no category of its own.
    const bool archived = IsArchivedByte(attributes);
    write.recordFlags =
        static_cast<uint8_t>((attributes & 0xF0) | (archived ? dlp::kRecArchived : 0));
    const int32_t byteCategory = archived ? 0 : attributes & 0x0F;
    write.category = CategoryNumber(category != 0 ? category : byteCategory, Subject());
    write.data = data;
    dlp::RecordIdArg answer;
    dlp::FromResponse(CallOrRaise(peer_, dlp::ToRequest(write), Subject()), answer);
    id = static_cast<int32_t>(answer.id);
    // A new record placed before the walk's place moves the records after it up by one.
    if (write.id == 0 && iteration_ > 0) {
        const int32_t place = PlaceOf(answer.id);
        if (place >= 0 && place < iteration_) ++iteration_;
    }
}

int32_t DlpRecordAdapter::PlaceOf(uint32_t id) {
    dlp::ReadRecordRequest read;
    read.handle = handle_;
    read.id = id;
    read.maxLength = 0;  // the place alone, not the data
    const dlp::Response answer = dlp::Call(peer_, dlp::ToRequest(read));
    if (answer.error != dlp::kErrNone) return -1;
    dlp::Record record;
    dlp::FromResponse(answer, record);
    return record.index;
}

void DlpRecordAdapter::Remove(int32_t id) {
    dlp::DeleteRecordRequest remove;
    remove.handle = handle_;
    remove.id = static_cast<uint32_t>(id);
    const int32_t place = iteration_ > 0 ? PlaceOf(remove.id) : -1;
    CallOrRaise(peer_, dlp::ToRequest(remove), Subject());
    // The records after a removed one move down by one: the walk goes on where it was.
    if (place >= 0 && place < iteration_) --iteration_;
}

void DlpRecordAdapter::RemoveSet(int32_t kind, int32_t category) {
    if (kind == 1) return OnHandle(dlp::kCleanUpDatabase);
    if (kind != 0) Raise(errInvalidCall, kSource, "remove set of kind " + std::to_string(kind));
    dlp::DeleteRecordRequest remove;
    remove.handle = handle_;
    remove.flags = dlp::kDeleteAll;
    if (category != kAllCategories) {
        remove.flags = dlp::kDeleteCategory;
        remove.id = CategoryNumber(category, Subject());
    }
    CallOrRaise(peer_, dlp::ToRequest(remove), Subject());
    if (category == kAllCategories) iteration_ = 0;  // nothing is left to walk past
}

Bytes DlpRecordAdapter::ReadBlock(uint8_t function) {
    dlp::ReadBlockRequest read;
    read.handle = handle_;
    dlp::Block block;
    dlp::FromResponse(CallOrRaise(peer_, dlp::ToRequest(function, read), Subject()), block);
    return std::move(block.data);
}

void DlpRecordAdapter::WriteBlock(uint8_t function, const Bytes& data) {
    dlp::WriteBlockRequest write;
    write.handle = handle_;
    write.data = data;
    CallOrRaise(peer_, dlp::ToRequest(function, write), Subject());
}

void DlpRecordAdapter::OnHandle(uint8_t function) {
    CallOrRaise(peer_, dlp::ToRequest(function, dlp::HandleArg{handle_}), Subject());
}

Bytes DlpRecordAdapter::ReadAppInfo() {
    return ReadBlock(dlp::kReadAppBlock);
}
void DlpRecordAdapter::WriteAppInfo(const Bytes& data) {
    WriteBlock(dlp::kWriteAppBlock, data);
}
Bytes DlpRecordAdapter::ReadSortInfo() {
    return ReadBlock(dlp::kReadSortBlock);
}
void DlpRecordAdapter::WriteSortInfo(const Bytes& data) {
    WriteBlock(dlp::kWriteSortBlock, data);
}
void DlpRecordAdapter::ResetModifyFlags() {
    OnHandle(dlp::kResetSyncFlags);
}

int32_t DlpRecordAdapter::RecordCount() {
    dlp::OpenDBInfo info;
    dlp::FromResponse(
        CallOrRaise(peer_, dlp::ToRequest(dlp::kReadOpenDBInfo, dlp::HandleArg{handle_}),
                    Subject()),
        info);
    return info.recordCount;
}

void DlpRecordAdapter::IterationIndex(int32_t value) {
    iteration_ = value < 0 ? 0 : value;
    eof_ = false;
    // Starting over starts the handheld's "next changed" cursor over too.
    if (iteration_ == 0) OnHandle(dlp::kResetRecordIndex);
}

std::shared_ptr<PDDatabaseInfo> DlpRecordAdapter::DatabaseInfo() {
    dlp::FindDBRequest find;
    find.by = dlp::FindDBRequest::kByHandle;
    find.handle = handle_;
    find.options = dlp::kFindAttributes | dlp::kFindSizes | dlp::kFindMaxRecSize;
    dlp::FindDBAnswer answer;
    dlp::FromResponse(CallOrRaise(peer_, dlp::ToRequest(find), Subject()), answer);
    // A handheld that does not tell the largest record gets the largest a record can be.
    int32_t size = answer.maxRecordSize != 0 ? static_cast<int32_t>(answer.maxRecordSize) : 0xFFFF;
    return std::make_shared<DlpDatabaseInfo>(answer.info.created.ToDate(),
                                             answer.info.modified.ToDate(), size);
}

}  // namespace brisvel::pdsync
