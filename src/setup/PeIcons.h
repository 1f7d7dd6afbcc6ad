// The icon resources of a Windows executable or library (a PE file), read as untrusted data: the
// headers and the section table locate the resource tree, whose group-icon entries list the images
// of each icon. Every offset and size is checked before it is used, nothing recurses, and every
// loop is bounded by a 16-bit count of the file.
//
// Layout (offsets in bytes, all numbers little-endian):
//   DOS header      +0x00 "MZ"; +0x3C offset of the PE header (32 bits)
//   PE header       +0 "PE\0\0"; COFF header from +4 (20 bytes): +6 section count, +20 size of
//                   the optional header, which starts at +24
//   optional header +0 magic 0x10B (PE32) or 0x20B (PE32+); directory count at +92 (+108);
//                   directories from +96 (+112), 8 bytes each (RVA, size); number 2 is resources
//   section entry   40 bytes: +8 virtual size, +12 virtual address (RVA), +16 size of its data
//                   in the file, +20 offset of that data in the file
//   resource dir    16 bytes: +12 count of named entries, +14 count of numbered entries; then the
//                   entries, 8 bytes each: +0 number (or, top bit set, offset of a name), +4 offset
//                   of a data entry (or, top bit set, of a subdirectory), relative to the tree
//   data entry      16 bytes: +0 RVA of the data, +4 its size
//   levels          type (3 icon image, 14 group icon) / name or number / language
//   group icon      +0 reserved 0, +2 type 1, +4 count; then 14-byte entries: +0 width, +1 height
//                   (0 for 256), +6 bit count, +8 size of the image, +12 number of its icon image
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/UniqueFd.h"

namespace brisvel::peicons {

// The bytes of a file, read at offsets; a read that is not wholly inside the file fails.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    virtual bool ReadAt(uint64_t offset, size_t length, uint8_t* out) const = 0;
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, size_t length, uint8_t* out) const override;

  private:
    std::span<const uint8_t> bytes_;
};

class FileSource : public ByteSource {
  public:
    // False, with the reason in message, when the file cannot be opened to read.
    bool Open(const std::string& path, std::string& message);
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, size_t length, uint8_t* out) const override;

  private:
    UniqueFd fd_;
    uint64_t size_ = 0;
};

// One image of a group icon, as the group lists it.
struct IconImageEntry {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitCount = 0;
    uint16_t Id = 0;  // the number of its icon-image resource
};

// The largest icon image read (a 256 x 256 image with 32 bits takes about 270 KB).
inline constexpr size_t kMaxImageBytes = 4 * 1024 * 1024;

// The group icons of a PE file, in the order of its resource tree. Each call returns false with a
// message that names the field that failed; the source must outlive the object.
class PeResources {
  public:
    // Reads the headers and the list of group icons. A file without resources, or without group
    // icons, opens with no groups.
    bool Open(const ByteSource& source, std::string& message);
    int32_t GroupCount() const { return static_cast<int32_t>(groups_.size()); }
    // The image list of group index (0 to GroupCount - 1).
    bool GroupEntries(int32_t index, std::vector<IconImageEntry>& entries,
                      std::string& message) const;
    // The bytes of the icon image numbered id: a device-independent bitmap or a PNG file.
    bool IconImage(uint16_t id, std::vector<uint8_t>& bytes, std::string& message) const;

  private:
    struct Section {
        uint32_t Address, Extent, FileOffset, FileSize;
    };
    struct Entry {
        uint32_t Id;      // number, or name offset with the top bit
        uint32_t Offset;  // data entry, or subdirectory with the top bit
    };

    bool ReadHeaders(std::string& message);
    bool ReadRva(uint64_t rva, size_t length, uint8_t* out) const;
    bool ReadTree(uint32_t offset, size_t length, uint8_t* out) const;
    bool ReadDirectory(uint32_t offset, std::vector<Entry>& entries, const std::string& what,
                       std::string& message) const;
    bool ReadData(uint32_t languageDir, const std::string& what, std::vector<uint8_t>& bytes,
                  std::string& message) const;

    const ByteSource* source_ = nullptr;
    std::vector<Section> sections_;
    uint32_t treeRva_ = 0;
    uint32_t treeSize_ = 0;
    std::vector<uint32_t> groups_;  // the language directory of each group icon
    bool hasImages_ = false;
    uint32_t imagesDir_ = 0;  // the directory of the icon images by number
};

}  // namespace brisvel::peicons
