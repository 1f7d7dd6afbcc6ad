// brisvel-activesync: the PC's connection manager for the stand-in Pocket PC. It attaches a device
// folder (the one the device interface connects to), detaches it, tells which is attached, and on
// attaching delivers the CAB files queued for a device and starts the commands registered to run
// when a device connects. Installing it records the application manager beside it where the
// system looks to tell that the connection manager is installed.
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "brisvel/Error.h"
#include "platform/paths/Paths.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/SplitCommandLine.h"
#include "platform/rapi/DeviceAttachment.h"
#include "platform/rapi/InstallQueue.h"
#include "platform/registry/RegistryStore.h"

namespace {

using namespace brisvel::platform;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;  // as every Brisvel tool answers wrong usage

constexpr const char* kAutoStartKey =
    "Software\\Microsoft\\Windows CE Services\\AutoStartOnConnect";
// The App Paths entry of the application manager: its default value holds the path of
// brisvel-ceappmgr (installed beside this tool), and the key's presence is what tells the system
// that the connection manager is installed.
constexpr const char* kAppManagerKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE";
// A command still running after this long is killed, so that attaching always ends.
constexpr std::chrono::seconds kCommandTimeout(60);
constexpr const char* kAppManagerName = "brisvel-ceappmgr";

constexpr const char* kUsage =
    "Usage: brisvel-activesync attach DEVICE_FOLDER\n"
    "       brisvel-activesync detach | status | install | uninstall\n"
    "       brisvel-activesync --help | --version\n"
    "Attaches a stand-in Pocket PC to this PC, the device the program connects to. DEVICE_FOLDER\n"
    "stands for the device's file system; the device's settings and registry live beside it in\n"
    "DEVICE_FOLDER.device/. The attached device is recorded in <Brisvel "
    "home>/activesync/attached.\n"
    "\n"
    "  attach   make DEVICE_FOLDER the attached device, move the CAB files brisvel-ceappmgr\n"
    "           queued in <Brisvel home>/activesync/install-queue/ into its install folder\n"
    "           \\Windows\\AppMgr\\Install, then start each command line registered\n"
    "           under HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows CE Services\\\n"
    "           AutoStartOnConnect in the registry store (one value per command; double quotes\n"
    "           group an argument, two quotes inside them stand for one; no shell is used), and\n"
    "           report each one's output and how it ended\n"
    "  detach   leave no device attached\n"
    "  status   print the attached device folder, or \"no device attached\"\n"
    "  install  record the path of brisvel-ceappmgr, the application manager beside this\n"
    "           program, as the default value of HKEY_LOCAL_MACHINE\\Software\\Microsoft\\\n"
    "           Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE, the entry that shows the\n"
    "           connection manager is installed\n"
    "  uninstall\n"
    "           delete that key\n"
    "\n"
    "Exit status: 0 done, 1 failed (for attach: also when a command did not start or did not\n"
    "exit with 0; the device stays attached), 64 wrong usage.\n";

// Writes a command's captured stream, ending it with a line break.
void PrintOutput(const std::string& text) {
    if (text.empty()) return;
    fputs(text.c_str(), stdout);
    if (text.back() != '\n') fputs("\n", stdout);
}

// Starts one registered command and reports it; true when it ran and exited with 0.
bool StartCommand(const RegValue& value) {
    std::string name = value.Name.empty() ? "(default)" : value.Name;
    std::string outcome;
    bool ok = false;
    std::vector<std::string> argv = SplitCommandLine(RegDataText(value.Data));
    if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ) {
        outcome = "not a text value (type " + std::to_string(value.Type) + ")";
    } else if (argv.empty()) {
        outcome = "an empty command line";
    } else {
        ProcessRequest request{.argv = argv, .searchPath = true};
        ProcessResult result = ChildProcess::Run(request, kCommandTimeout);
        PrintOutput(result.out);
        PrintOutput(result.err);
        outcome = result.Describe();
        ok = result.Started() && result.exitStatus == 0;
    }
    printf("started %s: %s\n", name.c_str(), outcome.c_str());
    fflush(stdout);
    return ok;
}

