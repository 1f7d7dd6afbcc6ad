// The message window: its text and the counting-down button.
#include "gui/MsgView.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "sync/frmMsg.h"

namespace brisvel::gui {

// Builds a read-only text box and a default button; Mirror copies the form's state into them,
// while a click goes through Forward to the form's handler.
MsgView::MsgView(frmMsg& form)
    : FormView(form),
      msg_(form),
      txtMsg_(new QPlainTextEdit(this)),
      OKButton_(new QPushButton(this)) {
    txtMsg_->setReadOnly(true);
    OKButton_->setDefault(true);
    QObject::connect(OKButton_, &QPushButton::clicked,
                     [this] { Forward([this] { msg_.OKButton_Click(); }); });
}

void MsgView::Mirror() {
    MirrorControl(*txtMsg_, msg_.txtMsg);
    QString text = QString::fromStdString(msg_.txtMsg.Text());
    // toPlainText returns bare "\n", so texts with "\r\n" would differ each time and setPlainText
    // would reset the scroll position.
    text.replace("\r\n", "\n");
    if (txtMsg_->toPlainText() != text) txtMsg_->setPlainText(text);
    MirrorControl(*OKButton_, msg_.OKButton);
    OKButton_->setText(QString::fromStdString(msg_.OKButton.Caption()));
}

}  // namespace brisvel::gui
