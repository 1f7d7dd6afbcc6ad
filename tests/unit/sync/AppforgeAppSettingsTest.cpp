// AppforgeAppSettings inside a run: the device's settings table (here carried by PDB files in a
// folder, as the table logic is the same whatever file system carries it), the PC's per-user
// settings store, and creating the object outside a run.
#include "brisvel/AppforgeAppSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SettingsTableBytes.h"
#include "SyncWindowFixture.h"
#include "brisvel/Error.h"
#include "brisvel/PDBAppforgeDefinition.h"
#include "pdb/PDBFileSystemPC.h"
#include "platform/registry/RegistryStore.h"
#include "registry/CDeviceHost.h"
#include "support/PdbTestFiles.h"
#include "support/TempDir.h"
#include "sync/oSyncInfoHost.h"

namespace brisvel {
namespace {

using pdbtest::Bytes;

// These tests run AppforgeAppSettings against its two stores, chosen by the device type of the
// run: dtHotSync leads to a settings table in a PDB file, dtPC to the per-user registry store.
// SettingsRunTest places a device and a file system in the run's info, and the device must be
// there before a settings object is created. Table tests seed a file or save through the object,
// end the run with CloseAll so that changes reach the disk, and then read the file with the
// pdbtest helpers instead of the engine.
constexpr const char* kTable = "MyApp-Settings";

using test::SettingBytes;
using test::SettingsAppInfo;

// A saved record: its id, attributes and three texts. What follows the third text's 0 byte may
// only be 0 bytes (the record's stream keeps a spare one).
struct Row {
    uint32_t uniqueId;
    uint32_t attributes;
    // Kept as raw bytes, because the table holds texts in the device's code page and not in UTF-8.
    Bytes section, key, value;
    bool operator==(const Row&) const = default;
};

// Cuts the record at its 0 bytes into section, key and value. For "Display", "Color" and "Blue",
// each followed by a 0 byte, plus one spare 0 byte, the three texts are taken and only the spare
// byte is left for the final check.
Row ReadRow(uint32_t uniqueId, uint32_t attributes, const Bytes& data) {
    Row row{uniqueId, attributes, Bytes{}, Bytes{}, Bytes{}};
    auto at = data.begin();
    for (Bytes* text : {&row.section, &row.key, &row.value}) {
        const auto end = std::find(at, data.end(), 0);
        *text = Bytes(at, end);
        // Steps over the 0 byte, but stays at the end when none was found; the remaining texts
        // then come out empty instead of being read past the data.
        at = end == data.end() ? end : end + 1;
    }
    EXPECT_TRUE(std::all_of(at, data.end(), [](uint8_t b) { return b == 0; }));
    return row;
}

Row Setting(uint32_t uniqueId, uint32_t attributes, const std::string& section,
            const std::string& key, const std::string& value) {
    // The expected row takes the same path through ReadRow as a saved one, so both sides are
    // compared in the same form.
    return ReadRow(uniqueId, attributes, SettingBytes(section, key, value));
}

class SettingsRunTest : public test::SyncWindowTest {
  protected:
    void StartRun(eDeviceType type) {
        auto device = std::make_shared<CDeviceHost>();
        device->DeviceType(type);
        // Without a device in the run, constructing AppforgeAppSettings raises errObjectNotSet.
        oSyncInfoHost::Device(Info(), device);
        // Each run gets a new file system, so no database stays open from the run before and the
        // table is read from disk again.
        files_ = std::make_shared<PDBFileSystemPC>();
        files_->DatabaseFolder(dir_.Path());
        files_->CreatorId("MyAp");
        oSyncInfoHost::FileSystem(Info(), files_);
    }
    // Ends the run (its databases are saved) and starts the next one on the same folder.
    void NextRun() {
        // Must come before StartRun, which replaces files_; the tests read the saved file right
        // after this call.
        files_->CloseAll();
        // The type is fixed, so this helper suits the table tests only; a dtPC run would continue
        // as a dtHotSync run.
        StartRun(dtHotSync);
    }
    // Writes the table straight to disk without the engine, so a test can choose ids, attributes
    // and even an AppInfo block that describes no table. The tests call it before their settings
    // object first touches the table.
    void Seed(std::vector<pdbtest::Record> records, Bytes appInfo = SettingsAppInfo()) {
        pdbtest::Layout layout;
        layout.name = kTable;
        layout.appInfo = std::move(appInfo);
        layout.records = std::move(records);
        const Bytes file = pdbtest::Build(layout);
        test::TempDir::WriteFile(TablePath(), std::string(file.begin(), file.end()));
    }
    std::string TablePath() const { return dir_ / (std::string(kTable) + ".pdb"); }
    Bytes FileBytes() const {
        const std::string text = test::TempDir::ReadFile(TablePath());
        return Bytes(text.begin(), text.end());
    }
    // The records of the saved table, read independently of the engine.
    std::vector<Row> SavedRows() const {
        // Looks at the disk only, so changes made in a run show up here once CloseAll has saved
        // them.
        const Bytes file = FileBytes();
        std::vector<Row> rows;
        for (const auto& e : pdbtest::Parse(file).entries)
            rows.push_back(
                ReadRow(e.uniqueId, e.attributes,
                        Bytes(file.begin() + e.offset, file.begin() + e.offset + e.size)));
        return rows;
    }

