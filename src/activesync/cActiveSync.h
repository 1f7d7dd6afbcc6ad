// cActiveSync: the connection manager's registry entries that concern Brisvel: whether the
// connection manager is installed, its guest-only mode, the command it runs for a conduit when a
// Pocket PC connects, and handing a conduit's CAB package to the application manager.
#pragma once

#include <string>

namespace brisvel {

class cActiveSync {
  public:
    // Below HKEY_LOCAL_MACHINE.
    static constexpr const char* kAppManagerKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAPPMGR.EXE";
    static constexpr const char* kServicesKey = "Software\\Microsoft\\Windows CE Services";
    static constexpr const char* kAutoStartKey =
        "Software\\Microsoft\\Windows CE Services\\AutoStartOnConnect";
    static constexpr const char* kInstallFileName = "CeInstall.ini";

    // programPath is the program the connection manager starts for a conduit; "" stands for the
    // running executable (the brisvel program when it registers its conduits).
    explicit cActiveSync(std::string programPath = "");

    // True when the application manager's App Paths entry holds a path; kept for WasInstalled.
    bool IsInstalled();
    bool WasInstalled() const { return installed_; }

    // True when GuestOnly is 1.
    bool GuestMode() const;
    // Writes GuestOnly as 0 when bValue is true and as 1 when it is false: the opposite of what
    // the getter reports. The setup window relies on it: its menu command passes the current
    // check state and then shows the mode read back, so each click turns the mode over.
    void GuestMode(bool bValue) const;

    // True when the conduit's AutoStartOnConnect value holds a text that is not empty.
    bool IsConduitInstalled(const std::string& sAppId) const;
    // Writes the conduit's AutoStartOnConnect value (AutoStartCommand) unless one is there
    // already, which is left as it is; false when it cannot be written.
    bool InstallConduit(const std::string& sAppId) const;
    // Deletes the conduit's AutoStartOnConnect value; true when there is none afterwards.
    bool UninstallConduit(const std::string& sAppId) const;

    // Writes <Brisvel home>/<AppId>/CeInstall.ini for the CAB file name(s) sExeName and starts
    // the application manager with the file's path, not waiting for it. False, with the reason
    // in LastFailure, when sExeName is empty (nothing is written), when the file cannot be
    // written, when no application manager is registered (the file stays) or it cannot start.
    // bSilent is accepted for the caller and not used: the caller shows the messages.
    bool InstallApplication(const std::string& sAppId, const std::string& sDesc,
                            const std::string& sExeName, bool bSilent);
    const std::string& LastFailure() const { return failure_; }

    // The value name of a conduit: "Brisvel." + AppId.
    static std::string AutoStartName(const std::string& sAppId);
    // The command for a conduit: the program's path in double quotes, " -Appid ", the AppId and
    // " -Database 5". An AppId that is empty or holds a blank, a tab or a double quote is put in
    // double quotes, with each quote in it doubled (so is a quote in the path), so that the
    // command splits back (SplitCommandLine) into the same path and AppId.
    std::string AutoStartCommand(const std::string& sAppId) const;
    const std::string& ProgramPath() const { return programPath_; }

  private:
    bool Fail(std::string why);
    bool WriteInstallFile(const std::string& path, const std::string& sAppId,
                          const std::string& sDesc, const std::string& sExeName);
    bool StartAppManager(const std::string& iniPath);

    std::string programPath_;
    bool installed_ = false;
    std::string failure_;
};

}  // namespace brisvel
