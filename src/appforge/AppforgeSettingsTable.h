// The settings table of an AppForge application, <AppName>-Settings, through any file system:
// reading, rewriting, adding and removing the record of one setting (section, key, value).
#pragma once

#include <string>

#include "brisvel/PDBFileSystem.h"

namespace brisvel::AppforgeSettingsTable {

// The database name of the application's settings table.
std::string TableName(const std::string& appName);

// The value of the first record with that section and key; empty text when there is none or the
// database is missing or is not an AppForge table.
std::string Get(PDBFileSystem& files, const std::string& appName, const std::string& section,
                const std::string& key);
// Rewrites the setting's record in place, or appends one; makes the table when it is missing.
// A database of that name that is not an AppForge table is left as it is.
void Save(PDBFileSystem& files, const std::string& appName, const std::string& section,
          const std::string& key, const std::string& value);
// Removes the setting's record; nothing when there is no such setting or table.
void Delete(PDBFileSystem& files, const std::string& appName, const std::string& section,
            const std::string& key);

}  // namespace brisvel::AppforgeSettingsTable
