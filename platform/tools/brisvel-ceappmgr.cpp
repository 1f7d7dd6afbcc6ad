// brisvel-ceappmgr: the application manager of the stand-in Pocket PC. Given an installer
// description file (CeInstall.ini), it copies the CAB files the file names from its own folder
// into the attached device's install folder, or queues them until a device attaches.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "brisvel/Error.h"
#include "common/Text.h"
#include "files/IniFile.h"
#include "platform/rapi/DeviceAttachment.h"
#include "platform/rapi/InstallQueue.h"

namespace {

namespace fs = std::filesystem;
using namespace brisvel;

// Run chooses between help, version and an install from a single argument, and Install has
// CabFiles turn the INI into a complete list of checked paths before it copies or queues anything.
// The attached device is looked up once, after that check, so the files of one run all go the same
// way: into the device when a folder came back, into the queue when it was empty. Expected
// refusals travel back as text in a string, while raised errors go up to main; both end as one
// line on stderr with exit status 1.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;  // as every Brisvel tool answers wrong usage

constexpr const char* kUsage =
    "Usage: brisvel-ceappmgr INI\n"
    "       brisvel-ceappmgr --help | --version\n"
    "Installs the CAB packages that the installer description file INI names on the stand-in\n"
    "Pocket PC. INI has the form\n"
    "\n"
    "  [CEAppManager]\n"
    "  Version=1.0\n"
    "  Component=APPID\n"
    "  [APPID]\n"
    "  Description=the application's name\n"
    "  CabFiles=one.cab[,two.cab...]\n"
    "\n"
    "Each CAB file, a plain file name in INI's folder, is copied into the install folder of the\n"
    "attached device, \\Windows\\AppMgr\\Install (DEVICE_FOLDER/Windows/AppMgr/Install); with no\n"
    "device attached it is queued in <Brisvel home>/activesync/install-queue/, and\n"
    "\"brisvel-activesync attach\" delivers the queue to the device it attaches. A file of the\n"
    "same name there is replaced. Nothing is copied unless every CAB file named is found.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 64 wrong usage.\n";

int Failure(const std::string& why) {
    fprintf(stderr, "brisvel-ceappmgr: %s\n", why.c_str());
    return kExitFailed;
}

// A CAB name must be a file of the description file's own folder.
std::string RefusalOf(const std::string& name) {
    if (name.empty()) return "an empty CAB file name";
    // The name is later joined to the INI's folder, so "sub/one.cab" and "..\one.cab" are refused
    // here. "." and ".." hold no separator and need their own test.
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return "CAB file name \"" + name + "\" is not a plain file name";
    // Indexing the first character relies on the empty name having returned above.
    if (name[0] == '.') return "CAB file name \"" + name + "\" begins with \".\"";
    // Empty text means the name is accepted; CabFiles tests for exactly that.
    return "";
}

// The CAB files named by the description file, each checked; false with a message when one is
// missing or not acceptable.
bool CabFiles(const std::string& ini, std::vector<std::string>& files, std::string& why) {
    const std::optional<IniFile::Document> document = IniFile::Read(ini);
    // The comma expression stores the message and then yields false, so each refusal sets why and
    // leaves in one statement.
    if (!document) return why = ini + ": no such file", false;
    const std::string component = Trim(document->Value("CEAppManager", "Component").value_or(""));
    if (component.empty()) return why = ini + ": no Component in [CEAppManager]", false;
    // The Component value is itself a section name: Component=APPID makes this read CabFiles from
    // [APPID]. A missing key and a blank one end in the same refusal.
    const std::string list = Trim(document->Value(component, "CabFiles").value_or(""));
    if (list.empty()) return why = ini + ": no CabFiles in [" + component + "]", false;
    // Made absolute first, because a bare "app.ini" has an empty parent path; this way the list
    // holds full paths under the current folder.
    const fs::path folder = fs::absolute(ini).parent_path();
    for (const std::string& part : Split(list, ",")) {
        const std::string name = Trim(part);
        if (std::string refusal = RefusalOf(name); !refusal.empty())
            return why = ini + ": " + refusal, false;
        const std::string file = (folder / name).string();
        std::error_code error;
        // symlink_status does not follow links, so a link is refused even when it points to a
        // regular file. With the error code passed in, a missing file gives a status that fails
        // this test instead of raising.
        if (!fs::is_regular_file(fs::symlink_status(file, error)))
            return why = ini + ": CAB file " + file + " not found", false;
        // Names accepted before a later refusal stay in the list, so a caller may use it only
        // after true.
        files.push_back(file);
    }
    return true;
}

int Install(const std::string& ini) {
    std::vector<std::string> files;
    std::string why;
    if (!CabFiles(ini, files, why)) return Failure(why);
    const std::string device = rapi::AttachedDeviceFolder();
    const std::string target = device.empty() ? "" : rapi::DeviceInstallFolder(device);
    // An error raised by a copy or by queuing leaves the loop at once: the files before it stay
    // delivered or queued, and the ones after it are not tried.
    for (const std::string& file : files) {
        const std::string name = fs::path(file).filename().string();
        if (device.empty()) {
            rapi::QueueFile(file);
            printf("queued %s until a device attaches\n", name.c_str());
        } else {
            rapi::CopyInto(file, target);
            printf("copied %s to %s on %s\n", name.c_str(), rapi::kDeviceInstallPath,
                   device.c_str());
        }
    }
    return kExitOk;
}

int Usage(const std::string& complaint) {
    fprintf(stderr, "brisvel-ceappmgr: %s\n%s", complaint.c_str(), kUsage);
    return kExitUsage;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        fputs(kUsage, stdout);
        return kExitOk;
    }
    if (args.size() == 1 && args[0] == "--version") {
        printf("brisvel-ceappmgr (Brisvel) %s\n", BRISVEL_VERSION);
        return kExitOk;
    }
    // The order of the two tests matters: args[0] is looked at only when there is exactly one
    // argument, and the next line needs it to be non-empty.
    if (args.size() != 1 || args[0].empty()) return Usage("give one INI file");
    // An INI whose name begins with "-" has to be given with a folder, as in "./-app.ini".
    if (args[0][0] == '-') return Usage("unknown option \"" + args[0] + "\"");
    return Install(args[0]);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const brisvel::Error& e) {
        return Failure(brisvel::Describe(e));
    } catch (const std::exception& e) {
        return Failure(e.what());
    }
}
