// cActiveSync over RegistryObject: every call opens the keys it needs (read-only for a query,
// with full access for a change) and closes them again; a registry failure shows as false.
#include "activesync/cActiveSync.h"

#include "activesync/RegistryObject.h"
#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "files/cFileIO.h"
#include "platform/paths/Paths.h"
#include "platform/process/DetachedStart.h"

namespace brisvel {

namespace {

// Every key name of the class is opened below this one root.
constexpr platform::HKEY kMachine = platform::HKEY_LOCAL_MACHINE;

// A key opened for one call and closed when the call ends.
class OpenedKey {
  public:
    // Asks for the rights the call needs: a read-only key for queries, full access for changes.
    // Opening can fail without an exception, so callers that write or report an error test IsOpen
    // first.
    OpenedKey(const std::string& name, bool readOnly)
        : key_(reg_.OpenKey(kMachine, name, readOnly)) {}
    ~OpenedKey() {
        if (key_ != RegistryObject::kNoKey) reg_.CloseKey(key_);
    }
    // A copy would hold the same handle, and the key would then be closed twice.
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    bool IsOpen() const { return key_ != RegistryObject::kNoKey; }
    RegistryObject::Key Key() const { return key_; }
    const RegistryObject& Reg() const { return reg_; }

  private:
    // Must stay declared before key_, because members are initialized in this order and key_ is
    // opened through reg_.
    RegistryObject reg_;
    RegistryObject::Key key_;
};

// A text in double quotes, each quote in it doubled.
std::string Quoted(const std::string& text) {
    // For example, a"b becomes "a""b", and an empty text becomes a pair of quotes, so it still
    // counts as an argument.
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Anything but a text (a number, an array, the Empty variant of a missing value) becomes "", which
// lets callers treat "missing" and "wrong type" alike with one empty() test.
std::string TextOf(const Variant& value) {
    return value.Holds<std::string>() ? value.Get<std::string>() : std::string();
}

}  // namespace

cActiveSync::cActiveSync(std::string programPath) : programPath_(std::move(programPath)) {
    // Tests the member, since the parameter has already been moved from.
    if (programPath_.empty()) programPath_ = platform::ExecutablePath();
}

bool cActiveSync::IsInstalled() {
    OpenedKey key(kAppManagerKey, true);
    // An open key alone proves nothing, because OpenKey creates a missing key even for reading.
    // The entry counts only when its default value holds a text.
    installed_ = key.IsOpen() && !TextOf(key.Reg().GetValue(key.Key(), "")).empty();
    return installed_;
}

bool cActiveSync::GuestMode() const {
    OpenedKey key(kServicesKey, true);
    if (!key.IsOpen()) return false;
    // A missing value reads as 0 and so gives false; the default is not stored, as the key is
    // read-only.
    const Variant value = key.Reg().GetValue(key.Key(), "GuestOnly", int16_t{0});
    int32_t number = 0;
    // A value that is no number (a text someone wrote there) is not guest-only mode.
    if (!IgnoreErrors([&] { number = value.ToLong(); })) return false;
    return number == 1;
}

void cActiveSync::GuestMode(bool bValue) const {
    OpenedKey key(kServicesKey, false);
    // Passing true stores 0, after which GuestMode() gives false. A key that does not open or a
    // failed write is not reported, so the caller learns the outcome by reading the mode back.
    if (key.IsOpen()) key.Reg().SetValue(key.Key(), "GuestOnly", int32_t{bValue ? 0 : 1});
}

bool cActiveSync::IsConduitInstalled(const std::string& sAppId) const {
    OpenedKey key(kAutoStartKey, true);
    if (!key.IsOpen()) return false;
    return !TextOf(key.Reg().GetValue(key.Key(), AutoStartName(sAppId), "")).empty();
}

bool cActiveSync::InstallConduit(const std::string& sAppId) const {
    // Any text already there is enough, even a command with another program path; to replace it,
    // UninstallConduit has to run first.
    if (IsConduitInstalled(sAppId)) return true;
    OpenedKey key(kAutoStartKey, false);
    if (!key.IsOpen()) return false;
    const Variant command = AutoStartCommand(sAppId);
    return key.Reg().SetValue(key.Key(), AutoStartName(sAppId), command) == 0;
}

bool cActiveSync::UninstallConduit(const std::string& sAppId) const {
    if (!IsConduitInstalled(sAppId)) return true;
    OpenedKey key(kAutoStartKey, false);
    if (!key.IsOpen()) return false;
    const int32_t status = key.Reg().DeleteValue(key.Key(), AutoStartName(sAppId));
    // A value that vanished between the check above and this deletion is gone as wanted, so "not
    // found" counts as success.
    return status == platform::ERROR_SUCCESS || status == platform::ERROR_FILE_NOT_FOUND;
}

bool cActiveSync::InstallApplication(const std::string& sAppId, const std::string& sDesc,
                                     const std::string& sExeName, bool) {
    // Keeps the reason of an earlier call from showing up in LastFailure after this one.
    failure_.clear();
    if (sExeName.empty()) return Fail("no CAB file is registered for " + sAppId);
    // Only the folder name uses the cleaned AppId; the file's contents carry it unchanged.
    const std::string folder = platform::BrisvelHome() + "/" + platform::CleanPathComponent(sAppId);
    const std::string iniPath = folder + "/" + kInstallFileName;
    if (!platform::MakeFolders(folder)) return Fail("cannot create the folder " + folder);
    if (!WriteInstallFile(iniPath, sAppId, sDesc, sExeName)) return false;
    return StartAppManager(iniPath);
}

bool cActiveSync::WriteInstallFile(const std::string& path, const std::string& sAppId,
                                   const std::string& sDesc, const std::string& sExeName) {
    // Both handlers turn an exception into false with a reason, so InstallApplication stops before
    // starting anything.
    try {
        cFileIO file;
        file.FullFileName(path);
        file.ValidateFile(path);
        file.WriteIni("CEAppManager", "Version", "1.0");
        // The Component value names the section that the next two writes fill, so all three must
        // use the same sAppId.
        file.WriteIni("CEAppManager", "Component", sAppId);
        file.WriteIni(sAppId, "Description", sDesc);
        file.WriteIni(sAppId, "CabFiles", sExeName);
        // Closed here because the application manager is started on this file as soon as the
        // function succeeds.
        file.CloseFile();
        return true;
    } catch (const Error& e) {
        return Fail("cannot write " + path + ": " + Describe(e));
    } catch (const std::exception& e) {
        return Fail("cannot write " + path + ": " + e.what());
    }
}

bool cActiveSync::StartAppManager(const std::string& iniPath) {
    std::string program;
    {
        // The inner block closes the key before the program is started.
        OpenedKey key(kAppManagerKey, true);
        if (!key.IsOpen())
            return Fail("cannot open HKEY_LOCAL_MACHINE\\" + std::string(kAppManagerKey));
        program = TextOf(key.Reg().GetValue(key.Key(), ""));
    }
    if (program.empty()) return Fail("no application manager is registered");
    // The path goes as an argument of its own, so blanks in it need no quoting. An empty result
    // means the start succeeded.
    const std::string error = platform::StartDetached({program, iniPath});
    return error.empty() || Fail(error);
}

// Returns false in every case, so that callers can record the reason and leave in one statement.
bool cActiveSync::Fail(std::string why) {
    failure_ = std::move(why);
    return false;
}

std::string cActiveSync::AutoStartName(const std::string& sAppId) {
    return "Brisvel." + sAppId;
}

std::string cActiveSync::AutoStartCommand(const std::string& sAppId) const {
    const bool plain = !sAppId.empty() && sAppId.find_first_of(" \t\"") == std::string::npos;
    // With the program /opt/b and the AppId My App this gives "/opt/b" -Appid "My App" -Database
    // 5; the AppId Notes would stay unquoted.
    return Quoted(programPath_) + " -Appid " + (plain ? sAppId : Quoted(sAppId)) + " -Database 5";
}

}  // namespace brisvel
