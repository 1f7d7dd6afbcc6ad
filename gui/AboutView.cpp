// The about box's widgets; OK, System Info, Escape, Enter and the close box go to the form.
#include "gui/AboutView.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "setup/frmAbout.h"

namespace brisvel::gui {

// The base class and about_ refer to the same form, about_ keeping its full type to reach the
// controls. The widgets are children of the view, so Qt deletes them with it. Captions and
// positions are not set here; they come from Mirror.
AboutView::AboutView(frmAbout& form)
    : FormView(form),
      about_(form),
      picIcon_(new QLabel(this)),
      cmdOK_(new QPushButton(this)),
      cmdSysInfo_(new QPushButton(this)),
      Line1_(new QFrame(this)),
      lblDescription_(new QLabel(this)),
      lblTitle_(new QLabel(this)),
      lblVersion_(new QLabel(this)),
      lblDisclaimer_(new QLabel(this)) {
    QFont title = lblTitle_->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.25);
    lblTitle_->setFont(title);
    picIcon_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* label : {lblDescription_, lblVersion_, lblDisclaimer_, lblTitle_}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Without this, QLabel guesses the format, and text that looks like markup would be shown
        // as rich text.
        label->setTextFormat(Qt::PlainText);
    }
    Line1_->setFrameShape(QFrame::HLine);
    Line1_->setFrameShadow(QFrame::Sunken);
    // Outside a QDialog this is off by default, and a focused button would not react to Enter.
    for (QPushButton* button : {cmdOK_, cmdSysInfo_}) button->setAutoDefault(true);
    cmdOK_->setDefault(true);
    // Once the view is detached, Forward does nothing, so a late click never reaches about_.
    QObject::connect(cmdOK_, &QPushButton::clicked,
                     [this] { Forward([this] { about_.cmdOK_Click(); }); });
    QObject::connect(cmdSysInfo_, &QPushButton::clicked,
                     [this] { Forward([this] { about_.cmdSysInfo_Click(); }); });
}

// MirrorControl copies no caption, so the buttons' texts are set separately; MirrorLabel does that
// for the labels.
void AboutView::Mirror() {
    MirrorPicture(*picIcon_, about_.picIcon);
    MirrorControl(*cmdOK_, about_.cmdOK);
    cmdOK_->setText(QString::fromStdString(about_.cmdOK.Caption()));
    MirrorControl(*cmdSysInfo_, about_.cmdSysInfo);
    cmdSysInfo_->setText(QString::fromStdString(about_.cmdSysInfo.Caption()));
    MirrorControl(*Line1_, about_.Line1);
    MirrorLabel(*lblDescription_, about_.lblDescription);
    MirrorLabel(*lblTitle_, about_.lblTitle);
    MirrorLabel(*lblVersion_, about_.lblVersion);
    MirrorLabel(*lblDisclaimer_, about_.lblDisclaimer);
}

void AboutView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Key_Return is the main Enter key, Key_Enter the one on the keypad.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A focused button takes Enter itself; what reaches the window is OK.
        Forward([this] { about_.cmdOK_Click(); });
        return;
    }
    FormView::keyPressEvent(event);
}

void AboutView::showEvent(QShowEvent* event) {
    FormView::showEvent(event);
    // Runs at each showing, so Enter means OK again even if System Info had the focus before.
    cmdOK_->setFocus(Qt::OtherFocusReason);
}

}  // namespace brisvel::gui
