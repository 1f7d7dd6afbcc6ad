// INI files as the system's profile functions keep them: "[section]" headers, "key=value"
// entries, ";" comments; section and key names compared without regard to case, values trimmed,
// the first of duplicate sections and keys seen. Files come in the forms editors write (see
// IniText: the code page, UTF-8 or UTF-16 after a byte order mark, any mix of line endings);
// texts here are UTF-8 whatever the form. A file is read whole under a shared lock; a change is
// made under an exclusive lock, rewrites only its own lines, in the file's own form, and reaches
// the disk through AtomicFile.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/IniText.h"

namespace brisvel {

// The entries of a section: (entry, 0) the key, (entry, 1) the value.
using IniTable = std::vector<std::array<std::string, 2>>;

namespace IniFile {

// One reading of an INI file in memory. Every line is classified once and the first header of
// each section name is found through a table, so a lookup costs the size of its section, not of
// the file.
class Document {
  public:
    Document() = default;
    explicit Document(std::string_view bytes);

    // The value of a key (quotes around it removed); nothing when the section or key is absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    // The entry lines of a section in file order, as "key=value" (or the bare text of a line
    // without "="); comments and blank lines are left out.
    std::vector<std::string> Section(std::string_view section) const;

    // Sets a key, or removes it (every copy in the section) when value is nothing; true when
    // the text changed. Names and values that would not read back raise error 5 (see WriteValue).
    bool Set(std::string_view section, std::string_view key,
             const std::optional<std::string>& value);
    // Removes every section of the name with all its lines; true when there was one.
    bool RemoveSection(std::string_view section);

    // The whole file: its byte order mark, untouched lines, comments and line endings byte for
    // byte, changed lines in the file's encoding.
    std::string Bytes() const;
    size_t LineCount() const { return lines_.size(); }
    // A line without its ending, as UTF-8.
    const std::string& LineText(size_t index) const { return lines_[index].text; }

  private:
    enum class Kind { Blank, Comment, Header, Entry };
    struct Line {
        std::string text;                  // UTF-8, without its ending
        std::string ending;                // "\r\n", "\n", "\r", or "" for a last line without one
        std::optional<std::string> bytes;  // the text as the file holds it, while unchanged
        Kind kind = Kind::Blank;
        std::string name;   // section name or key, trimmed
        std::string value;  // trimmed; empty for a line without "="
        bool hasEquals = false;
    };

    static Line Classify(std::string text, std::string ending);
    void Reindex();
    size_t FindSection(std::string_view section) const;
    size_t SectionEnd(size_t header) const { return sectionEnd_[header]; }
    bool IsKey(size_t line, const std::string& folded) const;
    std::string EndingOfNewLines() const;

    IniText::Form form_ = IniText::Form::Ansi;
    std::vector<Line> lines_;
    std::string tail_;                 // the odd last byte of a UTF-16 file, kept as it was
    std::vector<std::string> folded_;  // the name of each header and entry, folded
    std::vector<size_t> sectionEnd_;   // for a header: the line after its section's last line
    std::unordered_map<std::string, size_t> firstHeader_;  // folded section name -> its header
};

// Reads the whole file under a shared lock, waiting a bounded time for a writer. Nothing when
// the file does not exist; with createMissing such a file is made empty when its folder exists
// (never the folder). Every other failure raises an error naming the file and the reason.
std::optional<Document> Read(const std::string& path, bool createMissing = false);

// The most a value read through the profile functions holds: their buffer of 100 characters less
// its terminating zero.
inline constexpr size_t kProfileValueLimit = 99;

// One key as the profile functions give it to a caller: the value cut to kProfileValueLimit
// characters and trimmed; `fallback` when the key is absent.
std::string ProfileValue(const Document& document, const std::string& section,
                         const std::string& key, const std::string& fallback);

// Read, then Document::Value or Document::Section; nothing (or no lines) for a missing file.
std::optional<std::string> ReadValue(const std::string& path, const std::string& section,
                                     const std::string& key);
std::vector<std::string> ReadSection(const std::string& path, const std::string& section);

// Sets a key, or removes it (every copy in the section) when value is nothing, under an
// exclusive lock held from the reading to the replace, so that writers at the same moment,
// also of a file that does not exist yet, never lose one another's changes. Creates the file
// and the section as needed, never the folder; removing from a missing file does nothing. A
// path that is a symbolic link changes the file it points to. Names and values that would not
// read back (line breaks, "=" in a key, "]" in a section name, an empty key) raise error 5;
// a file that cannot be read, locked or written raises an error naming it. Returns whether the
// file changed (false for a value it already held or a key it did not have).
bool WriteValue(const std::string& path, const std::string& section, const std::string& key,
                const std::optional<std::string>& value);
// Removes every section of the name with all its lines, as WriteValue changes a file; returns
// whether there was one.
bool DeleteSection(const std::string& path, const std::string& section);

}  // namespace IniFile
}  // namespace brisvel
