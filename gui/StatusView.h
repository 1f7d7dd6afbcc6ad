// The Qt view of the status window frmStatus.
#pragma once

#include "gui/FormView.h"

// Holds the form by reference, so the form must outlive the view's use of it; the widget pointers
// are owned by their Qt parents.
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace brisvel {
class frmStatus;
}

namespace brisvel::gui {

class StatusView : public FormView {
  public:
    explicit StatusView(frmStatus& form);

  protected:
    void Mirror() override;

  private:
    frmStatus& status_;
    QLabel* imgIcon_;
    QLabel* Label1_;
    QLabel* Label2_;
    QLabel* lblAuthor_;
    QLabel* lblVersion_;
    QProgressBar* ProgressBar1_;
    QPushButton* cmdCancel_;
    // Must stay declared before the two widgets below, whose initializers use it as parent.
    QGroupBox* fFileProgress_;
    QLabel* lblFileProgress_;
    QProgressBar* pbFileProgress_;
};

}  // namespace brisvel::gui