    test::TempDir dir_;
    // Shared with the run's info; the fixture keeps its own pointer so that it can close the
    // databases itself.
    std::shared_ptr<PDBFileSystemPC> files_;
};

// ---- the settings table ------------------------------------------------------------------------

class SettingsTableTest : public SettingsRunTest {
  protected:
    void SetUp() override { StartRun(dtHotSync); }
};

TEST_F(SettingsTableTest, WithoutATableGetIsEmptyEvenWithADefaultAndDeleteMakesNothing) {
    AppforgeAppSettings settings;
    EXPECT_EQ(settings.DeviceType(), dtHotSync);
    // The default "Red" is not used on this route, whereas the registry store does return it for a
    // missing value.
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color", "Red"), "");
    settings.DeleteSettings("MyApp", "Display", "Color");
    // Closing first gives a table created by mistake the chance to reach the disk, where the next
    // check would find it.
    files_->CloseAll();
    EXPECT_FALSE(std::filesystem::exists(TablePath()));
}

TEST_F(SettingsTableTest, SaveMakesTheTableAndAddsTheRecordOfANewSetting) {
    AppforgeAppSettings settings;
    settings.SaveSettings("MyApp", "Display", "Color", "Blue");
    // Later calls of the same run find the new table and keep what it holds.
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color"), "Blue");
    settings.SaveSettings("MyApp", "Display", "Size", "Large");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color"), "Blue");
    NextRun();

    const Bytes file = FileBytes();
    const pdbtest::Parsed parsed = pdbtest::Parse(file);
    // The AppInfo block carries the table's definition, so a newly made table must match the
    // expected block byte for byte.
    EXPECT_EQ(Bytes(file.begin() + parsed.appInfoOffset,
                    file.begin() + parsed.appInfoOffset + parsed.appInfoSize),
              SettingsAppInfo());
    const std::vector<Row> rows = SavedRows();
    ASSERT_EQ(rows.size(), 2u);
    // The engine picks the unique ids, so the expected row borrows the saved one; the checks below
    // require only that the ids are not 0 and differ. Attributes of 0 mean that no flag of the new
    // record reaches the file.
    EXPECT_EQ(rows[0], Setting(rows[0].uniqueId, 0, "Display", "Color", "Blue"));
    EXPECT_EQ(rows[1], Setting(rows[1].uniqueId, 0, "Display", "Size", "Large"));
    EXPECT_NE(rows[0].uniqueId, 0u);
    EXPECT_NE(rows[0].uniqueId, rows[1].uniqueId);
    EXPECT_EQ(AppforgeAppSettings().GetSettings("MyApp", "Display", "Size"), "Large");
}

TEST_F(SettingsTableTest, SectionAndKeyCompareExactlyAndTheFirstLiveMatchingRecordWins) {
    // A record marked deleted (on the device, or earlier in the run) is no setting.
    Seed({{SettingBytes("Display", "Color", "Deleted"), eDelete, 4},
          {SettingBytes("Display", "Size", "Small"), 0, 1},
          {SettingBytes("Display", "Color", "Blue"), 0, 2},
          {SettingBytes("Display", "Size", "Large"), 0, 3}});
    // Record order decides the answers. For Color the first match, id 4, is marked deleted, so id
    // 2 answers "Blue"; for Size both id 1 and id 3 are live, so the earlier one answers "Small".
    // The three rows expecting empty text differ from a stored name only in case or by a trailing
    // blank.
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"Display", "Color", "Blue"}, {"Display", "color", ""},     {"display", "Color", ""},
        {"Display", "Color ", ""},    {"Display", "Size", "Small"},
    };
    AppforgeAppSettings settings;
    for (const auto& c : cases)
        EXPECT_EQ(settings.GetSettings("MyApp", c.section, c.key), c.expected)
            << c.section << "/" << c.key;
    // The table is looked up by application name, so another application does not see these
    // records.
    EXPECT_EQ(settings.GetSettings("OtherApp", "Display", "Color"), "");
}

