// A PDB or PRC file read whole from exactly the path given: a record database decoded by the
// engine's checked layout reader, or a resource database whose resource list is decoded here.
// brisvel-pdb shows what it reads; the HotSync install sends it to the handheld.
//
// Resource entry, kResourceEntrySize bytes each, directly after the 78-byte header:
//
//   offset  size  field
//   ------  ----  ------------------------------------------------------------------------------
//        0     4  resource type, 4 characters
//        4     2  resource id
//        6     4  offset of the resource's data in the file
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdb/PDBFormat.h"

namespace brisvel::pdbtool {

constexpr int32_t kResourceEntrySize = 10;

struct Resource {
    std::string type;
    uint16_t id = 0;
    pdbformat::Extent data;
};

struct PdbImage {
    std::string path;  // as the user gave it, for messages
    std::vector<uint8_t> bytes;
    bool resourceDatabase = false;
    pdbformat::Header header;
    pdbformat::Extent appInfo, sortInfo;
    std::vector<pdbformat::Extent> records;  // record databases
    std::vector<uint8_t> recordAttributes;
    std::vector<uint32_t> uniqueIds;
    std::vector<Resource> resources;  // resource databases

    std::span<const uint8_t> Bytes(pdbformat::Extent e) const {
        return std::span<const uint8_t>(bytes).subspan(e.offset, e.size);
    }
};

// Reads and decodes the file at `path` (no name is added to it). False with one line that names
// the file and says why: missing, a folder, unreadable, or which field of the layout is wrong.
bool LoadPdbImage(const std::string& path, PdbImage& image, std::string& error);

// Decodes the resource list of `image.bytes`, whose header is already in `image.header`.
bool DecodeResources(PdbImage& image, std::string& error);

}  // namespace brisvel::pdbtool
