// The resource list of a resource database (PRC): 10-byte entries after the header, each with
// the resource's type, id and data offset; a resource runs to the next one's offset, the last to
// the end of the file. Every offset is checked, and the failing entry is named.
#include <string>

#include "brisvel/ByteOrder.h"
#include "pdb/PdbImage.h"

namespace brisvel::pdbtool {
namespace {

using byteorder::LoadBig16;
using byteorder::LoadBig32;
using pdbformat::Hex;

std::string OutsideError(const std::string& what, uint32_t offset, int64_t listEnd,
                         int64_t fileSize) {
    return pdbformat::OffsetError(what, offset, listEnd, fileSize, "resource list");
}

// A block (AppInfo or SortInfo) runs to the next piece, which must not lie before it.
bool Block(const std::string& what, uint32_t offset, int64_t next, int64_t listEnd,
           int64_t fileSize, pdbformat::Extent& out, std::string& error) {
    if (offset == 0) return true;
    if (offset < listEnd || offset > fileSize) {
        error = OutsideError(what, offset, listEnd, fileSize);
        return false;
    }
    if (next < offset) {
        error = what + ": offset " + Hex(offset) + " lies after the next piece at " + Hex(next);
        return false;
    }
    out = {offset, static_cast<uint32_t>(next - offset)};
    return true;
}

}  // namespace

bool DecodeResources(PdbImage& image, std::string& error) {
    const int64_t fileSize = static_cast<int64_t>(image.bytes.size());
    const size_t n = image.header.recordCount;
    const int64_t listEnd = pdbformat::kHeaderSize + int64_t{kResourceEntrySize} * n;
    if (listEnd > fileSize) {
        error = "resource list: " + std::to_string(n) + " entries end at " + Hex(listEnd) +
                ", beyond end of file (" + Hex(fileSize) + ")";
        return false;
    }
    const uint8_t* list = image.bytes.data() + pdbformat::kHeaderSize;
    auto offsetOf = [&](size_t i) {
        return i == n ? fileSize : int64_t{LoadBig32(list + kResourceEntrySize * i + 6)};
    };
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* entry = list + kResourceEntrySize * i;
        const std::string what = "resource " + std::to_string(i + 1);
        const uint32_t offset = LoadBig32(entry + 6);
        if (offset < listEnd || offset > fileSize) {
            error = OutsideError(what, offset, listEnd, fileSize);
            return false;
        }
        const int64_t next = offsetOf(i + 1);
        if (next < offset) {
            error = what + ": offset " + Hex(offset) + " lies after the next piece at " +
                    Hex(next) + " (offsets descend)";
            return false;
        }
        image.resources.push_back({pdbformat::DecodeText(entry, pdbformat::kIdSize),
                                   LoadBig16(entry + 4),
                                   {offset, static_cast<uint32_t>(next - offset)}});
    }
    const pdbformat::Header& h = image.header;
    const int64_t first = offsetOf(0);
    return Block("AppInfo", h.appInfoOffset, h.sortInfoOffset ? h.sortInfoOffset : first, listEnd,
                 fileSize, image.appInfo, error) &&
           Block("SortInfo", h.sortInfoOffset, first, listEnd, fileSize, image.sortInfo, error);
}

}  // namespace brisvel::pdbtool
