// UTF-8 text as Unicode code points and the case rules of the system: sync index keys, application
// ids and switch names compare without regard to case by these rules (UpperCase of a key is how the
// sync index holds it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "brisvel/Export.h"

namespace brisvel {

// The code points of a UTF-8 text; a malformed byte becomes U+FFFD.
BRISVEL_EXPORT std::u32string DecodeUtf8(std::string_view text);
BRISVEL_EXPORT std::string EncodeUtf8(std::u32string_view codePoints);
// Number of code points ("characters") of a UTF-8 text.
BRISVEL_EXPORT size_t CharCount(std::string_view text);

// Upper and lower case of every letter (Unicode simple case mapping).
BRISVEL_EXPORT char32_t UpperChar(char32_t c);
BRISVEL_EXPORT char32_t LowerChar(char32_t c);
BRISVEL_EXPORT std::string UpperCase(std::string_view text);
BRISVEL_EXPORT std::string LowerCase(std::string_view text);
// Comparison without regard to case.
BRISVEL_EXPORT bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace brisvel
