// The settings of a stand-in device, read from a small text file of "Name=value" lines (names
// without regard to case; blank lines, "[section]" lines and lines starting with ";" or "#" are
// passed over):
//
//   ClockOffset=3600      seconds the device's clock runs ahead of the PC's (negative: behind)
//   StorageLimit=65536    bytes the device's files may hold in all; writes beyond it fail with 112
//   Answers=0             the device never answers a connection attempt
//   AnswerDelay=250       milliseconds it takes to answer one
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace brisvel::rapi {

// The "Name=value" lines of a file by upper-cased name; empty when the file is missing. A file
// that exists but cannot be read raises brisvel::Error naming it.
std::map<std::string, std::string> ReadSettingLines(const std::string& path);
// A setting as a whole number; `fallback` when it is missing. One that is not a number raises,
// naming the file and the setting.
int64_t SettingNumber(const std::map<std::string, std::string>& lines, const std::string& name,
                      int64_t fallback, const std::string& path);

struct DeviceSettings {
    int64_t ClockOffset = 0;    // seconds
    int64_t StorageLimit = -1;  // bytes; -1: no limit
    bool Answers = true;
    int64_t AnswerDelay = 0;  // milliseconds

    static DeviceSettings Read(const std::string& path);
};

}  // namespace brisvel::rapi
