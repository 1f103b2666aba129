/*
 * Maps element types to stored type codes and back, and builds the typed readers and writers that
 * sit on a code-file stream after its code. Numbers are stored low byte first and a bool as one
 * byte. A string is stored as a 16-bit unit count followed by its units, and a Variant goes
 * through its own stream operators. NewOutField and NewInField use ForType to turn a runtime code
 * into a KVL_Out_Impl or KVL_In_Impl of the matching element type. MemoryField reads the same
 * fixed-size form from bytes already in memory, and PutFixedValues and EncodeFixedValues write it
 * without a field object.
 */
#include "kvl_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "byte_order.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"

namespace kvl {

KVL_OutStream::~KVL_OutStream() = default;
KVL_InStream::~KVL_InStream() = default;
KVL_OutStream2::~KVL_OutStream2() = default;
KVL_InStream2::~KVL_InStream2() = default;

// The returned code is the table position plus one, so bool at position 0 gives code 1; the table
// must stay in the order FieldTypeInfo maps codes back, or a written code would read back as
// another type. A type not in the table gives KVL_FieldVoid.
KVL_FieldType FieldTypeOf(const std::type_info& type) {
  // The order of the table: the first equal descriptor gives the code.
  static const std::type_info* const kTypes[] = {
      &typeid(bool),          &typeid(char),         &typeid(unsigned char),  &typeid(std::int16_t),
      &typeid(std::uint16_t), &typeid(std::int32_t), &typeid(std::uint32_t),  &typeid(float),
      &typeid(double),        &typeid(std::string),  &typeid(std::u16string), &typeid(Variant),
  };
  // The same descriptor is mostly the very same object: compared by
  // address before by name.
  for (std::size_t i = 0; i < std::size(kTypes); ++i) {
    if (kTypes[i] == &type) return static_cast<KVL_FieldType>(i + 1);
  }
  for (std::size_t i = 0; i < std::size(kTypes); ++i) {
    // Runs only when no address matched; type_info equality also matches descriptors that are
    // separate objects for the same type.
    if (*kTypes[i] == type) return static_cast<KVL_FieldType>(i + 1);
  }
  return KVL_FieldVoid;
}

// The inverse of FieldTypeOf. Any code outside the twelve cases, 0 included, gives typeid(void),
// which never equals a caller's element type, so comparing against it rejects unknown codes.
const std::type_info& FieldTypeInfo(std::uint16_t code) {
  switch (code) {
    case KVL_FieldBool:
      return typeid(bool);
    case KVL_FieldChar:
      return typeid(char);
    case KVL_FieldUChar:
      return typeid(unsigned char);
    case KVL_FieldShort:
      return typeid(std::int16_t);
    case KVL_FieldUShort:
      return typeid(std::uint16_t);
    case KVL_FieldLong:
      return typeid(std::int32_t);
    case KVL_FieldULong:
      return typeid(std::uint32_t);
    case KVL_FieldFloat:
      return typeid(float);
    case KVL_FieldDouble:
      return typeid(double);
    case KVL_FieldString:
      return typeid(std::string);
    case KVL_FieldWString:
      return typeid(std::u16string);
    case KVL_FieldVariant:
      return typeid(Variant);
    default:
      return typeid(void);
  }
}

namespace fields {

namespace {

// Fixed-size elements pass through a buffer of this size, so a long array
// is neither one huge allocation nor one stream call per element.
constexpr std::uint32_t kChunkBytes = 1024;
// String units are read in parts of this many.
constexpr std::uint32_t kStringPart = 256;

// Arithmetic element types take the fixed-size paths; strings and Variant are read and written one
// element at a time.
template <typename T>
constexpr bool kFixedSize = std::is_arithmetic_v<T>;

// The stored width is the in-memory width; the static_assert pins the widths the stored form
// depends on.
template <typename T>
constexpr std::uint32_t kStoredSize = sizeof(T);
static_assert(kStoredSize<bool> == 1 && kStoredSize<std::int16_t> == 2 && kStoredSize<std::int32_t> == 4 &&
              kStoredSize<float> == 4 && kStoredSize<double> == 8);

// Values whose stored bytes are their bytes in memory (little-endian
// numbers; a bool is not: any stored byte but 0 reads as true).
template <typename T>
constexpr bool kStoredAsInMemory =
    std::endian::native == std::endian::little && !std::is_same_v<T, bool> && std::is_arithmetic_v<T>;
// Elements read straight into the caller's values at a time.
constexpr std::uint32_t kDirectPart = 1u << 16;

// Writes the value's bit pattern low byte first whatever the host order; for example an int16_t
// 0x1234 is stored as 0x34 then 0x12. Floats go through bit_cast, so their bits are kept exactly.
template <typename T>
void Encode(T value, unsigned char* out) {
  if constexpr (std::is_same_v<T, bool>) {
    out[0] = value ? 1 : 0;
  } else {
    using Bits =
        std::conditional_t<sizeof(T) == 8, std::uint64_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                              std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>;
    const Bits bits = std::bit_cast<Bits>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
  }
}

// Reverses Encode: the sizeof(T) bytes are gathered low byte first into an unsigned integer of the
// same width, then bit_cast to T.
template <typename T>
T Decode(const unsigned char* in) {
  if constexpr (std::is_same_v<T, bool>) {
    // Any byte but 0 is true: a stored value never becomes an invalid bool.
    return in[0] != 0;
  } else {
    using Bits =
        std::conditional_t<sizeof(T) == 8, std::uint64_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                              std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>;
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits = static_cast<Bits>(bits | (Bits{in[i]} << (8 * i)));
    return std::bit_cast<T>(bits);
  }
}

// Builds the count and all units in one buffer and writes it with one PutData call; for example
// "ab" is 2 + 2 bytes as std::string and 2 + 4 as std::u16string. The count is cast to 16 bits, so
// callers check sizes against KVL_MaxStringUnits first.
template <typename S>
void PutString(OutStream& out, const S& text) {
  using Unit = typename S::value_type;
  std::string bytes(2 + text.size() * sizeof(Unit), '\0');
  auto* at = reinterpret_cast<unsigned char*>(bytes.data());
  le::Store16(at, static_cast<std::uint16_t>(text.size()));
  at += 2;
  for (const Unit unit : text) {
    Encode(unit, at);
    at += sizeof(Unit);
  }
  out.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Clears the text, then reads the units in parts of kStringPart; a count of 600 reads parts of
// 256, 256 and 88. On a short read it returns false, leaving the units of the parts already read.
template <typename S>
bool GetString(InStream& in, S& text) {
  using Unit = typename S::value_type;
  text.clear();
  std::uint16_t length = 0;
  if (!le::Get16(in, length)) return false;
  std::array<unsigned char, kStringPart * sizeof(Unit)> part;
  for (std::uint32_t left = length; left > 0;) {
    const std::uint32_t units = std::min(left, kStringPart);
    const std::uint32_t bytes = units * static_cast<std::uint32_t>(sizeof(Unit));
    if (in.GetData(part.data(), bytes) != bytes) return false;
    // The text grows by what was read, never by what its length states.
    const std::size_t at = text.size();
    text.resize(at + units);
    for (std::uint32_t i = 0; i < units; ++i) text[at + i] = Decode<Unit>(part.data() + i * sizeof(Unit));
    left -= units;
  }
  return true;
}

// Fixed-size values as stored: as they are where their bytes are the
// stored bytes, else encoded a chunk at a time.
template <typename T>
void PutValues(OutStream& out, const T* values, std::uint32_t count) {
  if constexpr (kStoredAsInMemory<T>) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(values);
    for (std::uint32_t done = 0; done < count;) {
      // At most kDirectPart elements per call keep the byte count within 32 bits (65536 doubles
      // are 524288 bytes); the offset is computed in size_t so it cannot wrap.
      const std::uint32_t n = std::min(count - done, kDirectPart);
      out.PutData(bytes + std::size_t{done} * sizeof(T), n * static_cast<std::uint32_t>(sizeof(T)));
      done += n;
    }
  } else {
    std::array<unsigned char, kChunkBytes> chunk;
    constexpr std::uint32_t kPerChunk = kChunkBytes / kStoredSize<T>;
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t n = std::min(count - done, kPerChunk);
      for (std::uint32_t i = 0; i < n; ++i) Encode(values[done + i], chunk.data() + i * kStoredSize<T>);
      out.PutData(chunk.data(), n * kStoredSize<T>);
      done += n;
    }
  }
}

// The writer of one field's elements of type T. It enrols its stream with the container while it
// lives and holds a container handle.
template <typename T>
class KVL_Out_Impl final : public KVL_Out<T>, public KVL_OutStream2 {
 public:
  // The enrolment is built from *m_stream, so m_stream must already be set; the member declaration
  // order guarantees it.
  KVL_Out_Impl(const KVL_Handle<KVL_OutContainer>& container, std::unique_ptr<CF_OutStream> stream)
      : m_container(container), m_stream(std::move(stream)), m_enrolment(*m_stream) {
    m_container->Enrol(m_enrolment);
  }
  // The stream goes before the container reference (member order), so the
  // code file is still there when the stream records itself.
  ~KVL_Out_Impl() override { m_container->Leave(m_enrolment); }

