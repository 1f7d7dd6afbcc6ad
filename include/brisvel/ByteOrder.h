// Byte order: the unchecked helpers under every codec of the engine, most significant byte first
// (Big) or least significant byte first (Little). The caller makes sure the bytes are there.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace brisvel::byteorder {

inline uint64_t Reversed(uint64_t value) {
    return __builtin_bswap64(value);
}

// width (1 to 8) bytes at p. Every caller passes a constant width, so each becomes a single load
// or store.
inline uint64_t LoadLittleEndian(const uint8_t* p, int width) {
    uint64_t value = 0;
    std::memcpy(&value, p, static_cast<size_t>(width));
    if constexpr (std::endian::native == std::endian::big) value = Reversed(value);
    return value;
}

inline uint64_t LoadBigEndian(const uint8_t* p, int width) {
    uint64_t value = 0;
    std::memcpy(&value, p, static_cast<size_t>(width));
    if constexpr (std::endian::native == std::endian::little) value = Reversed(value);
    return value >> (64 - 8 * width);
}

// The bits of value above width bytes are dropped.
inline void StoreLittleEndian(uint8_t* p, uint64_t value, int width) {
    if constexpr (std::endian::native == std::endian::big) value = Reversed(value);
    std::memcpy(p, &value, static_cast<size_t>(width));
}

inline void StoreBigEndian(uint8_t* p, uint64_t value, int width) {
    value <<= 64 - 8 * width;
    if constexpr (std::endian::native == std::endian::little) value = Reversed(value);
    std::memcpy(p, &value, static_cast<size_t>(width));
}

// The fixed widths the file formats use.
inline uint16_t LoadBig16(const uint8_t* p) {
    return static_cast<uint16_t>(LoadBigEndian(p, 2));
}
inline uint32_t LoadBig24(const uint8_t* p) {
    return static_cast<uint32_t>(LoadBigEndian(p, 3));
}
inline uint32_t LoadBig32(const uint8_t* p) {
    return static_cast<uint32_t>(LoadBigEndian(p, 4));
}
inline uint16_t LoadLittle16(const uint8_t* p) {
    return static_cast<uint16_t>(LoadLittleEndian(p, 2));
}
inline uint32_t LoadLittle32(const uint8_t* p) {
    return static_cast<uint32_t>(LoadLittleEndian(p, 4));
}
inline void StoreBig16(uint8_t* p, uint16_t value) {
    StoreBigEndian(p, value, 2);
}
inline void StoreBig24(uint8_t* p, uint32_t value) {
    StoreBigEndian(p, value, 3);
}
inline void StoreBig32(uint8_t* p, uint32_t value) {
    StoreBigEndian(p, value, 4);
}
inline void StoreLittle16(uint8_t* p, uint16_t value) {
    StoreLittleEndian(p, value, 2);
}
inline void StoreLittle32(uint8_t* p, uint32_t value) {
    StoreLittleEndian(p, value, 4);
}

}  // namespace brisvel::byteorder
