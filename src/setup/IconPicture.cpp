// Decoding icon bitmaps into pictures and fitting them to a size.
#include "setup/IconPicture.h"
#include "brisvel/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace brisvel::iconpicture {

namespace {

// Turns the bytes of an icon bitmap into a picture of colours and opacities, and fits pictures to
// a wanted size. DecodeIconBitmap first has ReadLayout check the header and work out where
// palette, image and mask start; PixelOf then indexes the bytes without checking the image's
// bounds again, so it must not run on a layout that was refused. BestEntry chooses among the
// images of a group before one is decoded, while Scale and OnCanvas work on finished pictures and
// return new ones. The functions share no state.
constexpr size_t kInfoHeaderSize = 40;

using byteorder::LoadLittle16;
using byteorder::LoadLittle32;

// Rounds a row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, so 12 bytes.
size_t Stride(int32_t width, int32_t bits) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
}

// Palette, image and mask are byte offsets from the start of the bitmap; colours counts palette
// entries. The values hold only after ReadLayout returned true.
struct Layout {
    int32_t width = 0, height = 0, bits = 0;
    size_t palette = 0, colours = 0, image = 0, mask = 0;
};

bool ReadLayout(std::span<const uint8_t> b, Layout& l, std::string& message) {
    // The size test must come first, since the loads after it read from the header.
    if (b.size() < kInfoHeaderSize || LoadLittle32(&b[0]) < kInfoHeaderSize ||
        LoadLittle32(&b[0]) > b.size()) {
        message = "bitmap header: not a BITMAPINFOHEADER";
        return false;
    }
    l.width = static_cast<int32_t>(LoadLittle32(&b[4]));
    const auto doubled = static_cast<int32_t>(LoadLittle32(&b[8]));
    // The stored height counts image and mask together, so 64 means 32 rows. A negative height
    // stays below 1 here and is refused by the size check.
    l.height = doubled / 2;
    l.bits = LoadLittle16(&b[14]);
    const uint32_t compression = LoadLittle32(&b[16]);
    const uint32_t used = LoadLittle32(&b[32]);
    // These limits also keep the size sums below small: at most 256 x 256 pixels of 4 bytes,
    // 262144 bytes of image.
    if (l.width < 1 || l.width > kMaxSide || l.height < 1 || l.height > kMaxSide) {
        message = "bitmap header: size " + std::to_string(l.width) + " x " +
                  std::to_string(doubled) + " is not an icon's";
        return false;
    }
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32) {
        message = "bitmap header: " + std::to_string(l.bits) + " bits per pixel";
        return false;
    }
    if (compression != 0) {
        message = "bitmap header: compression " + std::to_string(compression) + " is not read";
        return false;
    }
    const size_t most = l.bits <= 8 ? size_t{1} << l.bits : 0;
    // With 4 bits most is 16: a used of 10 gives 10 colours, while 0 or 16 and above give 16.
    // Above 8 bits most is 0, so no palette is counted.
    l.colours = used != 0 && used < most ? used : most;
    l.palette = LoadLittle32(&b[0]);
    l.image = l.palette + 4 * l.colours;
    l.mask = l.image + Stride(l.width, l.bits) * static_cast<size_t>(l.height);
    // Only the image has to fit; a missing mask is dealt with in DecodeIconBitmap. A 32 x 32 image
    // of 4 bits with a 40-byte header has its palette at 40, image at 104 and mask at 616.
    if (l.mask > b.size()) {
        message = "bitmap: " + std::to_string(b.size()) + " bytes, the image needs " +
                  std::to_string(l.mask);
        return false;
    }
    return true;
}

