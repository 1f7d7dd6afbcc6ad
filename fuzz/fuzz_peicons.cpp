// Fuzz target for the icon reader of executables and libraries: the input is a PE file in memory.
// Every group icon it lists is read, each of its images decoded and scaled to both sizes drawn.
// A read may fail with a message, never crash or read outside the input; a decoded picture must
// be whole (as many pixels as its size says) and no larger than an icon may be.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "setup/IconPicture.h"
#include "setup/PeIcons.h"

namespace {

using namespace brisvel;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckWhole(const ui::Picture& p, int32_t width, int32_t height) {
    Check(p.Width == width && p.Height == height);
    Check(p.Pixels.size() == static_cast<size_t>(width) * height);
    Check(p.Alpha.empty() || p.Alpha.size() == p.Pixels.size());
}

void DecodeImage(const std::vector<uint8_t>& bytes) {
    ui::Picture picture;
    std::string message;
    if (iconpicture::IsPng(bytes) || !iconpicture::DecodeIconBitmap(bytes, picture, message))
        return;
    Check(picture.Width >= 1 && picture.Width <= iconpicture::kMaxSide);
    Check(picture.Height >= 1 && picture.Height <= iconpicture::kMaxSide);
    CheckWhole(picture, picture.Width, picture.Height);
    for (int32_t side : {16, 32}) CheckWhole(iconpicture::Scale(picture, side, side), side, side);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    peicons::MemorySource source(std::span<const uint8_t>(data, size));
    peicons::PeResources resources;
    std::string message;
    if (!resources.Open(source, message)) {
        Check(!message.empty());
        return 0;
    }
    // A few groups are enough to reach every path; the count itself costs nothing.
    for (int32_t g = 0; g < resources.GroupCount() && g < 8; ++g) {
        std::vector<peicons::IconImageEntry> entries;
        if (!resources.GroupEntries(g, entries, message)) continue;
        Check(!entries.empty());
        Check(iconpicture::BestEntry(entries, 32) < entries.size());
        for (size_t e = 0; e < entries.size() && e < 8; ++e) {
            std::vector<uint8_t> bytes;
            if (!resources.IconImage(entries[e].Id, bytes, message)) continue;
            Check(bytes.size() <= peicons::kMaxImageBytes);
            DecodeImage(bytes);
        }
    }
    return 0;
}
