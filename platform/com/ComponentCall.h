// The host's side of the module boundary: the host calls code that a component supplies (a
// module's entry point and create function, a class's factory, a conduit's members) through
// CallComponent, because that code may throw what the host does not know. A brisvel::Error or
// another std::exception passes on as it is; anything else becomes a brisvel::Error
// (errApplication, source, notAnError), so that the host's handlers need know only those types.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "brisvel/Error.h"

namespace brisvel::platform {

// The description of what a conduit's member threw when it was not an exception.
inline constexpr const char* kConduitNotAnError =
    "the conduit failed with an exception that is not an error";

template <class Call>
decltype(auto) CallComponent(Call&& call, const std::string& source,
                             const std::string& notAnError) {
    try {
        return std::forward<Call>(call)();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        Raise(errApplication, source, notAnError);
    }
}

}  // namespace brisvel::platform
