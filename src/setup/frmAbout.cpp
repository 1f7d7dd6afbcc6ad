// The about box: the program's version texts, and the system information tool found in the
// registry (its own entry, else the folder of the shared tools), started on its own.
#include "setup/frmAbout.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "common/ProgramVersion.h"
#include "platform/process/DetachedStart.h"
#include "platform/registry/RegistryHandles.h"
#include "platform/ui/UiServices.h"

namespace brisvel {

namespace {

constexpr uint32_t kKeyAccess = 0x2003F;
// Compared with the byte count of the raw data, before the terminating zero is dropped: 1023 bytes
// of text plus a zero still pass, 1024 plus a zero do not.
constexpr size_t kValueBufferChars = 1024;
constexpr char kToolKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char kToolValue[] = "PATH";
constexpr char kToolsFolderKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr char kToolsFolderValue[] = "MSINFO";
constexpr char kToolName[] = "MSINFO32.EXE";
constexpr char kUnavailable[] = "System Information Is Unavailable At This Time";

// The error_code overload reports trouble through its argument instead of throwing, so a missing
// path, a folder or an unreadable one comes back as false.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

frmAbout::frmAbout()
    : ui::Form("frmAbout", "About", 6000, 3540),
      picIcon(*this, "picIcon", {240, 240, 720, 720}),
      cmdOK(*this, "cmdOK", {4380, 2220, 1440, 390}),
      cmdSysInfo(*this, "cmdSysInfo", {4380, 2730, 1440, 390}),
      Line1(*this, "Line1", {180, 1980, 5640, 30}),
      lblDescription(*this, "lblDescription", {1200, 1020, 4620, 780}),
      lblTitle(*this, "lblTitle", {1200, 240, 4620, 420}),
      lblVersion(*this, "lblVersion", {1200, 660, 4620, 300}),
      lblDisclaimer(*this, "lblDisclaimer", {180, 2220, 4020, 1200}) {
    cmdOK.Caption("OK");
    cmdSysInfo.Caption("&System Info...");
}

frmAbout::~frmAbout() {
    // This runs in the destructor body because the controls are members: they are destroyed right
    // after it, and the ui::Form base after them.
    ReleaseView();
}

void frmAbout::Form_Load() {
    const ProgramVersionInfo& v = ProgramVersion();
    // A picture that is already set is kept, so loading the form again does not read the resource
    // a second time.
    if (picIcon.Picture() == nullptr) picIcon.Picture(ui::Ui().LoadPicture(kIconPicture));
    Caption("About " + v.Title);
    // Revision is shown as the build: Major 2, Minor 1 and Revision 7 give "Version 2.1 Build 7".
    lblVersion.Caption("Version " + std::to_string(v.Major) + "." + std::to_string(v.Minor) +
                       " Build " + std::to_string(v.Revision));
    lblTitle.Caption(v.Title + " - " + v.FileDescription);
    lblDescription.Caption(
        "Brisvel Manger is used provide a common interface between HotSync and ActiveSync.");
    lblDisclaimer.Caption(v.LegalCopyright + "\r\n" + v.LegalTrademarks);
}

void frmAbout::cmdOK_Click() {
    Unload();
}

void frmAbout::cmdSysInfo_Click() {
    StartSysInfo();
}

void frmAbout::StartSysInfo() {
    std::string path;
    // The tool's own entry holds the whole path of the program; only the fallback below has to
    // build one from a folder and kToolName.
    bool found = GetKeyValue(platform::HKEY_LOCAL_MACHINE, kToolKey, kToolValue, path);
    if (!found) {
        std::string folder;
        // The order matters: GetKeyValue fills folder before IsFile looks for the tool in it.
        found =
            GetKeyValue(platform::HKEY_LOCAL_MACHINE, kToolsFolderKey, kToolsFolderValue, folder) &&
            IsFile(folder + "/" + kToolName);
        path = folder + "/" + kToolName;
    }
    // A tool that does not start is as unavailable as one that is not registered.
    if (found && platform::StartDetached({path}).empty()) return;
    ui::Ui().MsgBox(kUnavailable, ui::vbOKOnly);
}

bool frmAbout::GetKeyValue(int32_t KeyRoot, const std::string& KeyName,
                           const std::string& SubKeyRef, std::string& KeyVal) {
    // Cleared first, so that each return of false leaves KeyVal empty, whatever the caller passed
    // in.
    KeyVal.clear();
    platform::HKEY key = platform::kNoKey;
    if (platform::RegOpenKeyEx(KeyRoot, KeyName, kKeyAccess, key) != platform::ERROR_SUCCESS)
        return false;
    uint32_t type = platform::REG_NONE;
    std::vector<uint8_t> data;
    const int32_t status = platform::RegQueryValueEx(key, SubKeyRef, &type, &data);
    // Closed before the status is looked at, so neither the failure nor the success path leaves
    // the key open.
    platform::RegCloseKey(key);
    // The value is read into a buffer of 1024 characters: a longer one cannot be read.
    if (status != platform::ERROR_SUCCESS || data.size() > kValueBufferChars) return false;
    if (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ) {
        // One zero at most is dropped, and text stored without one keeps its last character: the
        // bytes "C:" with or without a zero both give "C:".
        if (!data.empty() && data.back() == 0) data.pop_back();  // the terminating zero
        KeyVal.assign(data.begin(), data.end());
    } else if (uint32_t number = 0; platform::RegDataDword(data, number)) {
        KeyVal = std::to_string(number);  // a number, as its decimal digits
    }
    // Reached for other value types too: KeyVal is then still empty, and true means only that the
    // value was read.
    return true;
}

}  // namespace brisvel
