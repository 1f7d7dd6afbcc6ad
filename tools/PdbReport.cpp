// brisvel-pdb's output: the header and list of a database for a person or as JSON, and the
// bytes of every record or resource and of the AppInfo and SortInfo blocks.
#include "tools/PdbReport.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "common/Text.h"

namespace brisvel::pdbtool {
namespace {

// Writes a loaded database image to a stream in three forms: a summary for a person, much the same
// facts as JSON, and a hex dump. The image is only read, and no state is kept between calls. The
// summary and the JSON choose the record or the resource list by the image's kind, while the dump
// walks both lists and then the two blocks. A record is described from three parallel lists joined
// by index, and entries are numbered from 1.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string JsonText(const std::string& text) {
    return JsonQuoted(text);
}

// Sixteen bytes a line: the offset, the bytes in hex and as text. Each line is put together from
// tables in a buffer and the whole block written at once.
void HexLines(std::ostream& out, std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    constexpr size_t kPerLine = 16;
    // Two spaces, eight offset digits, a space, three characters a byte, two spaces, the text and
    // a newline: 78 characters for a full line.
    constexpr size_t kLineChars = 2 + 8 + 1 + 3 * kPerLine + 2 + kPerLine + 1;
    // The line count is rounded up, so 20 bytes reserve two lines or 156 characters. Filling with
    // spaces first supplies every gap, and also the empty hex columns of a short last line.
    std::string text((bytes.size() + kPerLine - 1) / kPerLine * kLineChars, ' ');
    char* p = text.data();
    for (size_t at = 0; at < bytes.size(); at += kPerLine) {
        const size_t n = std::min(kPerLine, bytes.size() - at);
        char* line = p;
        // Shift 28 lands in column 2 and shift 0 in column 9, so the highest digit comes first.
        // Only the low 32 bits of the offset are shown.
        for (int shift = 28; shift >= 0; shift -= 4)
            line[2 + 7 - shift / 4] = kDigits[(at >> shift) & 0xF];
        char* hex = line + 2 + 8 + 1;
        char* ascii = hex + 3 * kPerLine + 2;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = bytes[at + i];
            hex[3 * i + 1] = kDigits[b >> 4];
            hex[3 * i + 2] = kDigits[b & 0xF];
            // Bytes outside printable ASCII become a dot, which keeps control characters and
            // newlines out of the layout.
            ascii[i] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
        }
        // A short line ends right after its text, so the next free position moves by less than a
        // full line.
        ascii[n] = '\n';
        p = ascii + n + 1;
    }
    // The length comes from the end pointer, not the buffer: 20 bytes fill 78 + 66 = 144 of the
    // 156 characters. An empty block writes nothing.
    out.write(text.data(), p - text.data());
}

std::string Time(uint32_t seconds) {
    return PalmTime(seconds) + " (" + std::to_string(seconds) + ")";
}

// Offset 0 marks an absent block, whatever its size says; a block with an offset but no bytes is
// shown as "0 bytes".
std::string Block(pdbformat::Extent e) {
    return e.offset == 0 ? std::string("none")
                         : "offset " + Hex(e.offset, 1) + ", " + std::to_string(e.size) + " bytes";
}

// The attribute and unique id lists are read at the record's index without a check, so they must
// be at least as long as the record list.
void RecordRows(const PdbImage& image, std::ostream& out) {
    out << "\n  index      offset      size  attributes  category  unique id  flags\n";
    for (size_t i = 0; i < image.records.size(); ++i) {
        const uint8_t a = image.recordAttributes[i];
        // snprintf would cut a longer row short, newline included. The longest flag text,
        // "deleted, dirty, busy, secret, archive", has 37 characters and leaves room to spare;
        // check this again when a column or flag is added.
        char line[160];
        // The temporary strings behind the c_str() pointers live until this whole statement ends,
        // so they are still valid while snprintf reads them.
        std::snprintf(line, sizeof line, "  %5zu  %10s  %8u        0x%02X  %8s  %9u  %s\n", i + 1,
                      Hex(image.records[i].offset, 1).c_str(), image.records[i].size, a,
                      RecordCategory(a).c_str(), image.uniqueIds[i], RecordFlagNames(a).c_str());
        out << line;
    }
}

void ResourceRows(const PdbImage& image, std::ostream& out) {
    out << "\n  index  type      id      offset      size\n";
    for (size_t i = 0; i < image.resources.size(); ++i) {
        const Resource& r = image.resources[i];
        char line[120];
        // The type is padded to four characters but not cut, so a longer one would push the later
        // columns right.
        std::snprintf(line, sizeof line, "  %5zu  %-4s  %6u  %10s  %8u\n", i + 1, r.type.c_str(),
                      r.id, Hex(r.data.offset, 1).c_str(), r.data.size);
        out << line;
    }
}

}  // namespace