// The colour and opacity of pixel x of a bottom-up row.
void PixelOf(std::span<const uint8_t> b, const Layout& l, const uint8_t* row, int32_t x,
             ui::Color& colour, uint8_t& alpha) {
    alpha = 255;
    if (l.bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(l.bits);
        // The leftmost pixel sits in the highest bits. With 4 bits, x = 3 starts at bit 12: byte
        // 1, shift 0, the low half.
        const unsigned shift = 8 - l.bits - bit % 8;
        const size_t index = (row[bit / 8] >> shift) & ((1u << l.bits) - 1);
        // An index past a shortened palette gives black instead of reading image bytes as a
        // colour.
        const uint8_t* p = index < l.colours ? &b[l.palette + 4 * index] : nullptr;
        colour = p != nullptr ? ui::RGB(p[2], p[1], p[0]) : 0;
    } else if (l.bits == 16) {
        const uint16_t v = LoadLittle16(row + 2 * x);
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255
        // and 0 stays 0.
        auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
        colour = ui::RGB(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
    } else {
        const uint8_t* p = row + static_cast<size_t>(x) * (l.bits / 8);
        colour = ui::RGB(p[2], p[1], p[0]);
        if (l.bits == 32) alpha = p[3];
    }
}

}  // namespace

bool IsPng(std::span<const uint8_t> bytes) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

bool PngSize(std::span<const uint8_t> bytes, int32_t& width, int32_t& height) {
    // Signature (8), then the IHDR chunk: length (4), "IHDR", width and height (4 each,
    // big-endian).
    if (!IsPng(bytes) || bytes.size() < 24 || std::memcmp(&bytes[12], "IHDR", 4) != 0) return false;
    auto big = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
               static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    // Capped so that a width of 2^31 or more does not turn negative in the signed result.
    width = static_cast<int32_t>(std::min<uint32_t>(big(16), 0x7FFFFFFF));
    height = static_cast<int32_t>(std::min<uint32_t>(big(20), 0x7FFFFFFF));
    return true;
}

bool DecodeIconBitmap(std::span<const uint8_t> b, ui::Picture& out, std::string& message) {
    Layout l;
    // On failure out is left as it was and message is already filled in.
    if (!ReadLayout(b, l, message)) return false;
    const size_t stride = Stride(l.width, l.bits);
    const size_t maskStride = Stride(l.width, 1);
    // Some writers leave the mask out; their images are opaque.
    const bool hasMask = l.mask + maskStride * static_cast<size_t>(l.height) <= b.size();
    out = ui::Picture{l.width, l.height, {}, {}};
    out.Pixels.resize(static_cast<size_t>(l.width) * l.height);
    out.Alpha.resize(out.Pixels.size());
    bool anyAlpha = false;
    for (int32_t y = 0; y < l.height; ++y) {
        // Rows are stored from the bottom up, so the top row of a 32-row picture is stored row 31.
        const size_t up = static_cast<size_t>(l.height - 1 - y);
        const uint8_t* row = &b[l.image + up * stride];
        for (int32_t x = 0; x < l.width; ++x) {
            const size_t i = static_cast<size_t>(y) * l.width + x;
            PixelOf(b, l, row, x, out.Pixels[i], out.Alpha[i]);
            anyAlpha = anyAlpha || out.Alpha[i] != 0;
        }
    }
    // A 32-bit image with its opacity all zero is one written before images had opacity.
    const bool useMask = l.bits != 32 || !anyAlpha;
    // Replaces the opacity of every pixel with 0 or 255 from the mask, or with 255 throughout when
    // there is no mask. A 32-bit image with any opacity of its own skips this pass and keeps its
    // finer values.
    for (int32_t y = 0; y < l.height && useMask; ++y) {
        const uint8_t* row =
            hasMask ? &b[l.mask + static_cast<size_t>(l.height - 1 - y) * maskStride] : nullptr;
        for (int32_t x = 0; x < l.width; ++x) {
            // The highest bit is the leftmost pixel: x = 10 is bit 5 of byte 1.
            const bool clear = row != nullptr && ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
            out.Alpha[static_cast<size_t>(y) * l.width + x] = clear ? 0 : 255;
        }
    }
    return true;
}

