// Reads the settings file of a stand-in device.
#include "platform/rapi/DeviceSettings.h"

#include <cerrno>
#include <cstring>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel::rapi {

// Reads "Name=value" text into a map and turns single values into numbers. Names are upper-cased
// both when stored here and when looked up in SettingNumber, and the two must stay alike for
// lookups to succeed. A missing file gives an empty map, so DeviceSettings::Read then yields its
// fallbacks, while an unreadable file or a value that is not a number raises.
std::map<std::string, std::string> ReadSettingLines(const std::string& path) {
    std::string bytes;
    int error = AtomicFile::Read(path, bytes);
    if (error == ENOENT) return {};
    if (error != 0) Raise(errPathAccess, "DeviceSettings", path + ": " + std::strerror(error));
    std::map<std::string, std::string> lines;
    for (std::string line : Split(bytes, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the first "=" splits the line, and a later line of the same name replaces an
        // earlier one. " storagelimit = 500 " is stored as STORAGELIMIT with 500.
        lines[UpperCase(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    return lines;
}

int64_t SettingNumber(const std::map<std::string, std::string>& lines, const std::string& name,
                      int64_t fallback, const std::string& path) {
    auto found = lines.find(UpperCase(name));
    if (found == lines.end()) return fallback;
    int64_t value = 0;
    if (!ParseInteger(found->second, value))
        Raise(errInvalidCall, "DeviceSettings",
              path + ": " + name + "=" + found->second + " is not a whole number");
    return value;
}

DeviceSettings DeviceSettings::Read(const std::string& path) {
    auto lines = ReadSettingLines(path);
    DeviceSettings settings;
    settings.ClockOffset = SettingNumber(lines, "ClockOffset", 0, path);
    settings.StorageLimit = SettingNumber(lines, "StorageLimit", -1, path);
    // Any number but 0 counts as yes, Answers=2 included.
    settings.Answers = SettingNumber(lines, "Answers", 1, path) != 0;
    settings.AnswerDelay = SettingNumber(lines, "AnswerDelay", 0, path);
    return settings;
}

}  // namespace brisvel::rapi
