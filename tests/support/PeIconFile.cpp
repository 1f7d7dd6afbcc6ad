// Writing PE32 libraries with icon resources and the icon bitmaps they hold.
#include "support/PeIconFile.h"

#include <fstream>
#include <stdexcept>

namespace brisvel::test {

namespace {

using Bytes = std::vector<uint8_t>;

// The value little-endian in width bytes; bytes past its four are 0.
void Put(Bytes& b, size_t at, uint32_t value, int width) {
    // Growth fills the gap with zeros, so fields may be written in any order and a field nobody
    // writes reads as 0.
    if (b.size() < at + width) b.resize(at + width);
    // The test on i also keeps the shift below 32, which would be undefined for a 32-bit value.
    for (int i = 0; i < width; ++i) b[at + i] = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
}

void Append(Bytes& b, uint32_t value, int width) {
    Put(b, b.size(), value, width);
}

size_t RoundUp(size_t n, size_t to) {
    // With to = 32, 33 gives 64, while 32 stays 32 and 0 stays 0.
    return (n + to - 1) / to * to;
}

// The colour bytes of pixel (x, y) of a top-down picture in a bottom-up row of the bitmap.
void PutPixel(Bytes& row, int32_t x, int32_t bits, uint32_t index, ui::Color c) {
    // Up to 8 bits the pixel is the palette index and c is ignored; above that c is stored
    // directly and index is ignored.
    if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0,
        // both in byte 0. The bits are ORed in, so the row must start zeroed.
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
    } else if (bits == 16) {
        // A ui::Color has red in its low byte; each channel keeps its top 5 bits, so 255 becomes
        // 31, and red goes to bits 10 to 14.
        const uint32_t r = (c & 0xFF) >> 3, g = ((c >> 8) & 0xFF) >> 3, b = ((c >> 16) & 0xFF) >> 3;
        Put(row, 2 * static_cast<size_t>(x), (r << 10) | (g << 5) | b, 2);
    } else {
        const size_t at = static_cast<size_t>(x) * (bits / 8);
        // Stored blue, green, red, the reverse of ui::Color. At 32 bits the fourth byte is left
        // for IconBitmap to fill with the opacity.
        row[at] = static_cast<uint8_t>(c >> 16);
        row[at + 1] = static_cast<uint8_t>(c >> 8);
        row[at + 2] = static_cast<uint8_t>(c);
    }
}

}  // namespace

