// frmSignature: the hidden window on which a signature is drawn and saved as a bitmap. It is
// loaded for one rendering and never shown; its one control, picSignature, is a picture box that
// keeps its drawing in a persistent image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Form.h"
#include "platform/ui/UiServices.h"

namespace brisvel {

// A picture box with a persistent image to draw on: a drawing surface of the UI services whose
// pixel size follows the box's outer size in twips (15 twips to a pixel, no border, so the whole
// box is image). Drawing coordinates are pixels from the top-left corner. A change of size starts
// a new image in the back colour.
class DrawingPictureBox : public ui::PictureBox {
  public:
    // Limits of the image that a size may ask for; a bigger one raises 380 when drawn on.
    static constexpr int32_t kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = int64_t{1} << 24;

    using ui::PictureBox::PictureBox;

    ui::Color BackColor() const { return backColor_; }
    void BackColor(ui::Color value) { backColor_ = value & 0xFFFFFF; }
    ui::Color ForeColor() const { return foreColor_; }
    void ForeColor(ui::Color value) { foreColor_ = value & 0xFFFFFF; }
    const ui::Font& Font() const { return font_; }
    void Font(const ui::Font& value) { font_ = value; }
    // The text position of Print, in pixels.
    int32_t CurrentX() const { return currentX_; }
    void CurrentX(int32_t value) { currentX_ = value; }
    int32_t CurrentY() const { return currentY_; }
    void CurrentY(int32_t value) { currentY_ = value; }

    // The image's size in pixels.
    int32_t ScaleWidth() const { return PixelsOf(Width()); }
    int32_t ScaleHeight() const { return PixelsOf(Height()); }

    // Fills the image with the back colour and puts the text position at (0, 0).
    void Cls();
    // A line in the fore colour from (x1, y1) towards (x2, y2), without the end point.
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // One pixel in the fore colour; outside the image nothing happens.
    void PSet(int32_t x, int32_t y);
    // One line of text at the text position, in the font and the fore colour.
    void Print(const std::string& text);
    // Writes the whole image as a Windows bitmap file; raises 75 when it cannot.
    void SavePicture(const std::string& path);
    // The image as it stands.
    ui::Picture Image();

  private:
    static int32_t PixelsOf(int32_t twips);
    // The persistent image of the present size, made when missing or when the size changed.
    ui::DrawingSurface& Surface();

    ui::Color backColor_ = ui::RGB(255, 255, 255);
    ui::Color foreColor_ = ui::RGB(0, 0, 0);
    ui::Font font_;
    int32_t currentX_ = 0;
    int32_t currentY_ = 0;
    std::unique_ptr<ui::DrawingSurface> surface_;
};

class frmSignature : public ui::Form {
  public:
    // The client area and picSignature's outer size at design time, in twips.
    static constexpr int32_t kDesignWidth = 4395;
    static constexpr int32_t kDesignHeight = 1905;
    static constexpr int32_t kPictureWidth = 4335;
    static constexpr int32_t kPictureHeight = 1815;

    frmSignature();
    ~frmSignature() override;

    DrawingPictureBox picSignature;
};

}  // namespace brisvel
