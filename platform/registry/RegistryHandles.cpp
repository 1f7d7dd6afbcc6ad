// Key handles over the registry store: a process-wide table from handle numbers to a store, a root,
// a key path and the access the key was opened with; see RegistryHandles.h.
#include "platform/registry/RegistryHandles.h"

#include <map>
#include <mutex>
#include <optional>

namespace brisvel::platform {
namespace {

// Turns a key handle into a store, a root, a path and an access mask, and passes the work on to
// that store. Predefined roots are recognised by their number; other handles are entries that
// NewHandle adds to gHandles and RegCloseKey removes. Lookup hands out a copy, so the mutex is
// held for the table alone and not while the store works on its files. The access kept in an entry
// is checked here, before the store is asked for a change.
struct KeyEntry {
    RegistryStore store;
    HKEY root;
    std::string path;  // below the root, "" for the root
    uint32_t access;
};

// Guards both the table and the next number.
std::mutex gHandlesMutex;
std::map<HKEY, KeyEntry> gHandles;
HKEY gNextHandle = 1;

std::optional<KeyEntry> Lookup(HKEY key) {
    if (!RegRootName(key).empty())
        return KeyEntry{RegistryStore::Default(), key, "", KEY_ALL_ACCESS};
    std::lock_guard lock(gHandlesMutex);
    auto it = gHandles.find(key);
    if (it == gHandles.end()) return std::nullopt;
    // Copied under the lock, so a call already under way keeps its entry when another thread
    // closes the handle.
    return it->second;
}

std::string Join(const std::string& path, std::string_view subKey) {
    // The two empty cases avoid a stray backslash: "" and "A" give "A", and so do "A" and "".
    if (path.empty()) return std::string(subKey);
    if (subKey.empty()) return path;
    return path + "\\" + std::string(subKey);
}

HKEY NewHandle(KeyEntry key) {
    std::lock_guard lock(gHandlesMutex);
    // Skips numbers still open and those that are not positive, so kNoKey is not given out. The
    // count goes on from the last number: with 1 and 2 given and 1 closed, the next is 3.
    while (gHandles.count(gNextHandle) != 0 || gNextHandle <= 0) {
        gNextHandle = gNextHandle <= 0 ? 1 : gNextHandle + 1;
    }
    HKEY handle = gNextHandle++;
    gHandles.emplace(handle, std::move(key));
    return handle;
}

// The key of an open handle must still exist before it is changed.
int32_t MustExist(const KeyEntry& key) {
    // Other failures, such as an unreadable file, pass through as they are.
    int32_t st = key.store.OpenKey(key.root, key.path);
    return st == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : st;
}

}  // namespace

int32_t RegOpenKeyEx(HKEY key, std::string_view subKey, uint32_t access, HKEY& result) {
    // Set before anything can fail, so a caller that overlooks the status holds an invalid handle.
    result = kNoKey;
    std::optional<KeyEntry> parent = Lookup(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::string path = Join(parent->path, subKey);
    if (int32_t st = parent->store.OpenKey(parent->root, path)) return st;
    result = NewHandle(KeyEntry{parent->store, parent->root, std::move(path), access});
    return ERROR_SUCCESS;
}

int32_t RegCreateKeyEx(HKEY key, std::string_view subKey, uint32_t access, HKEY& result,
                       uint32_t* disposition) {
    result = kNoKey;
    std::optional<KeyEntry> parent = Lookup(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::string path = Join(parent->path, subKey);
    bool created = false;
    // The right to create is needed only when the key cannot be opened; an existing key opens
    // without it.
    if (parent->store.OpenKey(parent->root, path) != ERROR_SUCCESS) {
        if ((parent->access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        // CreateKey makes missing parents too, so without this check a handle to a deleted key
        // would bring that key back.
        if (int32_t st = MustExist(*parent)) return st;
        if (int32_t st = parent->store.CreateKey(parent->root, path, &created)) return st;
    }
    // If another writer makes the key between the two store calls, created stays false and the key
    // counts as opened.
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    result = NewHandle(KeyEntry{parent->store, parent->root, std::move(path), access});
    return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
    if (!RegRootName(key).empty()) return ERROR_SUCCESS;
    std::lock_guard lock(gHandlesMutex);
    return gHandles.erase(key) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int32_t RegQueryValueEx(HKEY key, std::string_view name, uint32_t* type, std::vector<uint8_t>* data,
                        uint32_t* size) {
    std::optional<KeyEntry> k = Lookup(key);
    if (!k) return ERROR_INVALID_HANDLE;
    RegValue value;
    if (int32_t st = k->store.QueryValue(k->root, k->path, name, value)) return st;
    if (type != nullptr) *type = value.Type;
    // The size must be read before the data is moved out on the next line. On failure none of the
    // outputs is touched.
    if (size != nullptr) *size = static_cast<uint32_t>(value.Data.size());
    if (data != nullptr) *data = std::move(value.Data);
    return ERROR_SUCCESS;
}

int32_t RegSetValueEx(HKEY key, std::string_view name, uint32_t type,
                      std::span<const uint8_t> data) {
    std::optional<KeyEntry> k = Lookup(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if ((k->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // The final false forbids creating the key, so a key deleted meanwhile is reported and not
    // made anew.
    int32_t st = k->store.SetValue(k->root, k->path, name, type, data, false);
    return st == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : st;
}

int32_t RegDeleteValue(HKEY key, std::string_view name) {
    std::optional<KeyEntry> k = Lookup(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if ((k->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return k->store.DeleteValue(k->root, k->path, name);
}

int32_t RegDeleteKey(HKEY key, std::string_view subKey) {
    std::optional<KeyEntry> k = Lookup(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if ((k->access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
    // The store ignores empty path parts, so a name of nothing but backslashes would mean the
    // handle's own key and delete that.
    if (subKey.find_first_not_of('\\') == std::string_view::npos) return ERROR_INVALID_PARAMETER;
    return k->store.DeleteKey(k->root, Join(k->path, subKey));
}

// The store is read again at each call, so the index refers to the keys of that moment. Deleting a
// subkey moves the later ones down by one; a loop that deletes as it goes should keep asking for
// index 0.
int32_t RegEnumKeyEx(HKEY key, uint32_t index, std::string& name) {
    std::optional<KeyEntry> k = Lookup(key);
    if (!k) return ERROR_INVALID_HANDLE;
    return k->store.EnumKey(k->root, k->path, index, name);
}

int32_t RegEnumValue(HKEY key, uint32_t index, std::string& name, uint32_t* type,
                     std::vector<uint8_t>* data) {
    std::optional<KeyEntry> k = Lookup(key);
    if (!k) return ERROR_INVALID_HANDLE;
    RegValue value;
    if (int32_t st = k->store.EnumValue(k->root, k->path, index, value)) return st;
    name = std::move(value.Name);
    if (type != nullptr) *type = value.Type;
    if (data != nullptr) *data = std::move(value.Data);
    return ERROR_SUCCESS;
}

}  // namespace brisvel::platform
