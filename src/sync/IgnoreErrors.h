// Runs one step whose failure the caller passes over: a brisvel::Error or any other standard
// exception ends the step and nothing else.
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