TEST_F(SettingsTableTest, SaveOfAnExistingSettingRewritesItsRecordInPlace) {
    // Category 3 in the low bits, a dirty flag above them.
    Seed({{SettingBytes("Display", "Size", "Small"), 0x40 | 3, 7},
          {SettingBytes("Display", "Color", "Blue"), 0, 9}});
    AppforgeAppSettings settings;
    // The new value is longer than the old one, 14 characters against 5, so the record has to grow
    // without harming the one behind it.
    settings.SaveSettings("MyApp", "Display", "Size", "Grown to large");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Size"), "Grown to large");
    NextRun();
    // The record keeps its place, its id 7 and its category, while the dirty flag is gone after
    // saving: 0x43 becomes 3.
    EXPECT_EQ(SavedRows(), (std::vector<Row>{Setting(7, 3, "Display", "Size", "Grown to large"),
                                             Setting(9, 0, "Display", "Color", "Blue")}));
}

TEST_F(SettingsTableTest, DeleteRemovesTheRecordAndASecondDeleteChangesNothing) {
    Seed({{SettingBytes("Display", "Color", "Blue"), 0, 1},
          {SettingBytes("Display", "Size", "Small"), 0, 2}});
    AppforgeAppSettings settings;
    settings.DeleteSettings("MyApp", "Display", "Color");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color"), "");
    // A missing setting is passed over silently here; the registry store raises an error in the
    // same situation.
    settings.DeleteSettings("MyApp", "Display", "Color");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Size"), "Small");
    NextRun();
    // The deleted record is gone from the file, not merely marked, and the remaining one keeps its
    // id 2.
    EXPECT_EQ(SavedRows(), (std::vector<Row>{Setting(2, 0, "Display", "Size", "Small")}));
    // Repeats the delete in a later run, where the record was never loaded, unlike the second
    // delete above.
    AppforgeAppSettings().DeleteSettings("MyApp", "Display", "Color");
    NextRun();
    EXPECT_EQ(SavedRows().size(), 1u);
}

