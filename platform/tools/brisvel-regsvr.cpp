// brisvel-regsvr: writes (or with -u removes) the registry entries of the classes a component
// module offers: HKEY_CLASSES_ROOT\<class>\InprocServer32, whose default value is the module's
// absolute path.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/ModuleLoader.h"
#include "platform/paths/Paths.h"
#include "platform/registry/RegistryStore.h"

namespace {

using namespace brisvel::platform;

// Run reduces the arguments to one normalized absolute path, and that text serves as the module's
// identity: Register stores it, and Unregister finds entries by comparing against it. Register
// must load the module, since the class names come from it, whereas Unregister searches the store
// and uses the module's own names just to report classes held by another path. Each class is
// changed on its own, so a failure sets the exit status and the loop goes on with the next class.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;  // as every Brisvel tool answers wrong usage

constexpr const char* kUsage =
    "Usage: brisvel-regsvr [-u] MODULE\n"
    "Registers the classes that the component module MODULE offers, so that they can be created\n"
    "by class name: HKEY_CLASSES_ROOT\\<class>\\InprocServer32 in the registry store of the\n"
    "Brisvel home gets the module's absolute path.\n"
    "\n"
    "  -u, --unregister  remove the entries of every class registered for MODULE\n"
    "  -h, --help        show this help\n"
    "      --version     show the version\n"
    "\n"
    "Exit status: 0 done, 1 failed, 64 wrong usage.\n";

// The result is relative to HKEY_CLASSES_ROOT: class "A.B" gives "A.B\InprocServer32".
std::string ServerKey(const std::string& className) {
    return className + "\\InprocServer32";
}

// Works on the text of the path alone, so the file need not exist and links are not resolved:
// "/opt/x/../m.so" becomes "/opt/m.so". A relative path is taken from the current folder. Both
// sides of a path comparison must pass through here, or two spellings of one path would differ.
std::string Normal(const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::absolute(p);
    return p.lexically_normal().string();
}

// The module path registered for a class, made absolute as CreateObject reads it; "" when none.
std::string RegisteredPath(const RegistryStore& store, const std::string& className) {
    RegValue value;
    // A missing key, a failed read and a value that is not text all give the same empty result, so
    // callers cannot tell them apart.
    if (store.QueryValue(HKEY_CLASSES_ROOT, ServerKey(className), "", value) != ERROR_SUCCESS ||
        (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ))
        return {};
    std::string path = RegDataText(value.Data);
    if (path.empty()) return path;
    // A stored relative path counts from the Brisvel home, not from the current folder: "lib/m.so"
    // under home "/opt/b" becomes "/opt/b/lib/m.so".
    if (path.front() != '/') path = BrisvelHome() + "/" + path;
    return Normal(path);
}

// Which home's store a change went to: with several homes (BRISVEL_HOME, a portable install, the
// user's data folder) a registration in the wrong one is otherwise invisible.
std::string Where(const RegistryStore& store) {
    return "the Brisvel home " + BrisvelHome() + " (registry store " +
           store.FilePath(HKEY_CLASSES_ROOT) + ")";
}

int Register(const std::string& path) {
    LoadedModule module;
    std::string message;
    if (!LoadModule(path, module, message)) {
        fprintf(stderr, "brisvel-regsvr: %s\n", message.c_str());
        return kExitFailed;
    }
    if (module.classNames.empty()) {
        fprintf(stderr, "brisvel-regsvr: module %s offers no classes\n", path.c_str());
        return kExitFailed;
    }
    RegistryStore store = RegistryStore::Default();
    int exitCode = kExitOk;
    int written = 0;
    for (const std::string& className : module.classNames) {
        // The store splits paths at backslashes and skips empty names. "A\B" would therefore
        // become key B inside key A, and an empty name would put InprocServer32 directly under the
        // root.
        if (className.empty() || className.find('\\') != std::string::npos) {
            fprintf(stderr, "brisvel-regsvr: skipped the class name \"%s\": not a valid name\n",
                    className.c_str());
            exitCode = kExitFailed;
            continue;
        }
        // Has to be read before SetText replaces it, as it is the source of the "was" note below.
        std::string old = RegisteredPath(store, className);
        // ERROR_SUCCESS is 0, so the branch is taken for every failing status and st keeps the
        // number for the message.
        if (int32_t st = store.SetText(HKEY_CLASSES_ROOT, ServerKey(className), "", path)) {
            fprintf(stderr, "brisvel-regsvr: cannot write HKEY_CLASSES_ROOT\\%s (status %d): %s\n",
                    ServerKey(className).c_str(), st, RegistryStore::LastErrorText().c_str());
            exitCode = kExitFailed;
            continue;
        }
        printf("registered %s -> %s", className.c_str(), path.c_str());
        // Both paths are normalized, so registering the same module again prints no "was" note.
        if (!old.empty() && old != path) printf(" (was %s)", old.c_str());
        printf("\n");
        ++written;
    }
    if (written > 0) printf("registered into %s\n", Where(store).c_str());
    return exitCode;
}

int Unregister(const std::string& path) {
    RegistryStore store = RegistryStore::Default();
    LoadedModule module;
    std::string message;
    // A failed load is only reported, because the search below compares stored paths; a module
    // whose file is gone can still be unregistered.
    if (!LoadModule(path, module, message))
        fprintf(stderr, "brisvel-regsvr: %s; removing the classes registered for it anyway\n",
                message.c_str());

    std::vector<std::string> classes;
    // The class names are taken in one reading before anything is deleted, so the deletions cannot
    // shift the position of classes still to be visited. ERROR_FILE_NOT_FOUND is accepted below
    // and counts as having no classes.
    int32_t st = store.SubKeys(HKEY_CLASSES_ROOT, "", classes);
    if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) {
        fprintf(stderr, "brisvel-regsvr: cannot read HKEY_CLASSES_ROOT (status %d): %s\n", st,
                RegistryStore::LastErrorText().c_str());
        return kExitFailed;
    }
    int exitCode = kExitOk;
    int removed = 0;
    for (const std::string& className : classes) {
        // A class without a usable server path gives "", which never equals path, since Run passes
        // on only a non-empty module.
        if (RegisteredPath(store, className) != path) continue;
        st = store.DeleteKey(HKEY_CLASSES_ROOT, ServerKey(className));
        // The class key goes too when nothing else is left in it.
        std::vector<std::string> rest;
        std::vector<RegValue> values;
        // The tests run left to right and stop at the first that fails: the class key is deleted
        // only after its server key went and both readings succeeded and came back empty. If a
        // reading fails, the class key stays and st still holds success.
        if (st == ERROR_SUCCESS && store.SubKeys(HKEY_CLASSES_ROOT, className, rest) == 0 &&
            rest.empty() && store.Values(HKEY_CLASSES_ROOT, className, values) == 0 &&
            values.empty())
            st = store.DeleteKey(HKEY_CLASSES_ROOT, className);
        // A key that is already gone counts as removed, since the wanted state is reached.
        if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND) {
            fprintf(stderr, "brisvel-regsvr: cannot remove HKEY_CLASSES_ROOT\\%s (status %d): %s\n",
                    ServerKey(className).c_str(), st, RegistryStore::LastErrorText().c_str());
            exitCode = kExitFailed;
            continue;
        }
        printf("unregistered %s\n", className.c_str());
        ++removed;
    }
    // Runs after the removals, so a class the module offers that still has a different path
    // belongs to another module and is only mentioned.
    for (const std::string& className : module.classNames) {
        std::string other = RegisteredPath(store, className);
        if (!other.empty() && other != path)
            printf("left %s alone: it is registered for %s\n", className.c_str(), other.c_str());
    }
    if (removed > 0) printf("removed from %s\n", Where(store).c_str());
    // With a failure recorded this line stays silent, because entries for the module were found
    // but could not be removed.
    if (removed == 0 && exitCode == kExitOk)
        printf("no classes are registered for %s in %s\n", path.c_str(), Where(store).c_str());
    return exitCode;
}

