// AppforgeAppSettings: picks the store of the run's device. A Palm's and a Pocket PC's settings
// are the settings table on the device, reached through the run's file system; a PC run's are
// in the per-user settings store, under one key per application and section.
#include "brisvel/AppforgeAppSettings.h"

#include <memory>
#include <string>

#include "appforge/AppforgeSettingsTable.h"
#include "brisvel/CDevice.h"
#include "brisvel/Error.h"
#include "brisvel/PDBFileSystem.h"
#include "platform/registry/RegistryStore.h"
#include "sync/RunState.h"
#include "sync/frmStatus.h"

namespace brisvel {
namespace {

using platform::HKEY_CURRENT_USER;
using platform::RegistryStore;

// The source name that every error raised in this file carries; the member that failed goes at the
// front of the message text instead.
constexpr const char* kSource = "AppforgeAppSettings";
constexpr const char* kStoreKey = "Software\\Brisvel\\Application Settings";

// The sync information of the run in progress; error 91 outside a run.
oSyncInfo& RunSyncInfo(const std::string& member) {
    // The status form holds the run's sync information, so a missing form and a form without that
    // information both count as no run. The form is tested first because the second test reads
    // through it.
    const std::shared_ptr<frmStatus>& form = gStatusForm();
    if (!form || !form->SyncInfo)
        Raise(errObjectNotSet, kSource,
              member + ": no sync run is in progress (application settings are reached only " +
                  "while a conduit synchronizes)");
    return *form->SyncInfo;
}

// Looked up afresh for each call and returned as an owning pointer. The callers dereference the
// temporary inside the call to the settings table, which keeps the file system alive until that
// call ends.
std::shared_ptr<PDBFileSystem> RunFileSystem(const std::string& member) {
    std::shared_ptr<PDBFileSystem> files = RunSyncInfo(member).FileSystem();
    if (!files) Raise(errObjectNotSet, kSource, member + ": the sync run has no file system");
    return files;
}

// ---- the per-user settings store

// An application or section name is one key name: a "\" in it would reach another key.
void CheckKeyName(const std::string& member, const char* what, const std::string& name) {
    // An empty name is refused too, since it would leave an empty level in the joined path. The
    // setting's own key is not checked here because it is passed to the store apart from the path.
    if (name.empty() || name.find('\\') != std::string::npos)
        Raise(errInvalidCall, kSource,
              member + ": the " + what + " \"" + name +
                  "\" is not a key name (it is empty or holds \"\\\")");
}

// Both names are checked before they are joined. Application "Mail" with section "Window" gives
// Software\Brisvel\Application Settings\Mail\Window.
std::string StoreKey(const std::string& member, const std::string& appName,
                     const std::string& section) {
    CheckKeyName(member, "application name", appName);
    CheckKeyName(member, "section", section);
    return std::string(kStoreKey) + "\\" + appName + "\\" + section;
}

// Builds wording for error messages only; the store is never addressed with this text.
std::string Where(const std::string& path, const std::string& key) {
    return "setting \"" + key + "\" of HKEY_CURRENT_USER\\" + path;
}

// Turns a store status into an error number: an invalid parameter and a denied access have their
// own, and any other status stays a path access error. The store's own error text is preferred,
// with the bare status number used when that text is empty.
[[noreturn]] void RaiseStoreFailure(int32_t status, const std::string& member,
                                    const std::string& where) {
    int32_t number = errPathAccess;
    if (status == platform::ERROR_INVALID_PARAMETER) number = errInvalidCall;
    if (status == platform::ERROR_ACCESS_DENIED) number = errPermission;
    std::string why = RegistryStore::LastErrorText();
    if (why.empty()) why = "registry status " + std::to_string(status);
    Raise(number, kSource, member + ": " + where + ": " + why);
}

std::string StoreGet(const std::string& appName, const std::string& section, const std::string& key,
                     const std::string& fallback) {
    const std::string path = StoreKey("GetSettings", appName, section);
    platform::RegValue value;
    const int32_t status = RegistryStore::Default().QueryValue(HKEY_CURRENT_USER, path, key, value);
    // Only a setting that is not found yields the fallback. Any other failure raises, so an
    // unreadable setting is not mistaken for an unset one.
    if (status == platform::ERROR_FILE_NOT_FOUND) return fallback;
    if (status != platform::ERROR_SUCCESS)
        RaiseStoreFailure(status, "GetSettings", Where(path, key));
    if (value.Type == platform::REG_SZ || value.Type == platform::REG_EXPAND_SZ)
        return platform::RegDataText(value.Data);
    // A DWORD is given as unsigned decimal text, so 0xFFFFFFFF reads as "4294967295" and not "-1".
    // One whose data cannot be converted falls through to the type error below, as does any other
    // registry type.
    uint32_t number = 0;
    if (value.Type == platform::REG_DWORD && platform::RegDataDword(value.Data, number))
        return std::to_string(number);
    Raise(errTypeMismatch, kSource,
          "GetSettings: " + Where(path, key) + " is not text (registry type " +
              std::to_string(value.Type) + ")");
}

void StoreSave(const std::string& appName, const std::string& section, const std::string& key,
               const std::string& text) {
    const std::string path = StoreKey("SaveSettings", appName, section);
    const int32_t status = RegistryStore::Default().SetText(HKEY_CURRENT_USER, path, key, text);
    if (status != platform::ERROR_SUCCESS)
        RaiseStoreFailure(status, "SaveSettings", Where(path, key));
}

void StoreDelete(const std::string& appName, const std::string& section, const std::string& key) {
    const std::string path = StoreKey("DeleteSettings", appName, section);
    const int32_t status = RegistryStore::Default().DeleteValue(HKEY_CURRENT_USER, path, key);
    // Unlike a read, deleting a setting that is not there is an error. This test comes before the
    // general one, which would report the same status as a path access error.
    if (status == platform::ERROR_FILE_NOT_FOUND)
        Raise(errInvalidCall, kSource, "DeleteSettings: there is no " + Where(path, key));
    if (status != platform::ERROR_SUCCESS)
        RaiseStoreFailure(status, "DeleteSettings", Where(path, key));
}

// Chooses between the device's table and the per-user store. A type that is neither raises here,
// at the first read, save or delete, because the constructor accepts any type.
bool OnDevice(eDeviceType type) {
    if (type == dtHotSync || type == dtActiveSync) return true;
    if (type == dtPC) return false;
    Raise(errInvalidCall, kSource,
          "the run's device type " + std::to_string(static_cast<int32_t>(type)) +
              " keeps no application settings");
}

}  // namespace

// Can only be built during a run that already has a device. The device type is read once and kept,
// so a later change of the run's device does not move this object to the other store.
AppforgeAppSettings::AppforgeAppSettings() {
    const std::shared_ptr<CDevice> device = RunSyncInfo("AppforgeAppSettings").Device();
    if (!device)
        Raise(errObjectNotSet, kSource, "AppforgeAppSettings: the sync run has no device yet");
    deviceType_ = device->DeviceType();
}

std::string AppforgeAppSettings::GetSettings(const std::string& AppName, const std::string& Section,
                                             const std::string& Key,
                                             const std::string& Default) const {
    // The per-user store needs nothing more from the run, while the device branch asks for the
    // run's file system on each call and so raises once the run is over.
    if (!OnDevice(deviceType_)) return StoreGet(AppName, Section, Key, Default);
    return AppforgeSettingsTable::Get(*RunFileSystem("GetSettings"), AppName, Section, Key);
}

void AppforgeAppSettings::SaveSettings(const std::string& AppName, const std::string& Section,
                                       const std::string& Key, const std::string& Value) const {
    // The return ends the PC case here, so a value is written to one store and never to both.
    if (!OnDevice(deviceType_)) return StoreSave(AppName, Section, Key, Value);
    AppforgeSettingsTable::Save(*RunFileSystem("SaveSettings"), AppName, Section, Key, Value);
}

void AppforgeAppSettings::DeleteSettings(const std::string& AppName, const std::string& Section,
                                         const std::string& Key) const {
    // Same choice of store as for reading and saving, so a setting is deleted from where this
    // object would have saved it.
    if (!OnDevice(deviceType_)) return StoreDelete(AppName, Section, Key);
    AppforgeSettingsTable::Delete(*RunFileSystem("DeleteSettings"), AppName, Section, Key);
}

}  // namespace brisvel
