// The Qt view of the about box frmAbout.
#pragma once

#include "gui/FormView.h"

class QFrame;
class QLabel;
class QPushButton;

namespace brisvel {
class frmAbout;
}

namespace brisvel::gui {

class AboutView : public FormView {
  public:
    explicit AboutView(frmAbout& form);

  protected:
    void Mirror() override;
    // Escape closes the box as OK does; Enter presses the button that has the focus, else OK.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    frmAbout& about_;
    QLabel* picIcon_;
    QPushButton* cmdOK_;
    QPushButton* cmdSysInfo_;
    QFrame* Line1_;
    QLabel* lblDescription_;
    QLabel* lblTitle_;
    QLabel* lblVersion_;
    QLabel* lblDisclaimer_;
};

}  // namespace brisvel::gui
