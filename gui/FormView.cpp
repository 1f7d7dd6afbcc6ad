// Mirroring form state into Qt widgets and forwarding the user's actions.
#include "gui/FormView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <iostream>

#include "brisvel/Error.h"

namespace brisvel::gui {

namespace {
int Pixels(int32_t twips) {
    return twips / ui::kTwipsPerPixel;
}
}  // namespace

FormView::FormView(ui::Form& form) : form_(&form) {
    setObjectName(QString::fromStdString(form.Name()));
    setAttribute(Qt::WA_DeleteOnClose, false);
    observer_ = form.Observe([this] { FormChanged(); });
}

FormView::~FormView() {
    Detach();
}

void FormView::Detach() {
    if (form_ == nullptr) return;
    form_->Unobserve(observer_);
    form_ = nullptr;
}

void FormView::Update() {
    if (form_ == nullptr) return;
    try {
        setWindowTitle(QString::fromStdString(form_->Caption()));
        QSize size = WindowSize(QSize(Pixels(form_->Width()), Pixels(form_->Height())));
        if (minimumSize() != size || maximumSize() != size) setFixedSize(size);
        Mirror();
    } catch (const std::exception& e) {
        std::cerr << form_->Name() << ": the view cannot show the window: " << e.what() << "\n";
    }
}

void FormView::FormChanged() {
    Update();
    HoldPaintsForAFrame();
}

void FormView::Refresh(bool now) {
    if (now && !held_)
        repaint();
    else
        update();
    HoldPaintsForAFrame();
}

// The first paint of a frame goes through; the requests to paint that follow inside the frame are
// held back until it ends, and the view is then painted once with what it shows. Only the paints
// on screen wait: rendering the view (a screenshot) shows its state at any time.
void FormView::HoldPaintsForAFrame() {
    if (held_) return;  // the timer lets them go
    if (!frame_.isValid() || frame_.elapsed() >= kFrameMs) {
        frame_.restart();
        return;
    }
    held_ = true;
    const int rest = kFrameMs - static_cast<int>(frame_.elapsed());
    QTimer::singleShot(std::max(rest, 0), this, [this] { ReleasePaints(); });
}

void FormView::ReleasePaints() {
    if (!held_) return;
    held_ = false;
    frame_.restart();
    // The request Qt sent while the paints were held was swallowed: this one paints the view.
    if (paintAsked_)
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    paintAsked_ = false;
}

bool FormView::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && held_) {
        paintAsked_ = true;
        return true;
    }
    return QWidget::event(event);
}

void FormView::Forward(const std::function<void()>& action) {
    if (form_ == nullptr) return;
    std::string name = form_->Name();  // the action may unload the form
    try {
        action();
    } catch (const Error& e) {
        std::cerr << name << ": error " << Describe(e) << "\n";
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << "\n";
    }
}

void FormView::ForwardWithPopupAt(QPoint at, const std::function<void()>& action) {
    std::optional<QPoint> outer = popupAt_;
    popupAt_ = at;
    Forward(action);
    popupAt_ = outer;
}

QPoint FormView::PopupPosition() const {
    return popupAt_.value_or(QCursor::pos());
}

void FormView::MirrorControl(QWidget& widget, const ui::Control& control) {
    widget.setObjectName(QString::fromStdString(control.Name()));
    widget.setGeometry(Pixels(control.Left()), Pixels(control.Top()), Pixels(control.Width()),
                       Pixels(control.Height()));
    widget.setEnabled(control.Enabled());
    widget.setVisible(control.Visible());
}

void FormView::MirrorLabel(QLabel& label, const ui::Label& control) {
    MirrorControl(label, control);
    QString text = QString::fromStdString(control.Caption());
    text.replace("\r\n", "\n");  // a caption's line breaks are CR LF
    if (label.text() != text) label.setText(text);
}

void FormView::MirrorBar(QProgressBar& bar, const ui::ProgressBar& control) {
    MirrorControl(bar, control);
    // Qt draws an equal minimum and maximum as a busy bar; a one-position range shows as full.
    if (control.Min() == control.Max()) {
        bar.setRange(0, 1);
        bar.setValue(1);
    } else {
        bar.setRange(control.Min(), control.Max());
        bar.setValue(control.Value());
    }
}

void FormView::MirrorPicture(QLabel& box, const ui::PictureBox& control) {
    MirrorControl(box, control);
    const ui::Picture* picture = control.Picture().get();
    if (picture == shownPicture_) return;
    shownPicture_ = picture;
    if (picture == nullptr)
        box.clear();
    else {
        // A picture larger than its box is shown whole, made smaller.
        QPixmap pixmap = QPixmap::fromImage(ToQImage(*picture));
        if (pixmap.width() > box.width() || pixmap.height() > box.height())
            pixmap = pixmap.scaled(box.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        box.setPixmap(pixmap);
    }
}

void FormView::closeEvent(QCloseEvent* event) {
    // Whether the window goes is the form's decision: it unloads itself, or refuses.
    event->ignore();
    Forward([this] { form_->CloseBox(); });
}

QImage ToQImage(const ui::Picture& picture) {
    bool alpha = picture.Alpha.size() == picture.Pixels.size() && !picture.Alpha.empty();
    QImage image(picture.Width, picture.Height,
                 alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int32_t y = 0; y < picture.Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < picture.Width; ++x) {
            size_t i = static_cast<size_t>(y) * picture.Width + x;
            ui::Color c = picture.Pixels[i];
            line[x] =
                qRgba(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha ? picture.Alpha[i] : 255);
        }
    }
    return image;
}

ui::Picture FromQImage(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    ui::Picture picture;
    picture.Width = image.width();
    picture.Height = image.height();
    picture.Pixels.resize(static_cast<size_t>(picture.Width) * picture.Height);
    if (source.hasAlphaChannel()) picture.Alpha.resize(picture.Pixels.size());
    for (int32_t y = 0; y < picture.Height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int32_t x = 0; x < picture.Width; ++x) {
            size_t i = static_cast<size_t>(y) * picture.Width + x;
            picture.Pixels[i] = ui::RGB(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
            if (!picture.Alpha.empty()) picture.Alpha[i] = static_cast<uint8_t>(qAlpha(line[x]));
        }
    }
    return picture;
}

}  // namespace brisvel::gui
