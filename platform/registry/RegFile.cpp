// Parses and writes the REGEDIT4 text form of one registry root; see RegFile.h.
#include "platform/registry/RegFile.h"

#include <cstdio>
#include <vector>

#include "common/Text.h"

namespace brisvel::platform::regfile {
namespace {

// Turns REGEDIT4 text into a tree of KeyNode and back. Parse goes through the lines, remembers the
// key named by the last bracketed line and stores the values that follow in it, with ParseData
// turning the text after "=" into a type and bytes. Format walks the tree and lets AppendValue
// pick, for a value's type and bytes, a form that ParseData reads back unchanged. Keys and values
// are found by their folded names, while the first spelling is the one written. Inside a node the
// value list and its index have to change together.
constexpr std::string_view kHeader = "REGEDIT4";
constexpr size_t kHexLineWidth = 77;  // wrap hex lists so lines stay within 80 columns

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Gives -1 for any other character, which ParseHex32 takes as a malformed number.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hexadecimal number of 1 to 8 digits.
bool ParseHex32(std::string_view s, uint32_t& out) {
    // Eight digits fill 32 bits exactly, so the shifts below cannot push a digit out.
    if (s.empty() || s.size() > 8) return false;
    out = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        out = out << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// A quoted text at s[pos] == '"' with \" and \\ escapes; pos ends after the closing quote.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
    out.clear();
    // The first step moves past the opening quote; running out of text before a closing one is a
    // failure.
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            // Only the two escapes that AppendQuoted writes are accepted; a backslash before
            // anything else, or at the end, is malformed.
            if (pos + 1 >= s.size() || (s[pos + 1] != '\\' && s[pos + 1] != '"')) return false;
            c = s[++pos];
        }
        out.push_back(c);
    }
    return false;
}

// Comma-separated bytes of two hex digits; "" is no byte.
bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
    out.clear();
    s = TrimBlanks(s);
    if (s.empty()) return true;
    // One trailing comma is allowed. An empty piece between two commas still fails, because
    // ParseHex32 refuses an empty text.
    if (s.back() == ',') s.remove_suffix(1);
    for (std::string_view piece : Split(s, ",")) {
        uint32_t byte = 0;
        piece = TrimBlanks(piece);
        // A single digit passes, so "1" is the byte 01; with at most two digits the cast below
        // loses nothing.
        if (piece.size() > 2 || !ParseHex32(piece, byte)) return false;
        out.push_back(static_cast<uint8_t>(byte));
    }
    return true;
}

void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// REG_SZ data that the quoted form carries exactly: one final 0 byte, no other, no line break.
bool IsPlainText(const std::vector<uint8_t>& data) {
    // The bytes 61 00 can be written as "a", but 61 alone cannot: ParseData would add a final 0
    // and the data would come back longer.
    if (data.empty() || data.back() != 0) return false;
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0 || data[i] == '\n' || data[i] == '\r') return false;
    return true;
}

void AppendValue(std::string& out, const RegValue& v) {
    size_t lineStart = out.size();
    // The default value has the empty name; Parse leaves the name empty when it meets "@".
    if (v.Name.empty())
        out += "@=";
    else {
        AppendQuoted(out, v.Name);
        out += "=";
    }
    // The longest text formatted here, "hex(ffffffff):", needs 15 bytes with its terminator.
    char buf[16];
    uint32_t number = 0;
    if (v.Type == REG_SZ && IsPlainText(v.Data)) {
        AppendQuoted(out, RegDataText(v.Data));
    } else if (v.Type == REG_DWORD && RegDataDword(v.Data, number)) {
        snprintf(buf, sizeof buf, "dword:%08x", number);
        out += buf;
    } else {
        if (v.Type == REG_BINARY)
            out += "hex:";
        else {
            snprintf(buf, sizeof buf, "hex(%x):", v.Type);
            out += buf;
        }
        size_t lineLength = out.size() - lineStart;
        for (size_t i = 0; i < v.Data.size(); ++i) {
            if (i > 0) {
                out += ",";
                // A byte counts as three columns, its digits and a comma. After the 11 columns of
                // "Blob"=hex: the first line takes 22 bytes (11 + 66 = 77), and a continuation
                // line with its indent of 2 takes 25 (2 + 75 = 77); the trailing backslash comes
                // on top.
                if (lineLength + 3 > kHexLineWidth) {
                    out += "\\\n  ";
                    lineLength = 2;
                }
            }
            snprintf(buf, sizeof buf, "%02x", v.Data[i]);
            out += buf;
            lineLength += 3;
        }
    }
    out += "\n";
}