// Delivers the queued CAB files; false when that failed (what was not delivered stays queued).
bool DeliverQueued(const std::string& device) {
    try {
        for (const std::string& name : brisvel::rapi::DeliverQueue(device))
            printf("delivered %s to %s\n", name.c_str(), brisvel::rapi::kDeviceInstallPath);
        return true;
    } catch (const brisvel::Error& e) {
        fprintf(stderr, "brisvel-activesync: queued CAB files not delivered: %s\n",
                brisvel::Describe(e).c_str());
        return false;
    }
}

int Attach(const std::string& folder) {
    const std::string device = brisvel::rapi::AttachDevice(folder);
    printf("attached %s\n", device.c_str());
    const bool delivered = DeliverQueued(device);
    RegistryStore store = RegistryStore::Default();
    std::vector<RegValue> commands;
    int32_t st = store.Values(HKEY_LOCAL_MACHINE, kAutoStartKey, commands);
    if (st == ERROR_FILE_NOT_FOUND) return delivered ? kExitOk : kExitFailed;
    if (st != ERROR_SUCCESS) {
        fprintf(stderr, "brisvel-activesync: cannot read HKEY_LOCAL_MACHINE\\%s (status %d): %s\n",
                kAutoStartKey, st, RegistryStore::LastErrorText().c_str());
        return kExitFailed;
    }
    int exitCode = delivered ? kExitOk : kExitFailed;
    fflush(stdout);
    // A command that fails does not keep the others from starting.
    for (const RegValue& command : commands)
        if (!StartCommand(command)) exitCode = kExitFailed;
    return exitCode;
}

int Detach() {
    std::string folder = brisvel::rapi::AttachedDeviceFolder();
    brisvel::rapi::DetachDevice();
    if (folder.empty())
        printf("no device attached\n");
    else
        printf("detached %s\n", folder.c_str());
    return kExitOk;
}

int Status() {
    std::string folder = brisvel::rapi::AttachedDeviceFolder();
    printf("%s\n", folder.empty() ? "no device attached" : folder.c_str());
    return kExitOk;
}

int RegistryFailure(const char* what, int32_t status) {
    fprintf(stderr, "brisvel-activesync: cannot %s HKEY_LOCAL_MACHINE\\%s (status %d): %s\n", what,
            kAppManagerKey, status, RegistryStore::LastErrorText().c_str());
    return kExitFailed;
}

int Install() {
    const std::string path = ExecutableFolder() + "/" + kAppManagerName;
    if (access(path.c_str(), X_OK) != 0) {
        fprintf(stderr, "brisvel-activesync: the application manager %s is missing\n",
                path.c_str());
        return kExitFailed;
    }
    int32_t st = RegistryStore::Default().SetText(HKEY_LOCAL_MACHINE, kAppManagerKey, "", path);
    if (st != ERROR_SUCCESS) return RegistryFailure("write", st);
    printf("installed %s\n", path.c_str());
    return kExitOk;
}

int Uninstall() {
    int32_t st = RegistryStore::Default().DeleteKey(HKEY_LOCAL_MACHINE, kAppManagerKey);
    if (st == ERROR_FILE_NOT_FOUND) {
        printf("not installed\n");
        return kExitOk;
    }
    if (st != ERROR_SUCCESS) return RegistryFailure("delete", st);
    printf("uninstalled\n");
    return kExitOk;
}

int Usage(const std::string& complaint) {
    fprintf(stderr, "brisvel-activesync: %s\n%s", complaint.c_str(), kUsage);
    return kExitUsage;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) return Usage("no command given");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help") {
        fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "--version") {
        printf("brisvel-activesync (Brisvel) %s\n", BRISVEL_VERSION);
        return kExitOk;
    }
    if (command == "attach" && args.size() == 2 && !args[1].empty()) return Attach(args[1]);
    if (command == "attach") return Usage("attach takes one DEVICE_FOLDER");
    const std::map<std::string, int (*)()> plain = {
        {"detach", Detach}, {"status", Status}, {"install", Install}, {"uninstall", Uninstall}};
    const auto found = plain.find(command);
    if (found == plain.end()) return Usage("unknown command \"" + command + "\"");
    if (args.size() != 1) return Usage(command + " takes no arguments");
    return found->second();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        fprintf(stderr, "brisvel-activesync: %s\n", e.what());
        return kExitFailed;
    }
}
