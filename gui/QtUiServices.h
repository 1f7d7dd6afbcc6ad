// The UI services of the program on Qt: the Qt event loop, QMessageBox, QTimer, QImage pictures
// and surfaces, the override cursor, and one Qt view per shown form object. On a platform without
// a display (offscreen, minimal) message boxes go to standard error and take their first button.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/UiServices.h"

class QTimer;

namespace brisvel::gui {

class FormView;

class QtUiServices : public ui::UiServices {
  public:
    using ViewFactory = std::function<FormView*(ui::Form&)>;

    // Needs the QApplication of the process; raises error 1001 without one. The views of
    // frmStatus, frmLog, frmMsg, frmSetup and frmAbout are registered.
    QtUiServices();
    // Removes every view and timer, and uninstalls these services when they are installed.
    ~QtUiServices() override;

    // Which view shows the forms of that name.
    void RegisterView(const std::string& formName, ViewFactory factory);
    // The view of a loaded form; nullptr when it has none (yet).
    FormView* ViewOf(const ui::Form& form) const;
    // True on a platform without a display.
    bool Headless() const;

    void DoEvents() override;
    void WaitEvents(int32_t maxWaitMs) override;
    ui::MsgBoxResult MsgBox(const std::string& Prompt, ui::MsgBoxButtons Buttons,
                            ui::MsgBoxIcon Icon, const std::string& Title) override;
    TimerId StartTimer(int32_t intervalMs, std::function<void()> onTick) override;
    void StopTimer(TimerId id) override;
    std::shared_ptr<const ui::Picture> LoadPicture(const std::string& path) override;
    std::shared_ptr<const ui::Picture> DecodePicture(const std::vector<uint8_t>& bytes) override;
    ui::MousePointerConstants MousePointer() const override { return pointer_; }
    void MousePointer(ui::MousePointerConstants pointer) override;
    void ShowForm(ui::Form& form, bool modal) override;
    void HideForm(ui::Form& form) override;
    void UnloadForm(ui::Form& form) override;
    void RefreshForm(ui::Form& form) override;
    // A QMenu built from the menu's visible items, run where the form's view puts it (the mouse
    // click, the current cell for the keyboard; else the mouse pointer); the chosen item's Click
    // runs after the QMenu has closed and before this returns. Without a display the menu is
    // dismissed at once, unless menus are shown there (view tests, screenshots).
    void PopupMenu(ui::Form& form, ui::Menu& menu) override;
    void ShowMenusWithoutDisplay(bool on) { menusWithoutDisplay_ = on; }
    std::unique_ptr<ui::DrawingSurface> CreateSurface(int32_t width, int32_t height) override;

  private:
    std::map<std::string, ViewFactory> factories_;
    std::map<const ui::Form*, QPointer<FormView>> views_;
    std::map<TimerId, QPointer<QTimer>> timers_;
    TimerId nextTimer_ = 1;
    ui::MousePointerConstants pointer_ = ui::vbDefault;
    bool headless_ = false;
    bool menusWithoutDisplay_ = false;
};

}  // namespace brisvel::gui
