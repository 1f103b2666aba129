/*
 * Out-of-line destructors for the folder, bundle, storage-side processor and receiver interfaces,
 * plus the default behaviours their implementations may replace. Fields are gathered by index,
 * long columns are written through an ordinary sub-folder, and the reading shortcuts answer
 * kNotAtOnce until an implementation provides them.
 */
#include <typeinfo>

#include "kvl/kvl_folder.h"
#include "kvl/record.h"

namespace kvl {

polymorphic::~polymorphic() = default;
KVL_FieldReceiver::~KVL_FieldReceiver() = default;

void KVL_FieldsList::Receive(const std::type_info& type, const char* name, std::int32_t index) {
  // try_emplace keeps the first field received at an index, so a later field with the same index
  // is dropped; a null name is stored as an empty string.
  m_fields.try_emplace(index, Field{&type, name != nullptr ? name : ""});
}

KVL_OutFolderProcessor::~KVL_OutFolderProcessor() = default;
KVL_OutStreamProcessor::~KVL_OutStreamProcessor() = default;
KVL_OutBundleProcessor::~KVL_OutBundleProcessor() = default;
KVL_InFolderProcessor::~KVL_InFolderProcessor() = default;
KVL_InStreamProcessor::~KVL_InStreamProcessor() = default;
KVL_InBundleProcessor::~KVL_InBundleProcessor() = default;
KVL_OutBundle::~KVL_OutBundle() = default;
KVL_InBundle::~KVL_InBundle() = default;
KVL_OutBundle2::~KVL_OutBundle2() = default;
KVL_InBundle2::~KVL_InBundle2() = default;
KVL_OutFolder::~KVL_OutFolder() = default;

// Each column becomes an int32 field of index 0 inside the sub-folder (name, index). The values
// lie column after column, count values each: with count 3, column 1 is values[3] to values[5].
void KVL_OutFolder::WriteLongColumns(const char* name, std::int32_t index, std::span<const char* const> columns,
                                     const std::int32_t* values, std::uint32_t count) {
  class Columns final : public KVL_OutFolderProcessor {
   public:
    Columns(std::span<const char* const> names, const std::int32_t* values, std::uint32_t count)
        : m_names(names), m_values(values), m_count(count) {}
    void Call(KVL_OutFolder& folder) override {
      for (std::size_t i = 0; i < m_names.size(); ++i) {
        folder.WriteField(typeid(std::int32_t), m_names[i], 0, m_values + i * m_count, m_count);
      }
    }

   private:
    std::span<const char* const> m_names;
    const std::int32_t* m_values;
    std::uint32_t m_count;
  };
  Columns writer(columns, values, count);
  ProcessFolder(writer, name, index);
}
KVL_InFolder::~KVL_InFolder() = default;

// The base reads nothing at once: each of these reading calls answers kNotAtOnce, whatever its
// arguments.
std::uint32_t KVL_InFolder::ReadLongs(const char*, std::int32_t, std::int32_t*, std::uint32_t) { return kNotAtOnce; }

std::uint32_t KVL_InFolder::ReadFieldBytes(const std::type_info&, const char*, std::int32_t, unsigned char*,
                                           std::uint32_t) {
  return kNotAtOnce;
}

std::uint32_t KVL_InFolder::ReadLongColumns(const char*, std::int32_t, std::span<const char* const>, std::int32_t*,
                                            std::uint32_t, std::uint32_t*) {
  return kNotAtOnce;
}

std::uint32_t KVL_InFolder::ReadWholeField(const std::type_info&, const char*, std::int32_t,
                                           std::vector<unsigned char>&, std::uint32_t) {
  return kNotAtOnce;
}
KVL_OutFolder2::~KVL_OutFolder2() = default;
KVL_InFolder2::~KVL_InFolder2() = default;
// Both answer true, so a folder that does not override them rules nothing out.
bool KVL_InFolder2::MayHoldFieldAnywhere(const char* /*name*/) { return true; }
bool KVL_InFolder2::MayHoldFolders() { return true; }

}  // namespace kvl
