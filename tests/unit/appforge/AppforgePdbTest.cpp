// An AppForge table stored in a PDB file through PDBFileSystemPC and read back after the
// database was closed and opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "brisvel/PDBAppforgeDefinition.h"
#include "brisvel/PDBAppforgeRecord.h"
#include "pdb/PDBFileSystemPC.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

// Stores an AppForge table in a PDB file and checks that names, types, sort order and values
// survive. The definition supplies the application and sort blocks, and each row becomes a record
// whose bytes are added to the database. After closing, a second file system over the same folder
// opens the file, a new definition is built from the stored blocks, and the records are decoded
// with that one. Both passes get their file system here, so folder and creator id agree.
std::unique_ptr<PDBFileSystemPC> FileSystemOver(const std::string& folder) {
    auto system = std::make_unique<PDBFileSystemPC>();
    system->DatabaseFolder(folder);
    system->CreatorId("AFtb");
    return system;
}

TEST(AppforgePdb, TableReadsBackFieldForFieldAfterCloseAndReopen) {
    test::TempDir dir;
    auto table = std::make_shared<PDBAppforgeDefinition>();
    // The order matters: column i of each row below is the value of field i + 1, and the text must
    // suit that field's type.
    const eFieldTypes types[] = {eByteField,     eIntegerField,  eLongField, eFloatField,
                                 eStringField,   eBooleanField,  eDateField, eDoubleField,
                                 eCurrencyField, eSignatureField};
    for (eFieldTypes t : types) table->AddFieldName("Field" + std::to_string(t), t);
    PDBByteStream sort;
    sort.ByteArray(std::vector<uint8_t>{'S', 'O', 'R', 'T', 0, 0, 0, 0, 0, 0, 0, 0,
                                        0,   0,   0,   0,   0, 1, 0, 5, 0, 0, 0, 0});
    table->SortInfoBlock(sort);

    // The second row sits at the limits: 255 for a byte, 32767 for 16 bits, -2147483648 for 32
    // bits, and -922337203685477.5808, which is the lowest 64-bit integer divided by 10000. It
    // also holds empty texts.
    const std::vector<std::vector<std::string>> rows = {
        {"7", "-2", "70000", "1.5", "Caf\xC3\xA9", "1", "1972-01-01 00:00:00", "0.1", "1.2345",
         "1,2,3,4"},
        {"255", "32767", "-2147483648", "-0.25", "", "0", "2040-02-06 06:28:15", "1e+300",
         "-922337203685477.5808", ""},
    };
    {
        // File system and database live only in this block, so the second half cannot be answered
        // from objects still in memory.
        auto system = FileSystemOver(dir.Path());
        PDBDatabasePtr db;
        ASSERT_TRUE(system->CreateDatabase(Variant(std::string("Orders")), db));
        db->WriteAppInfoBlock(*table->AppInfoBlock());
        db->WriteSortInfoBlock(*table->SortInfoBlock());
        for (const auto& row : rows) {
            PDBAppforgeRecord record;
            record.AppforgeDefinition(table);
            // Fields count from 1, the row's columns from 0.
            for (size_t i = 0; i < row.size(); ++i)
                record.StringValue(static_cast<int16_t>(i + 1), row[i]);
            int32_t id = 0;
            int16_t category = 0;
            eRecordAttribute attributes = eDirty;
            // Index -1 adds a record instead of replacing one: two calls leave the RecordCount of
            // 2 that is checked later.
            db->Update(-1, id, category, attributes, *record.ByteStream());
        }
        db->CloseDatabase();
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "Orders.pdb"));

    auto system = FileSystemOver(dir.Path());
    PDBDatabasePtr db;
    ASSERT_TRUE(system->OpenDatabase("Orders", db));
    PDBByteStream appInfo, sortInfo;
    db->ReadAppInfoBlock(appInfo);
    db->ReadSortInfoBlock(sortInfo);
    auto back = std::make_shared<PDBAppforgeDefinition>();
    // This call does more than test the block: it is the only source of the fields that are
    // compared below.
    ASSERT_TRUE(back->IsAppforgeData(appInfo));
    back->SortInfoBlock(sortInfo);
    // An assertion, because the loop below uses the count of one table to index the other.
    ASSERT_EQ(back->FieldCount(), table->FieldCount());
    for (int16_t i = 1; i <= table->FieldCount(); ++i) {
        EXPECT_EQ(back->FieldName(i), table->FieldName(i));
        EXPECT_EQ(back->FieldType(i), table->FieldType(i));
    }
    ASSERT_EQ(back->SortFieldCount(), 1);
    EXPECT_EQ(back->SortFieldIndex(1), 5);

    ASSERT_EQ(db->RecordCount(), static_cast<int32_t>(rows.size()));
    for (const auto& row : rows) {
        int32_t index = 0, id = 0;
        int16_t category = 0;
        eRecordAttribute attributes{};
        auto data = std::make_shared<PDBByteStream>();
        // Records come back in the order they were added, so row and record stay in step without
        // an index.
        ASSERT_TRUE(db->ReadNext(index, id, category, attributes, *data));
        PDBAppforgeRecord record;
        // Decoding uses the definition read from the file, so a field type that was stored wrongly
        // would show in the values too.
        record.AppforgeDefinition(back);
        record.ByteStream(data);
        for (size_t i = 0; i < row.size(); ++i)
            EXPECT_EQ(record.StringValue(static_cast<int16_t>(i + 1)), row[i]) << "field " << i + 1;
    }
}

}  // namespace
}  // namespace brisvel
