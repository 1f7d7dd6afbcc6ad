// The settings table: one record per setting, three string fields (section, key, value). A search
// starts at the first record and the first record whose section and key match exactly wins.
#include "appforge/AppforgeSettingsTable.h"

#include <cstdint>
#include <memory>

#include "brisvel/Error.h"
#include "brisvel/PDBAppforgeDefinition.h"
#include "brisvel/PDBAppforgeRecord.h"

namespace brisvel::AppforgeSettingsTable {
namespace {

constexpr const char* kSource = "AppforgeAppSettings";
constexpr const char* kFieldNames[] = {"f0", "f1", "f2"};
constexpr int16_t kSectionField = 1;
constexpr int16_t kKeyField = 2;
constexpr int16_t kValueField = 3;
constexpr int32_t kCategoryBits = 0x0F;  // the low bits of a record's attributes

struct Table {
    std::string name;
    PDBDatabasePtr database;
    std::shared_ptr<PDBAppforgeDefinition> definition = std::make_shared<PDBAppforgeDefinition>();
};

// A setting's record as read, with what writing it back in place needs.
struct Setting {
    int32_t index = 0;
    int32_t uniqueId = 0;
    int16_t category = 0;
    eRecordAttribute attributes{};
    PDBAppforgeRecord record;
};

// The table is open when the database's AppInfo block describes an AppForge table.
bool ReadDefinition(Table& table) {
    PDBByteStream block;
    table.database->ReadAppInfoBlock(block);
    if (!table.definition->IsAppforgeData(block)) return false;
    const int16_t count = table.definition->FieldCount();
    if (count < kValueField)
        Raise(errSubscript, kSource,
              table.name + ": the settings table has " + std::to_string(count) +
                  " fields, not the three of section, key and value");
    return true;
}

// A new table with its three fields. It is closed and opened again at once, so that it exists
// from now on even where a new database is written only when it is closed: the next call finds
// it instead of making it over again (and losing what was stored in it).
bool Create(PDBFileSystem& files, Table& table) {
    if (!files.CreateDatabase(Variant(table.name), table.database)) return false;
    for (const char* field : kFieldNames) table.definition->AddFieldName(field, eStringField);
    table.database->WriteAppInfoBlock(*table.definition->AppInfoBlock());
    table.database->CloseDatabase();
    if (!files.OpenDatabase(table.name, table.database))
        Raise(errDeviceIo, kSource,
              table.name + ": the new settings table cannot be opened again: " +
                  table.database->LastOpenError());
    return true;
}

bool Open(PDBFileSystem& files, const std::string& appName, bool create, Table& table) {
    table.name = TableName(appName);
    if (files.OpenDatabase(table.name, table.database)) return ReadDefinition(table);
    // A table that exists but cannot be read is never replaced by a new one.
    if (table.database && !table.database->LastOpenError().empty())
        Raise(
            errDeviceIo, kSource,
            table.name + ": the settings table cannot be read: " + table.database->LastOpenError());
    return create && Create(files, table);
}

void Decode(const Table& table, const std::shared_ptr<PDBByteStream>& bytes, Setting& setting) {
    try {
        setting.record.ByteStream(bytes);
    } catch (const Error& e) {
        Raise(e.Number(), e.Source(),
              table.name + " record " + std::to_string(setting.index) + " (unique id " +
                  std::to_string(setting.uniqueId) + "): " + e.Description());
    }
}

// Reads from the first record on; records marked deleted (removed earlier in the run) are passed
// over.
bool Find(const Table& table, const std::string& section, const std::string& key,
          Setting& setting) {
    PDBDatabase& database = *table.database;
    database.IterationIndex(0);
    setting.record.AppforgeDefinition(table.definition);
    auto bytes = std::make_shared<PDBByteStream>();
    bytes->UTF8Strings(false);  // the device's applications read their texts in its code page
    for (;;) {
        setting.category = 0;
        setting.attributes = eRecordAttribute{};
        if (!database.ReadNext(setting.index, setting.uniqueId, setting.category,
                               setting.attributes, *bytes))
            return false;
        if (setting.attributes & eDelete) continue;
        Decode(table, bytes, setting);
        if (setting.record.StringValue(kSectionField) == section &&
            setting.record.StringValue(kKeyField) == key)
            return true;
    }
}

// Written back with the record's index, unique id and category, and no flags.
void Rewrite(const Table& table, Setting& setting, const std::string& value) {
    setting.record.StringValue(kValueField, value);
    auto attributes = static_cast<eRecordAttribute>(setting.attributes & kCategoryBits);
    table.database->Update(setting.index, setting.uniqueId, setting.category, attributes,
                           *setting.record.ByteStream());
}

void Append(const Table& table, const std::string& section, const std::string& key,
            const std::string& value) {
    PDBAppforgeRecord record;
    record.AppforgeDefinition(table.definition);
    record.ByteStream()->UTF8Strings(false);  // the record's own stream, in the device's code page
    record.StringValue(kSectionField, section);
    record.StringValue(kKeyField, key);
    record.StringValue(kValueField, value);
    int32_t uniqueId = 0;
    int16_t category = 0;
    eRecordAttribute attributes{};
    table.database->Update(-1, uniqueId, category, attributes, *record.ByteStream());
}

}  // namespace

std::string TableName(const std::string& appName) {
    return appName + "-Settings";
}

std::string Get(PDBFileSystem& files, const std::string& appName, const std::string& section,
                const std::string& key) {
    Table table;
    Setting setting;
    if (!Open(files, appName, false, table) || !Find(table, section, key, setting)) return {};
    return setting.record.StringValue(kValueField);
}

void Save(PDBFileSystem& files, const std::string& appName, const std::string& section,
          const std::string& key, const std::string& value) {
    Table table;
    if (!Open(files, appName, true, table)) return;
    Setting setting;
    if (Find(table, section, key, setting))
        Rewrite(table, setting, value);
    else
        Append(table, section, key, value);
}

void Delete(PDBFileSystem& files, const std::string& appName, const std::string& section,
            const std::string& key) {
    Table table;
    Setting setting;
    if (Open(files, appName, false, table) && Find(table, section, key, setting))
        table.database->Remove(setting.uniqueId);
}

}  // namespace brisvel::AppforgeSettingsTable
