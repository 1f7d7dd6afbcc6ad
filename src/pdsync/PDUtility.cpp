// Four-character codes (creator ids, database types) as numbers and as text.
#include <string>

#include "pdsync/PDDirect.h"

namespace brisvel::pdsync {

std::string PDUtility::CodeToText(int32_t code, int32_t /*unused*/) {
    const auto value = static_cast<uint32_t>(code);
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    return text;
}

int32_t PDUtility::TextToCode(const std::string& text) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
    return static_cast<int32_t>(value);
}

}  // namespace brisvel::pdsync