Bytes IconBitmap(int32_t side, ui::Color colour, int32_t bits, ui::Color mark) {
    const uint32_t colours = bits == 8 ? 2 : bits < 8 ? 1u << bits : 0;  // 8 bits: only 2 used
    Bytes b;
    Append(b, 40, 4);
    Append(b, side, 4);
    // An icon's header counts the colour rows and the mask rows together, so a 16-pixel icon says
    // 32.
    Append(b, 2 * side, 4);
    Append(b, 1, 2);
    Append(b, bits, 2);
    Append(b, 0, 4);  // no compression
    Append(b, 0, 4);
    Append(b, 0, 4);
    Append(b, 0, 4);
    // The palette length must be given at 8 bits, because 0 would mean a full 256 entries and a
    // reader would look for the pixels too far on.
    Append(b, bits == 8 ? 2 : 0, 4);
    Append(b, 0, 4);
    for (uint32_t i = 0; i < colours; ++i) {
        const ui::Color c = i == 0 ? colour : i == 1 ? mark : 0;
        // Red and blue change places so that the little-endian bytes come out blue, green, red, 0:
        // pure red 0x0000FF is written as 00 00 FF 00.
        Append(b, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF), 4);
    }
    // Rows are padded to whole 32-bit units: 16 pixels at 4 bits take 8 bytes, 17 pixels take 68
    // bits and so 12 bytes.
    const size_t stride = RoundUp(static_cast<size_t>(side) * bits, 32) / 8;
    // Bitmap rows are stored bottom first, so y runs downwards to keep y = 0 the top row of the
    // picture.
    for (int32_t y = side - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int32_t x = 0; x < side; ++x) {
            const bool isMark = x == 0 && y == 0;
            PutPixel(row, x, bits, isMark ? 1 : 0, isMark ? mark : colour);
            const bool clear = x == side - 1 && y == side - 1;
            if (bits == 32) row[4 * static_cast<size_t>(x) + 3] = clear ? 0 : 255;
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    const size_t maskStride = RoundUp(static_cast<size_t>(side), 32) / 8;
    for (int32_t y = side - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        // A set mask bit means transparent. Only the bottom row, written first, has one: for side
        // 16 it is 0x01 in byte 1.
        if (y == side - 1) row[(side - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((side - 1) % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

namespace {

// In a resource directory entry this bit says that the offset leads to another directory; without
// it the offset leads to a data entry.
constexpr uint32_t kTopBit = 0x80000000u;
constexpr uint32_t kSectionRva = 0x1000;
constexpr size_t kFileAlignment = 0x200;

// nextId carries on from group to group, so the ids match the order in which ResourceTree collects
// the images: after a group of two, the next group starts at 3.
Bytes GroupDirectory(const PeIconGroup& group, uint16_t& nextId) {
    Bytes dir;
    Append(dir, 0, 2);
    Append(dir, 1, 2);
    Append(dir, static_cast<uint32_t>(group.size()), 2);
    for (const PeIconImage& image : group) {
        // The field is one byte, and the format reads 0 as 256.
        Append(dir, image.Side >= 256 ? 0 : image.Side, 1);
        Append(dir, image.Side >= 256 ? 0 : image.Side, 1);
        Append(dir, image.Bits < 8 ? 1u << image.Bits : 0, 1);
        Append(dir, 0, 1);
        Append(dir, 1, 2);
        Append(dir, image.Bits, 2);
        Append(dir, static_cast<uint32_t>(image.Bytes.size()), 4);
        Append(dir, nextId++, 2);
    }
    return dir;
}

// A 16-byte header and 8 bytes per entry; ResourceTree's offsets rely on these sizes. The format
// wants numbered entries in ascending order, which callers must supply.
void Directory(Bytes& t, size_t at, const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
    Put(t, at, 0, 12);
    Put(t, at + 12, 0, 2);
    Put(t, at + 14, static_cast<uint32_t>(entries.size()), 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        Put(t, at + 16 + 8 * i, entries[i].first, 4);
        Put(t, at + 20 + 8 * i, entries[i].second, 4);
    }
}

// The root with the types 3 (images) and 14 (groups), a directory of numbered entries under each,
// one language under each entry, then the data entries and the data, images first.
Bytes ResourceTree(const std::vector<PeIconGroup>& groups) {
    std::vector<Bytes> data;
    for (const PeIconGroup& group : groups)
        for (const PeIconImage& image : group) data.push_back(image.Bytes);
    const size_t images = data.size();
    uint16_t nextId = 1;
    for (const PeIconGroup& group : groups) data.push_back(GroupDirectory(group, nextId));
    // All offsets are fixed before anything is written, since directories point forwards. Two
    // images and one group give typeImages 32, typeGroups 64, languages 88 and dataEntries 160,
    // with the data from 208.
    const size_t typeImages = 16 + 2 * 8;
    const size_t typeGroups = typeImages + 16 + images * 8;
    const size_t languages = typeGroups + 16 + groups.size() * 8;
    const size_t dataEntries = languages + data.size() * 24;
    Bytes t;
    Directory(t, 0, {{3, kTopBit | typeImages}, {14, kTopBit | typeGroups}});
    std::vector<std::pair<uint32_t, uint32_t>> imageEntries, groupEntries;
    for (size_t k = 0; k < data.size(); ++k) {
        const uint32_t language = kTopBit | static_cast<uint32_t>(languages + 24 * k);
        // Numbering starts again at 1 for the groups: with two images, k = 2 becomes group 1.
        if (k < images)
            imageEntries.emplace_back(static_cast<uint32_t>(k + 1), language);
        else
            groupEntries.emplace_back(static_cast<uint32_t>(k - images + 1), language);
        Directory(t, languages + 24 * k, {{0x409, static_cast<uint32_t>(dataEntries + 16 * k)}});
    }
    Directory(t, typeImages, imageEntries);
    Directory(t, typeGroups, groupEntries);
    size_t at = dataEntries + 16 * data.size();
    for (size_t k = 0; k < data.size(); ++k) {
        at = RoundUp(at, 4);
        // Unlike the directory offsets, which count from the root, this is an address in the
        // loaded image: data at 208 is entered as 0x10D0.
        Put(t, dataEntries + 16 * k, static_cast<uint32_t>(kSectionRva + at), 4);
        Put(t, dataEntries + 16 * k + 4, static_cast<uint32_t>(data[k].size()), 4);
        Put(t, dataEntries + 16 * k + 8, 0, 8);
        // Besides the alignment padding, the first pass makes room here for the data entries still
        // to be written; otherwise the insert at the end would land among them.
        t.resize(at);
        t.insert(t.end(), data[k].begin(), data[k].end());
        at = t.size();
    }
    return t;
}

// The fields both forms of the optional header share, at the same offsets.
void PutOptionalCommon(Bytes& b, size_t o, uint32_t treeSize, uint32_t rawSize) {
    Put(b, o + 8, rawSize, 4);  // initialised data
    Put(b, o + 32, 0x1000, 4);  // section alignment
    Put(b, o + 36, kFileAlignment, 4);
    Put(b, o + 40, 4, 2);  // system version 4.0
    Put(b, o + 48, 4, 2);  // subsystem version 4.0
    // The image size covers the headers' page and the section in whole pages: a tree of 0x1234
    // bytes gives 0x3000.
    Put(b, o + 56, static_cast<uint32_t>(kSectionRva + RoundUp(treeSize, 0x1000)), 4);
    Put(b, o + 60, kFileAlignment, 4);  // size of the headers
    Put(b, o + 68, 2, 2);               // a windowed program
}

// PE32: 224 bytes, 32-bit image base and sizes, directories from +96. PE32+: 240 bytes, 64-bit
// ones, directories from +112. Returns the size.
uint16_t PutOptional(Bytes& b, bool plus, uint32_t treeSize, uint32_t rawSize) {
    const size_t o = PeIconLayout::kOptionalHeader;
    Put(b, o, plus ? 0x20B : 0x10B, 2);
    PutOptionalCommon(b, o, treeSize, rawSize);
    const size_t step = plus ? 8 : 4;             // the stack and heap sizes, from +72
    // Only the low four bytes are written; in PE32+ the upper half of this and the stack and heap
    // fields stays 0 from the zeroed buffer.
    Put(b, o + (plus ? 24 : 28), 0x10000000, 4);  // image base
    for (size_t i = 0; i < 4; ++i)                // stack and heap, reserved and committed
        Put(b, o + 72 + i * step, i % 2 == 0 ? 0x100000 : 0x1000, 4);
    const size_t count = plus ? 108 : 92;
    Put(b, o + count, 16, 4);  // directories
    // Directory index 2 is the resource directory; its entry lies at +112 in PE32 and +128 in
    // PE32+.
    Put(b, o + count + 4 + 2 * 8, kSectionRva, 4);
    Put(b, o + count + 4 + 2 * 8 + 4, treeSize, 4);
    return plus ? 240 : 224;
}

void PutHeaders(Bytes& b, bool plus, uint32_t treeSize, uint32_t rawSize) {
    Put(b, 0, 'M' | ('Z' << 8), 2);
    Put(b, 0x3C, PeIconLayout::kPeHeader, 4);
    const size_t pe = PeIconLayout::kPeHeader;
    Put(b, pe, 'P' | ('E' << 8), 4);
    Put(b, pe + 4, plus ? 0x8664 : 0x14C, 2);  // machine: x86-64 or i386
    Put(b, pe + 6, 1, 2);                      // one section
    const uint16_t optional = PutOptional(b, plus, treeSize, rawSize);
    // Readers find the section table by adding this size to the optional header's start: 0x138 for
    // PE32, 0x148 for PE32+.
    Put(b, pe + 20, optional, 2);
    Put(b, pe + 22, plus ? 0x2022 : 0x2102, 2);  // an executable image, a library
    const size_t s = PeIconLayout::kOptionalHeader + optional;
    // Written without Put, so the buffer must already reach this far; the name's last two bytes
    // stay 0.
    for (int i = 0; i < 6; ++i) b[s + i] = static_cast<uint8_t>(".rsrc"[i]);
    Put(b, s + 8, treeSize, 4);
    Put(b, s + 12, kSectionRva, 4);
    Put(b, s + 16, rawSize, 4);
    Put(b, s + 20, PeIconLayout::kResources, 4);
    Put(b, s + 36, 0x40000040, 4);  // initialised data, readable
}

}  // namespace

Bytes PeWithIconGroups(const std::vector<PeIconGroup>& groups, bool pe32Plus) {
    const Bytes tree = ResourceTree(groups);
    const auto rawSize = static_cast<uint32_t>(RoundUp(tree.size(), kFileAlignment));
    // Allocated whole and zeroed first, as PutHeaders leaves many fields unwritten. The headers
    // end below kResources in both forms, so the tree does not overlap them.
    Bytes b(PeIconLayout::kResources + rawSize, 0);
    PutHeaders(b, pe32Plus, static_cast<uint32_t>(tree.size()), rawSize);
    std::copy(tree.begin(), tree.end(), b.begin() + PeIconLayout::kResources);
    return b;
}

Bytes PeWithIcons(const std::vector<ui::Color>& colours) {
    std::vector<PeIconGroup> groups;
    for (ui::Color c : colours)
        groups.push_back({{IconBitmap(16, c, 4, ui::RGB(0, 0, 0)), 16, 4},
                          {IconBitmap(32, c, 32, ui::RGB(255, 255, 255)), 32, 32}});
    return PeWithIconGroups(groups);
}

void WritePeWithIcons(const std::string& path, const std::vector<ui::Color>& colours) {
    const Bytes bytes = PeWithIcons(colours);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the check below also catches a failure of that last
    // write, as well as a failed open.
    out.close();
    if (!out) throw std::runtime_error("cannot write the test library " + path);
}

}  // namespace brisvel::test
