// UI services for tests: the test scripts what the user does and when (an action at the n-th
// processing of window events, or at a point of a virtual clock), answers message boxes in
// advance, and reads back what the program showed. Timers run on the virtual clock, which only
// moves when the program waits for events or the test advances it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/TimerQueue.h"
#include "platform/ui/UiServices.h"

namespace brisvel::ui {

class ScriptedUi : public UiServices {
  public:
    struct MessageBoxCall {
        std::string Prompt;
        MsgBoxButtons Buttons;
        MsgBoxIcon Icon;
        std::string Title;
        MsgBoxResult Answer;
    };

    // Runs action at the n-th call of DoEvents or WaitEvents (the first call is 1); that call
    // then ends there, without moving the clock.
    void At(int32_t n, std::function<void()> action);
    // Runs action at the first event processing at or after the virtual time ms.
    void AtTime(int64_t ms, std::function<void()> action);
    // How far each DoEvents moves the virtual clock (0 unless set).
    void DoEventsStep(int64_t ms) { step_ = ms; }
    // Moves the virtual clock by ms, firing the timers that fall due on the way, in order.
    void Advance(int64_t ms);
    int64_t Clock() const { return now_; }
    int32_t DoEventsCount() const { return count_; }
    bool ActionsPending() const { return !byCount_.empty() || !byTime_.empty(); }

    // The answer of the next message box; unanswered boxes answer with their first button.
    void AnswerNext(MsgBoxResult answer) { answers_.push_back(answer); }
    const std::vector<MessageBoxCall>& MessageBoxes() const { return boxes_; }

    // What the forms asked of the services, one entry each: "show frmX", "show modal frmX",
    // "hide frmX", "unload frmX", "refresh frmX".
    const std::vector<std::string>& WindowLog() const { return windowLog_; }
    int32_t CountOf(const std::string& entry) const;

    // The item (by name) that the user chooses at the next pop-up menu; a pop-up menu with no
    // choice scripted is dismissed. A choice of an item the menu lacks raises error 5.
    void ChooseNext(const std::string& itemName) { choices_.push_back(itemName); }

    // LoadPicture answers this picture for the path; other paths are read as BMP files.
    void PictureFile(const std::string& path, Picture picture);

    void DoEvents() override;
    // Moves the virtual clock to the next timer due within maxWaitMs, or by maxWaitMs.
    void WaitEvents(int32_t maxWaitMs) override;
    MsgBoxResult MsgBox(const std::string& Prompt, MsgBoxButtons Buttons, MsgBoxIcon Icon,
                        const std::string& Title) override;
    TimerId StartTimer(int32_t intervalMs, std::function<void()> onTick) override;
    void StopTimer(TimerId id) override { timers_.Stop(id); }
    std::shared_ptr<const Picture> LoadPicture(const std::string& path) override;
    MousePointerConstants MousePointer() const override { return pointer_; }
    void MousePointer(MousePointerConstants pointer) override { pointer_ = pointer; }
    // A modal form waits, processing events, until it is hidden; a modal form that nothing in the
    // script or the timers can ever hide raises error 1001 instead of waiting forever.
    void ShowForm(Form& form, bool modal) override;
    void HideForm(Form& form) override;
    void UnloadForm(Form& form) override;
    void RefreshForm(Form& form) override;
    // Logs "popup frmX mnuY", then clicks the scripted choice when the user could (it and the
    // submenus it is in are visible and enabled).
    void PopupMenu(Form& form, Menu& menu) override;
    std::unique_ptr<DrawingSurface> CreateSurface(int32_t width, int32_t height) override;

  private:
    void Process(int64_t newNow);

    int32_t count_ = 0;
    int64_t now_ = 0;
    int64_t step_ = 0;
    std::multimap<int32_t, std::function<void()>> byCount_;
    std::multimap<int64_t, std::function<void()>> byTime_;
    std::deque<MsgBoxResult> answers_;
    std::deque<std::string> choices_;
    std::vector<MessageBoxCall> boxes_;
    std::vector<std::string> windowLog_;
    std::map<std::string, std::shared_ptr<const Picture>> pictures_;
    TimerQueue timers_;
    MousePointerConstants pointer_ = vbDefault;
};

}  // namespace brisvel::ui