  // A count of 0 does nothing, even with null values; a null pointer with a nonzero count reports
  // OLE_ErrorInvalidPointer. T = void writes raw bytes, and each Variant writes itself.
  void PutData(const T* values, std::uint32_t count) override {
    if (count == 0) return;
    if (values == nullptr) Error(OLE_ErrorInvalidPointer);
    if constexpr (std::is_void_v<T>) {
      m_stream->PutData(values, count);
    } else if constexpr (kFixedSize<T>) {
      PutValues(*m_stream, values, count);
    } else if constexpr (std::is_same_v<T, Variant>) {
      for (std::uint32_t i = 0; i < count; ++i) values[i] >> *m_stream;
    } else {
      // A string the length cannot count is refused before any of the
      // call's elements is written: nothing is ever stored cut.
      for (std::uint32_t i = 0; i < count; ++i) {
        if (values[i].size() > KVL_MaxStringUnits) Error(OLE_ErrorInvalidArgument);
      }
      for (std::uint32_t i = 0; i < count; ++i) PutString(*m_stream, values[i]);
    }
  }

  void Finish() override { m_stream->Finish(); }

 private:
  KVL_Handle<KVL_OutContainer> m_container;
  std::unique_ptr<CF_OutStream> m_stream;
  KVL_Enrolment<CF_OutStream> m_enrolment;
};

// The reader of one field's elements of type T; unlike the writer, it has no enrolment.
template <typename T>
class KVL_In_Impl final : public KVL_In<T>, public KVL_InStream2 {
 public:
  KVL_In_Impl(const KVL_Handle<KVL_InContainer>& container, std::unique_ptr<CF_InStream> stream)
      : m_container(container), m_stream(std::move(stream)) {}

