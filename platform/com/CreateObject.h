// Creation of objects by class name: first among the classes built into the program, then through
// the registry store, whose HKEY_CLASSES_ROOT\<class>\InprocServer32 default value names the module
// (a shared library) that offers the class. Class names compare without regard to case.
#pragma once

#include <functional>
#include <string>

#include "brisvel/Variant.h"

namespace brisvel::platform {

using ClassFactory = std::function<ObjectPtr()>;

// Makes a class of the program creatable by name; a second registration of the same name replaces
// the first, an empty factory removes it.
void RegisterBuiltInClass(const std::string& className, ClassFactory factory);

// A new object of the class. Raises error 429 (source "CreateObject") with a description that names
// the class and what failed: not registered, no module named, module not loadable (with the
// loader's message), entry point missing, another interface version (naming the file and both
// versions), the class not offered by the module, or the failure that the class's constructor
// reported (with its number, source and description).
ObjectPtr CreateObject(const std::string& className);

// The module file that CreateObject would load for the class (absolute, as it reads it); empty
// when the class is built into the program or no module is registered for it. For the text of a
// failure: it never raises.
std::string ModulePathOf(const std::string& className);

}  // namespace brisvel::platform
