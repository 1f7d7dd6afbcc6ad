// The Qt view of the log window frmLog.
#pragma once

#include "gui/FormView.h"

class QListWidget;

namespace brisvel {
class frmLog;
}

namespace brisvel::gui {

class LogView : public FormView {
  public:
    explicit LogView(frmLog& form);

  protected:
    void Mirror() override;

  private:
    frmLog& log_;
    QListWidget* lstLog_;
};

}  // namespace brisvel::gui