TEST_F(SettingsTableTest, ADatabaseOfThatNameWithoutAnAppforgeTableIsNoTable) {
    // An AppInfo block of 276 zero bytes defines no table, although the record itself would match
    // the setting asked for.
    Seed({{SettingBytes("Display", "Color", "Blue"), 0, 1}}, Bytes(276, 0));
    const Bytes before = FileBytes();
    AppforgeAppSettings settings;
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color"), "");
    // Saving to such a database neither raises an error nor writes. The second save shows that the
    // first did not turn it into a table.
    settings.SaveSettings("MyApp", "Display", "Color", "Red");
    settings.SaveSettings("MyApp", "Display", "Size", "Large");
    settings.DeleteSettings("MyApp", "Display", "Color");
    files_->CloseAll();
    // Compares the whole file, so a change to the header or the record list would show as well as
    // one to the record.
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(SettingsTableTest, TextsAreInTheDevicesCodePage) {
    AppforgeAppSettings settings;
    settings.SaveSettings("MyApp", "Gr\u00fc\u00dfe", "Farbe", "Gr\u00fcn");
    EXPECT_EQ(settings.GetSettings("MyApp", "Gr\u00fc\u00dfe", "Farbe"), "Gr\u00fcn");
    NextRun();
    const std::vector<Row> rows = SavedRows();
    ASSERT_EQ(rows.size(), 1u);
    // The final e is written as \x65 because e is also a hex digit: directly after \xDF it would
    // be read as part of that escape.
    EXPECT_EQ(rows[0], Setting(rows[0].uniqueId, 0, "Gr\xFC\xDF\x65", "Farbe", "Gr\xFCn"));
}

// Builds the AppInfo block of a table with the given field types. All fields share the name "f",
// since the cases using it differ in number and type of fields.
Bytes AppInfoOf(const std::vector<eFieldTypes>& types) {
    PDBAppforgeDefinition definition;
    for (eFieldTypes type : types) definition.AddFieldName("f", type);
    return definition.AppInfoBlock()->ByteArray();
}

TEST_F(SettingsTableTest, ABadTableIsReportedWithItsNameAndNeverReplaced) {
    const struct {
        const char* what;
        Bytes appInfo;
        std::vector<pdbtest::Record> records;
        int32_t number;
        const char* text;
    } cases[] = {
        {"not a PDB file",
         {},
         {},
         errDeviceIo,
         "MyApp-Settings: the settings table cannot be read"},
        {"a table of two fields",
         AppInfoOf({eStringField, eStringField}),
         {{SettingBytes("Display", "Color", ""), 0, 5}},
         errSubscript,
         "MyApp-Settings: the settings table has 2 fields"},
        {"a record too short for its number field",
         AppInfoOf({eLongField, eStringField, eStringField}),
         {{Bytes{0, 1}, 0, 5}},
         errSubscript,
         "MyApp-Settings record 1 (unique id 5): "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty appInfo marks the case without a PDB file. Its 40 bytes are fewer than the 78
        // of a PDB header.
        if (c.appInfo.empty())
            test::TempDir::WriteFile(TablePath(), std::string(40, 'x'));
        else
            Seed(c.records, c.appInfo);
        // A new file system for each case keeps the table of the case before from still being
        // open.
        StartRun(dtHotSync);
        const Bytes before = FileBytes();
        AppforgeAppSettings settings;
        // Save goes first and Get second, and both must raise the same error; a failed first call
        // may not leave a state in which the next one succeeds.
        for (int call = 0; call < 2; ++call) {
            try {
                if (call == 0) settings.SaveSettings("MyApp", "Display", "Color", "Blue");
                if (call == 1) settings.GetSettings("MyApp", "Display", "Color");
                // Reached only when the call returned normally. It records a failure and lets the
                // loop go on to the remaining calls.
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.Number(), c.number);
                // Searched for as a part, because the description may say more; the text of the
                // third case ends at the colon before the detail. It names the record both by
                // position, counted from 1, and by unique id.
                EXPECT_NE(e.Description().find(c.text), std::string::npos) << e.Description();
            }
        }
        files_->CloseAll();
        // The failed save must leave the unreadable file byte for byte as it was, even after
        // closing.
        EXPECT_EQ(FileBytes(), before);
    }
}

// ---- the PC's per-user settings store -----------------------------------------------------------

class SettingsStoreTest : public SettingsRunTest {
  protected:
    void SetUp() override { StartRun(dtPC); }
    test::TempDir home_;
    // Declared after home_, whose path it needs, as members are initialised in order of
    // declaration. The registry file then lies below this folder, apart from the PDB folder dir_.
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
};

TEST_F(SettingsStoreTest, SavedValuesComeBackAndMissingOnesGiveTheDefault) {
    AppforgeAppSettings settings;
    EXPECT_EQ(settings.DeviceType(), dtPC);
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color", "Red"), "Red");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color"), "");
    settings.SaveSettings("MyApp", "Display", "Color", "Blue");
    // A second save under the same names replaces the value, and the text comes back unchanged in
    // UTF-8.
    settings.SaveSettings("MyApp", "Display", "Color", "Gr\xC3\xBCn");
    settings.SaveSettings("OtherApp", "Display", "Color", "Black");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color", "Red"), "Gr\xC3\xBCn");
    // The default also answers when the whole section is missing, not just the value.
    EXPECT_EQ(settings.GetSettings("MyApp", "Printing", "Color", "Red"), "Red");
    EXPECT_EQ(settings.GetSettings("OtherApp", "Display", "Color"), "Black");

    platform::RegValue value;
    // Asks the registry directly: application and section form the key path, and the setting's key
    // is the name of the value in it.
    ASSERT_EQ(platform::RegistryStore::Default().QueryValue(
                  platform::HKEY_CURRENT_USER,
                  "Software\\Brisvel\\Application Settings\\MyApp\\Display", "Color", value),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(platform::RegDataText(value.Data), "Gr\xC3\xBCn");
    // Nothing went to a settings table.
    files_->CloseAll();
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

TEST_F(SettingsStoreTest, DeleteRemovesTheValueAndAMissingOneRaisesInvalidArgument) {
    AppforgeAppSettings settings;
    settings.SaveSettings("MyApp", "Display", "Color", "Blue");
    settings.SaveSettings("MyApp", "Display", "Size", "Large");
    settings.DeleteSettings("MyApp", "Display", "Color");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Color", "Red"), "Red");
    EXPECT_EQ(settings.GetSettings("MyApp", "Display", "Size"), "Large");
    // Two ways of being missing: in "Display" the key exists but its Color value was just deleted,
    // while "Never saved" has no key at all. Both must give the same error, naming the value.
    for (const char* section : {"Display", "Never saved"}) {
        try {
            settings.DeleteSettings("MyApp", section, "Color");
            ADD_FAILURE() << section;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), errInvalidCall);
            EXPECT_NE(e.Description().find("\"Color\""), std::string::npos) << e.Description();
        }
    }
}

