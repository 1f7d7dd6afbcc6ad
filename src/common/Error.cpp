// The exception type and the standard texts of the error numbers.
#include "brisvel/Error.h"

#include <utility>

namespace brisvel {

Error::Error(int32_t number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {
    if (description_.empty()) description_ = StandardDescription(number_);
}

std::string StandardDescription(int32_t number) {
    switch (number) {
        case errInvalidCall: return "Invalid procedure call or argument";
        case errOverflow: return "Overflow";
        case errSubscript: return "Subscript out of range";
        case errTypeMismatch: return "Type mismatch";
        case errFileNotFound: return "File not found";
        case errObjectNotSet: return "Object variable or With block variable not set";
        case errCantCreate: return "ActiveX component can't create object";
        case errDuplicateKey:
            return "This key is already associated with an element of this collection";
        default: return {};
    }
}

void Raise(int32_t number, const std::string& source, const std::string& description) {
    throw Error(number, source, description);
}

}  // namespace brisvel