// The path must be complete and begin with the root's name, since Parse resolves a key line from
// the root and not from the key before it.
void AppendKey(std::string& out, const KeyNode& key, std::string_view path) {
    out += "\n[";
    out += path;
    out += "]\n";
    for (const RegValue& v : key.values) AppendValue(out, v);
}

// The data of a value line after "=": a quoted text, dword: or hex lists.
bool ParseData(std::string_view s, uint32_t& type, std::vector<uint8_t>& data) {
    if (!s.empty() && s.front() == '"') {
        size_t pos = 0;
        std::string text;
        // Only blanks may follow the closing quote.
        if (!ParseQuoted(s, pos, text) || !TrimBlanks(s.substr(pos)).empty()) return false;
        type = REG_SZ;
        data = RegTextData(text);
        return true;
    }
    if (StartsWithNoCase(s, "dword:")) {
        uint32_t number = 0;
        if (!ParseHex32(TrimBlanks(s.substr(6)), number)) return false;
        type = REG_DWORD;
        data = RegDwordData(number);
        return true;
    }
    if (StartsWithNoCase(s, "hex:")) {
        type = REG_BINARY;
        return ParseHexBytes(s.substr(4), data);
    }
    if (StartsWithNoCase(s, "hex(")) {
        // In "hex(7):61" the mark is found at 5, so the type is the one character from 4 and the
        // bytes begin at 7.
        size_t close = s.find("):");
        return close != std::string_view::npos && ParseHex32(s.substr(4, close - 4), type) &&
               ParseHexBytes(s.substr(close + 2), data);
    }
    return false;
}

}  // namespace

// The subkey map and the value index hold names in this form, so whoever uses them directly has to
// fold the name first.
std::string FoldName(std::string_view name) {
    return UpperCase(name);
}

KeyNode::~KeyNode() {
    std::vector<std::unique_ptr<KeyNode>> pending;
    auto detach = [&pending](KeyNode& node) {
        for (auto& entry : node.subkeys) pending.push_back(std::move(entry.second));
        node.subkeys.clear();
    };
    detach(*this);
    while (!pending.empty()) {
        // The node is taken off the list before detach adds its subkeys; popping afterwards would
        // remove one of those instead.
        std::unique_ptr<KeyNode> node = std::move(pending.back());
        pending.pop_back();
        detach(*node);
    }  // each node is freed here with no subkeys left
}

// The child can be changed through the result even when this key is const, because the owning
// pointer does not pass constness on.
KeyNode* KeyNode::FindChild(std::string_view childName) const {
    auto it = subkeys.find(FoldName(childName));
    return it == subkeys.end() ? nullptr : it->second.get();
}

KeyNode& KeyNode::Child(std::string_view childName) {
    // The lookup makes an empty slot for a new name, which is filled at once. Asking for
    // "Software" and later "SOFTWARE" gives one node, spelt "Software".
    auto& slot = subkeys[FoldName(childName)];
    if (!slot) {
        slot = std::make_unique<KeyNode>();
        slot->name = std::string(childName);
    }
    return *slot;
}

// The pointer leads into the values vector, so it must not be used after a value is added or
// removed.
const RegValue* KeyNode::FindValue(std::string_view valueName) const {
    auto it = valueIndex.find(FoldName(valueName));
    return it == valueIndex.end() ? nullptr : &values[it->second];
}

void KeyNode::SetValue(std::string_view valueName, uint32_t type, std::vector<uint8_t> data) {
    // The size before the insertion is the place push_back will fill. If the name is already
    // indexed, emplace changes nothing and gives the old place.
    auto [it, added] = valueIndex.emplace(FoldName(valueName), values.size());
    if (added) {
        values.push_back(RegValue{std::string(valueName), type, std::move(data)});
        return;
    }
    values[it->second].Type = type;
    values[it->second].Data = std::move(data);
}

bool KeyNode::RemoveValue(std::string_view valueName) {
    auto it = valueIndex.find(FoldName(valueName));
    if (it == valueIndex.end()) return false;
    // The place is copied first, because erasing the index entry ends the iterator's life.
    size_t place = it->second;
    valueIndex.erase(it);
    values.erase(values.begin() + static_cast<ptrdiff_t>(place));
    // Later values have moved forward by one and their places must follow: after removing place 1
    // of 0, 1, 2, the index entry 2 becomes 1.
    for (auto& [folded, at] : valueIndex)
        if (at > place) --at;
    return true;
}

