// PDBByteStream: a growable byte array with offset-passing readers and writers of the values that
// records, AppInfo and SortInfo blocks hold. Errors: 6 overflow, 9 out of range, 13 type mismatch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brisvel/Currency.h"
#include "brisvel/Enums.h"
#include "brisvel/Variant.h"

namespace brisvel {

class PDBByteStream {
public:
    PDBByteStream() = default;

    bool GlobalByteSwap() const { return globalByteSwap_; }
    void GlobalByteSwap(bool value) { globalByteSwap_ = value; }
    bool UTF8Strings() const { return utf8Strings_; }
    void UTF8Strings(bool value) { utf8Strings_ = value; }
    eDatabaseForType DatabaseFor() const { return databaseFor_; }
    // dftPalmVFS also switches GlobalByteSwap on; other values leave it as it is.
    void DatabaseFor(eDatabaseForType value);

    // A copy of the bytes (empty when never set); setting stores a copy and marks the array set.
    std::vector<uint8_t> ByteArray() const;
    void ByteArray(const std::vector<uint8_t>& bytes);
    // A Variant that does not hold a byte array raises error 13.
    void ByteArray(const Variant& bytes);
    // The bytes without a copy.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    // The highest index of the array (0 when never set or empty): one less than its element count.
    int32_t length() const;
    // Exactly iLength elements, contents kept; below 1 raises error 9.
    void Resize(int32_t iLength);
    // One element holding 0; the set flag is not changed.
    void Clear();

    void ByteToString(std::string& stString, int32_t& iOffSet) const;
    void StringToByte(const std::string& stString, int32_t& iOffSet);
    void ByteToCString(std::string& stString, int32_t& iOffSet) const;
    void CStringToByte(const std::string& stString, int32_t& iOffSet);
    void ByteToFixString(std::string& stString, int32_t& iOffSet, int32_t iLength) const;
    void FixStringToByte(const std::string& stString, int32_t& iOffSet, int32_t iLength);

    void GetByte(uint8_t& stByte, int32_t& iOffSet) const;
    void SetByte(uint8_t stByte, int32_t& iOffSet);
    void ByteToInteger(int16_t& stInteger, int32_t& iOffSet, bool SwapByte = false) const;
    void IntegerToByte(int16_t stInteger, int32_t& iOffSet, bool SwapByte = false);
    void ByteToInt24(int32_t& stLong, int32_t& iOffSet, bool SwapByte = false) const;
    void Int24ToByte(int32_t stLong, int32_t& iOffSet, bool SwapByte = false);
    void ByteToLong(int32_t& stLong, int32_t& iOffSet, bool SwapByte = false) const;
    void LongToByte(int32_t stLong, int32_t& iOffSet, bool SwapByte = false);
    void ByteToDouble(double& stDouble, int32_t& iOffSet, bool SwapByte = false) const;
    void DoubleToByte(double stDouble, int32_t& iOffSet, bool SwapByte = false);
    void ByteToCurrency(Currency& stCurrency, int32_t& iOffSet, bool SwapByte = false) const;
    void CurrencyToByte(Currency stCurrency, int32_t& iOffSet, bool SwapByte = false);
    void ByteToSingle(float& stSingle, int32_t& iOffSet, bool SwapByte = false) const;
    void SingleToByte(float stSingle, int32_t& iOffSet, bool SwapByte = false);

private:
    std::vector<uint8_t> bytes_;
    bool set_ = false;
    bool utf8Strings_ = true;
    bool globalByteSwap_ = false;
    eDatabaseForType databaseFor_ = dftPalmHotSync;
};

}  // namespace brisvel
