// The install of a Palm file from a conduit's folder for every HotSync user. The file is checked
// once before any user gets it, so a file that cannot be installed is refused with one message
// and queued for nobody; the install counts as done when at least one user got the file.
#include <sys/stat.h>

#include "brisvel/Error.h"
#include "brisvel/Utf8Text.h"
#include "common/IgnoreErrors.h"
#include "hotsync/cHotSync.h"
#include "pdb/PdbImage.h"
#include "pdsync/PDInstall.h"
#include "pdsync/PDUserData.h"
#include "platform/paths/Paths.h"
#include "platform/ui/UiServices.h"

namespace brisvel {

using namespace pdsync;

namespace {

constexpr const char* kProgramTitle = "Brisvel";
constexpr const char* kCrLf = "\r\n";

bool PalmFileName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = LowerCase(name.substr(dot));
    return ext == ".pdb" || ext == ".prc";
}

// Why the file may not be queued; empty when it may.
std::string WhyRefused(const std::string& name, const std::string& path) {
    const std::string start = "Unable to install the Palm file \"" + name + "\": ";
    if (name.find_first_of("/\\") != std::string::npos)
        return start + "a file name with a folder separator is not accepted.";
    if (name.find("..") != std::string::npos)
        return start + "a file name with \"..\" is not accepted.";
    if (name.front() == '.') return start + "a file name that starts with \".\" is not accepted.";
    if (!PalmFileName(name))
        return start + "it is not a Palm database or application (.pdb or .prc).";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return start + "there is no file " + path + ".";
    pdbtool::PdbImage image;
    std::string error;
    if (!pdbtool::LoadPdbImage(path, image, error)) return start + error;
    return "";
}

}  // namespace

void cHotSync::Report(const std::string& text, bool silent) {
    installErrors_.push_back(text);
    if (!silent) ui::Ui().MsgBox(text, ui::vbOKOnly, ui::vbNoIcon, kProgramTitle);
}

bool cHotSync::InstallForUser(const std::string& userName, const std::string& path,
                              std::string& errorText) const {
    const PDUserData users(registry_);
    int32_t userId = 0;
    Error failure(0, "", "");
    try {
        userId = users.GetUserID(userName);
    } catch (const Error& e) {
        failure = e;
    }
    if (userId == 0) {
        errorText = "Critical Error:  Unable to retrieve '" + userName +
                    "'s user information for HotSync." + kCrLf + kCrLf +
                    "Error: " + Describe(failure);
        return false;
    }
    const PDInstall install(registry_);
    // The first operation's failure is passed over: the second one's answer decides.
    IgnoreErrors([&] { install.Install(userId, path); });
    try {
        install.InstallFile(userId, path);
        return true;
    } catch (const Error& e) {
        errorText = "Unable Install the file to " + userName + ": " + kCrLf + path + kCrLf + kCrLf +
                    "Error: " + Describe(e);
    }
    return false;
}

bool cHotSync::InstallApplication(const std::string& sAppId, const std::string& /*sDesc*/,
                                  const std::string& sExeName, bool bSilent) {
    installErrors_.clear();
    if (sExeName.empty()) return false;
    const std::string path =
        platform::BrisvelHome() + "/" + platform::CleanPathComponent(sAppId) + "/" + sExeName;
    const std::string refused = WhyRefused(sExeName, path);
    if (!refused.empty()) {
        Report(refused, bSilent);
        return false;
    }
    registry_.RequireInstalled("cHotSync");
    const PDUserData users(registry_);
    const std::vector<int32_t> ids = users.GetUserIDs();
    if (ids.empty()) {
        Report("There is no HotSync user on this PC to install " + sExeName +
                   " for (brisvel-hotsync adduser NAME adds one).",
               bSilent);
        return false;
    }
    bool anyDone = false;
    for (int32_t id : ids) {
        std::string errorText;
        if (InstallForUser(users.GetUserName(id), path, errorText))
            anyDone = true;
        else
            Report(errorText, bSilent);
    }
    return anyDone;
}

}  // namespace brisvel
