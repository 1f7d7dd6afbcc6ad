// cPalmSync: how HotSync runs a Brisvel conduit. BeginProcess finds the conduit registered for the
// creator id HotSync is synchronising, runs it as a Palm HotSync run and tells the outcome in the
// HotSync log; the two configuration calls open the setup window in a program of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "brisvel/Variant.h"
#include "common/ProgramExport.h"

namespace brisvel {

class BRISVEL_PROGRAM_EXPORT cPalmSync {
  public:
    static constexpr const char* kClassName = "Brisvel.cPalmSync";
    static constexpr const char* kConduitName = "HotSync/ActiveSync Conduit Manager";

    // Makes gConduitList (loading Brisvel.ini); destruction sets it to nothing.
    cPalmSync();
    ~cPalmSync();
    cPalmSync(const cPalmSync&) = delete;
    cPalmSync& operator=(const cPalmSync&) = delete;

    // Runs the conduit of the sync context's creator id. Always false: the outcome goes to the
    // HotSync log, and no error leaves this call.
    bool BeginProcess();
    // Both start the setup window (the program without arguments) and return at once; the
    // arguments are not used. A program that cannot be started raises errCantCreate.
    void ConfigureConduit(const std::string& pPathName, const std::string& pRegistry,
                          int32_t nSyncPref, int32_t nSyncType);
    void CfgConduit(int32_t nCreatorId, int32_t nUserId, const std::string& bstrUserName,
                    const std::string& bstrPathName, int32_t nSyncPerm, int32_t nSyncTemp,
                    int32_t nSyncNew, int32_t nSyncPref);
    // 0: the conduit's name, 1: 268435456, 2: the default action 2, 3: 1.0; else Empty. Only
    // infoType is used.
    Variant GetConduitInfo(int32_t infoType, int32_t dwCreatorId, int32_t dwUserId,
                           const std::string& bstrUserName);

    // How a failed run's text is shown; unset, in the message window (frmMsg.ShowMsg, then
    // unloaded). A process without windows sets one that does not wait.
    std::function<void(const std::string&)> ShowMessage;
    // The program the configuration calls start; unset, the running program's own brisvel.
    static void SetupProgram(const std::string& path);

  private:
    void StartSetupWindow();
};

}  // namespace brisvel
