// Container library, record layer: the exchange document's small fixed
// records, stored in bundles (kvl_folder.h) one column per field. Fields
// whose names end in Ref hold string-pool ids (strings_map.h), -1 meaning
// none; "m_ObjectFolderID" holds a number the writer chooses. Every field
// starts with a defined value: -1 for references, 0 for folder ids, empty
// for texts.
//
// Each record type has a plain struct (CF_...), a record class that lists
// its fields (KVL_..._Rec), and a writing (_Out) and a reading (_In) form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <typeinfo>

#include "kvl/export.h"
#include "kvl/record.h"
#include "kvl/typed_fields.h"

namespace kvl {

// Both fields are pool ids; a default-built attribute has neither a name nor a value until they
// are set.
struct CF_Attr {
  std::int32_t m_NameRef = -1;
  std::int32_t m_ValueRef = -1;
};

struct CF_SpecialChar {
  std::int32_t m_NameRef = -1;
  std::int32_t m_DataRef = -1;
};

struct CF_TextVariables {
  std::int32_t m_UIDRef = -1;
  std::int32_t m_ValueRef = -1;
};

struct CF_ConditionalText {
  std::int32_t m_UIDRef = -1;
  std::int32_t m_ValueRef = -1;
};

struct CF_RefPoint {
  std::int32_t m_ObjectFolderID = 0;
  std::int32_t m_ObjectTypeRef = -1;
  std::int32_t m_RefTypeRef = -1;
};

struct CF_PlaceHolder {
  std::int32_t m_ObjectFolderID = 0;
  std::int32_t m_ObjectTypeRef = -1;
};

// Pairs a text with the pool id it is stored under; KVL_NumberedString stores this pair as two
// columns, unlike the long-only records above.
struct CF_ReferredString {
  std::int32_t m_Ref = -1;
  std::u16string m_String;
};

// The stored names of a record type's long fields, field index = position.
template <typename Fields>
struct KVL_RecordLayout;

// One table entry per field: the stored name and a pointer to the member. Enumeration, writing and
// reading all walk the same table, so a field's index is its position in kFields.
template <typename Fields>
struct KVL_LongField {
  const char* name;
  std::int32_t Fields::*member;
};

// Entry order fixes each field's index. Swapping the two entries would exchange the indexes under
// which name and value are written and read.
template <>
struct KVL_RecordLayout<CF_Attr> {
  static constexpr std::array<KVL_LongField<CF_Attr>, 2> kFields{{
      {"m_NameRef", &CF_Attr::m_NameRef},
      {"m_ValueRef", &CF_Attr::m_ValueRef},
  }};
};

template <>
struct KVL_RecordLayout<CF_SpecialChar> {
  static constexpr std::array<KVL_LongField<CF_SpecialChar>, 2> kFields{{
      {"m_NameRef", &CF_SpecialChar::m_NameRef},
      {"m_DataRef", &CF_SpecialChar::m_DataRef},
  }};
};

template <>
struct KVL_RecordLayout<CF_TextVariables> {
  static constexpr std::array<KVL_LongField<CF_TextVariables>, 2> kFields{{
      {"m_UIDRef", &CF_TextVariables::m_UIDRef},
      {"m_ValueRef", &CF_TextVariables::m_ValueRef},
  }};
};

template <>
struct KVL_RecordLayout<CF_ConditionalText> {
  static constexpr std::array<KVL_LongField<CF_ConditionalText>, 2> kFields{{
      {"m_UIDRef", &CF_ConditionalText::m_UIDRef},
      {"m_ValueRef", &CF_ConditionalText::m_ValueRef},
  }};
};

template <>
struct KVL_RecordLayout<CF_RefPoint> {
  // Indexes here are 0 for m_ObjectFolderID, 1 for m_ObjectTypeRef and 2 for m_RefTypeRef; all
  // three are longs, so one record class serves them.
  static constexpr std::array<KVL_LongField<CF_RefPoint>, 3> kFields{{
      {"m_ObjectFolderID", &CF_RefPoint::m_ObjectFolderID},
      {"m_ObjectTypeRef", &CF_RefPoint::m_ObjectTypeRef},
      {"m_RefTypeRef", &CF_RefPoint::m_RefTypeRef},
  }};
};

template <>
struct KVL_RecordLayout<CF_PlaceHolder> {
  static constexpr std::array<KVL_LongField<CF_PlaceHolder>, 2> kFields{{
      {"m_ObjectFolderID", &CF_PlaceHolder::m_ObjectFolderID},
      {"m_ObjectTypeRef", &CF_PlaceHolder::m_ObjectTypeRef},
  }};
};

// A record type whose fields are all longs.
template <typename Fields>
class KVL_LongRecord : public Fields, public virtual KVL_FieldsEnumerator {
 public:
  KVL_LongRecord() = default;
  // Not explicit, so a plain CF_ struct converts directly into its record form; the fields are
  // copied from it.
  KVL_LongRecord(const Fields& fields) : Fields(fields) {}

