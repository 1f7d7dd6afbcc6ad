// Loading of component modules: dlopen with RTLD_NOW, the entry point, the interface version.
// Modules stay loaded until the process ends; loading the same file again reuses it.
#pragma once

#include <string>
#include <vector>

#include "brisvel/Module.h"

namespace brisvel::platform {

struct LoadedModule {
    std::string path;  // as given to the loader
    const ModuleInfo* info = nullptr;
    std::vector<std::string> classNames;
};

// Loads the module at path and checks its entry point and interface version. On failure gives
// false and a message that names the file ("cannot load module /x.so: ...", "module /x.so has no
// entry point brisvel_module_entry", "module /x.so was built for module interface version 2; this
// program offers version 1").
bool LoadModule(const std::string& path, LoadedModule& module, std::string& message);

}  // namespace brisvel::platform
