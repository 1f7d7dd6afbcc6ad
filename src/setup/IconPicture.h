// The pictures of icon images: an icon's device-independent bitmap (its colour image and its
// transparency mask), the choice of the image that suits a size, and scaling to that size.
//
// Bitmap layout (offsets in bytes, little-endian): a BITMAPINFOHEADER of at least 40 bytes
//   +0 header size, +4 width, +8 height (twice the image's: colour image and mask), +14 bits per
//   pixel (1, 4, 8, 16, 24 or 32), +16 compression (0: none), +32 colours used (0: all)
// then the palette (4 bytes a colour: blue, green, red, unused) for 8 bits or fewer, the colour
// image and the 1-bit mask (a set bit is transparent), each bottom-up, rows padded to 4 bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/UiServices.h"
#include "setup/PeIcons.h"

namespace brisvel::iconpicture {

// The largest icon side an image may have.
inline constexpr int32_t kMaxSide = 256;

bool IsPng(std::span<const uint8_t> bytes);
// The size a PNG file's header gives (its first chunk, IHDR); false when it has none.
bool PngSize(std::span<const uint8_t> bytes, int32_t& width, int32_t& height);
// An icon bitmap as a picture with its transparency; false with the failing field in message.
bool DecodeIconBitmap(std::span<const uint8_t> bytes, ui::Picture& out, std::string& message);
// The entry that suits a square of side `side` best: that size exactly (the most colours first),
// else the smallest larger one, else the largest. entries must not be empty.
size_t BestEntry(const std::vector<peicons::IconImageEntry>& entries, int32_t side);
// The picture at width x height: each new pixel the average of the pixels it covers, weighted by
// their opacity; a picture without Alpha is opaque.
ui::Picture Scale(const ui::Picture& picture, int32_t width, int32_t height);
// The icon on a transparent canvas of at least width x height, at its top-left corner.
ui::Picture OnCanvas(const ui::Picture& icon, int32_t width, int32_t height);

}  // namespace brisvel::iconpicture
