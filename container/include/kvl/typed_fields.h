// Container library, typed-field layer: a typed field is one code-file
// stream holding a u16 type code and then values of one element type, back
// to back in the order written. The element type is told at run time by its
// type descriptor: the descriptor a field is created with decides its code,
// and a field opens only for the descriptor of its code.
//
// Stored form of one element (little-endian):
//   bool 1 byte (0 or 1); char, unsigned char 1 byte; short, unsigned short
//   2 bytes; long, unsigned long 4 bytes (32 bits); float 4 and double 8
//   bytes IEEE 754; std::string u16 byte count and the bytes; std::u16string
//   u16 unit count and the units; Variant its own serialisation; any other
//   type (code 0) the raw bytes as passed.
// A string longer than 65,535 units cannot be stored: writing one raises
// OLE_ErrorInvalidArgument and writes nothing of that call.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "kvl/export.h"
#include "kvl/referred_object.h"
#include "kvl/streams.h"
#include "kvl/variant.h"

namespace kvl {

enum KVL_FieldType : std::uint16_t {
  KVL_FieldVoid = 0,
  KVL_FieldBool = 1,
  KVL_FieldChar = 2,
  KVL_FieldUChar = 3,
  KVL_FieldShort = 4,
  KVL_FieldUShort = 5,
  KVL_FieldLong = 6,
  KVL_FieldULong = 7,
  KVL_FieldFloat = 8,
  KVL_FieldDouble = 9,
  KVL_FieldString = 10,
  KVL_FieldWString = 11,
  KVL_FieldVariant = 12,
};

// The highest code a field may carry.
inline constexpr std::uint16_t KVL_FieldLastType = KVL_FieldVariant;
// The most units (bytes for std::string) one string element may hold.
inline constexpr std::uint32_t KVL_MaxStringUnits = 0xFFFF;

// The code of an element type; 0 for a type outside the table. Note that
// char16_t is not in the table: UTF-16 text is stored as unsigned short.
KVL_API KVL_FieldType FieldTypeOf(const std::type_info& type);
// The element type of a code; typeid(void) for 0 and for a code above the
// table.
KVL_API const std::type_info& FieldTypeInfo(std::uint16_t code);

// Streams of typed elements. The void forms (streams.h) are byte streams.
template <typename T>
class KVL_API outstream {
 public:
  virtual ~outstream() = default;
  // Appends `count` elements.
  virtual void PutData(const T* values, std::uint32_t count) = 0;
};

template <typename T>
class KVL_API instream {
 public:
  virtual ~instream() = default;
  // Reads up to `count` elements; returns how many were read whole. The
  // first element that cannot be read whole ends the call.
  virtual std::uint32_t GetData(T* values, std::uint32_t count) = 0;
};

// A field's typed side is reached with As<T>(): what dynamic_cast to
// outstream<T>& or instream<T>& gives, std::bad_cast for another element
// type, at the cost of one virtual call instead of a search of the class
// graph (records reach their fields once per value).
class KVL_API KVL_OutStream {
 public:
  virtual ~KVL_OutStream();
  virtual const std::type_info& Type() const = 0;
  template <typename T>
  outstream<T>& As() {
    void* typed = Typed(typeid(T));
    if (typed == nullptr) throw std::bad_cast();
    return *static_cast<outstream<T>*>(typed);
  }

 protected:
  // The stream as its outstream<T>, for typeid(T) of its own element type;
  // null for any other.
  virtual void* Typed(const std::type_info& type) = 0;
};

class KVL_API KVL_InStream {
 public:
  virtual ~KVL_InStream();
  virtual const std::type_info& Type() const = 0;
  template <typename T>
  instream<T>& As() {
    void* typed = Typed(typeid(T));
    if (typed == nullptr) throw std::bad_cast();
    return *static_cast<instream<T>*>(typed);
  }

 protected:
  // The stream as its instream<T>, for typeid(T) of its own element type;
  // null for any other.
  virtual void* Typed(const std::type_info& type) = 0;
};

// A field being written, as handles hold it. Reach the outstream of its
// element type to write (As<T>()).
class KVL_API KVL_OutStream2 : public ReferredObject, public virtual KVL_OutStream {
 public:
  ~KVL_OutStream2() override;
  // Writes what is buffered and records the field in its code file;
  // failures are thrown. Releasing the last handle does the same, with a
  // failure reported as a warning. Later writes raise OLE_ErrorReverted.
  virtual void Finish() = 0;
};

class KVL_API KVL_InStream2 : public ReferredObject, public virtual KVL_InStream {
 public:
  ~KVL_InStream2() override;
};

template <typename T>
class KVL_API KVL_Out : public virtual KVL_OutStream, public outstream<T> {
 public:
  const std::type_info& Type() const override { return typeid(T); }

 protected:
  void* Typed(const std::type_info& type) override {
    return type == typeid(T) ? static_cast<outstream<T>*>(this) : nullptr;
  }
};

template <typename T>
class KVL_API KVL_In : public virtual KVL_InStream, public instream<T> {
 public:
  const std::type_info& Type() const override { return typeid(T); }

 protected:
  void* Typed(const std::type_info& type) override {
    return type == typeid(T) ? static_cast<instream<T>*>(this) : nullptr;
  }
};

}  // namespace kvl
