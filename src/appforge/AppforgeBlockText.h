// Checked reads of the bytes of an AppForge AppInfo or SORT block, and the text routines of those
// blocks: one Windows-1252 byte per character, texts read up to their first 0 byte and trimmed of
// spaces. Every read checks its position against the block before touching it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brisvel::appforge {

// A read that the block cannot satisfy; its message names the offset and the block size.
class BadBlock : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class BlockReader {
  public:
    explicit BlockReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint8_t U8(size_t at) const;
    // Most significant byte first.
    size_t U16(size_t at) const;
    // A 16-bit position of the layout, which is signed: above 32767 the block is unusable.
    size_t Position(size_t at) const;
    // The text in the `length` bytes at `at`, ending at the first 0 byte.
    std::string FixedText(size_t at, size_t length) const;
    // The text from `at` up to its 0 byte, or to the end of the block when it has none.
    std::string Text(size_t at) const;

  private:
    void Need(size_t at, size_t count) const;

    const std::vector<uint8_t>& bytes_;
};

// The Windows-1252 bytes of a text.
std::string EncodeBlockText(std::string_view text);
// Writes the first `length` bytes of `encoded` at `at`, filling the rest with 0 bytes.
void PutFixedText(std::vector<uint8_t>& bytes, size_t at, size_t length, std::string_view encoded);
// Writes `encoded` and a 0 byte at `at`; returns the offset just past the 0 byte.
size_t PutText(std::vector<uint8_t>& bytes, size_t at, std::string_view encoded);

}  // namespace brisvel::appforge
