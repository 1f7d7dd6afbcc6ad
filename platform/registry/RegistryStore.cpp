// The registry store over its REGEDIT4 files: reads, and changes under an exclusive lock with an
// atomic replace of the file; see RegistryStore.h.
#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "common/Text.h"
#include "platform/paths/Paths.h"
#include "platform/registry/RegFile.h"

namespace brisvel::platform {
namespace {

using regfile::KeyNode;

// Closes a descriptor when it goes out of scope; closing the lock file releases the lock.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

int32_t StatusOfErrno(int error, int32_t otherwise) {
    return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED : otherwise;
}

bool ValidName(std::string_view name) {
    return name.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// The key names of a path; false when one holds a character the file cannot carry.
bool PathParts(std::string_view path, std::vector<std::string>& parts) {
    parts.clear();
    for (std::string_view part : Split(path, "\\")) {
        if (part.empty()) continue;
        if (!ValidName(part)) return false;
        parts.emplace_back(part);
    }
    return true;
}

template <class Node>
Node* FindKey(Node& root, const std::vector<std::string>& parts) {
    Node* key = &root;
    for (const std::string& part : parts)
        if ((key = key->FindChild(part)) == nullptr) return nullptr;
    return key;
}

// The whole file; a missing file reads as empty.
int32_t ReadWhole(const std::string& path, std::string& text) {
    text.clear();
    Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) return errno == ENOENT ? ERROR_SUCCESS : StatusOfErrno(errno, ERROR_CANTREAD);
    char buf[65536];
    for (;;) {
        ssize_t n = read(f.fd, buf, sizeof buf);
        if (n == 0) return ERROR_SUCCESS;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ERROR_CANTREAD;
        }
        text.append(buf, static_cast<size_t>(n));
    }
}

bool WriteWhole(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The parsed root of the last reading of each file, reused while the file's text is unchanged.
struct ParsedFile {
    std::string text;
    std::shared_ptr<const KeyNode> root;
};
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
    auto parsed = std::make_shared<KeyNode>();
    std::string error;
    if (!regfile::Parse(text, rootName, *parsed, error)) return ERROR_BADDB;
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

std::string RegDataText(std::span<const uint8_t> data) {
    std::string text;
    for (uint8_t b : data) {
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

std::vector<uint8_t> RegDwordData(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

bool RegDataDword(std::span<const uint8_t> data, uint32_t& value) {
    if (data.size() != 4) return false;
    value = data[0] | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
    return true;
}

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
        current.clear();
    }
    if (!current.empty()) texts.push_back(std::move(current));
    return texts;
}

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

RegistryStore::RegistryStore(std::string folder) : folder_(std::move(folder)) {}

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
    if (rootName.empty()) return ERROR_INVALID_HANDLE;
    std::vector<std::string> parts;
    if (!PathParts(path, parts)) return ERROR_INVALID_PARAMETER;
    std::shared_ptr<const KeyNode> tree;
    if (int32_t st = Load(store.FilePath(root), rootName, tree)) return st;
    const KeyNode* key = FindKey(*tree, parts);
    return key == nullptr ? ERROR_FILE_NOT_FOUND : look(*key);
}

// Locks the root, reads it again, lets change alter it (change sets changed when it did) and
// writes the result through a temporary file renamed over the old one.
int32_t ChangeRoot(const RegistryStore& store, HKEY root,
                   const std::function<int32_t(KeyNode&, bool&)>& change) {
    std::string rootName = RegRootName(root);
    if (rootName.empty()) return ERROR_INVALID_HANDLE;
    if (!MakeFolders(store.Folder())) return ERROR_ACCESS_DENIED;
    std::string path = store.FilePath(root);
    std::string lockPath = store.Folder() + "/" + rootName + ".lock";
    Fd lock{open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)};
    if (lock.fd < 0) return StatusOfErrno(errno, ERROR_CANTWRITE);
    while (flock(lock.fd, LOCK_EX) != 0)
        if (errno != EINTR) return ERROR_CANTWRITE;

    std::string text;
    if (int32_t st = ReadWhole(path, text)) return st;
    KeyNode tree;
    std::string error;
    if (!regfile::Parse(text, rootName, tree, error)) return ERROR_BADDB;
    bool changed = false;
    if (int32_t st = change(tree, changed); st != ERROR_SUCCESS || !changed) return st;

    std::string tempPath = path + ".tmp";
    Fd temp{open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (temp.fd < 0) return StatusOfErrno(errno, ERROR_CANTWRITE);
    bool written = WriteWhole(temp.fd, regfile::Format(tree, rootName)) && fsync(temp.fd) == 0;
    written = close(temp.fd) == 0 && written;
    temp.fd = -1;
    if (!written || rename(tempPath.c_str(), path.c_str()) != 0) {
        int failure = errno;
        unlink(tempPath.c_str());
        return StatusOfErrno(failure, ERROR_CANTWRITE);
    }
    return ERROR_SUCCESS;
}

}  // namespace

int32_t RegistryStore::CreateKey(HKEY root, std::string_view path, bool* created) const {
    std::vector<std::string> parts;
    if (!PathParts(path, parts)) return ERROR_INVALID_PARAMETER;
    if (created != nullptr) *created = false;
    if (OpenKey(root, path) == ERROR_SUCCESS) return ERROR_SUCCESS;
    return ChangeRoot(*this, root, [&](KeyNode& tree, bool& changed) {
        KeyNode* key = &tree;
        for (const std::string& part : parts) {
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
    return ReadKey(*this, root, path, [](const KeyNode&) { return ERROR_SUCCESS; });
}

int32_t RegistryStore::QueryValue(HKEY root, std::string_view path, std::string_view name,
                                  RegValue& value) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        const RegValue* found = key.FindValue(name);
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
            key = child != nullptr ? child : &key->Child(part);
        }
        const RegValue* old = key->FindValue(name);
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
        changed = found->RemoveValue(name);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

int32_t RegistryStore::DeleteKey(HKEY root, std::string_view path) const {
    std::vector<std::string> parts;
    if (!PathParts(path, parts)) return ERROR_INVALID_PARAMETER;
    if (parts.empty())
        return RegRootName(root).empty() ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED;
    std::string last = parts.back();
    parts.pop_back();
    return ChangeRoot(*this, root, [&](KeyNode& tree, bool& changed) {
        KeyNode* parent = FindKey(tree, parts);
        if (parent == nullptr) return ERROR_FILE_NOT_FOUND;
        changed = parent->subkeys.erase(regfile::FoldName(last)) > 0;
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

int32_t RegistryStore::EnumKey(HKEY root, std::string_view path, uint32_t index,
                               std::string& name) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        if (index >= key.subkeys.size()) return ERROR_NO_MORE_ITEMS;
        name = std::next(key.subkeys.begin(), index)->second->name;
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::EnumValue(HKEY root, std::string_view path, uint32_t index,
                                 RegValue& value) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        if (index >= key.values.size()) return ERROR_NO_MORE_ITEMS;
        value = key.values[index];
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::SubKeys(HKEY root, std::string_view path,
                               std::vector<std::string>& names) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        names.clear();
        for (const auto& [folded, child] : key.subkeys) names.push_back(child->name);
        return ERROR_SUCCESS;
    });
}

int32_t RegistryStore::Values(HKEY root, std::string_view path,
                              std::vector<RegValue>& values) const {
    return ReadKey(*this, root, path, [&](const KeyNode& key) {
        values = key.values;
        return ERROR_SUCCESS;
    });
}

}  // namespace brisvel::platform
