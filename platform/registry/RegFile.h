// One registry root in memory, and its REGEDIT4 text form:
//
//   REGEDIT4
//   ; comment lines start with ";"
//
//   [HKEY_LOCAL_MACHINE\Software\Key]
//   @="default value"                      REG_SZ; \" and \\ escaped, UTF-8 as is
//   "Count"=dword:0000002a                 REG_DWORD, 8 hexadecimal digits
//   "Blob"=hex:01,02,ff                    REG_BINARY
//   "List"=hex(7):61,00,62,00,00           any other type N (and irregular data of types 1 and 4)
//
// Long hex lists continue on the next line after a trailing ",\". Keys are written parents before
// children, subkeys sorted without regard to case; a key with neither values nor subkeys is written
// as a line of its own, and a key that only holds subkeys is left to the lines of its subkeys, so
// the text grows with the file it came from and not with the square of a key's depth.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/registry/RegistryStore.h"

namespace brisvel::platform::regfile {

// The form under which names compare: upper case.
std::string FoldName(std::string_view name);

struct KeyNode {
    KeyNode() = default;
    // Frees the subkeys one level at a time, so that a key tree of any depth goes without
    // recursion.
    ~KeyNode();
    KeyNode(const KeyNode&) = delete;
    KeyNode& operator=(const KeyNode&) = delete;

    std::string name;  // as first spelt
    std::vector<RegValue>
        values;  // in the order they were first set; changed only through SetValue
    std::map<std::string, std::unique_ptr<KeyNode>> subkeys;  // by folded name
    std::unordered_map<std::string, size_t> valueIndex;  // folded value name -> place in values

    KeyNode* FindChild(std::string_view childName) const;
    KeyNode& Child(std::string_view childName);  // the existing subkey or a new one
    const RegValue* FindValue(std::string_view valueName) const;
    // Sets data and type; an existing value keeps its place and its spelling.
    void SetValue(std::string_view valueName, uint32_t type, std::vector<uint8_t> data);
    bool RemoveValue(std::string_view valueName);
};

// Parses a whole file of the root rootName into root (which starts empty). On a malformed file
// gives false and a message naming the line.
bool Parse(std::string_view text, std::string_view rootName, KeyNode& root, std::string& error);
std::string Format(const KeyNode& root, std::string_view rootName);

}  // namespace brisvel::platform::regfile
