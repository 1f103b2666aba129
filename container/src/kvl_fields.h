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

KVL_Handle<KVL_OutStream2> NewOutField(const KVL_Handle<KVL_OutContainer>& container,
                                       std::unique_ptr<CF_OutStream> stream, KVL_FieldType type);
KVL_Handle<KVL_InStream2> NewInField(const KVL_Handle<KVL_InContainer>& container, std::unique_ptr<CF_InStream> stream,
                                     KVL_FieldType type);

}  // namespace kvl::fields
