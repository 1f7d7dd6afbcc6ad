// The bytes of an application settings table as a test writes them: a record of section, key
// and value, each followed by a 0 byte, and the AppInfo block of its three text fields.
#pragma once

#include <string>

#include "brisvel/PDBAppforgeDefinition.h"
#include "support/PdbTestFiles.h"

namespace brisvel::test {

inline pdbtest::Bytes SettingBytes(const std::string& section, const std::string& key,
                                   const std::string& value) {
    pdbtest::Bytes b;
    for (const std::string* text : {&section, &key, &value}) {
        b.insert(b.end(), text->begin(), text->end());
        b.push_back(0);
    }
    return b;
}

inline pdbtest::Bytes SettingsAppInfo() {
    PDBAppforgeDefinition definition;
    for (const char* name : {"f0", "f1", "f2"}) definition.AddFieldName(name, eStringField);
    return definition.AppInfoBlock()->ByteArray();
}

}  // namespace brisvel::test
