// PDBDatabasePalm's records: reads, writes and removals, each one exchange with the handheld
// through the record adapter. The adapter moves the iteration position it is given, and the
// caller's Index follows it; a read that finds no record sets the adapter's end-of-file flag and
// leaves the caller's values as they were.
#include <algorithm>
#include <limits>
#include <string>

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "sync/PDBDatabasePalm.h"

namespace brisvel {
namespace {

constexpr const char* kSource = "PDBDatabasePalm";

// An attribute value as the handheld's attribute byte; anything outside 0 to 255 raises error 6.
int32_t AttributeByte(int32_t value, const char* member) {
    if (value < 0 || value > 255)
        Raise(errOverflow, std::string(kSource) + "." + member,
              "the attributes " + std::to_string(value) + " do not fit in a byte (0 to 255)");
    return value;
}

int16_t CategoryValue(int32_t value, const char* member) {
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        Raise(errOverflow, std::string(kSource) + "." + member,
              "the category " + std::to_string(value) + " does not fit in 16 bits");
    return static_cast<int16_t>(value);
}

// The read's outputs, converted for the interface. Every value is converted before any output
// is set, so a value that does not fit (error 6) changes none.
void Fill(int32_t category, int32_t attributes, pdsync::Bytes&& data, int16_t& Category,
          eRecordAttribute& Attributes, PDBByteStream& stream) {
    const int16_t narrowCategory = CategoryValue(category, "read");
    const int32_t byte = AttributeByte(attributes, "read");
    Category = narrowCategory;
    Attributes = static_cast<eRecordAttribute>(byte);
    stream.ByteArray(std::move(data));
}

}  // namespace

// ---- position ---------------------------------------------------------------------------------

int32_t PDBDatabasePalm::IterationIndex() const {
    return Adapter().IterationIndex();
}

void PDBDatabasePalm::IterationIndex(int32_t value) {
    Adapter().IterationIndex(value);
}

bool PDBDatabasePalm::BOF() const {
    return Adapter().IterationIndex() == 0;
}

bool PDBDatabasePalm::EOF_() const {
    return Adapter().EOF_();
}

int32_t PDBDatabasePalm::RecordCount() const {
    return Adapter().RecordCount();
}

// ---- reading ----------------------------------------------------------------------------------

bool PDBDatabasePalm::ReadNext(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                               eRecordAttribute& Attributes, PDBByteStream& oByteStream) {
    pdsync::PDRecordAdapter& adapter = Adapter();
    if (adapter.EOF_()) return false;
    int32_t id = 0, category = 0, attributes = 0;
    pdsync::Bytes data = adapter.ReadNext(Index, id, category, attributes);
    if (adapter.EOF_()) return false;
    Fill(category, attributes, std::move(data), Category, Attributes, oByteStream);
    UniqueId = id;
    return true;
}

// Index counts from 1; one outside the records is refused without asking the handheld.
bool PDBDatabasePalm::ReadNextByIndex(int32_t Index, int32_t& UniqueId, int16_t& Category,
                                      eRecordAttribute& Attributes, PDBByteStream& aData) {
    pdsync::PDRecordAdapter& adapter = Adapter();
    if (Index < 1 || Index > adapter.RecordCount()) return false;
    int32_t position = Index - 1, id = 0, category = 0, attributes = 0;
    pdsync::Bytes data = adapter.ReadByIndex(position, id, category, attributes);
    if (adapter.EOF_()) return false;
    Fill(category, attributes, std::move(data), Category, Attributes, aData);
    UniqueId = id;
    return true;
}

bool PDBDatabasePalm::ReadNextById(int32_t& Index, int32_t UniqueId, int16_t& Category,
                                   eRecordAttribute& Attributes, PDBByteStream& aData) {
    pdsync::PDRecordAdapter& adapter = Adapter();
    int32_t category = 0, attributes = 0;
    pdsync::Bytes data = adapter.ReadById(Index, UniqueId, category, attributes);
    if (adapter.EOF_()) return false;
    Fill(category, attributes, std::move(data), Category, Attributes, aData);
    return true;
}

// The handheld decides which records are modified (dirty or deleted).
bool PDBDatabasePalm::ReadNextModified(int32_t& Index, int32_t& UniqueId, int16_t& Category,
                                       eRecordAttribute& Attributes, PDBByteStream& aData) {
    pdsync::PDRecordAdapter& adapter = Adapter();
    int32_t id = 0, category = 0, attributes = 0;
    pdsync::Bytes data = adapter.ReadNextModified(Index, id, category, attributes);
    if (adapter.EOF_()) return false;
    Fill(category, attributes, std::move(data), Category, Attributes, aData);
    UniqueId = id;
    return true;
}

// ---- writing and removing ---------------------------------------------------------------------

// Without a configured input buffer size the adapter's grows to the largest record written. The
// record's id: 0 (a new record) for Index -1; for UniqueId 0 with an Index above 0, the id of
// record Index (a new record when there is none); else UniqueId.
void PDBDatabasePalm::Update(int32_t Index, int32_t& UniqueId, int16_t& Category,
                             eRecordAttribute& Attributes, PDBByteStream& oByteStream) {
    pdsync::PDRecordAdapter& adapter = Adapter();
    const int32_t attributes = AttributeByte(Attributes, "Update");
    const std::vector<uint8_t>& bytes = oByteStream.Bytes();
    // The whole record must pass: the stream's bytes, not its highest index.
    const auto size =
        static_cast<int32_t>(std::min<size_t>(bytes.size(), std::numeric_limits<int32_t>::max()));
    if (inputBufferSize_ <= 0 && adapter.InputBufferSize() < size) adapter.InputBufferSize(size);

    int32_t id = UniqueId;
    if (Index == -1) {
        id = 0;
    } else if (UniqueId == 0 && Index > 0) {
        int32_t position = Index - 1, category = 0, ignored = 0;
        id = 0;
        adapter.ReadByIndex(position, id, category, ignored);
        if (adapter.EOF_()) id = 0;
    }
    adapter.Write(id, Category, attributes, bytes);
    UniqueId = id;
    changed_ = true;
}

// Passed over: a record the handheld cannot remove (or does not have) stays as it is.
void PDBDatabasePalm::Remove(int32_t UniqueId) {
    if (UniqueId == 0) return;
    if (IgnoreErrors([&] { Adapter().Remove(UniqueId); })) changed_ = true;
}

// Passed over when the handheld refuses; the sync index starts afresh either way.
void PDBDatabasePalm::RemoveAll() {
    IgnoreErrors([&] { Adapter().RemoveSet(0, 255); });
    changed_ = true;
    if (auto link = Link()) link->Reset();
}

void PDBDatabasePalm::RemoveWithDeleteFlag() {
    Adapter().RemoveSet(1, 255);
    changed_ = true;
}

void PDBDatabasePalm::ResetModifyFlags() {
    Adapter().ResetModifyFlags();
    changed_ = true;
}

}  // namespace brisvel
