// AppforgeAppSettings during a HotSync: the settings table on a simulated handheld, reached
// through the run's Palm file system and the sync library over DLP, and the table the handheld's
// file holds after the run, as our PDB engine and AppForge definition read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SettingsTableBytes.h"
#include "SyncWindowFixture.h"
#include "brisvel/AppforgeAppSettings.h"
#include "brisvel/PDBAppforgeDefinition.h"
#include "brisvel/PDBAppforgeRecord.h"
#include "handheld/HandheldDatabase.h"
#include "handheld/SimulatedHandheld.h"
#include "pdb/PDBFileSystemPC.h"
#include "pdsync/DlpLibrary.h"
#include "registry/CDeviceHost.h"
#include "support/PdbTestFiles.h"
#include "support/TempDir.h"
#include "sync/PDBFileSystemPalm.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel {
namespace {

using pdbtest::Bytes;

// The name inside the PDB, which the settings calls reach from the application name "MyApp" alone.
// Seed writes it and SavedTable opens by it.
constexpr const char* kTable = "MyApp-Settings";

using test::SettingBytes;
using test::SettingsAppInfo;

// A record of the table after the run: its id, category and three texts.
struct Saved {
    // The record's unique id in the database, not its position. Tests compare it to tell a
    // rewritten record from one that was deleted and added again.
    int32_t id;
    int16_t category;
    std::string section, key, value;
    // Compares all five members, so one EXPECT_EQ on two vectors checks ids, categories, texts and
    // record order together.
    bool operator==(const Saved&) const = default;
};

// Each test works on its own temporary handheld folder. Settings calls go through the file system
// that StartRun hands to the run's info, then through the installed library to the device. What
// they leave is checked in the file, after EndRun has closed the databases.
class PalmSettingsTest : public test::SyncWindowTest {
  protected:
    // The order matters: the folder is prepared before the device opens it, the library is built
    // on the device, and it is installed before a run can use it.
    PalmSettingsTest() {
        handheld::SimulatedHandheld::Prepare(handheld_.Path(), "Tess", 7);
        device_ = std::make_unique<handheld::SimulatedHandheld>(handheld_.Path());
        pdsync::SyncStart start;
        start.creatorId = pdsync::PDUtility::TextToCode("MyAp");
        start.secondCode = pdsync::PDUtility::TextToCode("DATA");
        start.userName = "Tess";
        library_ = std::make_unique<pdsync::DlpLibrary>(*device_, start, nullptr);
        // Install gets a raw pointer while library_ stays the owner, so the destructor has to
        // install null before the members go.
        pdsync::PDLibrary::Install(library_.get());
        StartRun();
    }
    // The run ends first, because closing its databases still needs the library and the device.
    ~PalmSettingsTest() override {
        EndRun();
        pdsync::PDLibrary::Install(nullptr);
    }

    void StartRun() {
        auto device = std::make_shared<CDeviceHost>();
        device->DeviceType(dtHotSync);
        oSyncInfoHost::Device(Info(), device);
        files_ = std::make_shared<PDBFileSystemPalm>();
        files_->Folder(pc_.Path());
        files_->CreatorId("MyAp");
        oSyncInfoHost::FileSystem(Info(), files_);
    }
    // The run ends: its file system goes and closes every database on the handheld.
    void EndRun() {
        // Lets EndRun be called twice: a test may end the run itself, and the destructor then
        // finds nothing to do.
        if (!files_) return;
        // The run's info and files_ both hold the file system. Both references have to go before
        // it can be destroyed and close its databases.
        oSyncInfoHost::FileSystem(Info(), nullptr);
        files_.reset();
    }
    void NextRun() {
        EndRun();
        StartRun();
    }

    // Puts the file straight into the handheld's folder, past the library. Tests call it before
    // their first settings call, so the table is there when it is first looked for.
    void Seed(std::vector<pdbtest::Record> records) {
        pdbtest::Layout layout;
        layout.name = kTable;
        layout.appInfo = SettingsAppInfo();
        layout.records = std::move(records);
        const Bytes file = pdbtest::Build(layout);
        test::TempDir::WriteFile(handheld_ / "MyApp-Settings.pdb",
                                 std::string(file.begin(), file.end()));
    }
    // Any .pdb file counts, whatever its name, so a table made under a wrong name is noticed too.
    bool TableExists() const {
        for (const auto& entry : std::filesystem::directory_iterator(handheld_.Path()))
            if (entry.path().extension() == ".pdb") return true;
        return false;
    }
    // The table as the handheld's file holds it, read with the PDB engine and the AppForge
    // definition; fails the test when it is no settings table.
    std::vector<Saved> SavedTable() {
        // Without this the handheld could still have the table open, and the file might lack the
        // last changes.
        EndRun();
        PDBFileSystemPC pc;
        pc.DatabaseFolder(handheld_.Path());
        PDBDatabasePtr db;
        std::vector<Saved> rows;
        // On failure db is still used for the reason, so OpenDatabase has to fill it even when it
        // returns false.
        if (!pc.OpenDatabase(kTable, db)) {
            ADD_FAILURE() << "no table: " << db->LastOpenError();
            return rows;
        }
        PDBByteStream block;
        db->ReadAppInfoBlock(block);
        auto definition = std::make_shared<PDBAppforgeDefinition>();
        // Has to come before the field checks: this call is where the definition gets the block it
        // describes.
        EXPECT_TRUE(definition->IsAppforgeData(block));
        EXPECT_EQ(definition->FieldCount(), 3);
        // Fields count from 1 but their names from 0, so field 1 is "f0" and field 3 is "f2".
        for (int16_t field = 1; field <= definition->FieldCount(); ++field) {
            EXPECT_EQ(definition->FieldName(field), "f" + std::to_string(field - 1));
            EXPECT_EQ(definition->FieldType(field), eStringField);
        }
        EXPECT_EQ(definition->SortFieldCount(), 0);
        int32_t index = 0, id = 0;
        int16_t category = 0;
        eRecordAttribute attributes{};
        auto bytes = std::make_shared<PDBByteStream>();
        while (db->ReadNext(index, id, category, attributes, *bytes)) {
            PDBAppforgeRecord record;
            record.AppforgeDefinition(definition);
            record.ByteStream(bytes);
            // The category is taken from the low four bits of the attributes: 0x43 & 0x0F gives 3.
            rows.push_back({id, static_cast<int16_t>(attributes & 0x0F), record.StringValue(1),
                            record.StringValue(2), record.StringValue(3)});
        }
        // The PC engine lets go of the file before a new run may open it through the handheld.
        db->CloseDatabase();
        StartRun();
        return rows;
    }

