// Container library, typed values: a Variant holds one scalar or one array of
// bool, char, char16_t (wide character), short, long, unsigned short, unsigned
// long, float or double (short and long being 16 and 32 bits, as stored), with
// conversions, an order, and a compact serialisation:
//   u16 header = type code | element size << 10,
//   then for an array a u32 byte length and the bytes, for a scalar the
//   element size's bytes of the value, for the empty value nothing.
// Strings are arrays that include their terminating NUL.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kvl/export.h"
#include "kvl/streams.h"

namespace kvl {

// How the values of a type compare: characters and booleans by code and
// value, integers and reals by their value across types.
enum class VariantDomain : std::uint16_t { Empty = 0, Character = 1, Integer = 2, Real = 3 };

// Type codes: subtype << 4 | 4 for an array | domain.
enum class VariantType : std::uint16_t {
  Empty = 0x00,
  Bool = 0x11,
  Char = 0x21,
  WChar = 0x31,
  Short = 0x12,
  Long = 0x22,
  UShort = 0x32,
  ULong = 0x42,
  Float = 0x13,
  Double = 0x23,
  BoolArray = 0x15,
  CharArray = 0x25,
  WCharArray = 0x35,
  ShortArray = 0x16,
  LongArray = 0x26,
  UShortArray = 0x36,
  ULongArray = 0x46,
  FloatArray = 0x17,
  DoubleArray = 0x27,
};

class KVL_API Variant {
 public:
  Variant() noexcept;
  Variant(bool value);
  Variant(char value);
  Variant(char16_t value);
  Variant(std::int16_t value);
  Variant(std::int32_t value);
  Variant(std::uint16_t value);
  Variant(std::uint32_t value);
  Variant(float value);
  Variant(double value);
  // Arrays of `count` elements; a null pointer gives zeros. A byte length
  // beyond 32 bits throws std::bad_alloc.
  Variant(const bool* data, std::uint32_t count);
  Variant(const char* data, std::uint32_t count);
  Variant(const char16_t* data, std::uint32_t count);
  Variant(const std::int16_t* data, std::uint32_t count);
  Variant(const std::int32_t* data, std::uint32_t count);
  Variant(const std::uint16_t* data, std::uint32_t count);
  Variant(const std::uint32_t* data, std::uint32_t count);
  Variant(const float* data, std::uint32_t count);
  Variant(const double* data, std::uint32_t count);
  // Strings, with their NUL; a null text is the empty string.
  Variant(const char* text);
  Variant(const char16_t* text);
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  virtual ~Variant();

  Variant& operator=(bool value);
  Variant& operator=(char value);
  Variant& operator=(char16_t value);
  Variant& operator=(std::int16_t value);
  Variant& operator=(std::int32_t value);
  Variant& operator=(std::uint16_t value);
  Variant& operator=(std::uint32_t value);
  Variant& operator=(float value);
  Variant& operator=(double value);
  void assign(const bool* data, std::uint32_t count);
  void assign(const char* data, std::uint32_t count);
  void assign(const char16_t* data, std::uint32_t count);
  void assign(const std::int16_t* data, std::uint32_t count);
  void assign(const std::int32_t* data, std::uint32_t count);
  void assign(const std::uint16_t* data, std::uint32_t count);
  void assign(const std::uint32_t* data, std::uint32_t count);
  void assign(const float* data, std::uint32_t count);
  void assign(const double* data, std::uint32_t count);
  void assign(const char* text);
  void assign(const char16_t* text);

  VariantType Type() const { return m_type; }
  VariantDomain Domain() const { return static_cast<VariantDomain>(static_cast<std::uint16_t>(m_type) & 0xB); }
  bool IsArray() const { return (static_cast<std::uint16_t>(m_type) & 0x4) != 0; }
  // Bytes per element.
  std::uint32_t TypeSize() const { return m_elementSize; }
  // Bytes of an array; 0 for a scalar.
  std::uint32_t ArraySize() const { return m_arrayBytes; }
  // The array's bytes; null for a scalar.
  const void* ArrayData() const { return m_array.get(); }

  // The scalar as each type: integers through ExpandedInteger, reals
  // through the real value; bool, char and char16_t take the value's first
  // bytes. Arrays give 0.
  explicit operator bool() const;
  explicit operator char() const;
  explicit operator char16_t() const;
  explicit operator std::int16_t() const;
  explicit operator std::int32_t() const;
  explicit operator std::uint16_t() const;
  explicit operator std::uint32_t() const;
  explicit operator float() const;
  explicit operator double() const;

  // Scalars of different domains differ and order by domain; integers
  // compare by value, reals by value, characters by code, then value.
  // Arrays compare by code, then bytes (a proper prefix first).
  bool operator==(const Variant& other) const;
  bool operator<(const Variant& other) const;
  // Equal to a scalar: the same character type and value, or an integer
  // (real) scalar of equal value.
  bool operator==(bool value) const;
  bool operator==(char value) const;
  bool operator==(char16_t value) const;
  bool operator==(std::int16_t value) const;
  bool operator==(std::int32_t value) const;
  bool operator==(std::uint16_t value) const;
  bool operator==(std::uint32_t value) const;
  bool operator==(float value) const;
  bool operator==(double value) const;

  // A short sign-extended, an unsigned short zero-extended, a long or
  // unsigned long as its 32 bits; anything else 0.
  std::int32_t ExpandedInteger() const;
  // Each gives false, leaving `result` alone, when the value does not
  // convert: integers are copied and strings parsed as decimal numbers
  // (ToInteger), reals copied and strings parsed (ToReal), numbers formatted
  // and strings copied or converted through the ANSI code page (ToString).
  bool ToInteger(Variant& result) const;
  bool ToReal(Variant& result) const;
  bool ToString(Variant& result, bool narrow) const;

  void operator>>(OutStream& out) const;
  // False, leaving the value empty, when the input ends early or its header
  // names no type or a wrong element size.
  bool operator<<(InStream& in);
  // The first `count` bytes of the value as serialised (zeros past its end).
  void PutValue(OutStream& out, std::uint32_t count) const;

 private:
  void Clear() noexcept;
  void SetScalar(VariantType type, const void* value, std::uint32_t size);
  void SetArray(VariantType type, std::uint32_t elementSize, const void* data, std::uint32_t count);
  double RealValue() const;
  // The value's bytes as serialised, and their count.
  const unsigned char* ValueBytes() const;
  std::uint32_t ValueLength() const;

  VariantType m_type = VariantType::Empty;
  std::uint16_t m_elementSize = 0;
  std::array<unsigned char, 8> m_value{};
  std::unique_ptr<unsigned char[]> m_array;
  std::uint32_t m_arrayBytes = 0;
};

}  // namespace kvl
