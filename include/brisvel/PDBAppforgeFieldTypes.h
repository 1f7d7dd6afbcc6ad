// eFieldTypes: the types of the fields of an AppForge table, with the codes stored in its AppInfo
// block. PDBAppforgeDefinition and PDBAppforgeRecord both use them.
#pragma once

#include <cstdint>

namespace brisvel {

// Bytes a value takes in a record: byte and Boolean 1, integer 2, long, float and date 4,
// double and currency 8, string and signature their text and a terminating 0, invalid none.
enum eFieldTypes : int32_t {
    eInvalidField = 0,
    eByteField = 1,
    eIntegerField = 2,
    eLongField = 3,
    eFloatField = 4,
    eStringField = 5,
    eBooleanField = 6,
    eDateField = 7,
    eDoubleField = 8,
    eCurrencyField = 9,
    eSignatureField = 10,
};

}  // namespace brisvel
