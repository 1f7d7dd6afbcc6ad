// The QImage drawing surface.
#include "gui/QtSurface.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "brisvel/Error.h"
#include "gui/FormView.h"
#include "platform/ui/PixelSurface.h"

namespace brisvel::gui {

namespace {
// Draws into a 32-bit QImage that starts out white. Colours arrive with red in the lowest byte and
// ToQColor unpacks them, so 0x0000FF is red; Point packs them again. Line hands its points to
// PSet, which drops those outside the image. Print opens a painter for the one call, leaving the
// image free for direct pixel access afterwards.
QColor ToQColor(ui::Color c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
}  // namespace

QFont ToQFont(const ui::Font& font) {
    QFont qfont(QString::fromStdString(font.Name));
    qfont.setPointSizeF(font.Size > 0 ? font.Size : 8);
    qfont.setBold(font.Bold);
    return qfont;
}

QtSurface::QtSurface(int32_t width, int32_t height) {
    if (width < 0 || height < 0) Raise(errInvalidCall, "QtSurface");
    // A width or height of 0 gives a null image that reports 0 by 0, so PSet and Point find every
    // point outside.
    image_ = QImage(width, height, QImage::Format_RGB32);
    image_.fill(Qt::white);
}

void QtSurface::Fill(ui::Color color) {
    image_.fill(ToQColor(color));
}

void QtSurface::PSet(int32_t x, int32_t y, ui::Color color) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    image_.setPixel(x, y, ToQColor(color).rgb());
}

ui::Color QtSurface::Point(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return 0xFFFFFFFF;
    QRgb p = image_.pixel(x, y);
    return ui::RGB(qRed(p), qGreen(p), qBlue(p));
}

void QtSurface::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ui::Color color) {
    // The same points as every surface of the program, so that a drawing does not depend on
    // which services made its surface.
    auto beside = [](int32_t a1, int32_t a2, int32_t limit) {
        // Both ends lie off the same side, so nothing can show: at width 100, x from 100 to 250 is
        // skipped, but -5 to 50 is walked and clipped by PSet.
        return (a1 < 0 && a2 < 0) || (a1 >= limit && a2 >= limit);
    };
    if (beside(x1, x2, image_.width()) || beside(y1, y2, image_.height())) return;
    ui::WalkLine(x1, y1, x2, y2, [&](int32_t x, int32_t y) { PSet(x, y, color); });
}

void QtSurface::Print(int32_t x, int32_t y, const std::string& text, const ui::Font& font,
                      ui::Color color) {
    QPainter painter(&image_);
    const QFont qfont = ToQFont(font);
    painter.setFont(qfont);
    painter.setPen(ToQColor(color));
    // y is the top of the text while drawText wants the baseline: y 10 with an ascent of 12 draws
    // at 22.
    painter.drawText(QPoint(x, y + QFontMetrics(qfont, &image_).ascent()),
                     QString::fromStdString(text));
}

void QtSurface::SaveBMP(const std::string& path) const {
    if (!image_.save(QString::fromStdString(path), "BMP"))
        Raise(75, "SaveBMP", "Path/File access error: " + path);
}

ui::Picture QtSurface::ToPicture() const {
    return FromQImage(image_);
}

}  // namespace brisvel::gui