TEST_F(SettingsStoreTest, NamesThatAreNoKeyNameRaiseInvalidArgument) {
    AppforgeAppSettings settings;
    const struct {
        const char *app, *section, *key;
    } cases[] = {
        {"", "Display", "Color"},           {"MyApp", "", "Color"},
        {"MyApp\\Display", "Color", "x"},   {"MyApp", "Display\\Sub", "Color"},
        {"MyApp", "Display", "Two\nlines"},
    };
    // Application and section each stand for one level of the key path, so empty names and names
    // with a backslash are refused. A backslash would otherwise reach another level:
    // "MyApp\Display" with "Color" would name a key below MyApp's own Display section.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.app) + "|" + c.section + "|" + c.key);
        try {
            settings.SaveSettings(c.app, c.section, c.key, "v");
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), errInvalidCall) << e.Description();
        }
    }
    // A default does not excuse a bad name: Get raises here instead of returning "d".
    EXPECT_THROW(settings.GetSettings("", "Display", "Color", "d"), Error);
    EXPECT_THROW(settings.DeleteSettings("MyApp", "Display\\Sub", "Color"), Error);
    // No registry file exists, so the names were refused before anything was written.
    EXPECT_FALSE(std::filesystem::exists(home_ / "registry/HKEY_CURRENT_USER.reg"));
}

// ---- outside a run ------------------------------------------------------------------------------

TEST_F(SettingsRunTest, CreatingOutsideARunRaisesObjectNotSet) {
    // The constructor itself has to raise the error; no method is called on the object.
    auto expectNotSet = [](const char* text) {
        try {
            AppforgeAppSettings settings;
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), errObjectNotSet);
            EXPECT_NE(e.Description().find(text), std::string::npos) << e.Description();
        }
    };
    expectNotSet("the sync run has no device");  // a window whose run has no device yet
    // Has to come second, since the check above needs the window with its run still in place.
    gStatusForm().reset();
    expectNotSet("no sync run is in progress");
}

// An object made during a run stops at the run's end instead of reaching a file system gone.
TEST_F(SettingsTableTest, AfterTheRunTheTableIsNotReached) {
    AppforgeAppSettings settings;
    // files_ still keeps the file system alive, so the error below shows that the settings object
    // goes by the run's info and not by whether the file system exists.
    oSyncInfoHost::FileSystem(Info(), nullptr);
    EXPECT_THROW(settings.GetSettings("MyApp", "Display", "Color"), Error);
}

}  // namespace
}  // namespace brisvel
