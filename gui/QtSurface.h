// A drawing surface over a QImage: pixels and lines as the system draws them, text with real
// fonts through QPainter, saved as a Windows bitmap by Qt.
#pragma once

#include <QFont>
#include <QImage>

#include "platform/ui/UiServices.h"

namespace brisvel::gui {

// The Qt font that text in a ui::Font is drawn with (a size of 0 or below draws at 8 points).
QFont ToQFont(const ui::Font& font);

class QtSurface : public ui::DrawingSurface {
  public:
    // Raises error 5 for a negative size.
    QtSurface(int32_t width, int32_t height);

    int32_t Width() const override { return image_.width(); }
    int32_t Height() const override { return image_.height(); }
    void Fill(ui::Color color) override;
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ui::Color color) override;
    void PSet(int32_t x, int32_t y, ui::Color color) override;
    ui::Color Point(int32_t x, int32_t y) const override;
    void Print(int32_t x, int32_t y, const std::string& text, const ui::Font& font,
               ui::Color color) override;
    void SaveBMP(const std::string& path) const override;
    ui::Picture ToPicture() const override;

    const QImage& Image() const { return image_; }

  private:
    QImage image_;
};

}  // namespace brisvel::gui
