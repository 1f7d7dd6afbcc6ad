// INI files as the system's profile functions keep them: "[section]" headers, "key=value"
// entries, ";" comments; section and key names compared without regard to case, values trimmed,
// the first of duplicate sections and keys seen. Texts here are the file's own Windows-1252
// bytes. A change rewrites only its own lines and reaches the disk through a new file renamed
// over the old one.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace brisvel {

// The entries of a section: (entry, 0) the key, (entry, 1) the value.
using IniTable = std::vector<std::array<std::string, 2>>;

namespace IniFile {

// The value of a key (quotes around it removed); nothing when the file, section or key is absent
// or the file cannot be read.
std::optional<std::string> ReadValue(const std::string& path, const std::string& section,
                                     const std::string& key);
// The entry lines of a section in file order, as "key=value" (or the bare text of a line
// without "="); comments and blank lines are left out.
std::vector<std::string> ReadSection(const std::string& path, const std::string& section);

// Sets a key, or removes it (every copy in the section) when value is nothing. Creates the file
// and the section as needed, never the folder. Returns false when the file could not be written.
// Names and values that would not read back (line breaks, "=" in a key, "]" in a section name, an
// empty key) raise error 5.
bool WriteValue(const std::string& path, const std::string& section, const std::string& key,
                const std::optional<std::string>& value);
// Removes every section of the name with all its lines.
bool DeleteSection(const std::string& path, const std::string& section);

}  // namespace IniFile
}  // namespace brisvel
