// The answers engine code gets when no sync run is in progress: the device is named after the
// user who runs the process, on the PC, with no file system, never cancelled, showing no
// progress, and window events go through the UI services.
#include "common/RunContext.h"
#include "platform/paths/modUserName.h"
#include "platform/ui/UiServices.h"

namespace brisvel {

namespace {

class NoRun final : public RunContext {
  public:
    std::string DeviceName() const override { return modUserName::CurrentUserName(); }
    eDeviceType DeviceType() const override { return dtPC; }
    std::shared_ptr<PDBFileSystem> FileSystem() const override { return nullptr; }
    bool CancelSync() const override { return false; }
    void ShowFileProgress(const std::string&, int32_t, bool) override {}
    void UpdateFileProgress(int32_t) override {}
    void HideFileProgress() override {}
    void DoEvents() override { ui::Ui().DoEvents(); }
};

}  // namespace

RunContext& NoRunContext() {
    static NoRun noRun;
    return noRun;
}

}  // namespace brisvel
