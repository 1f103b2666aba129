// Container library, typed-field layer: what a record type offers to the
// bundles that store its records column by column. A record type lists its
// fields (element type, stored name, field index); a record writes each
// field into, and reads each from, the typed field of that index.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>

#include "kvl/export.h"
#include "kvl/typed_fields.h"

namespace kvl {

// The root of the record layer's interfaces: a virtual destructor only.
class KVL_API polymorphic {
 public:
  virtual ~polymorphic();
};

class KVL_API KVL_FieldReceiver {
 public:
  virtual ~KVL_FieldReceiver();
  virtual void Receive(const std::type_info& type, const char* name, std::int32_t index) = 0;
};

// The fields of a record type, by index. A second report of an index keeps
// the first.
class KVL_API KVL_FieldsList : public KVL_FieldReceiver {
 public:
  struct Field {
    const std::type_info* type;
    std::string name;
  };

  void Receive(const std::type_info& type, const char* name, std::int32_t index) override;
  const std::map<std::int32_t, Field>& Fields() const { return m_fields; }

 private:
  std::map<std::int32_t, Field> m_fields;
};

class KVL_API KVL_FieldsEnumerator : public polymorphic {
 public:
  // Reports every field, in index order.
  virtual void EnumFields(KVL_FieldReceiver& receiver) const = 0;
};

class KVL_API KVL_OutRecord : public virtual KVL_FieldsEnumerator {
 public:
  // Appends the field's value to `stream`, which must be the outstream of
  // the field's element type (std::bad_cast otherwise). An index outside
  // the record does nothing.
  virtual void PutField(std::int32_t index, KVL_OutStream& stream) const = 0;
};

class KVL_API KVL_InRecord : public virtual KVL_FieldsEnumerator {
 public:
  // Reads the field's value from `stream` (the instream of its element
  // type, std::bad_cast otherwise); true when one whole element was read.
  // An index outside the record gives false.
  virtual bool GetField(std::int32_t index, KVL_InStream& stream) = 0;
};

}  // namespace kvl
