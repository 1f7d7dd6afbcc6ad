// Reads and writes one key of a settings INI file, and the host's Sync key in section Brisvel.
#pragma once

#include <string>

#include "brisvel/Date.h"

namespace brisvel::SettingsStore {

std::string Read(const std::string& iniPath, const std::string& section, const std::string& key,
                 const std::string& defaultValue);
void Write(const std::string& iniPath, const std::string& section, const std::string& key,
           const std::string& value);

// The Sync key as a date: "0" when absent; a text that is no date raises error 13.
Date ReadSyncTime(const std::string& iniPath);
void WriteSyncTime(const std::string& iniPath, Date value);

}  // namespace brisvel::SettingsStore
