// PDBDatabasePalm: the database's library objects, opening, creating, closing and removing it on
// the handheld, its blocks, its dates and its sync index. Its records are in
// PDBDatabasePalmRecords.cpp.
#include "sync/PDBDatabasePalm.h"

#include <limits>

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "common/Text.h"
#include "dlp/Dlp.h"
#include "registry/cConduitList.h"
#include "sync/RunState.h"

namespace brisvel {
namespace {

constexpr const char* kSource = "PDBDatabasePalm";
constexpr const char* kInputBufferKey = "PalmInputBufferSize";

// The configured input buffer size: PalmInputBufferSize of Brisvel.ini as a whole number, 0
// when it is not set (or no conduit list is loaded). Any other text raises.
int32_t ReadInputBufferSize() {
    const std::shared_ptr<cConduitList>& list = gConduitList();
    if (!list) return 0;
    const std::string text = list->GetSettings(kInputBufferKey, "0");
    int64_t value = 0;
    const std::string where = std::string(kInputBufferKey) + " in " + list->FileName();
    if (!ParseInteger(Trim(text), value))
        Raise(errTypeMismatch, kSource, where + " is '" + text + "', which is not a whole number");
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        Raise(errOverflow, kSource, where + " is " + text + ", which is out of range");
    return static_cast<int32_t>(value);
}

// True for the library's answer that the handheld has no database of the name asked for.
bool IsNotFound(const Error& e) {
    return e.Number() == pdsync::kErrBase + dlp::kErrNotFound;
}

}  // namespace

PDBDatabasePalm::PDBDatabasePalm()
    : context_(pdsync::PDLibrary::Current().NewSyncContext()),
      info_(context_->SyncInformation()),
      inputBufferSize_(ReadInputBufferSize()) {}

void PDBDatabasePalm::FilePath(const std::string& value) {
    filePath_ = value;
    if (syncIndex_) syncIndex_->IndexFolder(value);
}

void PDBDatabasePalm::PDBDatabaseName(const std::string& value) {
    databaseName_ = value;
    if (syncIndex_) syncIndex_->DatabaseName(value);
}

pdsync::PDRecordAdapter& PDBDatabasePalm::Adapter() const {
    if (!adapter_)
        Raise(errObjectNotSet, kSource,
              "the database " + databaseName_ + " is not open on the handheld");
    return *adapter_;
}

std::shared_ptr<pdsync::PDDatabaseInfo> PDBDatabasePalm::Info() const {
    std::shared_ptr<pdsync::PDDatabaseInfo> info = Adapter().DatabaseInfo();
    if (!info)
        Raise(errObjectNotSet, kSource,
              "the sync library gave no information on the database " + databaseName_);
    return info;
}

pdsync::PDDatabaseQuery& PDBDatabasePalm::Query() {
    if (!query_) query_ = pdsync::PDLibrary::Current().NewDatabaseQuery();
    return *query_;
}

void PDBDatabasePalm::SetInputBufferSize(int32_t unconfigured) {
    Adapter().InputBufferSize(inputBufferSize_ > 0 ? inputBufferSize_ : unconfigured);
}

// ---- open, create, close, remove --------------------------------------------------------------

// A failed open is false, whatever the reason. The adapter of an open database goes first, so
// that the handheld never holds the database open twice.
bool PDBDatabasePalm::OpenDatabase() {
    lastOpenError_.clear();
    adapter_.reset();
    bool opened = false;
    try {
        adapter_ =
            Query().OpenRecordDatabase(databaseName_, pdsync::kRecordAdapterClass, kOpenMode);
        opened = adapter_ != nullptr;
    } catch (const Error& e) {
        if (!IsNotFound(e))
            lastOpenError_ = "the handheld's database " + databaseName_ + ": " + Describe(e);
    } catch (const std::exception& e) {
        lastOpenError_ = "the handheld's database " + databaseName_ + ": " + e.what();
    }
    // Passed over: the adapter keeps the size it has.
    if (opened) IgnoreErrors([&] { SetInputBufferSize(Info()->Size()); });
    return opened;
}

bool PDBDatabasePalm::CreateDatabase(LeaveSyncIndex) {
    const std::string type = pdsync::PDUtility::CodeToText(info_->SecondCode(), -1);
    adapter_.reset();
    adapter_ = Query().CreateRecordDatabase(databaseName_, pdsync::kRecordAdapterClass, creatorId_,
                                            type, kOpenMode, 0, 1, 0);
    if (!adapter_)
        Raise(errObjectNotSet, kSource,
              "the sync library gave no database for " + databaseName_ + " on the handheld");
    SetInputBufferSize(kCreatedInputBufferSize);
    return true;
}

bool PDBDatabasePalm::CreateDatabase() {
    CreateDatabase(kLeaveSyncIndex);
    if (auto link = Link()) link->Reset();
    return true;
}

// Releasing the adapter closes the database on the handheld; nothing of it can fail here.
void PDBDatabasePalm::CloseDatabase(LeaveSyncIndex) {
    adapter_.reset();
}

void PDBDatabasePalm::CloseDatabase() {
    CloseDatabase(kLeaveSyncIndex);
    if (syncIndex_) syncIndex_->CloseIndex();
}

// Passed over: a database the handheld cannot delete (or does not have) stays as it is.
void PDBDatabasePalm::RemoveDatabase(LeaveSyncIndex) {
    CloseDatabase(kLeaveSyncIndex);
    IgnoreErrors([&] { Query().RemoveDatabase(databaseName_); });
    changed_ = false;
}

void PDBDatabasePalm::RemoveDatabase() {
    RemoveDatabase(kLeaveSyncIndex);
    if (auto link = Link()) link->Reset();
}

// ---- blocks -----------------------------------------------------------------------------------

// A database without the block (or any failure to read it) gives an empty stream.
void PDBDatabasePalm::ReadAppInfoBlock(PDBByteStream& oByteStream) {
    if (!IgnoreErrors([&] { oByteStream.ByteArray(Adapter().ReadAppInfo()); })) oByteStream.Clear();
}

void PDBDatabasePalm::ReadSortInfoBlock(PDBByteStream& oByteStream) {
    if (!IgnoreErrors([&] { oByteStream.ByteArray(Adapter().ReadSortInfo()); }))
        oByteStream.Clear();
}

// Passed over: a block the handheld refuses keeps its old content.
void PDBDatabasePalm::WriteAppInfoBlock(PDBByteStream& oByteStream) {
    IgnoreErrors([&] { Adapter().WriteAppInfo(oByteStream.Bytes()); });
    changed_ = true;
}

void PDBDatabasePalm::WriteSortInfoBlock(PDBByteStream& oByteStream) {
    IgnoreErrors([&] { Adapter().WriteSortInfo(oByteStream.Bytes()); });
    changed_ = true;
}

// ---- dates and the sync index -----------------------------------------------------------------

Date PDBDatabasePalm::CreateDateTime() const {
    return Info()->CreationDate();
}

Date PDBDatabasePalm::ModifyDateTime() const {
    return Info()->ModificationDate();
}

std::shared_ptr<PDBSyncIndexLink> PDBDatabasePalm::Link() {
    if (!syncIndex_) {
        syncIndex_ = MakeSyncIndex();
        if (syncIndex_) {
            syncIndex_->DatabaseName(databaseName_);
            syncIndex_->IndexFolder(filePath_);
        }
    }
    return syncIndex_;
}

std::shared_ptr<CSyncIndex> PDBDatabasePalm::SyncIndex() {
    auto link = Link();
    return link ? link->SyncIndexObject() : nullptr;
}

}  // namespace brisvel
