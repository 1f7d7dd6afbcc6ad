// cFileIO INI members: texts converted to and from the ANSI code page around IniFile, with the
// read limits of the profile functions (99 characters per value, a 32 767-character section).
#include "brisvel/Error.h"
#include "common/Text.h"
#include "encoding/AnsiCodePage.h"
#include "files/cFileIO.h"

namespace brisvel {
namespace {

constexpr size_t kValueBuffer = 100;      // one value: at most 99 characters arrive
constexpr size_t kSectionBuffer = 32767;  // a section: its lines, each ended by a zero, and a zero

[[noreturn]] void PassOn(const char* source) {
    try {
        throw;
    } catch (const Error& e) {
        throw Error(e.Number(), source, e.Description());
    } catch (const std::exception& e) {
        throw Error(errApplication, source, e.what());
    }
}

}  // namespace

void cFileIO::ReadINI(const std::string& Section, const std::string& ItemName, std::string& Value,
                      const std::string& Default) {
    try {
        ValidateFile(FullFileName());  // a missing file is created empty; never its folder
        std::optional<std::string> found = IniFile::ReadValue(
            SystemPath(), AnsiCodePage::Encode(Section), AnsiCodePage::Encode(ItemName));
        std::string bytes = found ? *found : TrimRight(AnsiCodePage::Encode(Default));
        if (bytes.size() > kValueBuffer - 1) bytes.resize(kValueBuffer - 1);
        Value = AnsiCodePage::Decode(Trim(bytes));
    } catch (const Error& e) {
        if (e.Number() != errFileNotFound) return;
        Value = Default;
        throw Error(errFileNotFound, "IniFile::ReadIni", FullFileName() + " not Found");
    } catch (...) {
    }
}

IniTable cFileIO::ReadINISection(const Variant& Section) {
    try {
        std::string text;
        for (const std::string& line :
             IniFile::ReadSection(SystemPath(), AnsiCodePage::Encode(Section.ToText())))
            text += line + '\0';
        // What does not fit the buffer is cut: the characters reported are its size less two.
        if (text.size() + 1 > kSectionBuffer) text.resize(kSectionBuffer - 2);
        std::vector<std::string> parts = Split(text, std::string_view("\0", 1));
        if (!parts.empty() && parts.back().empty()) parts.pop_back();
        IniTable table;
        for (const std::string& part : parts) {
            size_t eq = part.find('=');
            if (eq == std::string::npos) return {};  // a line without "=": no table
            size_t next = part.find('=', eq + 1);
            std::string value =
                part.substr(eq + 1, next == std::string::npos ? next : next - eq - 1);
            table.push_back(
                {AnsiCodePage::Decode(part.substr(0, eq)), AnsiCodePage::Decode(value)});
        }
        return table;
    } catch (const Error& e) {
        if (e.Number() == errFileNotFound)
            throw Error(errFileNotFound, "IniFile::ReadIni", FullFileName() + " not Found");
    } catch (...) {
    }
    return {};
}

void cFileIO::WriteIni(const std::string& Section, const std::string& ItemName,
                       const std::string& Value) {
    try {
        IniFile::WriteValue(SystemPath(), AnsiCodePage::Encode(Section),
                            AnsiCodePage::Encode(ItemName), AnsiCodePage::Encode(Value));
    } catch (...) {
        PassOn("IniFile::WriteIni");
    }
}

void cFileIO::DeleteIni(const std::string& Section, const std::string& ItemName) {
    try {
        IniFile::WriteValue(SystemPath(), AnsiCodePage::Encode(Section),
                            AnsiCodePage::Encode(ItemName), std::nullopt);
    } catch (...) {
        PassOn("IniFile::DeleteIni");
    }
}

void cFileIO::DeleteIniAll(const std::string& Section) {
    try {
        IniFile::DeleteSection(SystemPath(), AnsiCodePage::Encode(Section));
    } catch (...) {
        PassOn("IniFile::DeleteIniAll");
    }
}

}  // namespace brisvel
