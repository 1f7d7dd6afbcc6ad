// A signature's point text and stamp, rendered on a hidden frmSignature into a bitmap file.
#include "brisvel/AppforgeSignature.h"

#include <algorithm>
#include <cmath>

#include "appforge/frmSignature.h"
#include "brisvel/Error.h"
#include "common/Text.h"
#include "files/cFileIO.h"

namespace brisvel {

namespace {

constexpr const char* kSource = "AppforgeSignature";
constexpr int16_t kPenUp = -1;  // U+FFFF where an x is expected
constexpr int32_t kInvalidPropertyValue = 380;

// Draws the strokes of the point text on the box in its fore colour, over a cleared image.
void DrawSignature(DrawingPictureBox& pic, const std::vector<int16_t>& codes) {
    pic.Cls();
    int32_t lastX = -1, lastY = -1;  // (-1, -1): no stroke is open
    const size_t n = codes.size();
    for (size_t i = 0; i < n; ++i) {
        const int16_t x = codes[i];
        if (x != kPenUp) {
            if (++i == n)
                Raise(errInvalidCall, kSource,
                      "the point text ends after an x without its y (" + std::to_string(n) +
                          " codes, an odd number of them in the last stroke)");
            const int16_t y = codes[i];
            if (lastX != -1) pic.Line(lastX, lastY, x, y);
            lastX = x;
            lastY = y;
        } else {
            // Lines stop short of their end point, so an ended stroke sets it here.
            if (lastX != -1) pic.PSet(lastX, lastY);
            lastX = -1;
            lastY = -1;
        }
    }
}

// Twips as the box's size; a size too large for any image stays too large (and is refused when
// drawn) instead of overflowing.
int32_t TwipsOf(float twips) {
    constexpr double kTooLarge = (DrawingPictureBox::kMaxSide + 1.0) * ui::kTwipsPerPixel;
    return static_cast<int32_t>(std::lround(std::min<double>(twips, kTooLarge)));
}

}  // namespace

void AppforgeSignature::Clear() {
    signature_.clear();
    stamp_.clear();
}

std::vector<int16_t> AppforgeSignature::PointCodes(const std::string& pointText) {
    std::vector<int16_t> codes;
    const std::u32string points = DecodeUtf8(pointText);
    codes.reserve(points.size());
    for (char32_t cp : points) {
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            codes.push_back(static_cast<int16_t>(0xD800 + (cp >> 10)));
            codes.push_back(static_cast<int16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            codes.push_back(static_cast<int16_t>(static_cast<uint16_t>(cp)));
        }
    }
    return codes;
}

void AppforgeSignature::CreateBMP(const std::string& sFileName, uint32_t StampColor,
                                  const int32_t& StampFontSize, const std::string& StampFontName,
                                  uint32_t BackColor, uint32_t SignatureColor, float ImageWidth,
                                  float ImageHeight) const {
    frmSignature form;
    form.Load();
    DrawingPictureBox& pic = form.picSignature;
    pic.BackColor(BackColor);
    pic.ForeColor(SignatureColor);
    // Zero, negative or missing sizes keep the designed one.
    pic.Move({pic.Left(), pic.Top(), ImageWidth > 0 ? TwipsOf(ImageWidth) : pic.Width(),
              ImageHeight > 0 ? TwipsOf(ImageHeight) : pic.Height()});

    DrawSignature(pic, PointCodes(signature_));

    if (!stamp_.empty()) {
        if (StampFontSize < kMinFontSize || StampFontSize > kMaxFontSize)
            Raise(kInvalidPropertyValue, kSource,
                  "Invalid property value: stamp font size " + std::to_string(StampFontSize) +
                      " (1 to 2160 points)");
        pic.CurrentX(0);
        pic.CurrentY(0);
        pic.ForeColor(StampColor);
        pic.Font(ui::Font{StampFontName, static_cast<double>(StampFontSize), false});
        pic.Print(stamp_);
    }

    // Both separators split a PC path; the folders of the file are made first. A bare name has
    // no folder to make.
    std::string path = sFileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.find('/') != std::string::npos) {
        cFileIO file;
        file.FullFileName(path);
        file.ValidateDirectory("");
    }
    pic.SavePicture(path);
    form.Unload();
}

}  // namespace brisvel
