// Parses the command-line text into switch entries: a token ends at one blank or is enclosed in
// double quotes (two quotes inside standing for one), a token starting with "-" or "/" is a switch,
// and plain tokens are values of the current switch.
#include "startup/cCommandLine.h"

#include "common/Text.h"

namespace brisvel {

namespace {

std::string DefinitionKey(std::string_view name) {
    return "-" + LowerCase(name);
}

void AddValue(SwitchEntry& entry, std::string_view value) {
    if (entry.Count >= SwitchEntry::kMaxValues) return;  // values past the 50th are dropped
    ++entry.Count;
    entry.Values[static_cast<size_t>(entry.Count)] = value;
}

std::string JoinValues(const SwitchEntry& entry) {
    std::string joined;
    for (int16_t i = 1; i <= entry.Count; ++i) {
        if (i > 1) joined += cCommandLine::ValueSeparator;
        joined += entry.Values[static_cast<size_t>(i)];
    }
    return joined;
}

// Cuts the next token off the front of `rest`. Inside double quotes two quotes in a row stand
// for one quote character, so that every argument text can be written as one token.
std::string NextToken(std::string_view& rest) {
    if (rest.front() != '"') {
        size_t end = rest.find(' ');
        std::string token(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return token;
    }
    rest.remove_prefix(1);
    std::string token;
    for (;;) {
        size_t quote = rest.find('"');
        token.append(rest.substr(0, quote));
        if (quote == std::string_view::npos) {
            rest = {};
            return token;
        }
        if (quote + 1 < rest.size() && rest[quote + 1] == '"') {
            token.push_back('"');
            rest.remove_prefix(quote + 2);
            continue;
        }
        rest.remove_prefix(quote + 1);
        return token;
    }
}

}  // namespace

void cCommandLine::AddSwitch(const std::string& Switch, bool HasArguments) {
    SwitchDefinitions.try_emplace(DefinitionKey(Switch), HasArguments ? "1" : "0");
}

void cCommandLine::CommandLine(const std::string& text) {
    commandLine_ = text;
    ParseCommandLine();
}

void cCommandLine::ParseCommandLine() {
    entries_.clear();
    entries_.emplace_back();
    size_t current = 0;
    std::string_view rest = commandLine_;
    while (!rest.empty()) {
        std::string token = NextToken(rest);
        if (token.empty()) continue;
        if (token.front() != '-' && token.front() != '/') {
            AddValue(entries_[current], token);
            continue;
        }
        std::string_view name = std::string_view(token).substr(1);
        auto definition = SwitchDefinitions.find(DefinitionKey(name));
        if (definition == SwitchDefinitions.end()) {
            if (token.front() == '/') {
                // On this host "/" also starts every absolute path ("-save /home/me/out"): a
                // "/" token that names no registered switch is a plain value.
                AddValue(entries_[current], token);
            } else {
                // An unknown switch is a main argument; the current switch keeps collecting.
                AddValue(entries_[0], "-" + std::string(name));
            }
            continue;
        }
        SwitchEntry& entry = entries_.emplace_back();
        entry.Name = LowerCase(name);
        current = definition->second == "1" ? entries_.size() - 1 : 0;
    }
}

std::string cCommandLine::MainArg() const {
    return entries_.empty() ? std::string() : JoinValues(entries_[0]);
}

const SwitchEntry* cCommandLine::FindSwitch(const std::string& Switch) const {
    std::string name = LowerCase(Switch);
    for (size_t i = 1; i < entries_.size(); ++i) {
        if (entries_[i].Name == name) return &entries_[i];
    }
    return nullptr;
}

std::string cCommandLine::SwitchValue(const std::string& Switch) const {
    const SwitchEntry* entry = FindSwitch(Switch);
    return entry ? JoinValues(*entry) : std::string();
}

bool cCommandLine::HasSwitch(const std::string& Switch) const {
    return FindSwitch(Switch) != nullptr;
}

}  // namespace brisvel
