// PDBUtils: stateless conversions between PDB/Palm value types and those a conduit works with:
// unsigned numbers in signed variables, Palm dates, four-character ids, UTF-8 of one character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisvel/Date.h"
#include "brisvel/Export.h"

namespace brisvel {

class BRISVEL_EXPORT PDBUtils {
  public:
    static int32_t UnsignedToLong(const double& Value);
    static double LongToUnsigned(const int32_t& Value);
    static int16_t UnsignedToInteger(const int32_t& Value);
    static int32_t IntegerToUnsigned(const int16_t& Value);
    static Date PalmLongToDate(int32_t d);
    static int32_t DateToPalmLong(Date d);
    static int32_t PalmIDtoLong(const std::string& PalmId);
    static std::string PalmLongtoId(int32_t PalmId);
    static std::vector<uint8_t> ToUTF8(int32_t UTF16);
    static int32_t ToUTF16(const std::vector<uint8_t>& BArray);
    static int32_t UTF8Length(const std::string& stString);
};

}  // namespace brisvel
