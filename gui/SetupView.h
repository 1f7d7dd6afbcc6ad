// The Qt view of the setup window frmSetup: its menu bar, the conduit grid and the hidden icon
// canvas.
#pragma once

#include <memory>

#include "gui/FormView.h"

class QLabel;
class QMenuBar;

namespace brisvel {
class frmSetup;
}

namespace brisvel::gui {

class GridTable;
class MenuMirror;

class SetupView : public FormView {
  public:
    explicit SetupView(frmSetup& form);
    ~SetupView() override;

  protected:
    void Mirror() override;
    QSize WindowSize(QSize client) const override;

  private:
    frmSetup& setup_;
    QMenuBar* menuBar_;
    std::unique_ptr<MenuMirror> menus_;
    GridTable* grdConduit_;
    QLabel* Picture1_;
};

}  // namespace brisvel::gui
