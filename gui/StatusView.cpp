// The status window's widgets; Cancel and the close box go to the form's events.
#include "gui/StatusView.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "sync/frmStatus.h"

namespace brisvel::gui {

// Builds one Qt widget for each mirrored control of the form. State flows from the form to the
// widgets in Mirror, while a click on the button goes back through Forward to the form's own
// handler. The widgets are children of this view or of the group box, so Qt deletes them with it.
StatusView::StatusView(frmStatus& form)
    : FormView(form),
      status_(form),
      imgIcon_(new QLabel(this)),
      Label1_(new QLabel(this)),
      Label2_(new QLabel(this)),
      lblAuthor_(new QLabel(this)),
      lblVersion_(new QLabel(this)),
      ProgressBar1_(new QProgressBar(this)),
      cmdCancel_(new QPushButton(this)),
      fFileProgress_(new QGroupBox(this)),
      lblFileProgress_(new QLabel(fFileProgress_)),
      pbFileProgress_(new QProgressBar(fFileProgress_)) {
    QFont bold = Label1_->font();
    bold.setBold(true);
    Label1_->setFont(bold);
    imgIcon_->setAlignment(Qt::AlignCenter);
    for (QProgressBar* bar : {ProgressBar1_, pbFileProgress_}) bar->setTextVisible(false);
    // The lambda may capture this because the button is a child of the view and its connection
    // ends with it.
    QObject::connect(cmdCancel_, &QPushButton::clicked,
                     [this] { Forward([this] { status_.cmdCancel_Click(); }); });
}

void StatusView::Mirror() {
    MirrorPicture(*imgIcon_, status_.imgIcon);
    MirrorLabel(*Label1_, status_.Label1);
    MirrorLabel(*Label2_, status_.Label2);
    MirrorLabel(*lblAuthor_, status_.lblAuthor);
    MirrorLabel(*lblVersion_, status_.lblVersion);
    MirrorBar(*ProgressBar1_, status_.ProgressBar1);
    MirrorControl(*cmdCancel_, status_.cmdCancel);
    cmdCancel_->setText(QString::fromStdString(status_.cmdCancel.Caption()));
    MirrorControl(*fFileProgress_, status_.fFileProgress);
    // A group box shows its caption as a title, a button as text, so each is set separately.
    fFileProgress_->setTitle(QString::fromStdString(status_.fFileProgress.Caption()));
    // As children of the group box, this label and the bar are placed relative to it and hide with
    // it.
    MirrorLabel(*lblFileProgress_, status_.lblFileProgress);
    MirrorBar(*pbFileProgress_, status_.pbFileProgress);
}

}  // namespace brisvel::gui
