// Enumerations shared across the conduit programming interface.
#pragma once

#include <cstdint>

namespace brisvel {

// The database type of a run, and the target platform of a file system, database or byte stream.
enum eDatabaseForType : int32_t {
    dftPalmHotSync = 0,
    dftPalmVFS = 1,
    dftPocketPC = 2,
    dftSymbian = 3,
    dftWindows = 4,
    dftActiveSync = 5,
};

// Flag bits of a record's attribute byte; its low four bits are the category.
enum eRecordAttribute : int32_t {
    eArchive = 8,
    eSecret = 16,
    eDirty = 64,
    eDelete = 128,
};

enum eDeviceType : int32_t {
    dtHotSync = 0,
    dtActiveSync = 1,
    dtPC = 2,
};

// What a conduit is asked about itself through ISyncNotify::GetConduitInfo.
enum eConduitType : int32_t {
    ctVersion = 0,
    ctCreatorID = 1,
    ctAuthor = 2,
    ctApplicationName = 3,
    ctAppPath = 4,
    ctIcon = 5,
};

}  // namespace brisvel
