// AppforgeSignature: a handwritten signature as an AppForge signature field holds it (the point
// text), with an optional stamp text, and its rendering into a Windows bitmap file.
//
// The point text is a sequence of pen positions, one character per coordinate, read in pairs
// (x, y). Each character's 16-bit code is a signed number: 0x8000..0xFFFF stand for -32768..-1. A
// character above U+FFFF counts as the two 16-bit codes (its surrogate pair) that the text has
// in UTF-16. Coordinates are pixels with (0, 0) at the image's top-left corner, y downwards;
// consecutive pairs of one stroke are joined by straight lines. The single character U+FFFF
// (-1) where an x is expected is the pen-up mark: it ends the stroke, sets the stroke's last
// pixel, and is not followed by a y. A stroke still open at the end of the text gets no final
// pixel. Example: the codes 10, 10, 20, 10, U+FFFF draw a line from (10, 10) to (20, 10) and set
// the pixel (20, 10).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisvel/Export.h"
#include "brisvel/Variant.h"

namespace brisvel {

class BRISVEL_EXPORT AppforgeSignature : public Object {
  public:
    // Colours are 0x00BBGGRR (red in the lowest byte); the highest byte is ignored.
    static constexpr uint32_t kDefaultStampColor = 12632256;  // 0xC0C0C0, light grey
    static constexpr uint32_t kDefaultBackColor = 16777215;   // 0xFFFFFF, white
    static constexpr uint32_t kDefaultSignatureColor = 0;     // black
    // The designed image: 4335 x 1815 twips, 289 x 121 pixels at 15 twips to a pixel.
    static constexpr int32_t kDesignWidthTwips = 4335;
    static constexpr int32_t kDesignHeightTwips = 1815;
    // The stamp's font sizes in points that can be drawn.
    static constexpr int32_t kMinFontSize = 1;
    static constexpr int32_t kMaxFontSize = 2160;

    // The point text.
    const std::string& Signature() const { return signature_; }
    void Signature(const std::string& value) { signature_ = value; }
    // A caption written over the image's top-left corner; empty means none.
    const std::string& Stamp() const { return stamp_; }
    void Stamp(const std::string& value) { stamp_ = value; }
    // Empties the point text and the stamp.
    void Clear();

    // Renders the signature into the bitmap file sFileName, on a hidden window of its own (the
    // object's texts are not changed). The image is BackColor, the strokes SignatureColor; the
    // stamp, when not empty, is printed over them at (0, 0) in StampFontName at StampFontSize
    // points and StampColor. ImageWidth and ImageHeight, in twips, replace the designed width
    // and height when greater than 0. Missing folders of the file's path are created.
    //
    // Errors reach the caller as raised: 5 for a point text whose last pair lacks its y (no file
    // is written), 380 for an image size or font size that cannot be drawn (more than 32767
    // pixels a side, more than 16 777 216 pixels in all, a font size outside 1..2160), 75 when
    // the file cannot be written.
    void CreateBMP(const std::string& sFileName, uint32_t StampColor = kDefaultStampColor,
                   const int32_t& StampFontSize = 8,
                   const std::string& StampFontName = "MS Sans Serif",
                   uint32_t BackColor = kDefaultBackColor,
                   uint32_t SignatureColor = kDefaultSignatureColor, float ImageWidth = 0,
                   float ImageHeight = 0) const;

    // The signed 16-bit codes of a point text, in order (the pen-up mark is -1).
    static std::vector<int16_t> PointCodes(const std::string& pointText);

  private:
    std::string signature_;
    std::string stamp_;
};

}  // namespace brisvel
