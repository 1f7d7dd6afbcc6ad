// The PDB structures' own decoders: each reads its fields from the front of a view and advances
// it past them, and refuses a view too short for it by name, leaving the view and itself as they
// were; the layout refuses a prefix that holds less than the file it describes.
#include "pdb/PDBFormat.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/PdbTestFiles.h"

namespace brisvel::pdbtest {
namespace {

using namespace pdbformat;

// Two records after the header, the list and the filler: data at 96 and 98.
const Bytes kFile = Build(
    Layout{.name = "Format", .seed = 9, .records = {{{1, 2}, 0x4A, 0x010203}, {{3}, 0x10, 7}}});

TEST(PDBFormat, StructuresDecodeFromTheFrontOfTheViewAndAdvanceIt) {
    std::span<const uint8_t> in(kFile);
    std::string error;
    Header h;
    ASSERT_TRUE(h.DecodeFrom(in, error)) << error;
    EXPECT_EQ(h.name, "Format");
    EXPECT_EQ(h.type, "DATA");
    EXPECT_EQ(h.modificationDate, 0xB0000100u);
    EXPECT_EQ(h.uniqueIdSeed, 9u);
    EXPECT_EQ(h.recordCount, 2);
    EXPECT_EQ(in.size(), kFile.size() - kHeaderSize);
    Entry e;
    ASSERT_TRUE(e.DecodeFrom(in, error)) << error;
    EXPECT_EQ(e.offset, 96u);
    EXPECT_EQ(e.attributes, 0x4A);
    EXPECT_EQ(e.uniqueId, 0x010203u);
    ASSERT_TRUE(e.DecodeFrom(in, error)) << error;
    EXPECT_EQ(e.offset, 98u);
    EXPECT_EQ(in.size(), kFile.size() - kHeaderSize - 2 * kEntrySize);
    EXPECT_EQ(error, "");
}

TEST(PDBFormat, AViewTooShortIsRefusedAndLeftAlone) {
    Header h;
    h.name = "kept";
    Entry e;
    e.offset = 5;
    using Decode = std::function<bool(std::span<const uint8_t>&, std::string&)>;
    const struct {
        const char* name;
        int32_t size;
        Decode decode;
        std::function<bool()> unchanged;
    } cases[] = {
        {"header", kHeaderSize, [&](auto& in, auto& error) { return h.DecodeFrom(in, error); },
         [&] { return h.name == "kept"; }},
        {"record entry", kEntrySize, [&](auto& in, auto& error) { return e.DecodeFrom(in, error); },
         [&] { return e.offset == 5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::span<const uint8_t> in(kFile.data(), static_cast<size_t>(c.size) - 1);
        std::string error;
        EXPECT_FALSE(c.decode(in, error));
        EXPECT_EQ(
            error.rfind(std::string(c.name) + ": " + std::to_string(c.size - 1) + " bytes", 0), 0u)
            << error;
        EXPECT_EQ(in.size(), static_cast<size_t>(c.size) - 1);
        EXPECT_TRUE(c.unchanged());
    }
}

TEST(PDBFormat, ALayoutPrefixShorterThanTheFileNeedsIsRefused) {
    const auto fileSize = static_cast<int64_t>(kFile.size());
    const struct {
        size_t prefix;
        const char* error;
    } cases[] = {
        {0, "header: 0 bytes, fewer than the 78 of a header"},
        {77, "header: 77 bytes"},
        {kHeaderSize + kEntrySize, "record list: 2 entries end at 0x5E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const Bytes prefix(kFile.begin(), kFile.begin() + static_cast<std::ptrdiff_t>(c.prefix));
        pdbformat::Layout layout;
        std::string error;
        EXPECT_FALSE(DecodeLayout(prefix, fileSize, layout, error));
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    const Bytes prefix(kFile.begin(), kFile.begin() + kHeaderSize + 2 * kEntrySize);
    pdbformat::Layout layout;
    std::string error;
    ASSERT_TRUE(DecodeLayout(prefix, fileSize, layout, error)) << error;
    EXPECT_EQ(layout.RecordSize(0), 2u);
    EXPECT_EQ(layout.RecordSize(1), 1u);
}

}  // namespace
}  // namespace brisvel::pdbtest
