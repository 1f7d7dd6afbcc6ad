// Echoes a status window's status lines to a stream, for runs without a display.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/ui/Form.h"

namespace brisvel {
class frmStatus;
}

namespace brisvel::app {

class StatusEcho {
  public:
    StatusEcho(const std::shared_ptr<frmStatus>& form, std::ostream& out);
    ~StatusEcho();
    StatusEcho(const StatusEcho&) = delete;
    StatusEcho& operator=(const StatusEcho&) = delete;

  private:
    void Check();

    std::weak_ptr<frmStatus> form_;
    std::ostream& out_;
    ui::Form::ObserverId id_;
    std::string main_;
    std::string detail_;
};

}  // namespace brisvel::app
