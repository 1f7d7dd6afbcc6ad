// A writer of small Windows libraries (PE32 DLL images) whose only content is a resource section
// with group icons, for the tests of the icon reader and of the windows that show such icons.
// It is written from the file format's description and shares no code with the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/UiServices.h"

namespace brisvel::test {

// One image of a group icon: its bytes (an icon bitmap, or a PNG file) and what the group's
// directory says of it.
struct PeIconImage {
    std::vector<uint8_t> Bytes;
    int32_t Side = 32;
    int32_t Bits = 32;
};
using PeIconGroup = std::vector<PeIconImage>;

// Where the writer puts things, for tests that damage them.
struct PeIconLayout {
    static constexpr size_t kPeHeader = 0x40;        // "PE\0\0", then the COFF header
    static constexpr size_t kOptionalHeader = 0x58;  // PE32; resource directory at +112
    static constexpr size_t kSectionTable = 0x138;   // one section, ".rsrc" (PE32)
    static constexpr size_t kResources = 0x200;      // the resource tree's root directory
};

// A square icon bitmap of side pixels with bits per pixel (1, 4, 8, 16, 24 or 32): all of it
// `colour`, but for the top-left pixel, which is `mark`, and the bottom-right one, which the mask
// (and, at 32 bits, the opacity) makes transparent. At 16 bits the colours are cut to 5 bits.
std::vector<uint8_t> IconBitmap(int32_t side, ui::Color colour, int32_t bits = 32,
                                ui::Color mark = ui::RGB(255, 255, 255));
// The library's bytes: the groups in order (numbered from 1), their images numbered from 1 in
// the order they appear. A 32-bit image (PE32) unless pe32Plus asks for a 64-bit one (PE32+).
std::vector<uint8_t> PeWithIconGroups(const std::vector<PeIconGroup>& groups,
                                      bool pe32Plus = false);
// One group per colour, each with a 16 x 16 image at 4 bits whose top-left pixel is black and a
// 32 x 32 image at 32 bits whose top-left pixel is white.
std::vector<uint8_t> PeWithIcons(const std::vector<ui::Color>& colours);
void WritePeWithIcons(const std::string& path, const std::vector<ui::Color>& colours);

}  // namespace brisvel::test