void Info(const PdbImage& image, const std::string& shownPath, std::ostream& out) {
    const pdbformat::Header& h = image.header;
    const bool resources = image.resourceDatabase;
    out << "File:                " << shownPath << "\n"
        << "Kind:                " << (resources ? "resource database" : "record database") << "\n"
        << "Name:                " << h.name << "\n"
        << "Type / creator:      " << h.type << " / " << h.creator << "\n"
        << "Attributes:          " << Hex(h.attributes, 4) << " (" << HeaderFlagNames(h.attributes)
        << ")\n"
        << "Version:             " << h.version << "\n"
        << "Created:             " << Time(h.creationDate) << "\n"
        << "Modified:            " << Time(h.modificationDate) << "\n"
        << "Backed up:           " << Time(h.backupDate) << "\n"
        << "Modification number: " << h.modificationNumber << "\n"
        << "AppInfo:             " << Block(image.appInfo) << "\n"
        << "SortInfo:            " << Block(image.sortInfo) << "\n"
        << "Unique id seed:      " << h.uniqueIdSeed << "\n"
        << "Next record list id: " << h.nextRecordListId << "\n";
    if (resources) {
        out << "Resources:           " << image.resources.size() << "\n";
        // The column titles belong to the row function, so an empty list prints its count and no
        // bare table head.
        if (!image.resources.empty()) ResourceRows(image, out);
    } else {
        out << "Records:             " << image.records.size() << "\n";
        if (!image.records.empty()) RecordRows(image, out);
    }
}

// Numbers go out raw, in decimal, without flag names or formatted times; strings pass through the
// JSON quoting, since a database name may hold characters that JSON must escape.
void InfoJson(const PdbImage& image, std::ostream& out) {
    const pdbformat::Header& h = image.header;
    out << "{\"name\":" << JsonText(h.name) << ",\"attributes\":" << h.attributes
        << ",\"version\":" << h.version << ",\"created\":" << h.creationDate
        << ",\"modified\":" << h.modificationDate << ",\"backup\":" << h.backupDate
        << ",\"modificationNumber\":" << h.modificationNumber
        << ",\"appInfoOffset\":" << image.appInfo.offset
        << ",\"appInfoSize\":" << image.appInfo.size
        << ",\"sortInfoOffset\":" << image.sortInfo.offset
        << ",\"sortInfoSize\":" << image.sortInfo.size << ",\"type\":" << JsonText(h.type)
        << ",\"creator\":" << JsonText(h.creator) << ",\"uniqueIdSeed\":" << h.uniqueIdSeed
        << ",\"nextRecordListId\":" << h.nextRecordListId;
    if (image.resourceDatabase) {
        out << ",\"resourceCount\":" << image.resources.size() << ",\"resources\":[";
        for (size_t i = 0; i < image.resources.size(); ++i) {
            const Resource& r = image.resources[i];
            out << (i > 0 ? "," : "") << "{\"index\":" << i + 1 << ",\"type\":" << JsonText(r.type)
                << ",\"id\":" << r.id << ",\"offset\":" << r.data.offset
                << ",\"size\":" << r.data.size << "}";
        }
    } else {
        out << ",\"recordCount\":" << image.records.size() << ",\"records\":[";
        for (size_t i = 0; i < image.records.size(); ++i) {
            // The attribute byte is widened because a stream prints a uint8_t as a character: 0x40
            // would come out as "@" instead of 64.
            out << (i > 0 ? "," : "") << "{\"index\":" << i + 1
                << ",\"offset\":" << image.records[i].offset
                << ",\"size\":" << image.records[i].size
                << ",\"attributes\":" << unsigned{image.recordAttributes[i]}
                << ",\"uniqueId\":" << image.uniqueIds[i] << "}";
        }
    }
    // Both branches leave an array open, so this one line closes it and the outer object in either
    // case.
    out << "]}\n";
}

// The database kind is not consulted: each list is printed for whatever it holds, and an empty one
// adds nothing.
void Dump(const PdbImage& image, std::ostream& out) {
    for (size_t i = 0; i < image.records.size(); ++i) {
        const uint8_t a = image.recordAttributes[i];
        out << "Record " << i + 1 << "  id " << image.uniqueIds[i] << "  attributes " << Hex(a, 2)
            << " (" << RecordFlagNames(a) << "; category " << RecordCategory(a) << ")  size "
            << image.records[i].size << "\n";
        HexLines(out, image.Bytes(image.records[i]));
    }
    for (size_t i = 0; i < image.resources.size(); ++i) {
        const Resource& r = image.resources[i];
        out << "Resource " << i + 1 << "  type " << r.type << "  id " << r.id << "  size "
            << r.data.size << "\n";
        HexLines(out, image.Bytes(r.data));
    }
    for (const auto& [name, extent] :
         {std::pair{"AppInfo", image.appInfo}, std::pair{"SortInfo", image.sortInfo}}) {
        out << name;
        // Without an offset there is no block to read, so its bytes are not asked for.
        if (extent.offset == 0) {
            out << "  none\n";
            continue;
        }
        out << "  size " << extent.size << "\n";
        HexLines(out, image.Bytes(extent));
    }
}

}  // namespace brisvel::pdbtool
