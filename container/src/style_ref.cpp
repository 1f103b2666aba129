/*
 * Stores a style reference as one 32-bit integer field of a folder and reads it back. On reading,
 * an absent field returns false and a count other than 1 gives -1. A field that cannot be read at
 * once is handed to a StyleRefReader through ProcessField.
 */
#include "kvl/style_ref.h"

#include <typeinfo>

namespace kvl {

void KVL_ProcessorWithStyle_Out::StyleRefSaver::Call(KVL_OutStream& field) {
  field.As<std::int32_t>().PutData(&m_ref, 1);
}

void KVL_ProcessorWithStyle_Out::StoreStyleRef(KVL_OutFolder& folder, std::int32_t ref, const char* name) {
  folder.WriteField(typeid(std::int32_t), name, 0, &ref, 1);
}

bool KVL_ProcessorWithStyle_In::StyleRefReader::Call(KVL_InStream& field) {
  std::int32_t value = -1;
  if (field.As<std::int32_t>().GetData(&value, 1) != 1) value = -1;
  m_ref = value;
  // Always true: a short read still stores -1.
  return true;
}

bool KVL_ProcessorWithStyle_In::RestoreStyleRef(KVL_InFolder& folder, std::int32_t& ref, const char* name) {
  std::int32_t value = -1;
  const std::uint32_t count = folder.ReadLongs(name, 0, &value, 1);
  if (count == KVL_InFolder::kAbsent) return false;
  if (count != KVL_InFolder::kNotAtOnce) {
    ref = count == 1 ? value : -1;
    return true;
  }
  StyleRefReader reader(ref);
  return folder.ProcessField(reader, typeid(std::int32_t), name, 0);
}

}  // namespace kvl
