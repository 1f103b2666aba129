/*
 * Implements Variant, a tagged value that holds either one scalar in the 8-byte inline buffer
 * m_value or an array in the heap block m_array of m_arrayBytes bytes. m_type names which of the
 * two it is, and m_elementSize is the size of one element. Every assignment goes through SetScalar
 * or SetArray, which clear the old value. Serialised, a value is a 16-bit header, then a 32-bit
 * byte count for arrays only, then the raw bytes; reading checks each header against the
 * Variant_private code table.
 */
#include "kvl/variant.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "variant_types.h"

namespace kvl {

namespace {

// Arrays are read in steps of this size, so a stated length the input
// cannot back never becomes an allocation.
constexpr std::uint32_t kReadStep = 64 * 1024;

// memcpy reads the bytes whatever their alignment; T must be at most 8 bytes.
template <typename T>
T ValueAs(const std::array<unsigned char, 8>& bytes) {
  T value;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// Unsigned lexicographic order, shorter prefix first: "ab" against "abc" matches over 2 bytes,
// then 2 < 3 gives -1.
int CompareBytes(const unsigned char* a, std::uint32_t aLength, const unsigned char* b, std::uint32_t bLength) {
  const std::uint32_t common = std::min(aLength, bLength);
  if (common > 0) {
    if (const int order = std::memcmp(a, b, common)) return order;
  }
  return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// Uses only <, so a NaN on either side yields 0.
template <typename T>
int CompareValues(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

Variant::Variant() noexcept = default;
Variant::Variant(bool value) { *this = value; }
Variant::Variant(char value) { *this = value; }
Variant::Variant(char16_t value) { *this = value; }
Variant::Variant(std::int16_t value) { *this = value; }
Variant::Variant(std::int32_t value) { *this = value; }
Variant::Variant(std::uint16_t value) { *this = value; }
Variant::Variant(std::uint32_t value) { *this = value; }
Variant::Variant(float value) { *this = value; }
Variant::Variant(double value) { *this = value; }
Variant::Variant(const bool* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const char* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const char16_t* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const std::int16_t* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const std::int32_t* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const std::uint16_t* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const std::uint32_t* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const float* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const double* data, std::uint32_t count) { assign(data, count); }
Variant::Variant(const char* text) { assign(text); }
Variant::Variant(const char16_t* text) { assign(text); }

// A block is duplicated whenever the source has one, even at zero bytes; only the memcpy is
// skipped.
Variant::Variant(const Variant& other)
    : m_type(other.m_type), m_elementSize(other.m_elementSize), m_value(other.m_value), m_arrayBytes(other.m_arrayBytes) {
  if (other.m_array) {
    m_array = std::make_unique_for_overwrite<unsigned char[]>(m_arrayBytes);
    if (m_arrayBytes > 0) std::memcpy(m_array.get(), other.m_array.get(), m_arrayBytes);
  }
}

// Leaves the source as Clear would: Empty, zero sizes, no block.
Variant::Variant(Variant&& other) noexcept
    : m_type(std::exchange(other.m_type, VariantType::Empty)),
      m_elementSize(std::exchange(other.m_elementSize, 0)),
      m_value(std::exchange(other.m_value, {})),
      m_array(std::move(other.m_array)),
      m_arrayBytes(std::exchange(other.m_arrayBytes, 0)) {}

// The copy is built before it moves in, so a throwing allocation leaves this value unchanged.
Variant& Variant::operator=(const Variant& other) {
  if (this != &other) *this = Variant(other);
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    m_type = std::exchange(other.m_type, VariantType::Empty);
    m_elementSize = std::exchange(other.m_elementSize, 0);
    m_value = std::exchange(other.m_value, {});
    m_array = std::move(other.m_array);
    m_arrayBytes = std::exchange(other.m_arrayBytes, 0);
  }
  return *this;
}

Variant::~Variant() = default;

// SetScalar and SetArray call this first, so no old block or stale scalar bytes outlive a
// reassignment.
void Variant::Clear() noexcept {
  m_type = VariantType::Empty;
  m_elementSize = 0;
  m_value = {};
  m_array.reset();
  m_arrayBytes = 0;
}

// size must be at most 8, the inline buffer's length; ValueLength returns it as a scalar's byte
// count.
void Variant::SetScalar(VariantType type, const void* value, std::uint32_t size) {
  Clear();
  m_type = type;
  m_elementSize = static_cast<std::uint16_t>(size);
  std::memcpy(m_value.data(), value, size);
}

void Variant::SetArray(VariantType type, std::uint32_t elementSize, const void* data, std::uint32_t count) {
  // Counted in 64 bits so overflow is caught: 8-byte elements times 0x20000000 make 0x100000000
  // and throw before any state changes.
  const std::uint64_t bytes = std::uint64_t{elementSize} * count;
  if (bytes > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  // The block is filled before Clear runs, so a failed allocation keeps the old value; null data
  // zero-fills, and a count of 0 gives an empty block.
  auto block = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(bytes));
  if (bytes > 0) {
    if (data != nullptr) {
      std::memcpy(block.get(), data, static_cast<std::size_t>(bytes));
    } else {
      std::memset(block.get(), 0, static_cast<std::size_t>(bytes));
    }
  }
  Clear();
  m_type = type;
  m_elementSize = static_cast<std::uint16_t>(elementSize);
  m_array = std::move(block);
  m_arrayBytes = static_cast<std::uint32_t>(bytes);
}

Variant& Variant::operator=(bool value) {
  const unsigned char byte = value ? 1 : 0;
  SetScalar(VariantType::Bool, &byte, 1);
  return *this;
}
Variant& Variant::operator=(char value) {
  SetScalar(VariantType::Char, &value, sizeof value);
  return *this;
}
Variant& Variant::operator=(char16_t value) {
  SetScalar(VariantType::WChar, &value, sizeof value);
  return *this;
}
Variant& Variant::operator=(std::int16_t value) {
  SetScalar(VariantType::Short, &value, sizeof value);
  return *this;
}
Variant& Variant::operator=(std::int32_t value) {
  SetScalar(VariantType::Long, &value, sizeof value);
  return *this;
}
Variant& Variant::operator=(std::uint16_t value) {
  SetScalar(VariantType::UShort, &value, sizeof value);
  return *this;
}
Variant& Variant::operator=(std::uint32_t value) {
  SetScalar(VariantType::ULong, &value, sizeof value);
  return *this;
}
Variant& Variant::operator=(float value) {
  SetScalar(VariantType::Float, &value, sizeof value);
  return *this;
}
Variant& Variant::operator=(double value) {
  SetScalar(VariantType::Double, &value, sizeof value);
  return *this;
}

void Variant::assign(const bool* data, std::uint32_t count) {
  // A bool's representation is not the stored byte: each becomes 0 or 1.
  std::vector<unsigned char> bytes;
  // Null data passes null on, so SetArray zero-fills count elements, all false.
  if (data != nullptr) {
    bytes.resize(count);
    std::transform(data, data + count, bytes.begin(), [](bool value) { return value ? 1 : 0; });
  }
  SetArray(VariantType::BoolArray, 1, data != nullptr ? bytes.data() : nullptr, count);
}
void Variant::assign(const char* data, std::uint32_t count) { SetArray(VariantType::CharArray, 1, data, count); }
void Variant::assign(const char16_t* data, std::uint32_t count) { SetArray(VariantType::WCharArray, 2, data, count); }
void Variant::assign(const std::int16_t* data, std::uint32_t count) {
  SetArray(VariantType::ShortArray, 2, data, count);
}
void Variant::assign(const std::int32_t* data, std::uint32_t count) {
  SetArray(VariantType::LongArray, 4, data, count);
}
void Variant::assign(const std::uint16_t* data, std::uint32_t count) {
  SetArray(VariantType::UShortArray, 2, data, count);
}
void Variant::assign(const std::uint32_t* data, std::uint32_t count) {
  SetArray(VariantType::ULongArray, 4, data, count);
}
void Variant::assign(const float* data, std::uint32_t count) { SetArray(VariantType::FloatArray, 4, data, count); }
void Variant::assign(const double* data, std::uint32_t count) { SetArray(VariantType::DoubleArray, 8, data, count); }

void Variant::assign(const char* text) {
  // "abc" becomes 4 bytes: SetArray zero-fills, which supplies the NUL, and null text becomes a
  // lone NUL. The check keeps length + 1 within 32 bits.
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  SetArray(VariantType::CharArray, 1, nullptr, static_cast<std::uint32_t>(length + 1));
  if (length > 0) std::memcpy(m_array.get(), text, length);
}

void Variant::assign(const char16_t* text) {
  const std::size_t length = text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
  // Half the range, so 2 * (length + 1) bytes fit; the zero-filled last unit is the terminator.
  if (length >= std::numeric_limits<std::uint32_t>::max() / 2) throw std::bad_alloc();
  SetArray(VariantType::WCharArray, 2, nullptr, static_cast<std::uint32_t>(length + 1));
  if (length > 0) std::memcpy(m_array.get(), text, 2 * length);
}

// Arrays give false; a scalar tests its first stored byte, which for Bool is the 0 or 1 its
// assignment wrote.
Variant::operator bool() const { return !IsArray() && m_value[0] != 0; }
Variant::operator char() const { return IsArray() ? '\0' : ValueAs<char>(m_value); }
Variant::operator char16_t() const { return IsArray() ? u'\0' : ValueAs<char16_t>(m_value); }
// Truncates: a Long of 70000 becomes 70000 - 65536 = 4464.
Variant::operator std::int16_t() const { return static_cast<std::int16_t>(ExpandedInteger()); }
Variant::operator std::int32_t() const { return ExpandedInteger(); }
Variant::operator std::uint16_t() const { return static_cast<std::uint16_t>(ExpandedInteger()); }
Variant::operator std::uint32_t() const { return static_cast<std::uint32_t>(ExpandedInteger()); }
Variant::operator float() const { return static_cast<float>(RealValue()); }
Variant::operator double() const { return RealValue(); }

// A ULong above 2147483647 wraps negative: 3000000000 gives -1294967296. Non-integer types, arrays
// included, give 0.
std::int32_t Variant::ExpandedInteger() const {
  switch (m_type) {
    case VariantType::Short: return ValueAs<std::int16_t>(m_value);
    case VariantType::UShort: return ValueAs<std::uint16_t>(m_value);
    case VariantType::Long: return ValueAs<std::int32_t>(m_value);
    case VariantType::ULong: return static_cast<std::int32_t>(ValueAs<std::uint32_t>(m_value));
    default: return 0;
  }
}

double Variant::RealValue() const {
  switch (m_type) {
    case VariantType::Float: return ValueAs<float>(m_value);
    case VariantType::Double: return ValueAs<double>(m_value);
    default: return 0.0;
  }
}

namespace {

// Below, equal to or above zero, as the Variants order.
int Compare(const Variant& a, const Variant& b) {
  // Scalars order by domain first, in VariantDomain's order, then by value within it.
  if (!a.IsArray() && !b.IsArray()) {
    if (a.Domain() != b.Domain()) return CompareValues(a.Domain(), b.Domain());
    switch (a.Domain()) {
      // Short 5 equals Long 5; a ULong above 2147483647 widens negative and sorts below zero.
      case VariantDomain::Integer: return CompareValues(a.ExpandedInteger(), b.ExpandedInteger());
      // Float 0.5 equals Double 0.5; a NaN compares equal to any real.
      case VariantDomain::Real: return CompareValues(static_cast<double>(a), static_cast<double>(b));
      case VariantDomain::Character:
        // Bool, Char and WChar share a domain, but differing types order by code and never compare
        // equal.
        if (a.Type() != b.Type()) return CompareValues(a.Type(), b.Type());
        if (a.Type() == VariantType::Bool) return CompareValues(static_cast<bool>(a), static_cast<bool>(b));
        // Compared unsigned, so bytes 0x80 and above sort after ASCII whatever char's signedness.
        if (a.Type() == VariantType::Char) {
          return CompareValues(static_cast<unsigned char>(static_cast<char>(a)),
                               static_cast<unsigned char>(static_cast<char>(b)));
        }
        {
          // A wide character's two bytes, as stored.
          const char16_t wa = static_cast<char16_t>(a);
          const char16_t wb = static_cast<char16_t>(b);
          unsigned char ba[2];
          unsigned char bb[2];
          le::Store16(ba, wa);
          le::Store16(bb, wb);
          return CompareBytes(ba, 2, bb, 2);
        }
      case VariantDomain::Empty: return 0;
    }
    return 0;
  }
  // With an array on either side the type code decides first, so a scalar never equals an array;
  // same-typed arrays compare raw bytes, which for wider elements means low byte first.
  if (a.Type() != b.Type()) return CompareValues(a.Type(), b.Type());
  return CompareBytes(static_cast<const unsigned char*>(a.ArrayData()), a.ArraySize(),
                      static_cast<const unsigned char*>(b.ArrayData()), b.ArraySize());
}

}  // namespace

// Equality spans types within a domain, so a Short 5 equals a Long 5.
bool Variant::operator==(const Variant& other) const { return Compare(*this, other) == 0; }
bool Variant::operator<(const Variant& other) const { return Compare(*this, other) < 0; }

// The character overloads demand the exact type, not just the domain.
bool Variant::operator==(bool value) const { return m_type == VariantType::Bool && static_cast<bool>(*this) == value; }
bool Variant::operator==(char value) const { return m_type == VariantType::Char && static_cast<char>(*this) == value; }
bool Variant::operator==(char16_t value) const {
  return m_type == VariantType::WChar && static_cast<char16_t>(*this) == value;
}
// An array is never equal to a scalar, though its domain may match.
bool Variant::operator==(std::int16_t value) const {
  return !IsArray() && Domain() == VariantDomain::Integer && ExpandedInteger() == value;
}
bool Variant::operator==(std::int32_t value) const {
  return !IsArray() && Domain() == VariantDomain::Integer && ExpandedInteger() == value;
}
bool Variant::operator==(std::uint16_t value) const {
  return !IsArray() && Domain() == VariantDomain::Integer && ExpandedInteger() == value;
}
// Cast as ExpandedInteger casts a ULong, so 4000000000u matches a ULong 4000000000 and also a Long
// -294967296.
bool Variant::operator==(std::uint32_t value) const {
  return !IsArray() && Domain() == VariantDomain::Integer && ExpandedInteger() == static_cast<std::int32_t>(value);
}
bool Variant::operator==(float value) const {
  return !IsArray() && Domain() == VariantDomain::Real && RealValue() == value;
}
bool Variant::operator==(double value) const {
  return !IsArray() && Domain() == VariantDomain::Real && RealValue() == value;
}

// A scalar's bytes live in the inline buffer, an array's in the heap block.
const unsigned char* Variant::ValueBytes() const { return IsArray() ? m_array.get() : m_value.data(); }

std::uint32_t Variant::ValueLength() const { return IsArray() ? m_arrayBytes : m_elementSize; }

void Variant::operator>>(OutStream& out) const {
  const auto code = static_cast<std::uint16_t>(m_type);
  // Low 10 bits hold the type code, high 6 the element size: an 8-byte element adds 8 << 10 =
  // 0x2000.
  le::Put16(out, static_cast<std::uint16_t>((code & 0x3FF) | (m_elementSize << 10)));
  // An empty value, of length 0, writes just its header.
  if (IsArray()) le::Put32(out, m_arrayBytes);
  const std::uint32_t length = ValueLength();
  if (length > 0) out.PutData(ValueBytes(), length);
}

// Writes exactly count bytes: a 4-byte Long with count 6 writes its 4 bytes and 2 zeros; with
// count 2, only its first 2 bytes.
void Variant::PutValue(OutStream& out, std::uint32_t count) const {
  const std::uint32_t length = std::min(count, ValueLength());
  if (length > 0) out.PutData(ValueBytes(), length);
  static constexpr std::array<unsigned char, 64> kZeros{};
  for (std::uint32_t left = count - length; left > 0;) {
    const auto piece = std::min<std::uint32_t>(left, kZeros.size());
    out.PutData(kZeros.data(), piece);
    left -= piece;
  }
}

bool Variant::operator<<(InStream& in) {
  // Cleared first, so a failed read returns false and leaves this value empty, though the stream
  // may be partly consumed.
  Clear();
  std::uint16_t header = 0;
  if (!le::Get16(in, header)) return false;
  const std::uint32_t code = header & 0x3FF;
  const std::uint32_t elementSize = header >> 10;
  const Variant_private::Case* const found = Variant_private::Find(code);
  // Unknown codes, and element sizes that differ from the table's, are rejected.
  if (found == nullptr || found->elementSize != elementSize) return false;
  const auto type = static_cast<VariantType>(code);
  // Bit 0x4 marks the array codes, as in the table. A scalar is read straight into a zeroed 8-byte
  // buffer.
  if ((code & 0x4) == 0) {
    std::array<unsigned char, 8> value{};
    if (elementSize > 0 && in.GetData(value.data(), elementSize) != elementSize) return false;
    m_type = type;
    m_elementSize = static_cast<std::uint16_t>(elementSize);
    m_value = value;
    return true;
  }
  std::uint32_t length = 0;
  if (!le::Get32(in, length) || length % elementSize != 0) return false;
  std::vector<unsigned char> bytes;
  // A stated length of 1000000 backed by 100 bytes grows the buffer one 65536-byte step, then
  // fails on the short read.
  while (bytes.size() < length) {
    const auto have = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t step = std::min(length - have, kReadStep);
    bytes.resize(have + step);
    if (in.GetData(bytes.data() + have, step) != step) return false;
  }
  // Copied into the Variant's own block as length / elementSize elements.
  SetArray(type, elementSize, bytes.data(), length / elementSize);
  return true;
}

}  // namespace kvl
