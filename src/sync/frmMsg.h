// frmMsg: a small window that shows a text and closes itself about six seconds later, counting
// the seconds down on its button; ShowMsg returns once the user or the timer closed it.
#pragma once

#include <cstdint>
#include <string>

#include "common/ProgramExport.h"
#include "platform/ui/Form.h"

namespace brisvel {

class BRISVEL_PROGRAM_EXPORT frmMsg : public ui::Form {
  public:
    frmMsg();
    ~frmMsg() override;

    ui::TextBox txtMsg;
    ui::CommandButton OKButton;
    ui::Timer tmrClose;

    // Shows Value in a window that is not modal and processes window events until the window is
    // closed (button, close box or the sixth timer tick). The caller unloads it afterwards.
    void ShowMsg(const std::string& Value);
    bool Closed() const { return closed_; }
    int32_t Ticks() const { return ticks_; }

    // Events.
    void Form_Load() override;
    void OKButton_Click();
    void tmrClose_Timer();
    // The close box marks the window closed and keeps it loaded.
    void Form_QueryUnload(int32_t& Cancel, int32_t UnloadMode) override;

  private:
    void CountDownCaption();

    bool closed_ = false;
    int32_t ticks_ = 0;
};

}  // namespace brisvel
