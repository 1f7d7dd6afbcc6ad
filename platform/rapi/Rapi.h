// The device interface the program uses to reach a Pocket PC: the connection, the device's files
// and its registry, over the stand-in device attached to this PC (DeviceAttachment.h,
// RapiDevice.h). Names and texts cross as UTF-16; handles are 32-bit; results are the device's:
// BOOL results are non-zero on success, and after a failure CeGetLastError gives the device's
// error (RapiTypes.h) and CeRapiGetError the connection's. Nothing raises.
//
// Without a connection (never started, ended, or its device detached) every call fails and
// CeRapiGetError gives 0x80072775 (the registry calls then give 31). Files are opened without
// sharing unless a sharing mode is given: a second open of a file already open fails with 32.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rapi/RapiTypes.h"

namespace brisvel::rapi {

// Starts connecting to the attached device: E_FAIL at once when none is attached (or it cannot be
// read), E_INVALIDARG for a record whose size is not 12, otherwise S_OK with the record's event
// set. The event is signalled when the device answers; the record's result is then S_OK.
HRESULT CeRapiInitEx(RAPIINIT* init);
HRESULT CeRapiUninit();
HRESULT CeRapiGetError();
uint32_t CeGetLastError();
// Waits for the init event at most `milliseconds`: WAIT_OBJECT_0 once the device has answered,
// WAIT_TIMEOUT when it has not by then, WAIT_FAILED for a handle that is not the event.
uint32_t WaitForRapiEvent(HANDLE event, uint32_t milliseconds);

// Access GENERIC_READ and/or GENERIC_WRITE; dispositions CREATE_NEW (80 when the file exists),
// CREATE_ALWAYS, OPEN_EXISTING (2 when it is missing), OPEN_ALWAYS, TRUNCATE_EXISTING; any other
// access or disposition gives 87, a folder 5. INVALID_HANDLE_VALUE on failure.
HANDLE CeCreateFile(std::u16string_view name, uint32_t access, uint32_t shareMode,
                    const void* security, uint32_t disposition, uint32_t attributes,
                    HANDLE templateFile);
int32_t CeReadFile(HANDLE file, void* buffer, uint32_t count, uint32_t* done, void* overlapped);
// A write that would take the device's files past its storage limit writes nothing (112).
int32_t CeWriteFile(HANDLE file, const void* buffer, uint32_t count, uint32_t* done,
                    void* overlapped);
// The new position's low 32 bits (and the high ones in *high); INVALID_SET_FILE_POINTER on failure
// (131 before the start).
uint32_t CeSetFilePointer(HANDLE file, int32_t distance, int32_t* high, uint32_t method);
int32_t CeSetEndOfFile(HANDLE file);
uint32_t CeGetFileSize(HANDLE file, uint32_t* high);
int32_t CeCloseHandle(HANDLE handle);

int32_t CeDeleteFile(std::u16string_view name);
// A rename or a move to another folder; 183 when the new name exists (other than in case alone).
int32_t CeMoveFile(std::u16string_view oldName, std::u16string_view newName);
int32_t CeCopyFile(std::u16string_view source, std::u16string_view destination,
                   int32_t failIfExists);
// Creates one folder; 183 when it exists, 3 when its parent does not.
int32_t CeCreateDirectory(std::u16string_view path, const void* security);
// Times on the device's clock; a null time is not read (not changed).
int32_t CeGetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written);
int32_t CeSetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                      const FILETIME* written);

// Opens a key below a predefined root or an open key: 0, 2 when it does not exist, 6 for a bad key.
int32_t CeRegOpenKeyEx(HKEY key, std::u16string_view subKey, uint32_t options, uint32_t access,
                       HKEY* result);
// The value's type and size in bytes (text: UTF-16 with its closing 0); with data, its bytes too
// (234 and the size needed when *size is too small).
int32_t CeRegQueryValueEx(HKEY key, std::u16string_view name, uint32_t* reserved, uint32_t* type,
                          uint8_t* data, uint32_t* size);
int32_t CeRegCloseKey(HKEY key);

}  // namespace brisvel::rapi
