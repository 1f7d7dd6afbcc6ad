// The pixel-buffer drawing surface, its 5 x 7 font and the BMP codec.
//
// A 24-bit Windows bitmap file as written here (all numbers little-endian):
//   offset size field
//   0      2    "BM"
//   2      4    file size in bytes
//   6      4    reserved (0)
//   10     4    offset of the pixel rows (54)
//   14     4    size of the info header (40)
//   18     4    width in pixels
//   22     4    height in pixels (positive: the bottom row comes first)
//   26     2    planes (1)
//   28     2    bits per pixel (24)
//   30     4    compression (0: none)
//   34     4    size of the pixel rows in bytes
//   38     4    horizontal resolution, pixels per metre (3780 = 96 dpi)
//   42     4    vertical resolution
//   46     4    colours used (0)
//   50     4    important colours (0)
//   54     ...  rows of blue, green, red bytes, each row padded to a multiple of 4 bytes
#include "platform/ui/PixelSurface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "brisvel/Error.h"
#include "common/Text.h"

namespace brisvel::ui {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kPixelsPerMetre = 3780;

// Columns of the glyphs of U+0020 to U+007E, bit 0 the top row.
constexpr uint8_t kFont5x7[95][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x08, 0x2A, 0x1C, 0x2A, 0x08}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x01, 0x01},
    {0x3E, 0x41, 0x41, 0x51, 0x32}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x04, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x7F, 0x20, 0x18, 0x20, 0x7F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x03, 0x04, 0x78, 0x04, 0x03}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x00, 0x7F, 0x41, 0x41},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x41, 0x41, 0x7F, 0x00, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x08, 0x14, 0x54, 0x54, 0x3C},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x00, 0x7F, 0x10, 0x28, 0x44}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08},
};

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t Get16(const std::vector<uint8_t>& in, size_t at) {
    return static_cast<uint32_t>(in[at]) | static_cast<uint32_t>(in[at + 1]) << 8;
}
uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
    return Get16(in, at) | Get16(in, at + 2) << 16;
}

}  // namespace

PixelSurface::PixelSurface(int32_t width, int32_t height) {
    if (width < 0 || height < 0) Raise(errInvalidCall, "PixelSurface");
    picture_.Width = width;
    picture_.Height = height;
    picture_.Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                           RGB(255, 255, 255));
}

void PixelSurface::Fill(Color color) {
    std::fill(picture_.Pixels.begin(), picture_.Pixels.end(), color);
}

void PixelSurface::PSet(int32_t x, int32_t y, Color color) {
    if (x < 0 || y < 0 || x >= picture_.Width || y >= picture_.Height) return;
    picture_.Pixels[static_cast<size_t>(y) * picture_.Width + x] = color & 0xFFFFFF;
}

Color PixelSurface::Point(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= picture_.Width || y >= picture_.Height) return 0xFFFFFFFF;
    return picture_.At(x, y);
}

void WalkLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
              const std::function<void(int32_t, int32_t)>& visit) {
    int64_t dx = std::llabs(int64_t{x2} - x1), dy = -std::llabs(int64_t{y2} - y1);
    int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    int32_t x = x1, y = y1;
    while (x != x2 || y != y2) {
        visit(x, y);
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void PixelSurface::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Color color) {
    // A line wholly beside the image draws nothing and is not walked.
    auto beside = [](int32_t a1, int32_t a2, int32_t limit) {
        return (a1 < 0 && a2 < 0) || (a1 >= limit && a2 >= limit);
    };
    if (beside(x1, x2, picture_.Width) || beside(y1, y2, picture_.Height)) return;
    WalkLine(x1, y1, x2, y2, [&](int32_t x, int32_t y) { PSet(x, y, color); });
}

void PixelSurface::Print(int32_t x, int32_t y, const std::string& text, const Font& font,
                         Color color) {
    // The 7-pixel glyph stands for a cap height of about two thirds of the font's pixel size.
    double pixels = font.Size * 96.0 / 72.0;
    int32_t scale = std::max<int32_t>(1, static_cast<int32_t>(std::lround(pixels / 10.0)));
    int32_t penX = x;
    for (char32_t code : DecodeUtf8(text)) {
        size_t glyph = code >= 0x20 && code <= 0x7E ? code - 0x20 : '?' - 0x20;
        for (int col = 0; col < 5; ++col) {
            uint8_t bits = kFont5x7[glyph][col];
            for (int row = 0; row < 7; ++row) {
                if ((bits & (1u << row)) == 0) continue;
                for (int32_t sy = 0; sy < scale; ++sy)
                    for (int32_t sx = 0; sx < scale; ++sx)
                        PSet(penX + col * scale + sx, y + row * scale + sy, color);
                if (font.Bold)
                    for (int32_t sy = 0; sy < scale; ++sy)
                        PSet(penX + col * scale + scale, y + row * scale + sy, color);
            }
        }
        penX += 6 * scale + (font.Bold ? 1 : 0);
    }
}

void PixelSurface::SaveBMP(const std::string& path) const {
    std::vector<uint8_t> bytes = EncodeBMP(picture_);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    bool ok =
        file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (file != nullptr && std::fclose(file.release()) != 0) ok = false;
    if (!ok) Raise(errPathAccess, "SaveBMP", "Path/File access error: " + path);
}

std::vector<uint8_t> EncodeBMP(const Picture& picture) {
    size_t rowSize = (static_cast<size_t>(picture.Width) * 3 + 3) / 4 * 4;
    size_t dataSize = rowSize * static_cast<size_t>(picture.Height);
    std::vector<uint8_t> out(kFileHeaderSize + kInfoHeaderSize + dataSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, kFileHeaderSize + kInfoHeaderSize);
    Put32(out, 14, kInfoHeaderSize);
    Put32(out, 18, static_cast<uint32_t>(picture.Width));
    Put32(out, 22, static_cast<uint32_t>(picture.Height));
    Put16(out, 26, 1);
    Put16(out, 28, 24);
    Put32(out, 34, static_cast<uint32_t>(dataSize));
    Put32(out, 38, kPixelsPerMetre);
    Put32(out, 42, kPixelsPerMetre);
    for (int32_t y = 0; y < picture.Height; ++y) {
        size_t row = kFileHeaderSize + kInfoHeaderSize +
                     rowSize * static_cast<size_t>(picture.Height - 1 - y);
        for (int32_t x = 0; x < picture.Width; ++x) {
            Color c = picture.At(x, y);
            out[row + 3 * x] = static_cast<uint8_t>(c >> 16);     // blue
            out[row + 3 * x + 1] = static_cast<uint8_t>(c >> 8);  // green
            out[row + 3 * x + 2] = static_cast<uint8_t>(c);       // red
        }
    }
    return out;
}

bool DecodeBMP(const std::vector<uint8_t>& bytes, Picture& out) {
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    uint32_t dataOffset = Get32(bytes, 10);
    uint32_t infoSize = Get32(bytes, 14);
    int32_t width = static_cast<int32_t>(Get32(bytes, 18));
    int32_t height = static_cast<int32_t>(Get32(bytes, 22));
    uint32_t bits = Get16(bytes, 28);
    uint32_t compression = Get32(bytes, 30);
    // Compression 3 (bit fields) is how 32-bit files with the usual masks are often marked.
    if (infoSize < kInfoHeaderSize || width <= 0 || height == 0 || height == INT32_MIN ||
        (bits != 24 && bits != 32) || !(compression == 0 || (compression == 3 && bits == 32)))
        return false;
    bool bottomUp = height > 0;
    int32_t rows = bottomUp ? height : -height;
    if (static_cast<int64_t>(width) * rows > (int64_t{1} << 28)) return false;
    size_t bytesPerPixel = bits / 8;
    size_t rowSize = (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
    if (dataOffset > bytes.size() ||
        (bytes.size() - dataOffset) / rowSize < static_cast<size_t>(rows))
        return false;
    Picture picture;
    picture.Width = width;
    picture.Height = rows;
    picture.Pixels.resize(static_cast<size_t>(width) * rows);
    for (int32_t y = 0; y < rows; ++y) {
        size_t row = dataOffset + rowSize * static_cast<size_t>(bottomUp ? rows - 1 - y : y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = &bytes[row + bytesPerPixel * x];
            picture.Pixels[static_cast<size_t>(y) * width + x] = RGB(p[2], p[1], p[0]);
        }
    }
    out = std::move(picture);
    return true;
}

}  // namespace brisvel::ui
