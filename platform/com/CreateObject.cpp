// Creation of objects by class name: built-in factories first, then the module registered under
// HKEY_CLASSES_ROOT\<class>\InprocServer32; see CreateObject.h.
#include "platform/com/CreateObject.h"

#include <map>
#include <mutex>

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "common/Text.h"
#include "platform/com/ComponentCall.h"
#include "platform/com/ModuleLoader.h"
#include "platform/paths/Paths.h"
#include "platform/registry/RegistryStore.h"

namespace brisvel::platform {
namespace {

std::mutex gBuiltInMutex;
std::map<std::string, ClassFactory> gBuiltIn;  // by upper-case class name

[[noreturn]] void Fail(const std::string& className, const std::string& cause) {
    Raise(errCantCreate, "CreateObject", "Cannot create \"" + className + "\": " + cause);
}

ClassFactory FindBuiltIn(const std::string& className) {
    std::lock_guard lock(gBuiltInMutex);
    auto it = gBuiltIn.find(UpperCase(className));
    return it == gBuiltIn.end() ? ClassFactory() : it->second;
}

std::string DescribeFailure(const ModuleError& e) {
    return "error " + Describe(Error(e.Number, e.Source, e.Description));
}

// The module path registered for the class; raises 429 when there is none.
std::string RegisteredModule(const std::string& className) {
    std::string key = "HKEY_CLASSES_ROOT\\" + className + "\\InprocServer32";
    // A backslash would lead the lookup into another class's key.
    if (className.empty() || className.find('\\') != std::string::npos)
        Fail(className, "class not registered (not a valid class name)");
    RegValue value;
    int32_t st = RegistryStore::Default().QueryValue(HKEY_CLASSES_ROOT,
                                                     className + "\\InprocServer32", "", value);
    if (st == ERROR_FILE_NOT_FOUND)
        Fail(className,
             "class not registered (no built-in class and no " + key + " in the registry store)");
    if (st != ERROR_SUCCESS)
        Fail(className, "the registry store cannot be read (status " + std::to_string(st) + ")");
    std::string path = value.Type == REG_SZ || value.Type == REG_EXPAND_SZ ? RegDataText(value.Data)
                                                                           : std::string();
    if (path.empty()) Fail(className, key + " names no module");
    // A relative module path is taken from the Brisvel home, never from the loader's search path.
    if (path.front() != '/') path = BrisvelHome() + "/" + path;
    return path;
}

}  // namespace

void RegisterBuiltInClass(const std::string& className, ClassFactory factory) {
    std::lock_guard lock(gBuiltInMutex);
    if (factory)
        gBuiltIn[UpperCase(className)] = std::move(factory);
    else
        gBuiltIn.erase(UpperCase(className));
}

ObjectPtr CreateObject(const std::string& className) {
    if (ClassFactory factory = FindBuiltIn(className)) {
        ObjectPtr object;
        try {
            object = CallComponent(factory, className, "an exception that is not an error");
        } catch (const Error& e) {
            Fail(className, "the built-in class failed: error " + Describe(e));
        } catch (const std::exception& e) {
            Fail(className, std::string("the built-in class failed: ") + e.what());
        }
        if (!object) Fail(className, "the built-in class created no object");
        return object;
    }

    std::string path = RegisteredModule(className);
    LoadedModule module;
    std::string message;
    if (!LoadModule(path, module, message)) Fail(className, message);
    const std::string* offered = nullptr;
    for (const std::string& name : module.classNames)
        if (EqualsNoCase(name, className)) offered = &name;
    if (offered == nullptr) {
        std::string list;
        for (const std::string& name : module.classNames) list += (list.empty() ? "" : ", ") + name;
        Fail(className, "class not offered by module " + path +
                            " (it offers: " + (list.empty() ? "nothing" : list) + ")");
    }

    ObjectPtr object;
    ModuleError error;
    ModuleCreateResult result = kModuleCreateFailed;
    try {
        // The create function is meant to throw nothing; whatever leaves it is told as one error.
        result = CallComponent(
            [&] { return module.info->create(offered->c_str(), &object, &error); }, *offered, "");
    } catch (const std::exception&) {
        error =
            ModuleError{errApplication, *offered, "an exception left the module's create function"};
    }
    if (result == kModuleNoSuchClass)
        Fail(className, "module " + path + " lists the class but does not create it");
    if (result != kModuleCreated)
        Fail(className, "module " + path + " failed to create it: " + DescribeFailure(error));
    if (!object) Fail(className, "module " + path + " created no object");
    return object;
}

std::string ModulePathOf(const std::string& className) {
    if (FindBuiltIn(className)) return {};
    // Nothing registered, or a store that cannot be read: no path to name.
    std::string path;
    IgnoreErrors([&] { path = RegisteredModule(className); });
    return path;
}

}  // namespace brisvel::platform
