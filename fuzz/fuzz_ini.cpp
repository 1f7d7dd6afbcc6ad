// Fuzz target for the INI reader. Any bytes are parsed in memory, in whatever form their first
// bytes name (a byte order mark or none); the file must come back byte for byte, every section
// named in it must be readable, and a change made from the input (a section, key and value cut
// from its first bytes, read as code-page text so that every form can hold them) must read back
// as written while a change that writes what is already there changes nothing. A crash, a sanitizer
// report or a broken round trip is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "brisvel/Error.h"
#include "common/Text.h"
#include "encoding/AnsiCodePage.h"
#include "files/IniFile.h"

namespace {

using brisvel::IniFile::Document;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The next piece of the input up to a 0 byte (or its end), as UTF-8.
std::string Take(std::string_view& input) {
    size_t end = input.find('\0');
    std::string piece = brisvel::AnsiCodePage::Decode(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return piece;
}

// Reads every section the text names, and one key of each.
void ReadAll(const Document& document) {
    for (size_t i = 0; i < document.LineCount(); ++i) {
        std::string_view line = document.LineText(i);
        size_t open = line.find('['), close = line.find(']');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            continue;
        std::string section(line.substr(open + 1, close - open - 1));
        for (const std::string& entry : document.Section(section)) {
            std::string key = entry.substr(0, entry.find('='));
            (void)document.Value(section, key);
        }
        (void)brisvel::IniFile::ProfileValue(document, section, "k", "default");
    }
}

// A value the reader gives back unchanged: no blanks at its ends, not in quotes.
bool ReadsBackAsIs(const std::string& value) {
    if (brisvel::Trim(value) != value) return false;
    return value.size() < 2 || !((value[0] == '"' || value[0] == '\'') && value.back() == value[0]);
}

void ChangeAndReadBack(const Document& original, std::string_view input) {
    const std::string section = Take(input), key = Take(input), value = Take(input);
    Document changed = original;
    try {
        changed.Set(section, key, value);
    } catch (const brisvel::Error&) {
        return;  // a name or value that would not read back is refused
    }
    Document reread(changed.Bytes());
    if (ReadsBackAsIs(value)) Check(reread.Value(section, key) == value);
    Document again = reread;
    if (ReadsBackAsIs(value)) Check(!again.Set(section, key, value));
    again.Set(section, key, std::nullopt);
    Check(!Document(again.Bytes()).Value(section, key));
    reread.RemoveSection(section);
    Check(Document(reread.Bytes()).Section(section).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Document document(bytes);
    Check(document.Bytes() == bytes);
    ReadAll(document);
    ChangeAndReadBack(document, bytes.substr(0, 64));
    return 0;
}
