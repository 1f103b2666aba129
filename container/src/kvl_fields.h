// Internal to the container library: making typed fields over code-file
// streams. The folder writes or reads the type code; these wrap the stream
// that follows it in the reader or writer of the code's element type.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "kvl/code_file.h"
#include "kvl/record.h"
#include "kvl/typed_fields.h"
#include "kvl_container.h"

namespace kvl::fields {

// The fields a record type lists, in index order; a second report of an
// index keeps the first. Records list two or three fields.
class FieldOrder final : public KVL_FieldReceiver {
 public:
  struct Field {
    const std::type_info* type;
    std::string name;
    std::int32_t index;
  };

  FieldOrder() { m_fields.reserve(4); }

  void Receive(const std::type_info& type, const char* name, std::int32_t index) override {
    const auto at = std::lower_bound(m_fields.begin(), m_fields.end(), index,
                                     [](const Field& field, std::int32_t wanted) { return field.index < wanted; });
    if (at != m_fields.end() && at->index == index) return;
    m_fields.insert(at, Field{&type, name != nullptr ? name : "", index});
  }
  const std::vector<Field>& Fields() const { return m_fields; }

 private:
  std::vector<Field> m_fields;
};

// A short field read whole, its values in memory: made on the stack for a
// processor, without stream objects. Only fixed-size element types
// (InMemory tells them).
class MemoryField final : public virtual KVL_InStream,
                          public instream<bool>,
                          public instream<char>,
                          public instream<unsigned char>,
                          public instream<std::int16_t>,
                          public instream<std::uint16_t>,
                          public instream<std::int32_t>,
                          public instream<std::uint32_t>,
                          public instream<float>,
                          public instream<double> {
 public:
  // The field's code is one InMemory accepts; `values` stays valid while
  // the field is read.
  MemoryField(KVL_FieldType type, const unsigned char* values, std::uint32_t size)
      : m_type(type), m_values(values), m_size(size) {}
  static constexpr bool InMemory(KVL_FieldType type) { return type >= KVL_FieldBool && type <= KVL_FieldDouble; }

  const std::type_info& Type() const override;
  std::uint32_t GetData(bool* values, std::uint32_t count) override;
  std::uint32_t GetData(char* values, std::uint32_t count) override;
  std::uint32_t GetData(unsigned char* values, std::uint32_t count) override;
  std::uint32_t GetData(std::int16_t* values, std::uint32_t count) override;
  std::uint32_t GetData(std::uint16_t* values, std::uint32_t count) override;
  std::uint32_t GetData(std::int32_t* values, std::uint32_t count) override;
  std::uint32_t GetData(std::uint32_t* values, std::uint32_t count) override;
  std::uint32_t GetData(float* values, std::uint32_t count) override;
  std::uint32_t GetData(double* values, std::uint32_t count) override;

 protected:
  void* Typed(const std::type_info& type) override;

 private:
  template <typename T>
  std::uint32_t Take(T* values, std::uint32_t count);

  const KVL_FieldType m_type;
  const unsigned char* const m_values;
  const std::uint32_t m_size;
  std::uint32_t m_at = 0;
};

// Puts `count` values of the fixed-size element type of `code` as a field
// of that type stores them; false (nothing put) for any other code.
bool PutFixedValues(CF_OutStream& stream, KVL_FieldType code, const void* values, std::uint32_t count);
// The bytes one value of the fixed-size element type of `code` takes
// stored; 0 for any other code.
std::uint32_t FixedValueBytes(KVL_FieldType code);
// Stores `count` such values at `out`, which has room for them.
void EncodeFixedValues(unsigned char* out, KVL_FieldType code, const void* values, std::uint32_t count);

KVL_Handle<KVL_OutStream2> NewOutField(const KVL_Handle<KVL_OutContainer>& container,
                                       std::unique_ptr<CF_OutStream> stream, KVL_FieldType type);
KVL_Handle<KVL_InStream2> NewInField(const KVL_Handle<KVL_InContainer>& container, std::unique_ptr<CF_InStream> stream,
                                     KVL_FieldType type);

}  // namespace kvl::fields
