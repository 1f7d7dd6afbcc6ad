// Reading the group icons of a PE file out of its resource tree, every field checked.
#include "setup/PeIcons.h"
#include "brisvel/ByteOrder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace brisvel::peicons {

namespace {

// Finds the icons of a PE file by walking its headers and resource tree, reading through a
// ByteSource that is either memory or a file. PeResources::Open must succeed first: it loads the
// section table, locates the tree and notes the directory of each group icon and that of the icon
// images. GroupEntries then lists the images of one group, and the id in an entry is what
// IconImage takes to fetch the bytes. Tree offsets pass through ReadTree and image addresses
// through ReadRva, which check the bounds before the source is read. Failures return false with
// the reason in message.
constexpr uint32_t kDosMagicOffset = 0x00;
constexpr uint32_t kPeOffsetField = 0x3C;
constexpr size_t kCoffSize = 20;
constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
constexpr uint32_t kResourceDirectory = 2;
constexpr size_t kSectionSize = 40;
constexpr size_t kDirectorySize = 16;
constexpr size_t kEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr size_t kGroupHeaderSize = 6;
constexpr size_t kGroupEntrySize = 14;
// In a resource directory entry this bit of the offset marks a subdirectory; the other bits are
// the offset from the start of the tree. Without it the offset leads to a data entry.
constexpr uint32_t kTopBit = 0x80000000u;
constexpr uint32_t kTypeIconImage = 3;
constexpr uint32_t kTypeGroupIcon = 14;

using byteorder::LoadLittle16;
using byteorder::LoadLittle32;

std::string Hex(uint64_t value) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The loop runs at least once so that 0 prints as 0x0; digits come lowest first and are put in
    // front.
    do {
        out.insert(out.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + out;
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, size_t length, uint8_t* out) const {
    // Comparing with the bytes left, rather than adding offset and length, cannot overflow: of 100
    // bytes, offset 90 leaves 10, so a length of 20 is refused.
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    if (length != 0) std::memcpy(out, bytes_.data() + offset, length);
    return true;
}

bool FileSource::Open(const std::string& path, std::string& message) {
    // Without waiting: a pipe or a device in the file's place must not hold the reader up.
    fd_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!fd_.Valid() || ::fstat(fd_.Get(), &info) != 0) {
        // The text is made before Reset, because closing the descriptor may change errno.
        message = path + ": " + std::strerror(errno);
        fd_.Reset();
        return false;
    }
    // The non-blocking open lets a pipe get this far; it is turned away here, before its size or
    // content is used.
    if (!S_ISREG(info.st_mode)) {
        message = path + ": not a regular file";
        fd_.Reset();
        return false;
    }
    // ReadAt checks against this size, taken once at opening.
    size_ = static_cast<uint64_t>(info.st_size);
    return true;
}

bool FileSource::ReadAt(uint64_t offset, size_t length, uint8_t* out) const {
    if (!fd_.Valid() || offset > size_ || length > size_ - offset) return false;
    size_t done = 0;
    // pread may deliver less than asked, so the loop goes on from what has arrived. It succeeds
    // only with the whole length; on failure out may be partly filled.
    while (done < length) {
        ssize_t got =
            ::pread(fd_.Get(), out + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file became shorter
        done += static_cast<size_t>(got);
    }
    return true;
}

bool PeResources::Open(const ByteSource& source, std::string& message) {
    // Only the address is kept, so the source must outlive the later GroupEntries and IconImage
    // calls.
    source_ = &source;
    sections_.clear();
    groups_.clear();
    hasImages_ = false;
    if (!ReadHeaders(message)) return false;
    // A file without resources opens successfully with no groups, so callers must check the group
    // count.
    if (treeSize_ == 0) return true;  // no resources
    std::vector<Entry> types;
    if (!ReadDirectory(0, types, "resource types", message)) return false;
    for (const Entry& type : types) {
        if (type.Id != kTypeGroupIcon && type.Id != kTypeIconImage) continue;
        if ((type.Offset & kTopBit) == 0) {
            message = "resource type " + std::to_string(type.Id) + ": not a directory";
            return false;
        }
        if (type.Id == kTypeIconImage) {
            // The image directory is only noted here; IconImage reads it when an image is wanted.
            hasImages_ = true;
            imagesDir_ = type.Offset & ~kTopBit;
            continue;
        }
        std::vector<Entry> names;
        if (!ReadDirectory(type.Offset & ~kTopBit, names, "group icons", message)) return false;
        for (const Entry& name : names) {
            if ((name.Offset & kTopBit) == 0) {
                message = "group icon " + std::to_string(groups_.size()) + ": not a directory";
                return false;
            }
            // The position in groups_ is the index GroupEntries takes, so the order of the file's
            // directory must be kept.
            groups_.push_back(name.Offset & ~kTopBit);
        }
    }
    return true;
}

bool PeResources::ReadHeaders(std::string& message) {
    // 64 bytes reach just to the end of the PE offset field, which takes the four bytes from 0x3C.
    std::array<uint8_t, 64> dos{};
    if (!source_->ReadAt(kDosMagicOffset, dos.size(), dos.data()) || dos[0] != 'M' ||
        dos[1] != 'Z') {
        message = "DOS header: no \"MZ\" signature";
        return false;
    }
    const uint32_t pe = LoadLittle32(&dos[kPeOffsetField]);
    std::array<uint8_t, 4 + kCoffSize> head{};
    if (!source_->ReadAt(pe, head.size(), head.data())) {
        message = "PE header at " + Hex(pe) + ": beyond the end of the file";
        return false;
    }
    if (std::memcmp(head.data(), "PE\0\0", 4) != 0) {
        message = "PE header at " + Hex(pe) + ": no \"PE\" signature";
        return false;
    }
    const uint16_t sectionCount = LoadLittle16(&head[6]);
    const uint16_t optionalSize = LoadLittle16(&head[20]);
    // Summed in 64 bits, as a PE offset near the top of 32 bits would wrap round.
    const uint64_t optional = uint64_t{pe} + head.size();
    std::vector<uint8_t> opt(optionalSize);
    // At least the two bytes of the magic must be there before it is loaded.
    if (optionalSize < 2 || !source_->ReadAt(optional, opt.size(), opt.data())) {
        message = "optional header: size " + std::to_string(optionalSize) + " does not fit";
        return false;
    }
    const uint16_t magic = LoadLittle16(opt.data());
    if (magic != kPe32 && magic != kPe32Plus) {
        message = "optional header: magic " + Hex(magic) + " is neither PE32 nor PE32+";
        return false;
    }
    // PE32+ has wider fields, which move the directory count from 92 to 108. The resource
    // directory's address is therefore at 96 + 16 = 112 in PE32 and at 128 in PE32+.
    const size_t countAt = magic == kPe32 ? 92 : 108;
    const size_t dirsAt = countAt + 4;
    treeRva_ = treeSize_ = 0;
    // The header must both announce the resource directory and be long enough to hold it.
    // Otherwise address and size stay 0, which Open takes as no resources.
    if (opt.size() >= dirsAt && LoadLittle32(&opt[countAt]) > kResourceDirectory &&
        opt.size() >= dirsAt + (kResourceDirectory + 1) * 8) {
        treeRva_ = LoadLittle32(&opt[dirsAt + kResourceDirectory * 8]);
        treeSize_ = LoadLittle32(&opt[dirsAt + kResourceDirectory * 8 + 4]);
    }
    std::vector<uint8_t> table(size_t{sectionCount} * kSectionSize);
    // The section table starts after the optional header's declared size, not after the part
    // understood here.
    if (!source_->ReadAt(optional + optionalSize, table.size(), table.data())) {
        message = "section table: " + std::to_string(sectionCount) +
                  " sections reach beyond the end of the file";
        return false;
    }
    for (size_t i = 0; i < sectionCount; ++i) {
        const uint8_t* s = &table[i * kSectionSize];
        Section section{LoadLittle32(s + 12), LoadLittle32(s + 8), LoadLittle32(s + 20),
                        LoadLittle32(s + 16)};
        // With no size in memory given, the size in the file stands in, or ReadRva would find no
        // address in the section.
        if (section.Extent == 0) section.Extent = section.FileSize;
        sections_.push_back(section);
    }
    return true;
}

// Reads bytes at an address of the loaded image: only those the file holds (not the zeros a
// section is padded with in memory).
bool PeResources::ReadRva(uint64_t rva, size_t length, uint8_t* out) const {
    for (const Section& s : sections_) {
        if (rva < s.Address || rva - s.Address >= s.Extent) continue;
        const uint64_t inside = rva - s.Address;
        // The range must lie within both the section and its file bytes. With Extent 0x800 and
        // FileSize 0x600, 0x100 bytes from 0x500 inside are read, but 0x101 are refused. A read
        // never runs on into the next section.
        if (length > s.Extent - inside || inside + length > s.FileSize) return false;
        return source_->ReadAt(uint64_t{s.FileOffset} + inside, length, out);
    }
    return false;
}

bool PeResources::ReadTree(uint32_t offset, size_t length, uint8_t* out) const {
    if (offset > treeSize_ || length > treeSize_ - offset) return false;
    return ReadRva(uint64_t{treeRva_} + offset, length, out);
}

bool PeResources::ReadDirectory(uint32_t offset, std::vector<Entry>& entries,
                                const std::string& what, std::string& message) const {
    std::array<uint8_t, kDirectorySize> head{};
    if (!ReadTree(offset, head.size(), head.data())) {
        message = what + ": directory at " + Hex(offset) + " is outside the resources";
        return false;
    }
    // The header counts named and numbered entries separately; they follow each other in one
    // array.
    const size_t count = size_t{LoadLittle16(&head[12])} + LoadLittle16(&head[14]);
    std::vector<uint8_t> raw(count * kEntrySize);
    // The first read proved that the header lies inside the tree, so adding its size to offset
    // cannot wrap.
    if (!ReadTree(offset + kDirectorySize, raw.size(), raw.data())) {
        message = what + ": " + std::to_string(count) + " entries at " + Hex(offset) +
                  " reach outside the resources";
        return false;
    }
    entries.clear();
    for (size_t i = 0; i < count; ++i)
        entries.push_back(
            {LoadLittle32(&raw[i * kEntrySize]), LoadLittle32(&raw[i * kEntrySize + 4])});
    return true;
}

// The data of the first language of a resource.
bool PeResources::ReadData(uint32_t languageDir, const std::string& what,
                           std::vector<uint8_t>& bytes, std::string& message) const {
    std::vector<Entry> languages;
    if (!ReadDirectory(languageDir, languages, what, message)) return false;
    // Only the first language is used, and it must lead to a data entry, not to another directory.
    if (languages.empty() || (languages[0].Offset & kTopBit) != 0) {
        message = what + ": no data entry";
        return false;
    }
    std::array<uint8_t, kDataEntrySize> entry{};
    if (!ReadTree(languages[0].Offset, entry.size(), entry.data())) {
        message =
            what + ": data entry at " + Hex(languages[0].Offset) + " is outside the resources";
        return false;
    }
    const uint32_t rva = LoadLittle32(&entry[0]);
    const uint32_t size = LoadLittle32(&entry[4]);
    // Checked before the resize, so a size field in the file cannot demand a huge allocation.
    if (size > kMaxImageBytes) {
        message = what + ": " + std::to_string(size) + " bytes is too large";
        return false;
    }
    bytes.resize(size);
    // The data entry gives an address in the loaded image, not an offset in the tree, hence
    // ReadRva here.
    if (!ReadRva(rva, size, bytes.data())) {
        message =
            what + ": " + std::to_string(size) + " bytes at " + Hex(rva) + " are not in the file";
        return false;
    }
    return true;
}

bool PeResources::GroupEntries(int32_t index, std::vector<IconImageEntry>& entries,
                               std::string& message) const {
    const std::string what = "group icon " + std::to_string(index);
    if (index < 0 || index >= GroupCount()) {
        message = what + ": the file has " + std::to_string(GroupCount()) + " group icons";
        return false;
    }
    std::vector<uint8_t> group;
    if (!ReadData(groups_[static_cast<size_t>(index)], what, group, message)) return false;
    if (group.size() < kGroupHeaderSize || LoadLittle16(&group[0]) != 0 ||
        LoadLittle16(&group[2]) != 1) {
        message = what + ": not an icon directory";
        return false;
    }
    const size_t count = LoadLittle16(&group[4]);
    // Three images need 6 + 3 * 14 = 48 bytes; checking once here covers the entry reads in the
    // loop.
    if (count == 0 || group.size() < kGroupHeaderSize + count * kGroupEntrySize) {
        message = what + ": " + std::to_string(count) + " images do not fit in " +
                  std::to_string(group.size()) + " bytes";
        return false;
    }
    entries.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &group[kGroupHeaderSize + i * kGroupEntrySize];
        // Width and height are single bytes, so 256 does not fit and is stored as 0. The number at
        // offset 12 is the resource id of the image.
        entries.push_back({e[0] == 0 ? 256 : e[0], e[1] == 0 ? 256 : e[1], LoadLittle16(e + 6),
                           LoadLittle16(e + 12)});
    }
    return true;
}

bool PeResources::IconImage(uint16_t id, std::vector<uint8_t>& bytes, std::string& message) const {
    const std::string what = "icon image " + std::to_string(id);
    std::vector<Entry> images;
    // imagesDir_ means something only when Open found an image directory.
    if (!hasImages_) {
        message = what + ": the file has no icon images";
        return false;
    }
    // The directory is read again on each call, and the first entry with the id decides the
    // result.
    if (!ReadDirectory(imagesDir_, images, "icon images", message)) return false;
    for (const Entry& image : images) {
        if (image.Id != id) continue;
        if ((image.Offset & kTopBit) == 0) {
            message = what + ": not a directory";
            return false;
        }
        return ReadData(image.Offset & ~kTopBit, what, bytes, message);
    }
    message = what + ": not in the file";
    return false;
}

}  // namespace brisvel::peicons
