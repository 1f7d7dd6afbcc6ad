// The log window's list, brought in step with the form's list row by row.
#include "gui/LogView.h"

#include <QListWidget>

#include "sync/frmLog.h"

namespace brisvel::gui {

LogView::LogView(frmLog& form) : FormView(form), log_(form), lstLog_(new QListWidget(this)) {}

void LogView::Mirror() {
    MirrorControl(*lstLog_, log_.lstLog);
    const std::vector<std::string>& items = log_.lstLog.Items();
    int count = static_cast<int>(items.size());
    // The list mostly gains a line at the end and loses one at the top: take those first.
    while (lstLog_->count() > 0 && count > 0 && lstLog_->count() >= count &&
           lstLog_->item(0)->text().toStdString() != items[0])
        delete lstLog_->takeItem(0);
    while (lstLog_->count() > count) delete lstLog_->takeItem(lstLog_->count() - 1);
    for (int i = 0; i < count; ++i) {
        QString text = QString::fromStdString(items[static_cast<size_t>(i)]);
        if (i < lstLog_->count()) {
            if (lstLog_->item(i)->text() != text) lstLog_->item(i)->setText(text);
        } else {
            lstLog_->addItem(text);
        }
    }
    int selected = log_.lstLog.ListIndex();
    if (lstLog_->currentRow() != selected) {
        lstLog_->setCurrentRow(selected);
        if (selected >= 0) lstLog_->scrollToItem(lstLog_->item(selected));
    }
}

}  // namespace brisvel::gui
