// The exception type, the standard texts of the error numbers and the shown form of an error.
#include "brisvel/Error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace brisvel {

// Gives failures one exception type with a number, a source and a description, and supplies the
// numbers and texts for it. Raise throws what it is given, and the constructor replaces an empty
// description by the standard one, so a number and a source are enough. RaiseErrno translates a
// system error code into one of these numbers but keeps the system's own text and the path.
Error::Error(int32_t number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {
    // Looks at the member, because the parameter has already been moved from.
    if (description_.empty()) description_ = StandardDescription(number_);
}

std::string StandardDescription(int32_t number) {
    switch (number) {
        case errInvalidCall:
            return "Invalid procedure call or argument";
        case errOverflow:
            return "Overflow";
        case errSubscript:
            return "Subscript out of range";
        case errTypeMismatch:
            return "Type mismatch";
        case errFileNotFound:
            return "File not found";
        case errDeviceIo:
            return "Device I/O error";
        case errDiskFull:
            return "Disk full";
        case errPermission:
            return "Permission denied";
        case errPathAccess:
            return "Path/File access error";
        case errObjectNotSet:
            return "Object variable or With block variable not set";
        case errCantCreate:
            return "ActiveX component can't create object";
        case errDuplicateKey:
            return "This key is already associated with an element of this collection";
        default:
            // A number without a standard text gives an empty string, so such an error keeps an
            // empty description unless its raiser supplies one.
            return {};
    }
}

int32_t ErrorNumberOfErrno(int err) {
    // Several system codes share one number: an exhausted quota counts as a full disk, and a
    // read-only file system as a refused permission. Codes not listed become a device error, so
    // there is always a number to raise.
    switch (err) {
        case ENOENT:
            return errFileNotFound;
        case ENOSPC:
        case EDQUOT:
            return errDiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return errPermission;
        default:
            return errDeviceIo;
    }
}

void RaiseErrno(const std::string& source, const std::string& what, const std::string& path,
                int err) {
    // The code comes in as an argument because building these strings could change errno before it
    // was read.
    throw Error(ErrorNumberOfErrno(err), source, what + " " + path + ": " + std::strerror(err));
}

std::string Describe(const Error& error) {
    return std::to_string(error.Number()) + " (" + error.Source() + ") " + error.Description();
}

void Raise(int32_t number, const std::string& source, const std::string& description) {
    throw Error(number, source, description);
}

}  // namespace brisvel
