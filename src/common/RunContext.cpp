// The sync run in progress as engine code sees it, and the answers when none is.
#include "common/RunContext.h"

#include "platform/ui/UiServices.h"
#include "startup/modUserName.h"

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

RunContext* current = nullptr;

}  // namespace

RunContext& CurrentRun() {
    static NoRun noRun;
    return current != nullptr ? *current : noRun;
}

bool RunInProgress() {
    return current != nullptr;
}

void SetCurrentRun(RunContext* run) {
    current = run;
}

void ClearCurrentRun(RunContext* run) {
    if (current == run) current = nullptr;
}

}  // namespace brisvel
