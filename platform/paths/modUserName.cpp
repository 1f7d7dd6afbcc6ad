// The current user's name from the host.
#include "platform/paths/modUserName.h"

#include "common/Text.h"
#include "platform/paths/Paths.h"

namespace brisvel::modUserName {

std::string CurrentUserName() {
    constexpr size_t kBufferChars = 257;  // including the terminating NUL
    std::string name;
    if (!platform::SystemUserName(name) || CharCount(name) >= kBufferChars) return "<unknown>";
    return name;
}

}  // namespace brisvel::modUserName
