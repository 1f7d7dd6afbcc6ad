// The one exception type of Brisvel: an error number, the source that raised it and a description.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "brisvel/Export.h"

namespace brisvel {

// Error numbers used across the system.
enum ErrorNumber : int32_t {
    errInvalidCall = 5,     // "Invalid procedure call or argument"
    errOverflow = 6,        // "Overflow"
    errSubscript = 9,       // "Subscript out of range"
    errTypeMismatch = 13,   // "Type mismatch"
    errFileNotFound = 53,   // "File not found"
    errDeviceIo = 57,       // "Device I/O error"
    errDiskFull = 61,       // "Disk full"
    errPermission = 70,     // "Permission denied"
    errPathAccess = 75,     // "Path/File access error"
    errObjectNotSet = 91,   // "Object variable or With block variable not set"
    errCantCreate = 429,    // "ActiveX component can't create object"
    errDuplicateKey = 457,  // "This key is already associated with an element of this collection"
    errApplication = 1001,  // the program's own errors
};

class BRISVEL_EXPORT Error : public std::exception {
  public:
    Error(int32_t number, std::string source, std::string description);

    int32_t Number() const noexcept { return number_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& Description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    int32_t number_;
    std::string source_;
    std::string description_;
};

// The standard text of an error number; empty for a number without one.
BRISVEL_EXPORT std::string StandardDescription(int32_t number);

// The error number of a failed system call's errno: 53 for a missing file, 61 for a full disk,
// 70 for a refused access, 57 for any other.
BRISVEL_EXPORT int32_t ErrorNumberOfErrno(int err);
// Throws the error of a failed system call: "<what> <path>: <the system's text>".
[[noreturn]] BRISVEL_EXPORT void RaiseErrno(const std::string& source, const std::string& what,
                                            const std::string& path, int err);

// An error the way the program shows it: "<number> (<source>) <description>", as in
// "5 (MyConduit) Bad data". Callers put their own words before it ("Conduit Error: ").
BRISVEL_EXPORT std::string Describe(const Error& error);

// Throws Error; an empty description takes the standard text of the number.
[[noreturn]] BRISVEL_EXPORT void Raise(int32_t number, const std::string& source = {},
                                       const std::string& description = {});

}  // namespace brisvel
