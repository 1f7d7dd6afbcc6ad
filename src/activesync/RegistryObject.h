// RegistryObject: opens, reads, writes and deletes registry keys and values through key handles,
// with each value read into a Variant whose type follows the value's registry type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brisvel/Variant.h"
#include "platform/registry/RegistryHandles.h"

namespace brisvel {

// Keeps no state: every operation is given the key it works on. Keys are the 32-bit handles of
// platform/registry (the predefined roots, kNoKey -1 for "no key"). Nothing raises; a failing
// registry call shows as -1 from OpenKey, a status from SetValue, DeleteValue and DeleteKey, and
// a missing value from GetValue.
class RegistryObject {
  public:
    using Key = platform::HKEY;
    static constexpr Key kNoKey = platform::kNoKey;

    // Opens KeyName below KeyRoot, creating it when it is missing (also for ReadOnly), with
    // KEY_READ when ReadOnly and KEY_ALL_ACCESS otherwise; kNoKey when that fails.
    Key OpenKey(Key KeyRoot, const std::string& KeyName, bool ReadOnly) const;
    void CloseKey(Key KeyVal) const;

    // The value szValue ("" for the key's default value) as a Variant: text (REG_SZ), an array
    // of texts (REG_MULTI_SZ), a 32-bit number (REG_DWORD), REG_BINARY of 4, 2 and 1 bytes as a
    // 32-bit, 16-bit and 8-bit number and of other lengths as bytes, any other type as its raw
    // bytes in a text. A missing or empty value gives DefaultValue, which is also written under
    // szValue when it is not Empty (a read-only key keeps it unwritten); an omitted DefaultValue
    // is returned as the missing marker, an Empty variant, and nothing is written.
    Variant GetValue(Key KeyVal, const std::string& szValue,
                     const std::optional<Variant>& DefaultValue = std::nullopt) const;
    // Writes the value as the registry type of its Variant type (see RegistryObject.cpp) and
    // gives the registry's status, ERROR_SUCCESS (0) on success. Empty, Null and objects write
    // nothing and give 0.
    int32_t SetValue(Key KeyVal, const std::string& szValue, const Variant& value) const;
    // The registry's status of the deletion; callers that do not care may pass it over.
    int32_t DeleteValue(Key KeyVal, const std::string& szValue) const;
    int32_t DeleteKey(Key KeyVal, const std::string& szSubKey) const;

    // Splits at every 0 character: one element to begin with, and a new one at each 0, so that
    // consecutive and trailing 0 characters give empty elements ("a\0b\0\0" is a, b, "", "").
    static std::vector<std::string> GetMultiSZ(const std::string& text);
    // Every element followed by a 0 character, then one more 0 character.
    static std::string ToMultiSZ(const std::vector<std::string>& texts);
};

}  // namespace brisvel