  // Returns the number of whole elements read and stops at the first short read. For example,
  // asking for 3 int32_t with 10 bytes left gives got = 10, done = 2, and a result of 2. The bytes
  // of a cut element may still land in the caller's values but are not counted.
  std::uint32_t GetData(T* values, std::uint32_t count) override {
    if (count == 0) return 0;
    if (values == nullptr) Error(OLE_ErrorInvalidPointer);
    if constexpr (std::is_void_v<T>) {
      return m_stream->GetData(values, count);
    } else if constexpr (kFixedSize<T> && kStoredAsInMemory<T>) {
      // Read straight into the values, a bounded part at a time.
      std::uint32_t done = 0;
      while (done < count) {
        const std::uint32_t wanted = std::min(count - done, kDirectPart) * kStoredSize<T>;
        // T is not void in this branch, so values + done advances by elements while wanted counts
        // bytes.
        const std::uint32_t got = m_stream->GetData(values + done, wanted);
        done += got / kStoredSize<T>;
        if (got < wanted) break;
      }
      return done;
    } else if constexpr (kFixedSize<T>) {
      std::array<unsigned char, kChunkBytes> chunk;
      constexpr std::uint32_t kPerChunk = kChunkBytes / kStoredSize<T>;
      std::uint32_t done = 0;
      while (done < count) {
        const std::uint32_t wanted = std::min(count - done, kPerChunk) * kStoredSize<T>;
        const std::uint32_t got = m_stream->GetData(chunk.data(), wanted);
        const std::uint32_t whole = got / kStoredSize<T>;
        // Only whole elements are decoded; a trailing part-element in the chunk is dropped.
        for (std::uint32_t i = 0; i < whole; ++i) values[done + i] = Decode<T>(chunk.data() + i * kStoredSize<T>);
        done += whole;
        if (got < wanted) break;
      }
      return done;
    } else {
      // Returns the index of the first element that failed, which is the count of complete ones.
      // That element may be left partly filled, since GetString clears it and then appends.
      for (std::uint32_t i = 0; i < count; ++i) {
        bool read = false;
        if constexpr (std::is_same_v<T, Variant>) {
          read = values[i] << *m_stream;
        } else {
          read = GetString(*m_stream, values[i]);
        }
        if (!read) return i;
      }
      return count;
    }
  }

