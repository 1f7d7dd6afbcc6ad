// Runs one step whose failure is passed over by design (a failure the caller's documented
// behaviour is to go on after): a brisvel::Error or any other standard exception ends the step
// and nothing else. Returns whether the step got through.
//
// Everything the program and its conduits raise derives from std::exception, so `...` is not
// caught: anything else thrown here is a fault in the program, not a failure of the step, and it
// rises to where it can be seen. Code that a module supplies may throw anything; the host calls
// it through platform/com/ComponentCall.h, which turns such a throw into a brisvel::Error first.
#pragma once

#include <exception>

#include "brisvel/Error.h"

namespace brisvel {

template <class Step>
bool IgnoreErrors(Step&& step) {
    try {
        step();
        return true;
    } catch (const Error&) {
    } catch (const std::exception&) {
    }
    return false;
}

}  // namespace brisvel
