// The Qt view of the message window frmMsg.
#pragma once

#include "gui/FormView.h"

class QPlainTextEdit;
class QPushButton;

namespace brisvel {
class frmMsg;
}

namespace brisvel::gui {

class MsgView : public FormView {
  public:
    explicit MsgView(frmMsg& form);

  protected:
    void Mirror() override;

  private:
    frmMsg& msg_;
    QPlainTextEdit* txtMsg_;
    QPushButton* OKButton_;
};

}  // namespace brisvel::gui
