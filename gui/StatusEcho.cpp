// Writes the status window's main and detail status lines as lines of text, the detail lines
// throttled.
#include "gui/StatusEcho.h"

#include "sync/frmStatus.h"

namespace brisvel::gui {

// Turns changes of the form's two captions into text lines. Check runs when the form notifies its
// observers, compares both captions with the last ones seen, and passes a new detail to Detail,
// which writes or holds it. WriteHeld puts out a held detail when the main line changes or the
// echo ends.
StatusEcho::StatusEcho(const std::shared_ptr<frmStatus>& form, std::ostream& out, Clock clock)
    : form_(form),
      out_(out),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      id_(form->Observe([this] { Check(); })) {}

StatusEcho::~StatusEcho() {
    // The observer captures this, so it is removed while the form still exists.
    if (auto form = form_.lock()) form->Unobserve(id_);
    WriteHeld();
    out_.flush();
}

void StatusEcho::Check() {
    auto form = form_.lock();
    if (!form) return;
    const std::string& main = form->Label1.Caption();
    if (main != main_) {
        WriteHeld();  // the last detail of the phase that ends
        main_ = main;
        detailWritten_ = false;
        if (!main.empty()) out_ << "status: " << main << "\n" << std::flush;
    }
    const std::string& detail = form->Label2.Caption();
    if (detail != detail_) {
        detail_ = detail;
        if (!detail.empty()) Detail(detail);
    }
}

void StatusEcho::Detail(const std::string& detail) {
    const auto now = clock_();
    // With details at 0, 40, 80 and 100 ms, 0 and 100 are written; 80 replaces 40 and is then
    // dropped.
    if (detailWritten_ && now - lastWritten_ < kInterval) {
        held_ = detail;
        return;
    }
    held_.clear();
    out_ << "status:   " << detail << "\n" << std::flush;
    detailWritten_ = true;
    lastWritten_ = now;
}

void StatusEcho::WriteHeld() {
    if (held_.empty()) return;
    out_ << "status:   " << held_ << "\n";
    held_.clear();
}

}  // namespace brisvel::gui
