// A drawing surface that is a plain pixel buffer, and the Windows bitmap (BMP) file format it is
// saved in and pictures are read from. Text is drawn with a built-in 5 x 7 pixel font, scaled to
// the point size; the Qt surface draws text with real fonts instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ProgramExport.h"
#include "platform/ui/UiServices.h"

namespace brisvel::ui {

class PixelSurface : public DrawingSurface {
  public:
    // Raises error 5 for a negative size.
    PixelSurface(int32_t width, int32_t height);

    int32_t Width() const override { return picture_.Width; }
    int32_t Height() const override { return picture_.Height; }
    void Fill(Color color) override;
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Color color) override;
    void PSet(int32_t x, int32_t y, Color color) override;
    Color Point(int32_t x, int32_t y) const override;
    void Print(int32_t x, int32_t y, const std::string& text, const Font& font,
               Color color) override;
    void SaveBMP(const std::string& path) const override;
    Picture ToPicture() const override { return picture_; }

  private:
    Picture picture_;
};

// Visits, in drawing order, the points of a straight line from (x1, y1) towards (x2, y2),
// without the end point (the way the system draws lines).
BRISVEL_PROGRAM_EXPORT void WalkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     const std::function<void(int32_t, int32_t)>& visit);

// A picture as the bytes of a 24-bit bottom-up Windows bitmap file.
std::vector<uint8_t> EncodeBMP(const Picture& picture);
// Reads an uncompressed 24- or 32-bit Windows bitmap (bottom-up or top-down); false when the
// bytes are not one or are cut short.
bool DecodeBMP(const std::vector<uint8_t>& bytes, Picture& out);

}  // namespace brisvel::ui
