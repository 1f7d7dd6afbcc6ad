// The command-line parser: registered switches, the values that follow each switch on the command
// line, and the main arguments that belong to no switch.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brisvel {

// One parsed switch occurrence; entry 0 collects the main arguments.
struct SwitchEntry {
    static constexpr int16_t kMaxValues = 50;

    std::string Name;  // lower-case, without its "-" or "/"; empty for entry 0
    int16_t Count = 0;
    std::array<std::string, kMaxValues + 1> Values;  // slots 1 to Count; slot 0 is unused
};

class cCommandLine {
  public:
    // Joins the values of one entry: the single character U+00FE, in UTF-8.
    static constexpr std::string_view ValueSeparator = "\xC3\xBE";

    // Registers a switch name (case-insensitive); a name already registered keeps its first
    // registration.
    void AddSwitch(const std::string& Switch, bool HasArguments);

    const std::string& CommandLine() const { return commandLine_; }
    // Stores the text and parses it at once, replacing every entry of the previous parse.
    void CommandLine(const std::string& text);

    // The main arguments joined with ValueSeparator.
    std::string MainArg() const;
    // The values of the first occurrence of the switch joined with ValueSeparator; empty when the
    // switch is absent or has no values.
    std::string SwitchValue(const std::string& Switch) const;
    bool HasSwitch(const std::string& Switch) const;

    // The entries of the last parse: entry 0 and then the registered switches in command-line
    // order. Empty before the first assignment of the command line.
    const std::vector<SwitchEntry>& Entries() const { return entries_; }

  private:
    void ParseCommandLine();
    const SwitchEntry* FindSwitch(const std::string& Switch) const;

    std::string commandLine_;
    // "-" + lower-case name -> "1" for a switch that takes arguments, "0" for one that takes none.
    std::map<std::string, std::string> SwitchDefinitions;
    std::vector<SwitchEntry> entries_;
};

}  // namespace brisvel
