// The UI services of a process without windows: message boxes go to standard error and are
// answered with their first button, timers run on the real clock while the program processes
// events, pictures are read from BMP files and surfaces are pixel buffers.
#pragma once

#include <chrono>
#include <iosfwd>

#include "common/ProgramExport.h"
#include "platform/ui/TimerQueue.h"
#include "platform/ui/UiServices.h"

namespace brisvel::ui {

// How a message box is written to a terminal: "<Title>: <Prompt>" (the prompt's CR LF line breaks
// as plain line breaks), then the button that answered it in brackets.
BRISVEL_PROGRAM_EXPORT void WriteMessageBox(std::ostream& out, const std::string& Prompt,
                                            const std::string& Title, MsgBoxResult answer);
// The image of a BMP file; nullptr when the file is missing or not an uncompressed BMP.
std::shared_ptr<const Picture> LoadBMPFile(const std::string& path);

class HeadlessUi : public UiServices {
  public:
    void DoEvents() override;
    void WaitEvents(int32_t maxWaitMs) override;
    MsgBoxResult MsgBox(const std::string& Prompt, MsgBoxButtons Buttons, MsgBoxIcon Icon,
                        const std::string& Title) override;
    TimerId StartTimer(int32_t intervalMs, std::function<void()> onTick) override;
    void StopTimer(TimerId id) override { timers_.Stop(id); }
    std::shared_ptr<const Picture> LoadPicture(const std::string& path) override {
        return LoadBMPFile(path);
    }
    MousePointerConstants MousePointer() const override { return pointer_; }
    void MousePointer(MousePointerConstants pointer) override { pointer_ = pointer; }
    // A modal form waits while a timer may still hide it; with none it returns at once.
    void ShowForm(Form& form, bool modal) override;
    void HideForm(Form&) override {}
    void UnloadForm(Form&) override {}
    void RefreshForm(Form&) override {}
    // Nobody can choose from a menu here: it is dismissed at once.
    void PopupMenu(Form&, Menu&) override {}
    std::unique_ptr<DrawingSurface> CreateSurface(int32_t width, int32_t height) override;

  private:
    int64_t NowMs() const;

    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    TimerQueue timers_;
    MousePointerConstants pointer_ = vbDefault;
};

}  // namespace brisvel::ui
