// UTF-16 text as names and texts cross the device interface, to and from our UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace brisvel::rapi {

std::u16string ToUtf16(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string FromUtf16(std::u16string_view utf16);

}  // namespace brisvel::rapi
