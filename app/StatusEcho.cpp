// Writes each new main and detail status line of the status window as one line of text.
#include "app/StatusEcho.h"

#include "sync/frmStatus.h"

namespace brisvel::app {

StatusEcho::StatusEcho(const std::shared_ptr<frmStatus>& form, std::ostream& out)
    : form_(form), out_(out), id_(form->Observe([this] { Check(); })) {}

StatusEcho::~StatusEcho() {
    if (auto form = form_.lock()) form->Unobserve(id_);
}

void StatusEcho::Check() {
    auto form = form_.lock();
    if (!form) return;
    const std::string& main = form->Label1.Caption();
    const std::string& detail = form->Label2.Caption();
    if (main != main_) {
        main_ = main;
        if (!main.empty()) out_ << "status: " << main << "\n";
    }
    if (detail != detail_) {
        detail_ = detail;
        if (!detail.empty()) out_ << "status:   " << detail << "\n";
    }
    out_.flush();
}

}  // namespace brisvel::app
