// PDBByteStream: a growable byte array with offset-passing readers and writers of the values that
// records, AppInfo and SortInfo blocks hold. Errors: 6 overflow, 9 out of range, 13 type mismatch.
//
// Length model: length() is the highest index of the array, not its element count. A writer that
// needs room grows the array so that its highest index is the offset just past the value written,
// so a stream filled from offset 0 keeps one spare zero element at its end and length() equals the
// bytes written; SetByte grows only to the offset it stores at (no spare element).
//
// Byte order of the numbers: the effective flag is SwapByte XOR GlobalByteSwap.
//   | values                          | width | effective false | effective true |
//   | Integer, Long, Single, Double,  | 2/4/8 | least first     | most first     |
//   | Currency                        |       |                 |                |
//   | Int24 (0 to 16 777 215)         | 3     | most first      | least first    |
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "brisvel/ByteOrder.h"
#include "brisvel/Currency.h"
#include "brisvel/Enums.h"
#include "brisvel/Export.h"
#include "brisvel/Variant.h"

namespace brisvel {

class BRISVEL_EXPORT PDBByteStream {
  public:
    PDBByteStream() = default;

    bool GlobalByteSwap() const { return swapMask_ != 0; }
    void GlobalByteSwap(bool value) { swapMask_ = value ? ~size_t{0} : 0; }
    // Texts travel as UTF-8 unless this is set to false. A handheld's own applications read
    // their records in the Windows-1252 code page: set UTF8Strings(false) for those records.
    bool UTF8Strings() const { return utf8Strings_; }
    void UTF8Strings(bool value) { utf8Strings_ = value; }
    eDatabaseForType DatabaseFor() const { return databaseFor_; }
    // dftPalmVFS also switches GlobalByteSwap on; other values leave it as it is.
    void DatabaseFor(eDatabaseForType value);

    // A copy of the bytes (empty when never set); setting stores a copy and marks the array set.
    std::vector<uint8_t> ByteArray() const;
    void ByteArray(const std::vector<uint8_t>& bytes);
    // The same without a copy: the stream takes the vector's elements.
    void ByteArray(std::vector<uint8_t>&& bytes);
    // The same from bytes held elsewhere, into the stream's own storage when it is large enough
    // (a loop that reads record after record into one stream allocates once).
    void ByteArray(std::span<const uint8_t> bytes) {
        bytes_.assign(bytes.begin(), bytes.end());
        size_ = bytes_.size();
        set_ = true;
    }
    // A Variant that does not hold a byte array raises error 13.
    void ByteArray(const Variant& bytes);
    // The bytes without a copy (valid until the stream changes).
    const std::vector<uint8_t>& Bytes() const {
        if (bytes_.size() != size_) bytes_.resize(size_);  // drops the zero reserve
        return bytes_;
    }

    // The highest index of the array (0 when never set or empty): one less than its element count.
    int32_t length() const { return set_ && size_ > 0 ? static_cast<int32_t>(size_ - 1) : 0; }
    // Exactly iLength elements, contents kept; below 1 raises error 9.
    void Resize(int32_t iLength);
    // One element holding 0; the set flag is not changed.
    void Clear();

    // Zero-terminated text; with UTF8Strings, ANSI codes above 128 travel as two UTF-8 bytes.
    // Reading stops at a zero byte or the end of the array; a never-set stream reads as "".
    void ByteToString(std::string& stString, int32_t& iOffSet) const;
    void StringToByte(const std::string& stString, int32_t& iOffSet);
    // Counted text: a length byte (255: a 16-bit length follows), then the ANSI bytes.
    void ByteToCString(std::string& stString, int32_t& iOffSet) const;
    void CStringToByte(const std::string& stString, int32_t& iOffSet);
    // A field of exactly iLength ANSI bytes: cut to iLength, padded with zeros; never UTF-8.
    void ByteToFixString(std::string& stString, int32_t& iOffSet, int32_t iLength) const;
    void FixStringToByte(const std::string& stString, int32_t& iOffSet, int32_t iLength);

