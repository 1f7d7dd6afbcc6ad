// The AppForge field types as one table: for each type the bytes a field takes in a record and how
// its value is decoded, converted, encoded, read and set. PDBAppforgeDefinition and
// PDBAppforgeRecord look a field's row up by its type instead of switching over the types.
#pragma once

#include <cstdint>
#include <string>

#include "brisvel/PDBAppforgeFieldTypes.h"
#include "brisvel/PDBByteStream.h"
#include "brisvel/Variant.h"

namespace brisvel::appforge {

struct FieldTraits {
    eFieldTypes type;
    // Bytes the field takes in a record, as the minimum record size counts them. A text field
    // (string, signature) takes its text's UTF-8 bytes besides: `size` is its terminator.
    int32_t size;
    bool text = false;
    // For the number types (date among them): the text an empty field is encoded as, and holds
    // once encoded. Null for the others, whose empty fields encode as they are.
    const char* emptyText = nullptr;

    // Reads the field's value at `at` into its text form and advances `at` past it; the stream's
    // errors pass through.
    void (*decode)(const PDBByteStream& stream, int32_t& at, std::string& text);
    // The value that encode writes, from the field's text; 13 or 6 when the text does not convert.
    Variant (*convert)(const std::string& text, int16_t field);
    // Writes a value that convert made at `at` and advances `at` past it.
    void (*encode)(PDBByteStream& stream, const Variant& value, int32_t& at);
    // The field's value as PDBAppforgeRecord::Value reads it from the field's text.
    Variant (*get)(const std::string& text, int16_t field);
    // Stores the text PDBAppforgeRecord::Value sets from a Variant that holds a value.
    void (*set)(const Variant& value, std::string& text);
};

// The row of the type. A code that names no type (above eSignatureField, or negative) takes the
// row of eInvalidField: no bytes, no value, and a set that leaves the field alone.
const FieldTraits& TraitsOf(eFieldTypes type);

}  // namespace brisvel::appforge
