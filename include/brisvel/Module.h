// The entry point of a component module: a shared library that offers classes by name (conduits
// among them) to CreateObject. The host loads the module, calls its one entry point
// brisvel_module_entry, checks the interface version first, and then creates objects by class name.
//
// A module is C++, links libbrisvel and is built with the same compiler family. Most modules
// declare themselves with one macro:
//
//     class MyConduit : public brisvel::ISyncNotify { ... };
//     BRISVEL_MODULE(BRISVEL_MODULE_CLASS("MyCompany.MyConduit", MyConduit))
//
// Errors never cross the entry point: the create function catches what the class's constructor
// raises and hands back its number, source and description.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "brisvel/Error.h"
#include "brisvel/Variant.h"

namespace brisvel {

// The version of this entry-point interface; the host refuses a module built for another one.
inline constexpr uint32_t kModuleInterfaceVersion = 1;
// The name of the symbol the host looks up.
inline constexpr const char* kModuleEntryName = "brisvel_module_entry";

// What the create function reports when a class's construction fails.
struct ModuleError {
    int32_t Number = 0;
    std::string Source;
    std::string Description;
};

// Results of ModuleInfo::create.
enum ModuleCreateResult : int32_t {
    kModuleCreated = 0,       // *out holds the new object
    kModuleNoSuchClass = 1,   // the module does not offer the class
    kModuleCreateFailed = 2,  // construction failed; *error says why
};

// What the entry point returns. interfaceVersion comes first and never moves, so that a host can
// read it from a module built for any version before it trusts the rest.
struct ModuleInfo {
    uint32_t interfaceVersion;
    const char* const* classNames;  // ends with nullptr
    ModuleCreateResult (*create)(const char* className, ObjectPtr* out, ModuleError* error);
};

using ModuleEntryFunction = const ModuleInfo* (*)();

// One class of a module declared with BRISVEL_MODULE.
struct ModuleClass {
    const char* name;
    ObjectPtr (*make)();
};

template <class T>
ObjectPtr MakeModuleObject() {
    return std::make_shared<T>();
}

// Creates an object from a table of classes; class names compare without regard to ASCII case.
// Catches everything the constructor raises.
inline ModuleCreateResult CreateModuleObject(const ModuleClass* classes, size_t count,
                                             const char* className, ObjectPtr* out,
                                             ModuleError* error) noexcept {
    auto sameName = [](const char* a, const char* b) {
        for (; *a != '\0' && *b != '\0'; ++a, ++b) {
            char ca = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
            char cb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
            if (ca != cb) return false;
        }
        return *a == *b;
    };
    for (size_t i = 0; i < count; ++i) {
        if (!sameName(classes[i].name, className)) continue;
        try {
            *out = classes[i].make();
            return kModuleCreated;
        } catch (const Error& e) {
            *error = ModuleError{e.Number(), e.Source(), e.Description()};
        } catch (const std::exception& e) {
            *error = ModuleError{errApplication, classes[i].name, e.what()};
        } catch (...) {
            // The module boundary: whatever else a constructor throws stays in the module.
            *error = ModuleError{errApplication, classes[i].name, "unknown exception"};
        }
        return kModuleCreateFailed;
    }
    return kModuleNoSuchClass;
}

}  // namespace brisvel

#define BRISVEL_MODULE_CLASS(name, Type)         \
    ::brisvel::ModuleClass {                     \
        name, &::brisvel::MakeModuleObject<Type> \
    }

// Defines the module's entry point offering the listed classes (BRISVEL_MODULE_CLASS entries).
#define BRISVEL_MODULE(...)                                                                      \
    namespace {                                                                                  \
    const ::brisvel::ModuleClass brisvelModuleClasses[] = {__VA_ARGS__};                         \
    constexpr size_t brisvelModuleClassCount =                                                   \
        sizeof(brisvelModuleClasses) / sizeof(brisvelModuleClasses[0]);                          \
    struct BrisvelModuleNames {                                                                  \
        const char* names[brisvelModuleClassCount + 1];                                          \
        BrisvelModuleNames() {                                                                   \
            for (size_t i = 0; i < brisvelModuleClassCount; ++i)                                 \
                names[i] = brisvelModuleClasses[i].name;                                         \
            names[brisvelModuleClassCount] = nullptr;                                            \
        }                                                                                        \
    };                                                                                           \
    ::brisvel::ModuleCreateResult brisvelModuleCreate(const char* className,                     \
                                                      ::brisvel::ObjectPtr* out,                 \
                                                      ::brisvel::ModuleError* error) {           \
        return ::brisvel::CreateModuleObject(brisvelModuleClasses, brisvelModuleClassCount,      \
                                             className, out, error);                             \
    }                                                                                            \
    }                                                                                            \
    extern "C" __attribute__((visibility("default"))) const ::brisvel::ModuleInfo*               \
    brisvel_module_entry() noexcept {                                                            \
        static const BrisvelModuleNames names;                                                   \
        static const ::brisvel::ModuleInfo info{::brisvel::kModuleInterfaceVersion, names.names, \
                                                &brisvelModuleCreate};                           \
        return &info;                                                                            \
    }
