// Settings INI files through the INI operations of cFileIO; the file is named anew at every call.
#include "registry/SettingsStore.h"

#include "brisvel/Error.h"
#include "files/cFileIO.h"
#include "platform/paths/Paths.h"

namespace brisvel::SettingsStore {

std::string Read(const std::string& iniPath, const std::string& section, const std::string& key,
                 const std::string& defaultValue) {
    cFileIO file;
    file.FullFileName(iniPath);
    std::string value;
    std::string fallback = defaultValue;
    file.ReadINI(section, key, value, fallback);
    return value;
}

void Write(const std::string& iniPath, const std::string& section, const std::string& key,
           const std::string& value) {
    // The first setting saved makes the file's folder: a device's folder need not exist yet.
    const size_t slash = iniPath.rfind('/');
    if (slash != std::string::npos && slash > 0 && !platform::MakeFolders(iniPath.substr(0, slash)))
        Raise(errApplication, "SettingsStore",
              "Cannot make the folder " + iniPath.substr(0, slash) + " for the settings file " +
                  iniPath);
    cFileIO file;
    file.FullFileName(iniPath);
    std::string text = value;
    file.WriteIni(section, key, text);
}

Date ReadSyncTime(const std::string& iniPath) {
    return Date::Parse(Read(iniPath, "Brisvel", "Sync", "0"));
}

void WriteSyncTime(const std::string& iniPath, Date value) {
    Write(iniPath, "Brisvel", "Sync", value.ToText());
}

}  // namespace brisvel::SettingsStore