    test::TempDir handheld_, pc_;
    std::unique_ptr<handheld::SimulatedHandheld> device_;
    std::unique_ptr<pdsync::DlpLibrary> library_;
    std::shared_ptr<PDBFileSystemPalm> files_;
};

TEST_F(PalmSettingsTest, WithoutATableGetIsEmptyEvenWithADefaultAndDeleteMakesNothing) {
    AppforgeAppSettings settings;
    // The default "Red" is not handed back: a missing setting reads as empty text.
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color", "Red"), "");
    settings.DeleteSettings("MyApp", "Display", "Color");
    // Ending the run closes whatever it opened, so a table made by the delete would be on disk by
    // now.
    EndRun();
    EXPECT_FALSE(TableExists());
}

TEST_F(PalmSettingsTest, SaveMakesTheTableOnTheHandheldAndAddsNewSettings) {
    AppforgeAppSettings settings;
    settings.SaveSettings("MyApp", "Display", "Color", "Blue");
    settings.SaveSettings("MyApp", "Display", "Size", "Large");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color"), "Blue");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Size"), "Large");

    const std::vector<Saved> rows = SavedTable();
    ASSERT_EQ(rows.size(), 2u);
    // The test gives no ids, so it can only ask that they are set and differ.
    EXPECT_NE(rows[0].id, 0);
    EXPECT_NE(rows[0].id, rows[1].id);
    // The handheld puts a new record at the front.
    for (const Saved& row : rows)
        EXPECT_TRUE(row == (Saved{row.id, 0, "Display", "Color", "Blue"}) ||
                    row == (Saved{row.id, 0, "Display", "Size", "Large"}))
            << row.key << "=" << row.value;
    // A later run finds them.
    EXPECT_EQ(AppforgeAppSettings().GetSettings("MyApp", "Display", "Size"), "Large");
}

TEST_F(PalmSettingsTest, SectionAndKeyCompareExactlyAndSaveRewritesInPlace) {
    // Attributes 0x43 put the first record in category 3 with id 7. Both must survive the save
    // below.
    Seed({{SettingBytes("Display", "Size", "Small"), 0x40 | 3, 7},
          {SettingBytes("Display", "Color", "Blue"), 0, 9}});
    AppforgeAppSettings settings;
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"Display", "Color", "Blue"}, {"Display", "color", ""},  {"display", "Color", ""},
        {"Display", "Size", "Small"}, {"Display", "Colour", ""},
    };
    // Each call passes the default "x", yet the missing ones expect "": the default is ignored
    // when a table exists too.
    for (const auto& c : cases)
        EXPECT_EQ(settings.GetSettings("MyApp", c.section, c.key, "x"), c.expected)
            << c.section << "/" << c.key;

    // The new value is longer than the old one, so the record must grow from 19 to 28 bytes,
    // counting the three 0 bytes, without becoming a new record.
    settings.SaveSettings("MyApp", "Display", "Size", "Grown to large");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Size"), "Grown to large");
    // Same records, same ids, the category kept.
    EXPECT_EQ(SavedTable(), (std::vector<Saved>{{7, 3, "Display", "Size", "Grown to large"},
                                                {9, 0, "Display", "Color", "Blue"}}));
}

TEST_F(PalmSettingsTest, DeleteRemovesTheRecordAndASecondDeleteChangesNothing) {
    Seed({{SettingBytes("Display", "Color", "Blue"), 0, 1},
          {SettingBytes("Display", "Size", "Small"), 0, 2}});
    AppforgeAppSettings settings;
    settings.DeleteSettings("MyApp", "Display", "Color");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color"), "");
    // The same settings object deletes again in the same run. The other record must stay readable
    // afterwards.
    settings.DeleteSettings("MyApp", "Display", "Color");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Size"), "Small");
    EXPECT_EQ(SavedTable(), (std::vector<Saved>{{2, 0, "Display", "Size", "Small"}}));

    // SavedTable has started a new run, so this delete comes from a fresh object that must find
    // the table on the handheld again.
    AppforgeAppSettings().DeleteSettings("MyApp", "Display", "Color");
    EXPECT_EQ(SavedTable().size(), 1u);
}

}  // namespace
}  // namespace brisvel