int Run(int argc, char** argv) {
    bool unregister = false;
    std::string module;
    // Arguments are handled from left to right, so --help or --version ends the run at once,
    // unless an unexpected argument came before it.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            fputs(kUsage, stdout);
            return kExitOk;
        }
        if (arg == "--version") {
            fputs("brisvel-regsvr (Brisvel) " BRISVEL_VERSION "\n", stdout);
            return kExitOk;
        }
        if (arg == "-u" || arg == "--unregister") {
            unregister = true;
        } else if (arg == "--" && i + 1 == argc - 1 && module.empty()) {
            // "--" is accepted only when exactly one argument follows it, which is taken whatever
            // its first character. In "brisvel-regsvr -u -- -m.so", argc is 4 and i is 2, so i + 1
            // equals argc - 1 and "-m.so" becomes the module.
            module = argv[++i];
        } else if (!arg.empty() && arg.front() != '-' && module.empty()) {
            module = arg;
        } else {
            // A second module name also ends here, because the branches above require that none
            // has been taken yet.
            fprintf(stderr, "brisvel-regsvr: unexpected argument \"%s\"\n%s", arg.c_str(), kUsage);
            return kExitUsage;
        }
    }
    // Also catches an empty text given after "--", which the loop accepts.
    if (module.empty()) {
        fprintf(stderr, "brisvel-regsvr: no MODULE given\n%s", kUsage);
        return kExitUsage;
    }
    std::string path = Normal(module);
    return unregister ? Unregister(path) : Register(path);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        fprintf(stderr, "brisvel-regsvr: %s\n", e.what());
        return kExitFailed;
    }
}
