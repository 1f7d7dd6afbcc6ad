// cRegRAPI: reads the connected device's name from its registry.
#pragma once

#include <string>

namespace brisvel {

class cRegRAPI {
  public:
    // HKEY_LOCAL_MACHINE\Ident "Name" on the device: its text, or a number's signed decimal text;
    // "Unknown" when the key or value is missing, of another type, or cannot be read. A text whose
    // reported size is 0 raises error 5.
    std::string DeviceName() const;
};

}  // namespace brisvel