    void GetByte(uint8_t& stByte, int32_t& iOffSet) const {
        stByte = static_cast<uint8_t>(Read(iOffSet, 1, false));
    }
    void SetByte(uint8_t stByte, int32_t& iOffSet) { Write(stByte, iOffSet, 1, false, false); }
    void ByteToInteger(int16_t& stInteger, int32_t& iOffSet, bool SwapByte = false) const {
        stInteger = static_cast<int16_t>(Read(iOffSet, 2, SwapByte));
    }
    void IntegerToByte(int16_t stInteger, int32_t& iOffSet, bool SwapByte = false) {
        Write(static_cast<uint16_t>(stInteger), iOffSet, 2, MostFirst(SwapByte));
    }
    void ByteToInt24(int32_t& stLong, int32_t& iOffSet, bool SwapByte = false) const {
        stLong = static_cast<int32_t>(Read(iOffSet, 3, !SwapByte));
    }
    // Values outside 0 to 16 777 215 raise error 6 before anything is written.
    void Int24ToByte(int32_t stLong, int32_t& iOffSet, bool SwapByte = false) {
        if (stLong < 0 || stLong > kInt24Max) RaiseInt24Overflow(stLong);
        Write(static_cast<uint32_t>(stLong), iOffSet, 3, !MostFirst(SwapByte));
    }
    void ByteToLong(int32_t& stLong, int32_t& iOffSet, bool SwapByte = false) const {
        stLong = static_cast<int32_t>(Read(iOffSet, 4, SwapByte));
    }
    void LongToByte(int32_t stLong, int32_t& iOffSet, bool SwapByte = false) {
        Write(static_cast<uint32_t>(stLong), iOffSet, 4, MostFirst(SwapByte));
    }
    void ByteToDouble(double& stDouble, int32_t& iOffSet, bool SwapByte = false) const {
        stDouble = std::bit_cast<double>(Read(iOffSet, 8, SwapByte));
    }
    void DoubleToByte(double stDouble, int32_t& iOffSet, bool SwapByte = false) {
        Write(std::bit_cast<uint64_t>(stDouble), iOffSet, 8, MostFirst(SwapByte));
    }
    void ByteToCurrency(Currency& stCurrency, int32_t& iOffSet, bool SwapByte = false) const {
        stCurrency = Currency::FromRaw(static_cast<int64_t>(Read(iOffSet, 8, SwapByte)));
    }
    void CurrencyToByte(Currency stCurrency, int32_t& iOffSet, bool SwapByte = false) {
        Write(static_cast<uint64_t>(stCurrency.Raw()), iOffSet, 8, MostFirst(SwapByte));
    }
    void ByteToSingle(float& stSingle, int32_t& iOffSet, bool SwapByte = false) const {
        stSingle = std::bit_cast<float>(static_cast<uint32_t>(Read(iOffSet, 4, SwapByte)));
    }
    void SingleToByte(float stSingle, int32_t& iOffSet, bool SwapByte = false) {
        Write(std::bit_cast<uint32_t>(stSingle), iOffSet, 4, MostFirst(SwapByte));
    }

  private:
    static constexpr int32_t kInt24Max = 0xFFFFFF;
    // No read ends beyond this: the offset after it must fit in 32 bits. An offset that is
    // negative, read as unsigned, lies beyond it.
    static constexpr size_t kReadLimit = INT32_MAX;

    // True when the numbers of width 2, 4 and 8 go most significant byte first.
    bool MostFirst(bool swapByte) const { return swapByte != GlobalByteSwap(); }

    // The checked reader and writer under every numeric member: width bytes at iOffSet, iOffSet
    // advanced past them. Read takes the order as a reader's SwapByte (most first when it differs
    // from GlobalByteSwap), Write as the order itself. Read never grows the array (error 9 past
    // its end).
    uint64_t Read(int32_t& iOffSet, int32_t width, bool swapByte) const;
    void Write(uint64_t value, int32_t& iOffSet, int32_t width, bool mostFirst, bool spare = true);
    // The error of a read that Read's test refused: 9 for bytes that are not all there, 6 for a
    // read whose end would not fit in 32 bits (only an array of more than 2 GiB has such bytes).
    [[noreturn]] void RaiseReadError(int32_t iOffSet, int32_t width) const;

