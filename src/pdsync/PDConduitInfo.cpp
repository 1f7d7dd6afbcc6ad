// A conduit registration and its values in the registry store.
#include "pdsync/PDConduitInfo.h"

#include "brisvel/Utf8Text.h"
#include "pdsync/HotSyncRegistry.h"
#include "pdsync/PDDirect.h"

namespace brisvel::pdsync {

using namespace platform;

namespace {

// Stores a conduit registration as the values of one registry key and rebuilds it from them. Save
// deletes the key and writes the values one by one, raising at the first failure; Load fetches the
// values in one call and picks them out by name, without regard to case. A text that is missing or
// is not REG_SZ reads as "", and a missing number takes the caller's default, so an incomplete key
// still loads.
std::string Text(const std::vector<RegValue>& values, std::string_view name) {
    for (const RegValue& v : values)
        if (v.Type == REG_SZ && EqualsNoCase(v.Name, name)) return RegDataText(v.Data);
    return {};
}

int32_t Number(const std::vector<RegValue>& values, std::string_view name, int32_t otherwise) {
    uint32_t n = 0;
    for (const RegValue& v : values)
        if (EqualsNoCase(v.Name, name) && RegDataDword(v.Data, n)) return static_cast<int32_t>(n);
    return otherwise;
}

}  // namespace

int32_t PDConduitInfo::SecondCode() const {
    // A type of "Data" is used as it stands, while "" or "memos" gives the code of "DATA".
    return type_.size() == 4 ? PDUtility::TextToCode(type_) : PDUtility::TextToCode("DATA");
}

void PDConduitInfo::Save(const RegistryStore& store) const {
    const std::string key = HotSyncRegistry::ConduitKey(creator_);
    // A registration written again starts from nothing, so no value of an older one stays. The
    // class goes last: one cut short by a crash names no class, and HotSync runs nothing for it.
    const int32_t gone = store.DeleteKey(kHotSyncRoot, key);
    // On a first registration there is no key to delete, which is no failure.
    if (gone != ERROR_FILE_NOT_FOUND)
        HotSyncRegistry::Check(gone, "PDConduitInfo", "replace " + key);
    const auto set = [&](const char* name, const std::string& text) {
        HotSyncRegistry::Check(store.SetText(kHotSyncRoot, key, name, text), "PDConduitInfo",
                               "write " + key);
    };
    HotSyncRegistry::Check(
        store.SetDword(kHotSyncRoot, key, "Creator", static_cast<uint32_t>(creator_)),
        "PDConduitInfo", "write " + key);
    set("Folder", folder_);
    set("Database", database_);
    set("DatabaseType", type_);
    set("Title", title_);
    HotSyncRegistry::Check(
        store.SetDword(kHotSyncRoot, key, "Priority", static_cast<uint32_t>(priority_)),
        "PDConduitInfo", "write " + key);
    set("COMClient", comClient_);
}

int32_t PDConduitInfo::Load(const RegistryStore& store, int32_t creator) {
    std::vector<RegValue> values;
    // The members are set only after this succeeds, so a failed read leaves the object as it was.
    const int32_t st = store.Values(kHotSyncRoot, HotSyncRegistry::ConduitKey(creator), values);
    if (st != ERROR_SUCCESS) return st;
    comClient_ = Text(values, "COMClient");
    creator_ = creator;
    folder_ = Text(values, "Folder");
    database_ = Text(values, "Database");
    type_ = Text(values, "DatabaseType");
    title_ = Text(values, "Title");
    // The same 2 that a new object starts with.
    priority_ = Number(values, "Priority", 2);
    return ERROR_SUCCESS;
}

}  // namespace brisvel::pdsync
