// The base of every Qt view of a form object: it follows the form's changes, places each widget
// where the form's control says, forwards the user's actions to the form's events, and turns the
// close box into the form's close request. It holds no behaviour of its own.
#pragma once

#include <QWidget>
#include <functional>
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

  protected:
    // Copies the controls' state into the widgets; called with the form attached.
    virtual void Mirror() = 0;
    // Runs a user action against the form; a failure is reported on standard error and never
    // leaves the Qt event handler.
    void Forward(const std::function<void()>& action);
    // A widget for a control: object name, place and size, enabled and visible flags.
    void MirrorControl(QWidget& widget, const ui::Control& control);
    void MirrorLabel(QLabel& label, const ui::Label& control);
    void MirrorBar(QProgressBar& bar, const ui::ProgressBar& control);
    void MirrorPicture(QLabel& box, const ui::PictureBox& control);

    void closeEvent(QCloseEvent* event) override;

  private:
    ui::Form* form_;
    ui::Form::ObserverId observer_ = 0;
    const ui::Picture* shownPicture_ = nullptr;
};

// Converts between the system's 0x00BBGGRR colours and pictures and Qt's images.
QImage ToQImage(const ui::Picture& picture);
ui::Picture FromQImage(const QImage& image);

}  // namespace brisvel::gui
