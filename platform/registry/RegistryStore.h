// The registry store: keys and typed values under the roots HKEY_CLASSES_ROOT, HKEY_CURRENT_USER
// and HKEY_LOCAL_MACHINE, kept as one REGEDIT4 text file per root in a folder (normally <Brisvel
// home>/registry) and shared safely by several processes.
//
// Every operation returns a status numbered as the system's registry functions number theirs
// (ERROR_SUCCESS 0, ERROR_FILE_NOT_FOUND 2 for a missing key or value, ...); nothing raises.
// Key paths are relative to the root, with "\" between the key names ("" is the root itself);
// empty names between separators are skipped. Key and value names compare without regard to case
// and keep the spelling they were created with; the value name "" is the key's default value.
//
// Every read takes the file as it stands; every change locks the root (FileLock on <ROOT>.lock,
// waiting at most its default time, then ERROR_SHARING_VIOLATION), reads the file again, applies
// the change and replaces the file through AtomicFile. Two processes changing the same root at
// once therefore lose nothing, and a reader never sees a half-written file. A file that cannot be
// parsed is reported as ERROR_BADDB and is never overwritten. After a failing status,
// LastErrorText names the file and the reason.
//
// Memory and time grow with the size of the file: no step recurses over the depth of a key.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brisvel/FileLock.h"

namespace brisvel::platform {

// A key handle as the system's registry functions use it (see RegistryHandles.h); the store's own
// operations take one of the three predefined roots.
using HKEY = int32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = static_cast<HKEY>(0x80000000u);
inline constexpr HKEY HKEY_CURRENT_USER = static_cast<HKEY>(0x80000001u);
inline constexpr HKEY HKEY_LOCAL_MACHINE = static_cast<HKEY>(0x80000002u);

// Value types with the system's numbers; any other number is kept as raw bytes of that type.
enum RegValueType : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,  // text followed by one 0 byte
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,     // 32-bit number, little-endian
    REG_MULTI_SZ = 7,  // texts, each followed by a 0 byte, then one more 0 byte
};

// Status codes of the registry operations, with the system's numbers.
enum RegStatus : int32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,  // no such key or value
    ERROR_ACCESS_DENIED = 5,   // the store's files may not be written, or the handle is read-only
    ERROR_INVALID_HANDLE = 6,  // not a root, or a closed handle
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_SHARING_VIOLATION = 32,  // another process held the root's lock for too long
    ERROR_INVALID_PARAMETER = 87,  // a name with a line break or a 0 character
    ERROR_NO_MORE_ITEMS = 259,     // enumeration index past the last entry
    ERROR_BADDB = 1009,            // the root's file is not a well-formed registry file
    ERROR_CANTREAD = 1012,
    ERROR_CANTWRITE = 1013,
    ERROR_KEY_DELETED = 1018,  // the key of an open handle no longer exists
};

struct RegValue {
    std::string Name;  // "" for the default value
    uint32_t Type = REG_NONE;
    std::vector<uint8_t> Data;

    bool operator==(const RegValue&) const = default;
};

// Data of the common types. Texts are UTF-8 bytes: the store is UTF-8 throughout.
std::vector<uint8_t> RegTextData(std::string_view text);  // the text and a 0 byte
std::string RegDataText(std::span<const uint8_t> data);   // up to the first 0 byte
std::vector<uint8_t> RegDwordData(uint32_t value);
bool RegDataDword(std::span<const uint8_t> data, uint32_t& value);  // false unless 4 bytes
std::vector<uint8_t> RegMultiTextData(const std::vector<std::string>& texts);
std::vector<std::string> RegDataMultiText(std::span<const uint8_t> data);  // up to the empty text

// The file-name form of a root ("HKEY_LOCAL_MACHINE"); "" for a handle that is not a root.
std::string RegRootName(HKEY root);

class RegistryStore {
  public:
    // lockWait bounds the wait of a change for another process's change of the same root.
    explicit RegistryStore(std::string folder,
                           std::chrono::milliseconds lockWait = FileLock::kDefaultWait);
    // The store of this installation: <Brisvel home>/registry, resolved at this call.
    static RegistryStore Default();

    const std::string& Folder() const { return folder_; }
    // The file and the reason of this thread's last failing operation; read it right after a
    // status other than ERROR_SUCCESS (a later success does not clear it).
    static std::string LastErrorText();
    // <folder>/<ROOT>.reg; "" for a handle that is not a root.
    std::string FilePath(HKEY root) const;

    // Creates the key and its missing parents; *created tells whether it was missing.
    int32_t CreateKey(HKEY root, std::string_view path, bool* created = nullptr) const;
    // ERROR_SUCCESS when the key exists, ERROR_FILE_NOT_FOUND when it does not.
    int32_t OpenKey(HKEY root, std::string_view path) const;
    // The value's name (as stored), type and data.
    int32_t QueryValue(HKEY root, std::string_view path, std::string_view name,
                       RegValue& value) const;
    // Sets a value, keeping the spelling of a value that exists under another case. A missing key
    // is created when createKey is true; otherwise the call gives ERROR_FILE_NOT_FOUND.
    int32_t SetValue(HKEY root, std::string_view path, std::string_view name, uint32_t type,
                     std::span<const uint8_t> data, bool createKey = true) const;
    int32_t SetText(HKEY root, std::string_view path, std::string_view name,
                    std::string_view text) const;
    int32_t SetDword(HKEY root, std::string_view path, std::string_view name, uint32_t value) const;
    int32_t DeleteValue(HKEY root, std::string_view path, std::string_view name) const;
    // Deletes the key with all its subkeys and values; a root itself cannot be deleted
    // (ERROR_ACCESS_DENIED).
    int32_t DeleteKey(HKEY root, std::string_view path) const;

    // Enumeration by index from 0, as the system's enumeration does: subkeys in order of their
    // names without regard to case, values in the order they were first set. An index past the
    // end gives ERROR_NO_MORE_ITEMS.
    int32_t EnumKey(HKEY root, std::string_view path, uint32_t index, std::string& name) const;
    int32_t EnumValue(HKEY root, std::string_view path, uint32_t index, RegValue& value) const;
    // All subkey names, or all values, in the same order, from one reading of the file.
    int32_t SubKeys(HKEY root, std::string_view path, std::vector<std::string>& names) const;
    int32_t Values(HKEY root, std::string_view path, std::vector<RegValue>& values) const;

    std::chrono::milliseconds LockWait() const { return lockWait_; }

  private:
    std::string folder_;
    std::chrono::milliseconds lockWait_;
};

}  // namespace brisvel::platform