  // Reports each table entry as a long field under its position. CF_RefPoint, for instance, gives
  // ("m_ObjectFolderID", 0), ("m_ObjectTypeRef", 1), ("m_RefTypeRef", 2).
  void EnumFields(KVL_FieldReceiver& receiver) const override {
    std::int32_t index = 0;
    for (const auto& field : KVL_RecordLayout<Fields>::kFields) receiver.Receive(typeid(std::int32_t), field.name, index++);
  }

 protected:
  static constexpr std::size_t kCount = KVL_RecordLayout<Fields>::kFields.size();
  // Negative indexes are rejected before the cast to size_t. For a two-field record, 0 and 1 pass,
  // while 2 and -1 fail.
  static bool InRange(std::int32_t index) { return index >= 0 && static_cast<std::size_t>(index) < kCount; }
};

template <typename Fields>
class KVL_LongRecord_Out : public KVL_LongRecord<Fields>, public KVL_OutRecord {
 public:
  using KVL_LongRecord<Fields>::KVL_LongRecord;

  void PutField(std::int32_t index, KVL_OutStream& stream) const override {
    // Returning before As means an out-of-range index never throws, even when given a stream of
    // another element type.
    if (!this->InRange(index)) return;
    // Throws std::bad_cast when the column's element type is not std::int32_t.
    auto& out = stream.template As<std::int32_t>();
    // Writes exactly one element, read straight from the member that the table entry points to.
    out.PutData(&(this->*KVL_RecordLayout<Fields>::kFields[static_cast<std::size_t>(index)].member), 1);
  }
};

template <typename Fields>
class KVL_LongRecord_In : public KVL_LongRecord<Fields>, public KVL_InRecord {
 public:
  using KVL_LongRecord<Fields>::KVL_LongRecord;

  bool GetField(std::int32_t index, KVL_InStream& stream) override {
    if (!this->InRange(index)) return false;
    // The bad_cast check comes after the range check, as in PutField.
    auto& in = stream.template As<std::int32_t>();
    // The value is read into a local first. A stream that has ended therefore leaves the member at
    // its previous value, and the call returns false.
    std::int32_t value = 0;
    if (in.GetData(&value, 1) != 1) return false;
    // The member is assigned only after one whole element was read.
    this->*KVL_RecordLayout<Fields>::kFields[static_cast<std::size_t>(index)].member = value;
    return true;
  }
};

using KVL_Attr_Rec = KVL_LongRecord<CF_Attr>;
using KVL_Attr_Rec_Out = KVL_LongRecord_Out<CF_Attr>;
using KVL_Attr_Rec_In = KVL_LongRecord_In<CF_Attr>;
using KVL_SpecialChar_Rec = KVL_LongRecord<CF_SpecialChar>;
using KVL_SpecialChar_Rec_Out = KVL_LongRecord_Out<CF_SpecialChar>;
using KVL_SpecialChar_Rec_In = KVL_LongRecord_In<CF_SpecialChar>;
using KVL_TextVariables_Rec = KVL_LongRecord<CF_TextVariables>;
using KVL_TextVariables_Rec_Out = KVL_LongRecord_Out<CF_TextVariables>;
using KVL_TextVariables_Rec_In = KVL_LongRecord_In<CF_TextVariables>;
using KVL_ConditionalText_Rec = KVL_LongRecord<CF_ConditionalText>;
using KVL_ConditionalText_Rec_Out = KVL_LongRecord_Out<CF_ConditionalText>;
using KVL_ConditionalText_Rec_In = KVL_LongRecord_In<CF_ConditionalText>;
using KVL_RefPoint_Rec = KVL_LongRecord<CF_RefPoint>;
using KVL_RefPoint_Rec_Out = KVL_LongRecord_Out<CF_RefPoint>;
using KVL_RefPoint_Rec_In = KVL_LongRecord_In<CF_RefPoint>;
using KVL_PlaceHolder_Rec = KVL_LongRecord<CF_PlaceHolder>;
using KVL_PlaceHolder_Rec_Out = KVL_LongRecord_Out<CF_PlaceHolder>;
using KVL_PlaceHolder_Rec_In = KVL_LongRecord_In<CF_PlaceHolder>;

// One string of the pool: "m_Ref" (long) and "m_String" (UTF-16 text).
class KVL_API KVL_NumberedString : public CF_ReferredString, public virtual KVL_FieldsEnumerator {
 public:
  KVL_NumberedString() = default;
  // Sets m_Ref to `ref` and m_String to `text`.
  KVL_NumberedString(std::int32_t ref, const std::u16string& text);
  void EnumFields(KVL_FieldReceiver& receiver) const override;
  // The columns' names.
  static constexpr const char* kRefColumn = "m_Ref";
  static constexpr const char* kStringColumn = "m_String";
};

// Writes a pool entry's id or text according to the field index asked for.
class KVL_API KVL_NumberedString_Out : public KVL_NumberedString, public KVL_OutRecord {
 public:
  using KVL_NumberedString::KVL_NumberedString;
  void PutField(std::int32_t index, KVL_OutStream& stream) const override;
};

// Reads a pool entry's id or text back into this object according to the field index.
class KVL_API KVL_NumberedString_In : public KVL_NumberedString, public KVL_InRecord {
 public:
  using KVL_NumberedString::KVL_NumberedString;
  bool GetField(std::int32_t index, KVL_InStream& stream) override;
};

}  // namespace kvl
