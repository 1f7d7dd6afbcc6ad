// The signature drawing window and its drawing picture box.
#include "appforge/frmSignature.h"

#include <cmath>

#include "brisvel/Error.h"

namespace brisvel {

namespace {
// Draws on a surface kept between calls and hands the result out as a bitmap file or a picture.
// Drawing and output alike go through Surface(), which makes the image on first use and again once
// the box's pixel size differs, so resizing drops what was drawn. Colours and font are read at
// each call, so changing them affects later drawing only.
constexpr int32_t kInvalidPropertyValue = 380;
}  // namespace

// ---- DrawingPictureBox ----

int32_t DrawingPictureBox::PixelsOf(int32_t twips) {
    // A box smaller than one pixel still has one.
    const auto pixels = static_cast<int32_t>(std::lround(twips / double{ui::kTwipsPerPixel}));
    return pixels < 1 ? 1 : pixels;
}

ui::DrawingSurface& DrawingPictureBox::Surface() {
    const int32_t width = ScaleWidth();
    const int32_t height = ScaleHeight();
    if (surface_ && surface_->Width() == width && surface_->Height() == height) return *surface_;
    // Both limits matter: 32767 x 32767 passes the side limit but is over a thousand million
    // pixels, against 16777216 allowed. Raising before the new surface is made leaves the old one
    // in place.
    if (width > kMaxSide || height > kMaxSide || int64_t{width} * height > kMaxPixels)
        Raise(kInvalidPropertyValue, Name(),
              "Invalid property value: an image of " + std::to_string(width) + " x " +
                  std::to_string(height) + " pixels is too large to draw");
    surface_ = ui::Ui().CreateSurface(width, height);
    surface_->Fill(backColor_);
    return *surface_;
}

void DrawingPictureBox::Cls() {
    Surface().Fill(backColor_);
    currentX_ = 0;
    currentY_ = 0;
}

void DrawingPictureBox::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Surface().Line(x1, y1, x2, y2, foreColor_);
}

void DrawingPictureBox::PSet(int32_t x, int32_t y) {
    Surface().PSet(x, y, foreColor_);
}

void DrawingPictureBox::Print(const std::string& text) {
    Surface().Print(currentX_, currentY_, text, font_, foreColor_);
}

void DrawingPictureBox::SavePicture(const std::string& path) {
    Surface().SaveBMP(path);
}

ui::Picture DrawingPictureBox::Image() {
    return Surface().ToPicture();
}

// ---- frmSignature ----

frmSignature::frmSignature()
    : ui::Form("frmSignature", "Signature Draw", kDesignWidth, kDesignHeight),
      picSignature(*this, "picSignature", {0, 0, kPictureWidth, kPictureHeight}) {}

frmSignature::~frmSignature() {
    ReleaseView();
}

}  // namespace brisvel
