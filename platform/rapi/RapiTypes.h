// The numbers and records of the device interface: handles, access and creation flags, file
// times, the connection's init record, the device's error codes and the connection's results.
#pragma once

#include <cstdint>

#include "platform/registry/RegistryStore.h"

namespace brisvel::rapi {

// Handles are 32-bit: file handles, opened registry keys and the init event share one numbering.
using HANDLE = int32_t;
using HRESULT = int32_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;
// Registry keys and roots as the registry store numbers them.
using platform::HKEY;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

// CeCreateFile: access, creation disposition, attributes.
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

// CeSetFilePointer: where a move counts from; the result of a failed move.
inline constexpr uint32_t FILE_BEGIN = 0;
inline constexpr uint32_t FILE_CURRENT = 1;
inline constexpr uint32_t FILE_END = 2;
inline constexpr uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;

// A file time: 100-nanosecond intervals since 1601-01-01 00:00 UTC, in two 32-bit halves.
struct FILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

// The record CeRapiInitEx fills: its size (12), the event it signals when the attempt is over,
// and the outcome (0 = connected).
struct RAPIINIT {
    uint32_t cbSize = 0;
    HANDLE heRapiInit = 0;
    HRESULT hrRapiInit = 0;
};
static_assert(sizeof(RAPIINIT) == 12);

// The device's error codes (CeGetLastError) and registry results.
inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;  // a folder, a link, or a right not asked for
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_GEN_FAILURE = 31;  // any other failure of the PC's file system
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_DISK_FULL = 112;
inline constexpr uint32_t ERROR_NEGATIVE_SEEK = 131;
inline constexpr uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr uint32_t ERROR_MORE_DATA = 234;

// Registry value types the device holds.
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_DWORD = 4;

// The connection's results (CeRapiInitEx, the init record, CeRapiGetError).
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);  // no device attached
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT kConnectionClosed = static_cast<HRESULT>(0x80072775u);

// WaitForRapiEvent.
inline constexpr uint32_t WAIT_OBJECT_0 = 0;
inline constexpr uint32_t WAIT_TIMEOUT = 0x102;
inline constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

}  // namespace brisvel::rapi
