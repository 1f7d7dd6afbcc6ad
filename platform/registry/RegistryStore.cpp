// The registry store over its REGEDIT4 files: reads, and changes under an exclusive lock with an
// atomic replace of the file; see RegistryStore.h.
#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/FileLock.h"
#include "common/Text.h"
#include "platform/paths/Paths.h"
#include "platform/registry/RegFile.h"

namespace brisvel::platform {
namespace {

using regfile::KeyNode;

// The reason of this thread's last failing operation, for LastErrorText.
thread_local std::string gLastError;

// Hands the status back, so a failing path can record its reason and return in one statement.
int32_t SetLastError(int32_t status, std::string text) {
    gLastError = std::move(text);
    return status;
}

int32_t StatusOfErrno(int error, int32_t otherwise) {
    // A read-only file system counts as denied access; for other errors the caller's own status is
    // used, so EIO in ReadWhole gives ERROR_CANTREAD.
    return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED : otherwise;
}

bool ValidName(std::string_view name) {
    // The length 3 is needed because a view made from the literal alone would end at its NUL. A
    // line break inside a name would split its line in the file.
    return name.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// The key names of a path; false when one holds a character the file cannot carry.
bool PathParts(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    for (std::string_view part : Split(path, "\\")) {
        // Empty parts are skipped, so "\Software\\Key\" names the same key as "Software\Key", and
        // "" gives no parts, which means the root itself.
        if (part.empty()) continue;
        if (!ValidName(part)) return false;
        parts.emplace_back(part);
    }
    return true;
}

// A template so that readers can walk a const tree and ChangeRoot's callbacks one they may alter.
// Without parts the result is the root.
template <class Node>
Node* FindKey(Node& root, const std::vector<std::string>& parts) {
    Node* key = &root;
    for (const std::string& part : parts)
        if ((key = key->FindChild(part)) == nullptr) return nullptr;
    return key;
}

// The whole file; a missing file reads as empty.
int32_t ReadWhole(const std::string& path, std::string& text) {
    const int err = AtomicFile::Read(path, text);
    // ENOENT counts as success because a root may be read before anything has been stored in it;
    // Parse then gives a root without keys.
    if (err == ENOENT || err == 0) return ERROR_SUCCESS;
    return SetLastError(StatusOfErrno(err, ERROR_CANTREAD),
                        "cannot read " + path + ": " + std::strerror(err));
}

// The parsed root of the last reading of each file, reused while the file's text is unchanged.
struct ParsedFile {
    // Compared in full with the file's present text, so a change made by another process is
    // noticed without relying on file times.
    std::string text;
    // Shared and const: a reader can go on using its tree after the cache entry has been replaced.
    std::shared_ptr<const KeyNode> root;
};
// Guards the map alone; the trees in it are not changed and are read without it.
std::mutex gCacheMutex;
std::unordered_map<std::string, ParsedFile> gCache;

int32_t Load(const std::string& path, const std::string& rootName,
             std::shared_ptr<const KeyNode>& root) {
    std::string text;
    if (int32_t st = ReadWhole(path, text)) return st;
    {
        std::lock_guard lock(gCacheMutex);
        auto it = gCache.find(path);
        if (it != gCache.end() && it->second.text == text) {
            root = it->second.root;
            return ERROR_SUCCESS;
        }
    }
    // Parsing runs outside the lock, so a large file does not hold up readers of other roots. Two
    // threads may parse the same text, and the later one's tree stays in the cache.
    auto parsed = std::make_shared<KeyNode>();
    std::string error;
    // A malformed text is not cached, so each reading parses it again and reports the line anew.
    if (!regfile::Parse(text, rootName, *parsed, error))
        return SetLastError(ERROR_BADDB, path + ": " + error);
    root = parsed;
    std::lock_guard lock(gCacheMutex);
    gCache[path] = ParsedFile{std::move(text), root};
    return ERROR_SUCCESS;
}

}  // namespace

std::vector<uint8_t> RegTextData(std::string_view text) {
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

// Stops at the first 0 byte, so 61 00 62 gives "a"; data without a final 0 is taken whole.
std::string RegDataText(std::span<const uint8_t> data) {
    std::string text;
    for (uint8_t b : data) {
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

std::vector<uint8_t> RegDwordData(uint32_t value) {
    // Lowest byte first: 42 becomes 2a 00 00 00.
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

bool RegDataDword(std::span<const uint8_t> data, uint32_t& value) {
    if (data.size() != 4) return false;
    // The bytes are widened before the shift, because a byte would otherwise become a signed int
    // and 0x80 << 24 would not fit it.
    value = data[0] | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
    return true;
}

// The texts "a" and "bc" become 61 00 62 63 00 00, and an empty list is a single 0. An empty text
// inside the list would read back as its end.
std::vector<uint8_t> RegMultiTextData(const std::vector<std::string>& texts) {
    std::vector<uint8_t> data;
    for (const std::string& t : texts) {
        data.insert(data.end(), t.begin(), t.end());
        data.push_back(0);
    }
    data.push_back(0);
    return data;
}

std::vector<std::string> RegDataMultiText(std::span<const uint8_t> data) {
    std::vector<std::string> texts;
    std::string current;
    for (uint8_t b : data) {
        if (b != 0) {
            current.push_back(static_cast<char>(b));
            continue;
        }
        if (current.empty()) break;
        texts.push_back(std::move(current));
        // A string that was moved from has no specified content, so it is cleared before it
        // collects the next text.
        current.clear();
    }
    // A last text that lacks its 0 byte is kept as well.
    if (!current.empty()) texts.push_back(std::move(current));
    return texts;
}

// The empty result for any other number is what callers test to tell a predefined root from an
// ordinary handle.
std::string RegRootName(HKEY root) {
    switch (root) {
        case HKEY_CLASSES_ROOT:
            return "HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER:
            return "HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE:
            return "HKEY_LOCAL_MACHINE";
        default:
            return {};
    }
}

RegistryStore::RegistryStore(std::string folder, std::chrono::milliseconds lockWait)
    : folder_(std::move(folder)), lockWait_(lockWait) {}

std::string RegistryStore::LastErrorText() {
    // This is the text of the last SetLastError on this thread. Neither a success nor a plain
    // ERROR_FILE_NOT_FOUND replaces it, so it has meaning only right after a status that records
    // one.
    return gLastError;
}

RegistryStore RegistryStore::Default() {
    return RegistryStore(BrisvelHome() + "/registry");
}

std::string RegistryStore::FilePath(HKEY root) const {
    std::string name = RegRootName(root);
    return name.empty() ? name : folder_ + "/" + name + ".reg";
}

namespace {

// Reads the key at path below root and hands it to look; ERROR_FILE_NOT_FOUND for a missing key.
int32_t ReadKey(const RegistryStore& store, HKEY root, std::string_view path,
                const std::function<int32_t(const KeyNode&)>& look) {
    std::string rootName = RegRootName(root);
    // Checked before FilePath is used, which gives an empty path for a number that is not a root.
    if (rootName.empty()) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!PathParts(path, parts)) return ERROR_INVALID_PARAMETER;
    try {
        // Holds the tree for as long as look runs. The node must not be kept beyond that, so the
        // callbacks copy what they hand out.
        std::shared_ptr<const KeyNode> tree;
        // Readers take no file lock; they depend on writers replacing the file as a whole.
        if (int32_t st = Load(store.FilePath(root), rootName, tree)) return st;
        const KeyNode* key = FindKey(*tree, parts);
        return key == nullptr ? ERROR_FILE_NOT_FOUND : look(*key);
    } catch (const std::bad_alloc&) {
        return SetLastError(ERROR_NOT_ENOUGH_MEMORY, store.FilePath(root) + ": out of memory");
    }
}

// The status of a change that raised: a lock held too long elsewhere, a store that may not be
// written, or another failure to write.
int32_t StatusOfFailure(const Error& e, const std::string& folder) {
    // Tested first, since a lock held elsewhere says nothing about rights and the caller may try
    // again later.
    if (e.Source() == "FileLock" && e.Number() == FileLock::kErrLocked)
        return ERROR_SHARING_VIOLATION;
    // A folder that cannot be written means denied access even if the error itself carries another
    // number.
    if (e.Number() == errPermission || ::access(folder.c_str(), W_OK) != 0)
        return ERROR_ACCESS_DENIED;
    return ERROR_CANTWRITE;
}

// Locks the root, reads it again, lets change alter it (change sets changed when it did) and
// writes the result atomically (AtomicFile). Temporary files that a killed writer left behind
// are removed while the lock is held.
int32_t ChangeRootLocked(const RegistryStore& store, HKEY root,
                         const std::function<int32_t(KeyNode&, bool&)>& change) {
    const std::string rootName = RegRootName(root);
    const std::string path = store.FilePath(root);
    // The lock is a file of its own because the .reg file gets replaced, and a lock on that would
    // stay with the old one. It has to be held until the write below is done.
    FileLock lock = FileLock::Open(store.Folder() + "/" + rootName + ".lock", FileLock::kExclusive,
                                   true, store.LockWait());
    AtomicFile::RemoveLeftovers(path);
    ::unlink((path + ".tmp").c_str());  // the fixed name of earlier versions, never followed

    std::string text;
    // Read again under the lock and not taken from the cache: a tree read earlier could lack
    // another process's change, and writing it back would undo that change.
    if (int32_t st = ReadWhole(path, text)) return st;
    KeyNode tree;
    std::string error;
    if (!regfile::Parse(text, rootName, tree, error))
        return SetLastError(ERROR_BADDB, path + ": " + error);
    bool changed = false;
    // The tree is local, so when change fails after altering part of it, the file remains as it
    // was. An unchanged tree is not written either.
    if (int32_t st = change(tree, changed); st != ERROR_SUCCESS || !changed) return st;
    // The cache needs no notice of this: the next Load finds a different text and parses it.
    AtomicFile::Write(path, regfile::Format(tree, rootName));
    return ERROR_SUCCESS;
}

int32_t ChangeRoot(const RegistryStore& store, HKEY root,
                   const std::function<int32_t(KeyNode&, bool&)>& change) {
    // Comes before the folder is made, so a wrong handle leaves nothing on disk.
    if (RegRootName(root).empty()) return ERROR_INVALID_HANDLE;
    // The lock file lies in this folder, so it must exist before the lock can be opened.
    if (!MakeFolders(store.Folder()))
        return SetLastError(ERROR_ACCESS_DENIED, "cannot make the folder " + store.Folder());
    // From here on an Error or a failed allocation becomes a status with a recorded reason.
    try {
        return ChangeRootLocked(store, root, change);
    } catch (const Error& e) {
        return SetLastError(StatusOfFailure(e, store.Folder()), e.Description());
    } catch (const std::bad_alloc&) {
        return SetLastError(ERROR_NOT_ENOUGH_MEMORY, store.FilePath(root) + ": out of memory");
    }
}

}  // namespace

int32_t RegistryStore::CreateKey(HKEY root, std::string_view path, bool* created) const {
    std::vector<std::string> parts;
    if (!PathParts(path, parts)) return ERROR_INVALID_PARAMETER;
    if (created != nullptr) *created = false;
    // A key that already exists is answered without the lock, so this also works in a store that
    // cannot be written.
    if (OpenKey(root, path) == ERROR_SUCCESS) return ERROR_SUCCESS;
    return ChangeRoot(*this, root, [&](KeyNode& tree, bool& changed) {
        KeyNode* key = &tree;
        for (const std::string& part : parts) {
            // Looked up again under the lock, because another process may have made some of the
            // keys since OpenKey. Child alone would not tell a new key from an old one: with
            // Software present, "Software\A\B" adds A and B and sets changed.
            if (KeyNode* child = key->FindChild(part)) {
                key = child;
                continue;
            }
            key = &key->Child(part);
            changed = true;
        }
        if (created != nullptr) *created = changed;
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::OpenKey(HKEY root, std::string_view path) const {
    // Reaching the callback at all means the key was found, so there is nothing left to do in it.
    return ReadKey(*this, root, path, [](const KeyNode&) { return ERROR_SUCCESS; });
}

int32_t RegistryStore::QueryValue(HKEY root, std::string_view path, std::string_view name,
                                  RegValue& value) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        const RegValue* found = key.FindValue(name);
        // A missing value gives the same status as a missing key; OpenKey tells the two apart.
        if (found == nullptr) return ERROR_FILE_NOT_FOUND;
        value = *found;
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::SetValue(HKEY root, std::string_view path, std::string_view name,
                                uint32_t type, std::span<const uint8_t> data,
                                bool createKey) const {
    std::vector<std::string> parts;
    if (!PathParts(path, parts) || !ValidName(name)) return ERROR_INVALID_PARAMETER;
    return ChangeRoot(*this, root, [&](KeyNode& tree, bool& changed) {
        KeyNode* key = &tree;
        for (const std::string& part : parts) {
            KeyNode* child = key->FindChild(part);
            if (child == nullptr && !createKey) return ERROR_FILE_NOT_FOUND;
            // Keys made here need not set changed: a new key has no values, so the comparison
            // below finds no old one and the value is set.
            key = child != nullptr ? child : &key->Child(part);
        }
        const RegValue* old = key->FindValue(name);
        // Equal type and bytes skip the rewrite of the file. The spelling of the name is not
        // compared, as an existing value keeps its first one.
        if (old != nullptr && old->Type == type &&
            std::equal(old->Data.begin(), old->Data.end(), data.begin(), data.end()))
            return ERROR_SUCCESS;
        key->SetValue(name, type, std::vector<uint8_t>(data.begin(), data.end()));
        changed = true;
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::SetText(HKEY root, std::string_view path, std::string_view name,
                               std::string_view text) const {
    // RegTextData adds the final 0 byte, so text is passed without it.
    return SetValue(root, path, name, REG_SZ, RegTextData(text));
}

int32_t RegistryStore::SetDword(HKEY root, std::string_view path, std::string_view name,
                                uint32_t value) const {
    return SetValue(root, path, name, REG_DWORD, RegDwordData(value));
}

int32_t RegistryStore::DeleteValue(HKEY root, std::string_view path, std::string_view name) const {
    std::vector<std::string> parts;
    if (!PathParts(path, parts)) return ERROR_INVALID_PARAMETER;
    return ChangeRoot(*this, root, [&](KeyNode& tree, bool& changed) {
        KeyNode* found = FindKey(tree, parts);
        if (found == nullptr) return ERROR_FILE_NOT_FOUND;
        // When nothing was removed, changed stays false and the file is not written.
        changed = found->RemoveValue(name);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

int32_t RegistryStore::DeleteKey(HKEY root, std::string_view path) const {
    std::vector<std::string> parts;
    if (!PathParts(path, parts)) return ERROR_INVALID_PARAMETER;
    // A root itself cannot be deleted; the status depends on whether the number is a root at all.
    if (parts.empty())
        return RegRootName(root).empty() ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED;
    // Copied before pop_back destroys the string.
    std::string last = parts.back();
    parts.pop_back();
    return ChangeRoot(*this, root, [&](KeyNode& tree, bool& changed) {
        KeyNode* parent = FindKey(tree, parts);
        if (parent == nullptr) return ERROR_FILE_NOT_FOUND;
        // Erasing the entry frees the whole subtree. A parent left with neither values nor subkeys
        // still lives on, because Format writes a line for such a key.
        changed = parent->subkeys.erase(regfile::FoldName(last)) > 0;
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

int32_t RegistryStore::EnumKey(HKEY root, std::string_view path, uint32_t index,
                               std::string& name) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        if (index >= key.subkeys.size()) return ERROR_NO_MORE_ITEMS;
        // Subkeys come in the order of their folded names. Reaching an index means stepping
        // through the map from its start, so SubKeys suits a full listing better.
        name = std::next(key.subkeys.begin(), index)->second->name;
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::EnumValue(HKEY root, std::string_view path, uint32_t index,
                                 RegValue& value) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        // The order is that of first setting; removing a value moves the later ones down by one.
        if (index >= key.values.size()) return ERROR_NO_MORE_ITEMS;
        value = key.values[index];
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::SubKeys(HKEY root, std::string_view path,
                               std::vector<std::string>& names) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        // Cleared only once the key has been found, so a failure leaves names as it was. All names
        // come from one reading of the file, unlike a series of EnumKey calls.
        names.clear();
        for (const auto& [folded, child] : key.subkeys) names.push_back(child->name);
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::Values(HKEY root, std::string_view path,
                              std::vector<RegValue>& values) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        // A full copy, since the tree is shared with other readers through the cache.
        values = key.values;
        return ERROR_SUCCESS;
    });
}

}  // namespace brisvel::platform
