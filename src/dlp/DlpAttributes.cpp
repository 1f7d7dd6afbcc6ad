// Record attributes: the wire's flags byte and category byte, and a PDB file's single byte.
#include "dlp/Dlp.h"

namespace brisvel::dlp {

uint8_t PdbAttributes(uint8_t flags, uint8_t category) {
    // A deleted record keeps no category: its low nibble holds the archived flag instead.
    if (flags & kRecDeleted) return static_cast<uint8_t>((flags & 0xF0) | (flags & kRecArchived));
    return static_cast<uint8_t>((flags & 0xF0) | (category & 0x0F));
}

void SplitPdbAttributes(uint8_t pdbAttributes, uint8_t& flags, uint8_t& category) {
    flags = pdbAttributes & 0xF0;
    category = pdbAttributes & 0x0F;
    if (flags & kRecDeleted) {
        flags |= pdbAttributes & kRecArchived;
        category = 0;
    }
}

}  // namespace brisvel::dlp
