// Builds and parses the AppInfo and SORT blocks of an AppForge table (layouts in the header).
#include "brisvel/PDBAppforgeDefinition.h"

#include <string_view>

#include "appforge/AppforgeBlockText.h"
#include "appforge/AppforgeFieldTraits.h"
#include "brisvel/ByteOrder.h"
#include "brisvel/Error.h"

namespace brisvel {

namespace {

// Turns a table's definition into its AppInfo and SORT blocks and reads them back. AppInfoBlock
// measures everything first, allocates one zeroed buffer and fills it at fixed offsets;
// IsAppforgeData reads those same offsets. The field list is what both work on, and callers reach
// it through one-based indexes that FieldSlot checks. A malformed AppInfo block yields false,
// whereas a malformed SORT block raises an error. Both readers build their new list aside and
// replace the old one only when all of it has been read.
constexpr const char* kSource = "PDBAppforgeDefinition";
constexpr char kSignature[] = "APPFORG2";
constexpr char kSortMark[] = "SORT";

// Offsets of the AppInfo block.
constexpr size_t kCategoryNames = 2;
constexpr size_t kCategoryNameSize = 16;
// The areas adjoin: sixteen names of 16 bytes from offset 2 end at 258, and sixteen one-byte ids
// end at 274.
constexpr size_t kCategoryIds = 258;
constexpr size_t kLastUniqueId = 274;
constexpr size_t kHeader = 276;  // the AppForge header; every position counts from here
constexpr size_t kSignatureSize = 8;
constexpr size_t kBlockSize = 288;
constexpr size_t kTablePosition = 290;
constexpr size_t kFieldCount = 292;
constexpr size_t kMinRecordSize = 294;
constexpr size_t kFieldTable = 300;
constexpr size_t kFieldEntrySize = 6;
// The 300 bytes before the field table plus one for the table name's terminator.
constexpr size_t kFixedPart = 301;  // block length without field entries and names

// Offsets of the SORT block.
constexpr size_t kSortMarkSize = 4;
constexpr size_t kSortCount = 16;
constexpr size_t kSortTable = 18;
// Only the first two bytes of an entry carry the sort field; the writer leaves the other two zero.
constexpr size_t kSortEntrySize = 4;

constexpr int64_t kMaxPosition = 32767;  // 16-bit quantities of the layout are signed

void Put16(std::vector<uint8_t>& bytes, size_t at, int64_t value) {
    // The cast drops higher bits silently and the offset is not checked, so callers must check the
    // range and size the buffer beforehand.
    byteorder::StoreBig16(bytes.data() + at, static_cast<uint16_t>(value));
}

// A 16-bit quantity of the layout; above 32767 it does not fit the block's signed fields.
int64_t Checked16(int64_t value, const char* what) {
    // Only the upper end is tested, since the callers pass sizes and positions that cannot be
    // negative.
    if (value > kMaxPosition)
        Raise(errOverflow, kSource,
              std::string(what) + " " + std::to_string(value) + " does not fit the AppInfo block");
    return value;
}

}  // namespace

std::shared_ptr<PDBByteStream> PDBAppforgeDefinition::AppInfoBlock() const {
    // IsAppforgeData refuses a field count of zero, so a block without fields could not be read
    // back.
    if (fields_.empty()) Raise(errSubscript, kSource, "the table has no fields");
    // The flags may use all 16 bits, so their limit is 65535 and not the 32767 that applies to
    // positions.
    if (renameFlags_ < 0 || renameFlags_ > 0xFFFF)
        Raise(errOverflow, kSource,
              "category rename flags " + std::to_string(renameFlags_) + " exceed 16 bits");

    const size_t n = fields_.size();
    const std::string table = appforge::EncodeBlockText(tableName_);
    std::vector<std::string> names;
    // Example: a table name of 1 encoded byte and one field name of 4 give 301 + 6 + 1 = 308, and
    // the loop adds 4 + 1 for 313 bytes in all.
    size_t length = kFixedPart + kFieldEntrySize * n + table.size();
    int64_t minimumSize = 0;
    for (const Field& field : fields_) {
        // Sizes and positions are counted on the encoded bytes, so the encoded names are kept and
        // written unchanged further down.
        names.push_back(appforge::EncodeBlockText(field.name));
        length += names.back().size() + 1;
        // A type that TraitsOf does not know adds nothing to the minimum record size.
        minimumSize += appforge::TraitsOf(field.type).size;
    }
    // The field table starts at 300, which is 24 past the header at 276. With one field the
    // position is 30, that is offset 306 of the block.
    const int64_t tablePosition = Checked16(24 + kFieldEntrySize * n, "table name position");
    // The stored length is one less than the number of bytes from the header on: a block of 313
    // bytes stores 36.
    Checked16(static_cast<int64_t>(length) - 277, "block length");
    Checked16(minimumSize, "minimum record size");

    // The zero fill supplies every byte not written below, such as those between the signature and
    // the block length and the last two of each field entry.
    std::vector<uint8_t> bytes(length, 0);
    Put16(bytes, 0, renameFlags_);
    for (size_t i = 0; i < kCategoryCount; ++i)
        appforge::PutFixedText(bytes, kCategoryNames + kCategoryNameSize * i, kCategoryNameSize,
                               appforge::EncodeBlockText(categoryNames_[i]));
    for (size_t i = 0; i < kCategoryCount; ++i) bytes[kCategoryIds + i] = categoryIds_[i];
    bytes[kLastUniqueId] = lastUniqueId_;
    appforge::PutFixedText(bytes, kHeader, kSignatureSize, kSignature);
    Put16(bytes, kBlockSize, static_cast<int64_t>(length) - 277);
    Put16(bytes, kTablePosition, tablePosition);
    Put16(bytes, kFieldCount, static_cast<int64_t>(n));
    Put16(bytes, kMinRecordSize, minimumSize);

    // The first field name follows the table name and its terminator: with table position 30 and a
    // 1-byte name, 32.
    int64_t position = tablePosition + static_cast<int64_t>(table.size()) + 1;
    for (size_t i = 0; i < n; ++i) {
        const int64_t type = fields_[i].type;
        // Any code that fits 16 bits is kept, even one without a row of its own, so an unknown
        // type survives reading and writing.
        if (type < 0 || type > 0xFFFF)
            Raise(errOverflow, kSource,
                  "field " + std::to_string(i + 1) + ": type code " + std::to_string(type) +
                      " exceeds 16 bits");
        Put16(bytes, kFieldTable + kFieldEntrySize * i, Checked16(position, "field name position"));
        Put16(bytes, kFieldTable + kFieldEntrySize * i + 2, type);
        position += static_cast<int64_t>(names[i].size()) + 1;
    }

    // The texts must follow in the order the positions were computed in, table name first and then
    // the fields, or the stored positions would point at the wrong names.
    size_t at = kFieldTable + kFieldEntrySize * n;
    at = appforge::PutText(bytes, at, table);
    for (const std::string& name : names) at = appforge::PutText(bytes, at, name);

    auto stream = std::make_shared<PDBByteStream>();
    stream->ByteArray(bytes);
    return stream;
}

bool PDBAppforgeDefinition::IsAppforgeData(const PDBByteStream& oByteStream) {
    const appforge::BlockReader block(oByteStream.Bytes());
    try {
        // Flags, category names, ids and the last unique id are overwritten before the signature
        // is checked. After a false result they may hold values from the refused block, while the
        // field list is still the previous one.
        renameFlags_ = block.U16(0);
        for (size_t i = 0; i < kCategoryCount; ++i)
            categoryNames_[i] =
                block.FixedText(kCategoryNames + kCategoryNameSize * i, kCategoryNameSize);
        for (size_t i = 0; i < kCategoryCount; ++i) categoryIds_[i] = block.U8(kCategoryIds + i);
        lastUniqueId_ = block.U8(kLastUniqueId);

        if (block.FixedText(kHeader, kSignatureSize) != kSignature) return false;
        const size_t n = block.U16(kFieldCount);
        tableName_ = block.Text(kHeader + block.Position(kTablePosition));
        // The count is read unsigned, so one with the top bit set appears as more than 32767 and
        // is refused. The limit also lets FieldCount return an int16_t.
        if (n == 0 || n > static_cast<size_t>(kMaxPosition)) return false;

        std::vector<Field> fields(n);
        for (size_t i = 0; i < n; ++i) {
            const size_t entry = kFieldTable + kFieldEntrySize * i;
            // Each name is found through its stored position, so names need not lie in field order
            // or directly after one another.
            fields[i].name = block.Text(kHeader + block.Position(entry));
            fields[i].type = static_cast<eFieldTypes>(block.U16(entry + 2));
        }
        fields_ = std::move(fields);
        return true;
    } catch (const appforge::BadBlock&) {
        // Text and fields that the reader cannot take from the block end here, so a caller sees
        // false and no exception.
        return false;
    }
}

std::shared_ptr<PDBByteStream> PDBAppforgeDefinition::SortInfoBlock() const {
    auto stream = std::make_shared<PDBByteStream>();
    // Without sort fields the stream stays empty. A SORT block with a count of zero would be
    // refused by the reading overload, whereas an empty one is passed over there.
    if (sortFields_.empty()) return stream;
    const size_t k = sortFields_.size();
    // Two sort fields make 28 bytes, with their entries at 18 and 22 and zeros at the end.
    std::vector<uint8_t> bytes(20 + kSortEntrySize * k, 0);
    appforge::PutFixedText(bytes, 0, kSortMarkSize, kSortMark);
    Put16(bytes, kSortCount, static_cast<int64_t>(k));
    for (size_t j = 0; j < k; ++j)
        Put16(bytes, kSortTable + kSortEntrySize * j, static_cast<uint16_t>(sortFields_[j]));
    stream->ByteArray(bytes);
    return stream;
}

void PDBAppforgeDefinition::SortInfoBlock(const PDBByteStream& oByteStream) {
    const std::vector<uint8_t>& bytes = oByteStream.Bytes();
    const appforge::BlockReader block(bytes);
    // A block without the mark is no error: the sort fields already held stay as they are. The
    // size is tested first so that the mark is read only when it can be there.
    if (bytes.size() < kSortMarkSize || block.FixedText(0, kSortMarkSize) != kSortMark) return;

    const std::string size = std::to_string(bytes.size());
    if (bytes.size() < kSortCount + 2)
        Raise(errSubscript, kSource, "SORT block of " + size + " bytes has no field count");
    const size_t k = block.U16(kSortCount);
    if (k > static_cast<size_t>(kMaxPosition))
        Raise(errOverflow, kSource, "SORT block field count " + std::to_string(k) + " too large");
    if (k == 0) Raise(errSubscript, kSource, "SORT block lists no sort fields");
    // Only the first two bytes of the last entry are required: two sort fields need 18 + 4 + 2 =
    // 24 bytes, fewer than the 28 that the writer produces.
    if (bytes.size() < kSortTable + kSortEntrySize * (k - 1) + 2)
        Raise(errSubscript, kSource,
              "SORT block of " + size + " bytes is too short for " + std::to_string(k) +
                  " sort fields");

    std::vector<int16_t> sortFields(k);
    for (size_t j = 0; j < k; ++j) {
        const size_t value = block.U16(kSortTable + kSortEntrySize * j);
        // The value is checked only against the 16-bit limit, not against the number of fields in
        // the table.
        if (value > static_cast<size_t>(kMaxPosition))
            Raise(errOverflow, kSource,
                  "SORT block sort field " + std::to_string(j + 1) + " is " +
                      std::to_string(value) + ", above 32767");
        sortFields[j] = static_cast<int16_t>(value);
    }
    sortFields_ = std::move(sortFields);
}

int16_t PDBAppforgeDefinition::FieldCount() const {
    // The cast loses nothing, because AddFieldName and IsAppforgeData both hold the list to 32767
    // entries.
    return static_cast<int16_t>(fields_.size());
}

void PDBAppforgeDefinition::AddFieldName(const std::string& sFieldName, eFieldTypes iFieldType) {
    // AppInfoBlock sets a tighter limit through its block length: each field costs at least 7
    // bytes, so even with empty names no more than 4677 fit.
    if (fields_.size() >= static_cast<size_t>(kMaxPosition))
        Raise(errOverflow, kSource, "a table holds at most 32767 fields");
    fields_.push_back({sFieldName, iFieldType});
}

void PDBAppforgeDefinition::ClearFieldName() {
    // Only the fields go; the table name, the categories and the sort fields are kept.
    fields_.clear();
}

size_t PDBAppforgeDefinition::FieldSlot(int16_t Index) const {
    // An index below 1 is tested before the cast, which would make a negative one huge. Callers
    // count from 1, so index 1 is slot 0.
    if (Index < 1 || static_cast<size_t>(Index) > fields_.size())
        Raise(errSubscript, kSource,
              "field " + std::to_string(Index) + " of " + std::to_string(fields_.size()));
    return static_cast<size_t>(Index) - 1;
}

std::string PDBAppforgeDefinition::FieldName(int16_t Index) const {
    return fields_[FieldSlot(Index)].name;
}

void PDBAppforgeDefinition::FieldName(int16_t Index, const std::string& value) {
    fields_[FieldSlot(Index)].name = value;
}

eFieldTypes PDBAppforgeDefinition::FieldType(int16_t Index) const {
    return fields_[FieldSlot(Index)].type;
}

void PDBAppforgeDefinition::FieldType(int16_t Index, eFieldTypes value) {
    // Any code is accepted here; whether it fits 16 bits is checked when AppInfoBlock writes it.
    fields_[FieldSlot(Index)].type = value;
}

int16_t PDBAppforgeDefinition::SortFieldCount() const {
    return static_cast<int16_t>(sortFields_.size());
}

int16_t PDBAppforgeDefinition::SortFieldIndex(int16_t Index) const {
    // Sort fields are numbered from 1 as the fields are, and the number returned may exceed
    // FieldCount.
    if (Index < 1 || static_cast<size_t>(Index) > sortFields_.size())
        Raise(errSubscript, kSource,
              "sort field " + std::to_string(Index) + " of " + std::to_string(sortFields_.size()));
    return sortFields_[static_cast<size_t>(Index) - 1];
}

std::string PDBAppforgeDefinition::CategoryName(int Index) const {
    // Categories count from 0, unlike fields and sort fields.
    if (Index < 0 || Index >= kCategoryCount)
        Raise(errSubscript, kSource, "category " + std::to_string(Index) + " is not 0 to 15");
    return categoryNames_[static_cast<size_t>(Index)];
}

uint8_t PDBAppforgeDefinition::CategoryID(int Index) const {
    if (Index < 0 || Index >= kCategoryCount)
        Raise(errSubscript, kSource, "category " + std::to_string(Index) + " is not 0 to 15");
    return categoryIds_[static_cast<size_t>(Index)];
}

}  // namespace brisvel
