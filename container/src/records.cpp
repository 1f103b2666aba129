/*
 * Describes the record of a numbered string, a 32-bit ref and a UTF-16 text, as two fields with
 * indexes 0 and 1. EnumFields announces them, the _Out type writes the field asked for by index,
 * and the _In type reads it. Reading reports success only when exactly one element arrives, and
 * false for any other index.
 */
#include "kvl/records.h"

namespace kvl {

namespace {

constexpr std::int32_t kRefField = 0;
constexpr std::int32_t kStringField = 1;

}  // namespace

KVL_NumberedString::KVL_NumberedString(std::int32_t ref, const std::u16string& text) : CF_ReferredString{ref, text} {}

void KVL_NumberedString::EnumFields(KVL_FieldReceiver& receiver) const {
  // The indexes announced here must match the ones PutField and GetField test for.
  receiver.Receive(typeid(std::int32_t), kRefColumn, kRefField);
  receiver.Receive(typeid(std::u16string), kStringColumn, kStringField);
}

void KVL_NumberedString_Out::PutField(std::int32_t index, KVL_OutStream& stream) const {
  if (index == kRefField) {
    stream.As<std::int32_t>().PutData(&m_Ref, 1);
  } else if (index == kStringField) {
    stream.As<std::u16string>().PutData(&m_String, 1);
  }
}

bool KVL_NumberedString_In::GetField(std::int32_t index, KVL_InStream& stream) {
  if (index == kRefField) return stream.As<std::int32_t>().GetData(&m_Ref, 1) == 1;
  if (index == kStringField) return stream.As<std::u16string>().GetData(&m_String, 1) == 1;
  return false;
}

}  // namespace kvl
