// Echoes a status window's status lines to a stream, for runs without a display. A new main line
// is always written; detail lines are written at most once per interval, except that the first
// and the last of each main line's phase are always written (the last when the next main line
// comes, or when the echo ends).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/ui/Form.h"

namespace brisvel {
class frmStatus;
}

namespace brisvel::gui {

class StatusEcho {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // The shortest time between two detail lines of one phase.
    static constexpr std::chrono::milliseconds kInterval{100};

    StatusEcho(const std::shared_ptr<frmStatus>& form, std::ostream& out, Clock clock = {});
    // Writes the detail line held back, if any.
    ~StatusEcho();
    StatusEcho(const StatusEcho&) = delete;
    StatusEcho& operator=(const StatusEcho&) = delete;

  private:
    void Check();
    void Detail(const std::string& detail);
    void WriteHeld();

    std::weak_ptr<frmStatus> form_;
    std::ostream& out_;
    Clock clock_;
    ui::Form::ObserverId id_;
    std::string main_;
    std::string detail_;
    std::string held_;            // the newest detail line not yet written
    bool detailWritten_ = false;  // in this phase
    std::chrono::steady_clock::time_point lastWritten_{};
};

}  // namespace brisvel::gui
