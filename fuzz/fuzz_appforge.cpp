// Fuzz target for the AppForge table classes: parses the input as an AppInfo block and as a SORT
// block, and decodes it as a record of a table whose field types the input's first bytes choose.
// Errors of the system (brisvel::Error) are expected; a crash, a sanitizer report or a broken
// round trip is a fault.
//
// Input: byte 0 = flags (bit 0 GlobalByteSwap, bit 1 UTF8Strings) and field count (bits 2..5),
// then one byte per field (its type code, 0..11; 11 is no known type), then the record's bytes.
// The whole input is also the AppInfo and SORT block.
//
// Built with the other libFuzzer targets (BRISVEL_BUILD_FUZZ, clang); run it long with
// scripts/fuzz.sh fuzz_appforge SECONDS. The unit tests also run it over seeded inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "brisvel/Error.h"
#include "brisvel/PDBAppforgeDefinition.h"
#include "brisvel/PDBAppforgeRecord.h"
#include "brisvel/PDBByteStream.h"

namespace {

using namespace brisvel;

void Check(bool condition) {
    if (!condition) std::abort();
}

void FuzzAppInfo(const std::vector<uint8_t>& bytes) {
    PDBByteStream block;
    block.ByteArray(bytes);
    PDBAppforgeDefinition definition;
    if (!definition.IsAppforgeData(block)) return;
    std::shared_ptr<PDBByteStream> rebuilt;
    try {
        rebuilt = definition.AppInfoBlock();
    } catch (const Error&) {
        return;  // a parsed table may not fit the block's 16-bit positions again
    }
    // What was parsed must be built again and read back the same.
    PDBAppforgeDefinition again;
    Check(again.IsAppforgeData(*rebuilt));
    Check(again.FieldCount() == definition.FieldCount());
    Check(again.TableName() == definition.TableName());
    for (int16_t i = 1; i <= definition.FieldCount(); ++i) {
        Check(again.FieldName(i) == definition.FieldName(i));
        Check(again.FieldType(i) == definition.FieldType(i));
    }
    for (int c = 0; c < PDBAppforgeDefinition::kCategoryCount; ++c) {
        Check(again.CategoryName(c) == definition.CategoryName(c));
        Check(again.CategoryID(c) == definition.CategoryID(c));
    }
    Check(again.AppInfoBlock()->Bytes() == rebuilt->Bytes());
}

void FuzzSortInfo(const std::vector<uint8_t>& bytes) {
    PDBByteStream block;
    block.ByteArray(bytes);
    PDBAppforgeDefinition definition;
    try {
        definition.SortInfoBlock(block);
    } catch (const Error&) {
        Check(definition.SortFieldCount() == 0);  // a failed parse keeps the old (empty) list
        return;
    }
    if (definition.SortFieldCount() == 0) return;
    PDBAppforgeDefinition again;
    again.SortInfoBlock(*definition.SortInfoBlock());
    Check(again.SortFieldCount() == definition.SortFieldCount());
    for (int16_t j = 1; j <= definition.SortFieldCount(); ++j)
        Check(again.SortFieldIndex(j) == definition.SortFieldIndex(j));
}

void FuzzRecord(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const uint8_t flags = data[0];
    const size_t fields = (flags >> 2) & 0x0F;
    if (size < 1 + fields) return;
    auto definition = std::make_shared<PDBAppforgeDefinition>();
    for (size_t i = 0; i < fields; ++i)
        definition->AddFieldName("f", static_cast<eFieldTypes>(data[1 + i] % 12));

    auto stream = std::make_shared<PDBByteStream>();
    stream->GlobalByteSwap((flags & 1) != 0);
    stream->UTF8Strings((flags & 2) != 0);
    if (size > 1 + fields) stream->ByteArray(std::vector<uint8_t>(data + 1 + fields, data + size));

    PDBAppforgeRecord record;
    record.AppforgeDefinition(definition);
    try {
        record.ByteStream(stream);
    } catch (const Error& error) {
        Check(error.Number() == errSubscript || error.Number() == errOverflow);
        return;
    }
    // Every decoded value converts by its type and encodes again; without texts (whose bytes
    // the stream may not give back one for one) the encoded record reads back unchanged.
    bool hasText = false;
    std::vector<std::string> decoded;
    for (int16_t i = 1; i <= definition->FieldCount(); ++i) {
        const eFieldTypes type = definition->FieldType(i);
        hasText = hasText || type == eStringField || type == eSignatureField;
        decoded.push_back(record.StringValue(i));
        if (record.HasValue(i)) record.Value(i);
    }
    if (record.DataLength() < 1) return;
    auto encoded = record.ByteStream();
    if (hasText) return;
    PDBAppforgeRecord back;
    back.AppforgeDefinition(definition);
    back.ByteStream(encoded);
    for (int16_t i = 1; i <= definition->FieldCount(); ++i)
        Check(back.StringValue(i) == decoded[static_cast<size_t>(i) - 1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    FuzzAppInfo(bytes);
    FuzzSortInfo(bytes);
    FuzzRecord(data, size);
    return 0;
}