    // The address of width bytes at iOffSet, the array grown (contents kept) when the highest
    // index it needs is above length(): iOffSet + width with the spare element, iOffSet + width - 1
    // without it. Raises 9 for a negative offset or a byte that is still missing, 6 when the
    // highest index would not fit in 32 bits; the array is unchanged when it raises.
    uint8_t* Room(int32_t iOffSet, int32_t width, bool spare);
    // Room for the cases the inline test leaves: a stream never set, growth beyond the reserve,
    // and the errors.
    uint8_t* RoomElsewhere(int32_t iOffSet, int32_t width, int64_t highest);

    [[noreturn]] void RaiseBeyondEnd(int64_t iOffSet, int64_t width) const;
    [[noreturn]] static void RaiseInt24Overflow(int32_t value);
    [[noreturn]] static void RaiseOffsetOverflow(int64_t highest);

    // The array is the first size_ elements of bytes_. Beyond them bytes_ may hold a reserve of
    // zeros, so that a writer appending at the end only moves size_; every element of bytes_ past
    // size_ is zero.
    mutable std::vector<uint8_t> bytes_;
    size_t size_ = 0;
    bool set_ = false;
    bool utf8Strings_ = true;
    // GlobalByteSwap as a mask (all ones when set), so that the readers' inline test can fold
    // the byte order into the bounds check.
    size_t swapMask_ = 0;
    eDatabaseForType databaseFor_ = dftPalmHotSync;
};

// The checked layer, inline so that a record loop costs a compare and a load or store per value.

inline uint8_t* PDBByteStream::Room(int32_t iOffSet, int32_t width, bool spare) {
    // The usual cases inline: the bytes are inside the array, or they extend it into the reserve.
    // A set array always has elements here (a set empty array has no reserve either).
    const int64_t highest = int64_t{iOffSet} + width - (spare ? 0 : 1);
    if (iOffSet >= 0 && set_ && highest < static_cast<int64_t>(bytes_.size())) {
        if (highest >= static_cast<int64_t>(size_)) size_ = static_cast<size_t>(highest) + 1;
        return bytes_.data() + iOffSet;
    }
    return RoomElsewhere(iOffSet, width, highest);
}

// One compare covers the bounds and the byte order: the end of the value is tested against the
// array's size masked to zero for the order this read does not take, first least first, then
// most first. In a loop of reads the masked sizes stay in registers, so a value costs a compare
// and a load.
inline uint64_t PDBByteStream::Read(int32_t& iOffSet, int32_t width, bool swapByte) const {
    const uint64_t end = uint64_t{static_cast<uint32_t>(iOffSet)} + static_cast<uint64_t>(width);
    const size_t limit = size_ < kReadLimit ? size_ : kReadLimit;
    const size_t leastFirst = swapByte ? swapMask_ : ~swapMask_;  // all ones: least first
    uint64_t value;
    if (end <= (limit & leastFirst))
        value = byteorder::LoadLittleEndian(bytes_.data() + iOffSet, width);
    else if (end <= (limit & ~leastFirst))
        value = byteorder::LoadBigEndian(bytes_.data() + iOffSet, width);
    else
        RaiseReadError(iOffSet, width);
    iOffSet = static_cast<int32_t>(end);
    return value;
}

inline void PDBByteStream::Write(uint64_t value, int32_t& iOffSet, int32_t width, bool mostFirst,
                                 bool spare) {
    uint8_t* p = Room(iOffSet, width, spare);
    if (mostFirst)
        byteorder::StoreBigEndian(p, value, width);
    else
        byteorder::StoreLittleEndian(p, value, width);
    iOffSet += width;
}

}  // namespace brisvel
