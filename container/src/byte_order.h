// Internal to the container library: the little-endian integers of the
// container's stored formats, read from and written to bytes and streams.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kvl/streams.h"

namespace kvl::le {

// Low byte first: 0x1234 is stored as 0x34, 0x12.
inline void Store16(unsigned char* out, std::uint16_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
}

inline void Store32(unsigned char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Both bytes are promoted to int before the shift, so in[1] << 8 keeps its bits; the cast keeps
// the low 16.
inline std::uint16_t Load16(const unsigned char* in) {
  return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

// Each byte is widened to 32 bits before its shift, so in[3] << 24 cannot overflow a signed int.
inline std::uint32_t Load32(const unsigned char* in) {
  return std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) |
         (std::uint32_t{in[3]} << 24);
}

inline void Put8(OutStream& out, std::uint8_t value) { out.PutData(&value, 1); }

// The value is laid out in a local buffer and written with a single PutData call.
inline void Put16(OutStream& out, std::uint16_t value) {
  std::array<unsigned char, 2> bytes;
  Store16(bytes.data(), value);
  out.PutData(bytes.data(), bytes.size());
}

inline void Put32(OutStream& out, std::uint32_t value) {
  std::array<unsigned char, 4> bytes;
  Store32(bytes.data(), value);
  out.PutData(bytes.data(), bytes.size());
}

// Each returns false when the input ends first.
inline bool Get8(InStream& in, std::uint8_t& value) { return in.GetData(&value, 1) == 1; }

// value is written only after both bytes arrive, so a short read leaves it unchanged.
inline bool Get16(InStream& in, std::uint16_t& value) {
  std::array<unsigned char, 2> bytes;
  if (in.GetData(bytes.data(), bytes.size()) != bytes.size()) return false;
  value = Load16(bytes.data());
  return true;
}

// As with Get16, a short read leaves value unchanged and returns false.
inline bool Get32(InStream& in, std::uint32_t& value) {
  std::array<unsigned char, 4> bytes;
  if (in.GetData(bytes.data(), bytes.size()) != bytes.size()) return false;
  value = Load32(bytes.data());
  return true;
}

}  // namespace kvl::le
