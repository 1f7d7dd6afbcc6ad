// The clock behind Date::Now(): the program's own tests replace it with a fixed or stepped one.
#pragma once

#include "brisvel/Date.h"

namespace brisvel {

using DateClockFunction = Date (*)();
// Replaces the clock behind Date::Now(); nullptr restores the system's clock.
void SetDateClock(DateClockFunction clock);

}  // namespace brisvel