// Blank lines and comments may precede the header, and a text without any other line is accepted,
// so an empty text gives a root without keys. After a failure root may hold the keys read so far.
bool Parse(std::string_view text, std::string_view rootName, KeyNode& root, std::string& error) {
    root.name = std::string(rootName);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines = Split(text, "\n");
    bool headerSeen = false;
    KeyNode* current = nullptr;
    auto fail = [&](size_t index, const char* what) {
        error = "line " + std::to_string(index + 1) + ": " + what;
        return false;
    };
    // TrimBlanks leaves a carriage return in place, so without this step a file with CRLF line
    // ends would fail at its header.
    for (std::string& raw : lines)
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();

    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = TrimBlanks(lines[i]);
        if (line.empty() || line.front() == ';') continue;
        if (!headerSeen) {
            if (line != kHeader) return fail(i, "the file does not start with REGEDIT4");
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            // A lone "[" fails here as well, so the line has at least two characters when the
            // brackets are cut off.
            if (line.back() != ']') return fail(i, "a key line without its closing \"]\"");
            std::vector<std::string> parts = Split(line.substr(1, line.size() - 2), "\\");
            if (!EqualsNoCase(parts[0], rootName)) return fail(i, "a key outside of this root");
            current = &root;
            // Missing parents are made on the way, which lets Format leave out the lines of keys
            // that only hold subkeys. A key line that appears twice leads to the same node.
            for (size_t p = 1; p < parts.size(); ++p) {
                if (parts[p].empty()) return fail(i, "an empty key name");
                current = &current->Child(parts[p]);
            }
            continue;
        }
        if (current == nullptr) return fail(i, "a value before the first key");
        std::string name;
        size_t pos = 0;
        if (line.front() == '@')
            pos = 1;
        else if (line.front() != '"' || !ParseQuoted(line, pos, name))
            return fail(i, "a value name that is neither @ nor a quoted text");
        std::string_view rest = TrimBlanks(line.substr(pos));
        if (rest.empty() || rest.front() != '=') return fail(i, "a value without \"=\"");
        std::string data(TrimBlanks(rest.substr(1)));
        // Only hex lists continue. "hex(7):61,\" followed by "  62" becomes "hex(7):61,62", and
        // advancing i keeps the outer loop from reading the second line as a value.
        if (StartsWithNoCase(data, "hex")) {
            while (!data.empty() && data.back() == '\\') {
                data.pop_back();
                if (++i >= lines.size()) return fail(i - 1, "a hex list continued past the end");
                data += TrimBlanks(lines[i]);
            }
        }
        uint32_t type = REG_NONE;
        std::vector<uint8_t> bytes;
        // After a continued list i stands at its last line, so that is the line the message names.
        if (!ParseData(data, type, bytes)) return fail(i, "value data that cannot be read");
        // If a name occurs twice under a key, the later data wins and the first place and spelling
        // stay.
        current->SetValue(name, type, std::move(bytes));
    }
    return true;
}

std::string Format(const KeyNode& root, std::string_view rootName) {
    std::string out(kHeader);
    out += "\n; Registry store of Brisvel, root ";
    out += rootName;
    out += ". Text is UTF-8.\n";
    std::string path(rootName);
    if (!root.values.empty()) AppendKey(out, root, path);
    // Depth first over an explicit stack: a key's depth is the file's choice.
    struct Level {
        const KeyNode* node;
        std::map<std::string, std::unique_ptr<KeyNode>>::const_iterator next;
        size_t pathLength;
    };
    std::vector<Level> stack{{&root, root.subkeys.begin(), path.size()}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.node->subkeys.end()) {
            stack.pop_back();
            continue;
        }
        // The iterator moves on before the child is pushed, so this level resumes with the next
        // sibling once the child's subtree is done.
        const KeyNode& child = *(level.next++)->second;
        // Cuts off whatever a previous sibling's subtree left in the shared path; for the root
        // HKEY_LOCAL_MACHINE that is back to 18 characters.
        path.resize(level.pathLength);
        path += '\\';
        path += child.name;
        if (!child.values.empty() || child.subkeys.empty()) AppendKey(out, child, path);
        // The push may move the stack's elements, so level must not be used after it.
        stack.push_back({&child, child.subkeys.begin(), path.size()});
    }
    return out;
}

}  // namespace brisvel::platform::regfile