 private:
  KVL_Handle<KVL_InContainer> m_container;
  std::unique_ptr<CF_InStream> m_stream;
};

// The handle takes the new object, whose constructor enrols the stream with the container.
template <typename T>
KVL_Handle<KVL_OutStream2> MakeOut(const KVL_Handle<KVL_OutContainer>& container,
                                   std::unique_ptr<CF_OutStream> stream) {
  return KVL_Handle<KVL_OutStream2>(new KVL_Out_Impl<T>(container, std::move(stream)));
}

template <typename T>
KVL_Handle<KVL_InStream2> MakeIn(const KVL_Handle<KVL_InContainer>& container, std::unique_ptr<CF_InStream> stream) {
  return KVL_Handle<KVL_InStream2>(new KVL_In_Impl<T>(container, std::move(stream)));
}

// Calls `make` with a value of the code's element type as its template
// argument (void for code 0).
template <typename Make>
auto ForType(KVL_FieldType type, Make&& make) {
  // Each case calls make with an explicit template argument; every instantiation must return the
  // same type, as deduction of the auto return type requires.
  switch (type) {
    case KVL_FieldBool:
      return make.template operator()<bool>();
    case KVL_FieldChar:
      return make.template operator()<char>();
    case KVL_FieldUChar:
      return make.template operator()<unsigned char>();
    case KVL_FieldShort:
      return make.template operator()<std::int16_t>();
    case KVL_FieldUShort:
      return make.template operator()<std::uint16_t>();
    case KVL_FieldLong:
      return make.template operator()<std::int32_t>();
    case KVL_FieldULong:
      return make.template operator()<std::uint32_t>();
    case KVL_FieldFloat:
      return make.template operator()<float>();
    case KVL_FieldDouble:
      return make.template operator()<double>();
    case KVL_FieldString:
      return make.template operator()<std::string>();
    case KVL_FieldWString:
      return make.template operator()<std::u16string>();
    case KVL_FieldVariant:
      return make.template operator()<Variant>();
    default:
      return make.template operator()<void>();
  }
}

}  // namespace

const std::type_info& MemoryField::Type() const { return FieldTypeInfo(m_type); }

// Works on the stored form in m_values from m_at, for T chosen by the GetData overload called.
template <typename T>
std::uint32_t MemoryField::Take(T* values, std::uint32_t count) {
  if (count == 0) return 0;
  if (values == nullptr) Error(OLE_ErrorInvalidPointer);
  // Whole elements are counted from the bytes left. For example, with m_size 10, m_at 0, int32_t
  // and count 3: whole = 2, m_at becomes 10 because 2 < 3, and 2 is returned.
  const std::uint32_t whole = std::min<std::uint32_t>(count, (m_size - m_at) / kStoredSize<T>);
  for (std::uint32_t i = 0; i < whole; ++i) values[i] = Decode<T>(m_values + m_at + i * kStoredSize<T>);
  // An element cut short is used up, as a stream reads it.
  m_at = whole < count ? m_size : m_at + whole * kStoredSize<T>;
  return whole;
}

std::uint32_t MemoryField::GetData(bool* values, std::uint32_t count) { return Take(values, count); }
std::uint32_t MemoryField::GetData(char* values, std::uint32_t count) { return Take(values, count); }
std::uint32_t MemoryField::GetData(unsigned char* values, std::uint32_t count) { return Take(values, count); }
std::uint32_t MemoryField::GetData(std::int16_t* values, std::uint32_t count) { return Take(values, count); }
std::uint32_t MemoryField::GetData(std::uint16_t* values, std::uint32_t count) { return Take(values, count); }
std::uint32_t MemoryField::GetData(std::int32_t* values, std::uint32_t count) { return Take(values, count); }
std::uint32_t MemoryField::GetData(std::uint32_t* values, std::uint32_t count) { return Take(values, count); }
std::uint32_t MemoryField::GetData(float* values, std::uint32_t count) { return Take(values, count); }
std::uint32_t MemoryField::GetData(double* values, std::uint32_t count) { return Take(values, count); }

// Returns the instream<T> base only for the field's own element type; a type that differs, or a
// non-arithmetic code, gives nullptr. The static_cast adjusts to that base subobject, so callers
// must cast the result back to that same instream<T>*.
void* MemoryField::Typed(const std::type_info& type) {
  if (type != FieldTypeInfo(m_type)) return nullptr;
  return ForType(m_type, [this]<typename T>() -> void* {
    if constexpr (std::is_arithmetic_v<T>) {
      return static_cast<instream<T>*>(this);
    } else {
      return nullptr;
    }
  });
}

// Writes only the values, in the form PutValues gives a field; the type code is not written.
bool PutFixedValues(CF_OutStream& stream, KVL_FieldType code, const void* values, std::uint32_t count) {
  switch (code) {
    case KVL_FieldBool:
      PutValues(stream, static_cast<const bool*>(values), count);
      return true;
    case KVL_FieldChar:
      PutValues(stream, static_cast<const char*>(values), count);
      return true;
    case KVL_FieldUChar:
      PutValues(stream, static_cast<const unsigned char*>(values), count);
      return true;
    case KVL_FieldShort:
      PutValues(stream, static_cast<const std::int16_t*>(values), count);
      return true;
    case KVL_FieldUShort:
      PutValues(stream, static_cast<const std::uint16_t*>(values), count);
      return true;
    case KVL_FieldLong:
      PutValues(stream, static_cast<const std::int32_t*>(values), count);
      return true;
    case KVL_FieldULong:
      PutValues(stream, static_cast<const std::uint32_t*>(values), count);
      return true;
    case KVL_FieldFloat:
      PutValues(stream, static_cast<const float*>(values), count);
      return true;
    case KVL_FieldDouble:
      PutValues(stream, static_cast<const double*>(values), count);
      return true;
    default:
      return false;
  }
}

namespace {

// Calls `call` with a null pointer of the fixed-size element type of
// `code`; false for any other code.
template <typename Call>
bool WithFixedType(KVL_FieldType code, Call&& call) {
  // The null pointer only carries the element type to a generic call; the comma operator returns
  // true after the call.
  switch (code) {
    case KVL_FieldBool:
      return call(static_cast<const bool*>(nullptr)), true;
    case KVL_FieldChar:
      return call(static_cast<const char*>(nullptr)), true;
    case KVL_FieldUChar:
      return call(static_cast<const unsigned char*>(nullptr)), true;
    case KVL_FieldShort:
      return call(static_cast<const std::int16_t*>(nullptr)), true;
    case KVL_FieldUShort:
      return call(static_cast<const std::uint16_t*>(nullptr)), true;
    case KVL_FieldLong:
      return call(static_cast<const std::int32_t*>(nullptr)), true;
    case KVL_FieldULong:
      return call(static_cast<const std::uint32_t*>(nullptr)), true;
    case KVL_FieldFloat:
      return call(static_cast<const float*>(nullptr)), true;
    case KVL_FieldDouble:
      return call(static_cast<const double*>(nullptr)), true;
    default:
      return false;
  }
}

}  // namespace

// For example, KVL_FieldDouble gives 8; KVL_FieldString gives 0 because the lambda is never
// called.
std::uint32_t FixedValueBytes(KVL_FieldType code) {
  std::uint32_t bytes = 0;
  WithFixedType(code, [&]<typename T>(const T*) { bytes = kStoredSize<T>; });
  return bytes;
}

// Copies straight from memory where the stored form equals the in-memory form, else encodes
// element by element. An unsupported code writes nothing; `out` needs count *
// FixedValueBytes(code) bytes.
void EncodeFixedValues(unsigned char* out, KVL_FieldType code, const void* values, std::uint32_t count) {
  if (count == 0) return;
  WithFixedType(code, [&]<typename T>(const T*) {
    const auto* typed = static_cast<const T*>(values);
    if constexpr (kStoredAsInMemory<T>) {
      // count is widened to size_t before multiplying, so the byte count cannot wrap in 32 bits.
      std::memcpy(out, typed, std::size_t{count} * sizeof(T));
    } else {
      for (std::uint32_t i = 0; i < count; ++i) Encode(typed[i], out + std::size_t{i} * kStoredSize<T>);
    }
  });
}

// A code ForType does not list, KVL_FieldVoid included, gives a KVL_Out_Impl<void> that writes raw
// bytes. The stream is moved in exactly one branch.
KVL_Handle<KVL_OutStream2> NewOutField(const KVL_Handle<KVL_OutContainer>& container,
                                       std::unique_ptr<CF_OutStream> stream, KVL_FieldType type) {
  return ForType(type, [&]<typename T>() { return MakeOut<T>(container, std::move(stream)); });
}

// As NewOutField: an unlisted code gives a reader of raw bytes.
KVL_Handle<KVL_InStream2> NewInField(const KVL_Handle<KVL_InContainer>& container, std::unique_ptr<CF_InStream> stream,
                                     KVL_FieldType type) {
  return ForType(type, [&]<typename T>() { return MakeIn<T>(container, std::move(stream)); });
}

}  // namespace fields

}  // namespace kvl
