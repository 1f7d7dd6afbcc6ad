// Loads component modules and checks their entry points; see ModuleLoader.h.
#include "platform/com/ModuleLoader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/com/ComponentCall.h"

namespace brisvel::platform {
namespace {

std::mutex gModulesMutex;
std::map<std::string, LoadedModule> gModules;  // every module loaded well, by path

}  // namespace

bool LoadModule(const std::string& path, LoadedModule& module, std::string& message) {
    std::lock_guard lock(gModulesMutex);
    if (auto it = gModules.find(path); it != gModules.end()) {
        module = it->second;
        return true;
    }
    dlerror();
    // Never closed: objects and their code must outlive every holder of them.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        std::string why = error != nullptr ? error : "unknown reason";
        // The loader's text usually begins with the path, which the message names already.
        if (why.starts_with(path + ": ")) why.erase(0, path.size() + 2);
        message = "cannot load module " + path + ": " + why;
        return false;
    }
    auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(handle, kModuleEntryName));
    if (entry == nullptr) {
        message = "module " + path + " has no entry point " + kModuleEntryName;
        return false;
    }
    const ModuleInfo* info = nullptr;
    try {
        info = CallComponent(entry, path, "");
    } catch (const std::exception&) {
        // The entry point is meant to throw nothing; one that does is a module not to be used.
        message =
            "module " + path + ": its entry point " + kModuleEntryName + " threw an exception";
        return false;
    }
    if (info == nullptr) {
        message = "module " + path + ": its entry point " + kModuleEntryName +
                  " gave no module information";
        return false;
    }
    if (info->interfaceVersion != kModuleInterfaceVersion) {
        message = "module " + path + " was built for module interface version " +
                  std::to_string(info->interfaceVersion) + "; this program offers version " +
                  std::to_string(kModuleInterfaceVersion);
        return false;
    }
    if (info->create == nullptr || info->classNames == nullptr) {
        message =
            "module " + path + ": its module information has no classes or no create function";
        return false;
    }
    LoadedModule loaded{path, info, {}};
    for (const char* const* name = info->classNames; *name != nullptr; ++name)
        loaded.classNames.emplace_back(*name);
    module = loaded;
    gModules.emplace(path, std::move(loaded));
    return true;
}

}  // namespace brisvel::platform