size_t BestEntry(const std::vector<peicons::IconImageEntry>& entries, int32_t side) {
    size_t best = 0;
    // The lower pair wins, rank before distance. For side 24, sizes 16, 32 and 48 score (2, -16),
    // (1, 32) and (1, 48), so 32 is taken. Negating the bit count puts the deepest exact match
    // first.
    auto score = [side](const peicons::IconImageEntry& e) {
        const int32_t size = std::max(e.Width, e.Height);
        // Exact first, then larger (smallest first), then smaller (largest first).
        const int32_t rank = size == side ? 0 : size > side ? 1 : 2;
        const int32_t distance = size == side ? -e.BitCount : size > side ? size : -size;
        return std::pair{rank, distance};
    };
    // The strict comparison in this loop keeps the earlier entry on a tie.
    for (size_t i = 1; i < entries.size(); ++i)
        if (score(entries[i]) < score(entries[best])) best = i;
    return best;
}

ui::Picture Scale(const ui::Picture& picture, int32_t width, int32_t height) {
    if (picture.Width == width && picture.Height == height) return picture;
    ui::Picture out{width, height, {}, {}};
    out.Pixels.resize(static_cast<size_t>(width) * height);
    out.Alpha.resize(out.Pixels.size());
    if (picture.Width <= 0 || picture.Height <= 0) return out;  // nothing to show: transparent
    const bool hasAlpha = picture.Alpha.size() == picture.Pixels.size();
    for (int32_t y = 0; y < height; ++y) {
        const int32_t y0 = y * picture.Height / height;
        // Each target pixel takes a block of whole source pixels. From 48 to 32 rows, row 0 takes
        // source row 0 and row 1 takes rows 1 and 2. When enlarging, the range could be empty, so
        // the max keeps one row in it and count below is never 0.
        const int32_t y1 = std::max(y0 + 1, (y + 1) * picture.Height / height);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = x * picture.Width / width;
            const int32_t x1 = std::max(x0 + 1, (x + 1) * picture.Width / width);
            uint64_t sum[3] = {0, 0, 0}, weight = 0, count = 0;
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx) {
                    const size_t i = static_cast<size_t>(sy) * picture.Width + sx;
                    const uint32_t a = hasAlpha ? picture.Alpha[i] : 255;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += ((picture.Pixels[i] >> (8 * c)) & 0xFF) * a;
                    weight += a;
                    ++count;
                }
            const size_t o = static_cast<size_t>(y) * width + x;
            // Opacity is a plain average over the block, but colour is weighted by it: a red
            // opaque pixel beside a fully transparent one gives pure red at opacity 127, not a
            // darkened red.
            out.Alpha[o] = static_cast<uint8_t>(weight / count);
            // A fully transparent block has no weight to divide by; its colour stays 0.
            if (weight != 0)
                out.Pixels[o] = ui::RGB(static_cast<uint32_t>(sum[0] / weight),
                                        static_cast<uint32_t>(sum[1] / weight),
                                        static_cast<uint32_t>(sum[2] / weight));
        }
    }
    return out;
}

ui::Picture OnCanvas(const ui::Picture& icon, int32_t width, int32_t height) {
    // The canvas grows to hold a larger icon, so nothing is cropped: a 48-wide icon asked onto 32
    // gets a canvas 48 wide.
    ui::Picture out{std::max(width, icon.Width), std::max(height, icon.Height), {}, {}};
    out.Pixels.assign(static_cast<size_t>(out.Width) * out.Height, 0);
    out.Alpha.assign(out.Pixels.size(), 0);
    const bool hasAlpha = icon.Alpha.size() == icon.Pixels.size();
    for (int32_t y = 0; y < icon.Height; ++y)
        for (int32_t x = 0; x < icon.Width; ++x) {
            const size_t from = static_cast<size_t>(y) * icon.Width + x;
            // Source and target rows differ in length, hence two indexes: the first pixel of row 1
            // of a 16-wide icon moves from 16 to 32 on a 32-wide canvas.
            const size_t to = static_cast<size_t>(y) * out.Width + x;
            out.Pixels[to] = icon.Pixels[from];
            out.Alpha[to] = hasAlpha ? icon.Alpha[from] : 255;
        }
    return out;
}

}  // namespace brisvel::iconpicture
