// The base of every Qt view of a form object: it follows the form's changes, places each widget
// where the form's control says, forwards the user's actions to the form's events, and turns the
// close box into the form's close request. It holds no behaviour of its own. However often the
// form changes or asks to be refreshed, the view is painted at most once a frame.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Form.h"

class QLabel;
class QProgressBar;

namespace brisvel::gui {

class FormView : public QWidget {
  public:
    explicit FormView(ui::Form& form);
    ~FormView() override;

    // The form this view mirrors; nullptr once detached.
    ui::Form* Form() const { return form_; }
    // Stops following the form (it is being unloaded or destroyed).
    void Detach();
    // Copies the form's whole state into the widgets.
    void Update();
    // The form asks to be painted: now when `now` and the frame allows, else with the next events.
    void Refresh(bool now);
    // Lets the paints held back in this frame happen (with the next events).
    void ReleasePaints();

    // Where a pop-up menu of the form shows, in screen coordinates: the place the view gave for
    // the action that opens it (the mouse click, the current cell for the keyboard), else the
    // mouse pointer.
    QPoint PopupPosition() const;

    // The shortest time between two paints of a view (one frame at 60 Hz).
    static constexpr int kFrameMs = 16;

  protected:
    // Copies the controls' state into the widgets; called with the form attached.
    virtual void Mirror() = 0;
    // The window's size for a form client area of that size (a menu bar adds its height).
    virtual QSize WindowSize(QSize client) const { return client; }
    // Runs a user action against the form; a failure is reported on standard error and never
    // leaves the Qt event handler.
    void Forward(const std::function<void()>& action);
    // As Forward, with the pop-up menus that the action opens shown at `at` (screen coordinates).
    void ForwardWithPopupAt(QPoint at, const std::function<void()>& action);
    // A widget for a control: object name, place and size, enabled and visible flags.
    void MirrorControl(QWidget& widget, const ui::Control& control);
    void MirrorLabel(QLabel& label, const ui::Label& control);
    void MirrorBar(QProgressBar& bar, const ui::ProgressBar& control);
    void MirrorPicture(QLabel& box, const ui::PictureBox& control);

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The form changed: the widgets follow at once, their paints at most once a frame.
    void FormChanged();
    void HoldPaintsForAFrame();

    ui::Form* form_;
    ui::Form::ObserverId observer_ = 0;
    const ui::Picture* shownPicture_ = nullptr;
    QElapsedTimer frame_;      // since the frame's first paint began
    bool held_ = false;        // paints wait for the frame to end
    bool paintAsked_ = false;  // Qt asked for a paint while they waited
    std::optional<QPoint> popupAt_;
};

// Converts between the system's 0x00BBGGRR colours and pictures and Qt's images.
QImage ToQImage(const ui::Picture& picture);
ui::Picture FromQImage(const QImage& image);

}  // namespace brisvel::gui
