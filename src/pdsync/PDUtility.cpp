// Four-character codes (creator ids, database types) as numbers and as text.
#include <string>

#include "dlp/Dlp.h"
#include "pdsync/PDDirect.h"

namespace brisvel::pdsync {

std::string PDUtility::CodeToText(int32_t code, int32_t /*unused*/) {
    return dlp::CodeText(static_cast<uint32_t>(code));
}

int32_t PDUtility::TextToCode(const std::string& text) {
    return static_cast<int32_t>(dlp::TextCode(text));
}

}  // namespace brisvel::pdsync
