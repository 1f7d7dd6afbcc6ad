// Key handles over the registry store, in the shape of the system's registry functions: open or
// create a key below a handle, query, set and delete values, delete keys, enumerate, close.
//
// Handles are signed 32-bit numbers. The predefined roots (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, RegistryStore.h) are always open, have full access and stand for the store of
// this installation (RegistryStore::Default(), resolved at each call); a handle opened below one
// keeps that store's folder. kNoKey (-1) is never a valid handle. The results are the status codes
// of RegistryStore.h; nothing raises.
//
// Access: a handle opened without KEY_SET_VALUE may not set or delete values, and one without
// KEY_CREATE_SUB_KEY may not create or delete subkeys below it (ERROR_ACCESS_DENIED); reading is
// always allowed. A handle whose key was deleted meanwhile reads as a missing key
// (ERROR_FILE_NOT_FOUND) and refuses changes with ERROR_KEY_DELETED.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryStore.h"

namespace brisvel::platform {

inline constexpr HKEY kNoKey = -1;

// Access rights, with the system's numbers.
inline constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ = 0x20019;  // 131097
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;  // 983103

// Dispositions of RegCreateKeyEx.
inline constexpr uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
int32_t RegOpenKeyEx(HKEY key, std::string_view subKey, uint32_t access, HKEY& result);
// Opens a key, creating it and its missing parents first (even for a read-only access).
int32_t RegCreateKeyEx(HKEY key, std::string_view subKey, uint32_t access, HKEY& result,
                       uint32_t* disposition = nullptr);
// Closing a root is allowed and does nothing.
int32_t RegCloseKey(HKEY key);

// The type and data size of a value, and its data when data is given.
int32_t RegQueryValueEx(HKEY key, std::string_view name, uint32_t* type, std::vector<uint8_t>* data,
                        uint32_t* size = nullptr);
int32_t RegSetValueEx(HKEY key, std::string_view name, uint32_t type,
                      std::span<const uint8_t> data);
int32_t RegDeleteValue(HKEY key, std::string_view name);
// Deletes the subkey with everything below it; the subkey name may not be empty.
int32_t RegDeleteKey(HKEY key, std::string_view subKey);

// The index-th subkey name, or value (name, type, data); ERROR_NO_MORE_ITEMS past the end.
int32_t RegEnumKeyEx(HKEY key, uint32_t index, std::string& name);
int32_t RegEnumValue(HKEY key, uint32_t index, std::string& name, uint32_t* type = nullptr,
                     std::vector<uint8_t>* data = nullptr);

}  // namespace brisvel::platform
