// cFileIO INI members over IniFile, with the read limits of the profile functions (99 characters
// per value, a 32 767-character section). IniFile keeps each file in its own encoding.
// Every failure reaches the caller as an Error whose source names the member.
#include "brisvel/Error.h"
#include "common/Text.h"
#include "files/IniFile.h"
#include "files/cFileIO.h"

namespace brisvel {
namespace {

constexpr size_t kSectionBuffer = 32767;  // a section: its lines, each ended by a zero, and a zero

// Raises the failure again with the member as its source.
[[noreturn]] void PassOn(const char* source, const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e))
        throw Error(error->Number(), source, error->Description());
    throw Error(errApplication, source, e.what());
}

}  // namespace

// A missing file is made empty (never its folder) and reads as empty. Unlike the profile
// functions, a file that exists but cannot be read or locked in time is an error (Value is then
// Default): it never reads as if its keys were absent.
void cFileIO::ReadINI(const std::string& Section, const std::string& ItemName, std::string& Value,
                      const std::string& Default) {
    try {
        std::optional<IniFile::Document> document = IniFile::Read(SystemPath(), true);
        Value = IniFile::ProfileValue(document ? *document : IniFile::Document(), Section, ItemName,
                                      Default);
    } catch (const std::exception& e) {
        Value = Default;
        PassOn("IniFile::ReadIni", e);
    }
}

IniTable cFileIO::ReadINISection(const Variant& Section) {
    std::vector<std::string> lines;
    try {
        lines = IniFile::ReadSection(SystemPath(), Section.ToText());
    } catch (const std::exception& e) {
        PassOn("IniFile::ReadIni", e);
    }
    std::string text;
    for (const std::string& line : lines) text += line + '\0';
    // What does not fit the buffer is cut: the characters reported are its size less two.
    if (CharCount(text) + 1 > kSectionBuffer) text = CharLeft(text, kSectionBuffer - 2);
    std::vector<std::string> parts = Split(text, std::string_view("\0", 1));
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    IniTable table;
    for (const std::string& part : parts) {
        size_t eq = part.find('=');
        if (eq == std::string::npos) return {};  // a line without "=": no table
        size_t next = part.find('=', eq + 1);
        std::string value = part.substr(eq + 1, next == std::string::npos ? next : next - eq - 1);
        table.push_back({part.substr(0, eq), value});
    }
    return table;
}

void cFileIO::WriteIni(const std::string& Section, const std::string& ItemName,
                       const std::string& Value) {
    try {
        IniFile::WriteValue(SystemPath(), Section, ItemName, Value);
    } catch (const std::exception& e) {
        PassOn("IniFile::WriteIni", e);
    }
}

void cFileIO::DeleteIni(const std::string& Section, const std::string& ItemName) {
    try {
        IniFile::WriteValue(SystemPath(), Section, ItemName, std::nullopt);
    } catch (const std::exception& e) {
        PassOn("IniFile::DeleteIni", e);
    }
}

void cFileIO::DeleteIniAll(const std::string& Section) {
    try {
        IniFile::DeleteSection(SystemPath(), Section);
    } catch (const std::exception& e) {
        PassOn("IniFile::DeleteIniAll", e);
    }
}

}  // namespace brisvel
