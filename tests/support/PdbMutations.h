// Named damage to the bytes of a PDB file for the corruption tests: each helper returns the bytes
// with one header or record-list field set, or the file cut, at the places and widths the engine's
// own layout gives, so that a row of a table reads as what it does to the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdb/PDBFormat.h"
#include "support/PdbTestFiles.h"

namespace brisvel::pdbtest {

// The first `length` bytes.
[[nodiscard]] inline Bytes CutAt(const Bytes& bytes, size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

[[nodiscard]] inline Bytes SetAttributes(Bytes bytes, uint32_t attributes) {
    PutBig(bytes, pdbformat::kAttributesAt, attributes, sizeof(pdbformat::Header::attributes));
    return bytes;
}

[[nodiscard]] inline Bytes SetAppInfoOffset(Bytes bytes, uint32_t offset) {
    PutBig(bytes, pdbformat::kAppInfoOffsetAt, offset, sizeof(pdbformat::Header::appInfoOffset));
    return bytes;
}

[[nodiscard]] inline Bytes SetSortInfoOffset(Bytes bytes, uint32_t offset) {
    PutBig(bytes, pdbformat::kSortInfoOffsetAt, offset, sizeof(pdbformat::Header::sortInfoOffset));
    return bytes;
}

[[nodiscard]] inline Bytes SetRecordCount(Bytes bytes, uint32_t count) {
    PutBig(bytes, pdbformat::kRecordCountAt, count, sizeof(pdbformat::Header::recordCount));
    return bytes;
}

// The data offset in the list entry of `record`, which counts from 1 as the engine's indexes and
// its errors do.
[[nodiscard]] inline Bytes SetRecordOffset(Bytes bytes, int32_t record, uint32_t offset) {
    const int32_t entry = pdbformat::kHeaderSize + pdbformat::kEntrySize * (record - 1);
    PutBig(bytes, static_cast<size_t>(entry), offset, sizeof(pdbformat::Entry::offset));
    return bytes;
}

}  // namespace brisvel::pdbtest
