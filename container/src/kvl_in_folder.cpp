#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "cf_in_folder_impl.h"
#include "kvl/code_file.h"
#include "kvl/failure_report.h"
#include "kvl/kvl_folder.h"
#include "kvl_container.h"
#include "kvl_fields.h"

namespace kvl {

namespace {

// The next record of a bundle's columns, given as (index, column) by
// `column(i)` for i below `count`. The records end where the key column
// (the first) ends, and every column holds one element a record: a column
// that ends before the key column, or holds elements past its end, is a
// damaged bundle, not a shorter one.
template <typename Column>
bool GetRecord(KVL_InRecord& record, std::size_t count, const Column& column) {
  if (count == 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [index, stream] = column(i);
    if (record.GetField(index, stream)) continue;
    if (i != 0) Error(CF_ErrorShortRead);
    for (std::size_t j = 1; j < count; ++j) {
      const auto [rest, more] = column(j);
      if (record.GetField(rest, more)) Error(CF_ErrorShortRead);
    }
    return false;
  }
  return true;
}

class KVL_InBundle_Impl final : public KVL_InBundle2 {
 public:
  // By field index, ascending.
  using Columns = std::vector<std::pair<std::int32_t, KVL_Handle<KVL_InStream2>>>;

  KVL_InBundle_Impl(const KVL_Handle<KVL_InContainer>& container, KVL_Handle<KVL_InFolder2> folder, Columns columns)
      : m_container(container), m_folder(std::move(folder)), m_columns(std::move(columns)) {}

  bool Get(KVL_InRecord& record) override {
    return GetRecord(record, m_columns.size(), [this](std::size_t i) {
      return std::pair<std::int32_t, KVL_InStream&>(m_columns[i].first, *m_columns[i].second);
    });
  }

 private:
  KVL_Handle<KVL_InContainer> m_container;
  KVL_Handle<KVL_InFolder2> m_folder;
  Columns m_columns;
};

// Fields up to this many bytes, their code included, are read whole into a
// buffer on the stack; so are the columns of a bundle of up to kMemoryColumns
// columns.
constexpr std::uint32_t kMemoryFieldBytes = 256;
constexpr std::size_t kMemoryColumns = 4;
// A field read whole is read in parts of this many bytes at first.
constexpr std::size_t kWholeFieldPart = 64 * 1024;

// A field read whole: its code and then its values.
struct ReadField {
  enum { Absent, Long, Read } state;
  KVL_FieldType type;
  std::uint32_t size;  // of the values
};

// Reads the field (name, index) of a folder into `bytes` when it is short
// and of a fixed-size element type; Long when it must be opened instead.
// `readWhole` reads one of the folder's streams as CF_InFolderImpl's
// ReadWhole does, called straight.
template <typename ReadWhole>
ReadField ReadShortFieldBy(const ReadWhole& readWhole, const std::type_info& type, const char* name,
                           std::int32_t index, unsigned char* bytes, std::uint32_t capacity) {
  const std::uint32_t size = readWhole(name, index, bytes, capacity);
  if (size == CF_InStorage::kNoStream) return {ReadField::Absent, KVL_FieldVoid, 0};
  if (size == CF_InStorage::kLongStream) return {ReadField::Long, KVL_FieldVoid, 0};
  // Shorter than its code, a code past the table or of another type: as
  // OpenField, the field is not there for this type.
  if (size < 2) return {ReadField::Absent, KVL_FieldVoid, 0};
  const std::uint16_t code = le::Load16(bytes);
  if (code > KVL_FieldLastType || FieldTypeInfo(code) != type) return {ReadField::Absent, KVL_FieldVoid, 0};
  const auto fieldType = static_cast<KVL_FieldType>(code);
  if (!fields::MemoryField::InMemory(fieldType)) return {ReadField::Long, fieldType, 0};
  return {ReadField::Read, fieldType, size - 2};
}

// ReadShortFieldBy for a field of 32-bit integers, whose code alone tells
// its type: the code is compared, not its type's descriptor.
template <typename ReadWhole>
ReadField ReadLongFieldBy(const ReadWhole& readWhole, const char* name, std::int32_t index, unsigned char* bytes,
                          std::uint32_t capacity) {
  static_assert(fields::MemoryField::InMemory(KVL_FieldLong));
  const std::uint32_t size = readWhole(name, index, bytes, capacity);
  if (size == CF_InStorage::kNoStream) return {ReadField::Absent, KVL_FieldVoid, 0};
  if (size == CF_InStorage::kLongStream) return {ReadField::Long, KVL_FieldVoid, 0};
  if (size < 2 || le::Load16(bytes) != KVL_FieldLong) return {ReadField::Absent, KVL_FieldVoid, 0};
  return {ReadField::Read, KVL_FieldLong, size - 2};
}

ReadField ReadShortField(CF_InFolderImpl& folder, const std::type_info& type, const char* name, std::int32_t index,
                         unsigned char* bytes, std::uint32_t capacity) {
  return ReadShortFieldBy(
      [&](const char* field, std::int32_t at, void* buffer, std::uint32_t room) {
        return folder.ReadWhole(field, at, buffer, room);
      },
      type, name, index, bytes, capacity);
}

ReadField ReadShortField(CF_InFolderImpl& folder, const std::type_info& type, const char* name, std::int32_t index,
                         std::array<unsigned char, kMemoryFieldBytes>& bytes) {
  return ReadShortField(folder, type, name, index, bytes.data(), kMemoryFieldBytes);
}

// A bundle whose columns were read whole.
class MemoryBundle final : public KVL_InBundle {
 public:
  void Add(std::int32_t index, KVL_FieldType type, const unsigned char* values, std::uint32_t size) {
    m_columns[m_count].emplace(type, values, size);
    m_indexes[m_count++] = index;
  }
  bool Get(KVL_InRecord& record) override {
    return GetRecord(record, m_count, [this](std::size_t i) {
      return std::pair<std::int32_t, KVL_InStream&>(m_indexes[i], *m_columns[i]);
    });
  }

 private:
  std::array<std::optional<fields::MemoryField>, kMemoryColumns> m_columns;
  std::array<std::int32_t, kMemoryColumns> m_indexes{};
  std::size_t m_count = 0;
};

// The longs of a field read whole (as ReadShortField read it): their
// count, kAbsent or kNotAtOnce.
std::uint32_t TakeLongs(const ReadField& read, const unsigned char* bytes, std::int32_t* values,
                        std::uint32_t room) {
  if (read.state == ReadField::Absent) return KVL_InFolder::kAbsent;
  if (read.state == ReadField::Long) return KVL_InFolder::kNotAtOnce;
  // An element cut short is not one, as a stream reads it.
  const std::uint32_t count = read.size / sizeof(std::int32_t);
  if (count > room) return KVL_InFolder::kNotAtOnce;
  for (std::uint32_t i = 0; i < count; ++i) {
    values[i] = static_cast<std::int32_t>(le::Load32(bytes + 2 + i * sizeof(std::int32_t)));
  }
  return count;
}

// The long columns of a bundle's folder, whose streams `readWhole` reads,
// as KVL_InFolder::ReadLongColumns gives them.
template <typename ReadWhole>
std::uint32_t ReadLongColumnsBy(const ReadWhole& readWhole, std::span<const char* const> columns,
                                std::int32_t* values, std::uint32_t room, std::uint32_t* counts) {
  if (columns.empty()) return KVL_InFolder::kAbsent;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::array<unsigned char, kMemoryFieldBytes> bytes;
    const ReadField read = ReadLongFieldBy(readWhole, columns[i], 0, bytes.data(), kMemoryFieldBytes);
    counts[i] = TakeLongs(read, bytes.data(), values + i * room, room);
    if (counts[i] == KVL_InFolder::kNotAtOnce) return KVL_InFolder::kNotAtOnce;
    // Without its key column a bundle has no records to read.
    if (counts[i] == KVL_InFolder::kAbsent && i == 0) return KVL_InFolder::kAbsent;
  }
  // One element a record in every column that is there.
  for (std::size_t i = 1; i < columns.size(); ++i) {
    if (counts[i] != KVL_InFolder::kAbsent && counts[i] != counts[0]) Error(CF_ErrorShortRead);
  }
  return 0;
}

// The code file's folder is made inside the object, in a block of the
// container's: folders come and go by the thousands, and a reader holds
// many at once.
class KVL_InFolder_Impl final : public KVL_InFolder2 {
 public:
  // The root folder.
  explicit KVL_InFolder_Impl(const KVL_Handle<KVL_InContainer>& container)
      : m_container(container), m_folder(container->File()) {}
  // The sub-folder `id` of `parent`.
  KVL_InFolder_Impl(const KVL_Handle<KVL_InContainer>& container, const CF_InFolderImpl& parent, std::uint32_t id)
      : m_container(container), m_folder(parent.Source(), parent.Prefix(), id) {}

  template <typename... Args>
  static KVL_Handle<KVL_InFolder2> Make(const KVL_Handle<KVL_InContainer>& container, Args&&... args) {
    void* const block = container->TakeFolderBlock(sizeof(KVL_InFolder_Impl));
    try {
      return KVL_Handle<KVL_InFolder2>(new (block) KVL_InFolder_Impl(container, std::forward<Args>(args)...));
    } catch (...) {
      container->GiveFolderBlock(block);
      throw;
    }
  }

  KVL_Handle<KVL_InFolder2> OpenFolder(const char* name, std::int32_t index) override {
    std::uint32_t id = 0;
    if (!m_folder.FindFolder(name, index, id)) return nullptr;
    return Make(m_container, m_folder, id);
  }

  KVL_Handle<KVL_InStream2> OpenField(const std::type_info& type, const char* name, std::int32_t index) override {
    std::unique_ptr<CF_InStream> stream = m_folder.OpenStream(name, index);
    if (!stream) return nullptr;
    std::uint16_t code = 0;
    if (!le::Get16(*stream, code) || code > KVL_FieldLastType) return nullptr;
    if (FieldTypeInfo(code) != type) return nullptr;
    return fields::NewInField(m_container, std::move(stream), static_cast<KVL_FieldType>(code));
  }

  // A column that is absent or of another type is left out: its field
  // keeps the record's initial value.
  KVL_Handle<KVL_InBundle2> OpenBundle(const KVL_FieldsEnumerator& fields, const char* name,
                                       std::int32_t index) override {
    KVL_Handle<KVL_InFolder2> folder = OpenFolder(name, index);
    if (!folder) return nullptr;
    fields::FieldOrder list;
    fields.EnumFields(list);
    if (list.Fields().empty()) return nullptr;
    KVL_InBundle_Impl::Columns columns;
    columns.reserve(list.Fields().size());
    for (const auto& field : list.Fields()) {
      KVL_Handle<KVL_InStream2> column = folder->OpenField(*field.type, field.name.c_str(), 0);
      if (column) {
        columns.emplace_back(field.index, std::move(column));
      } else if (field.index == list.Fields().front().index) {
        // Without its key column a bundle has no records to read.
        return nullptr;
      }
    }
    return KVL_Handle<KVL_InBundle2>(new KVL_InBundle_Impl(m_container, std::move(folder), std::move(columns)));
  }

  // A field's stream is named after its folder's prefix, the separator
  // and its name, the root's too.
  bool MayHoldFieldAnywhere(const char* name) override {
    if (name == nullptr) return true;
    std::string suffix(1, CF_NameSeparator);
    suffix += name;
    return m_folder.Source().MayHoldNameEnding(suffix);
  }

  bool MayHoldFolders() override { return m_folder.HoldsFolders(); }

  bool ProcessFolder(KVL_InFolderProcessor& processor, const char* name, std::int32_t index) override {
    const KVL_Handle<KVL_InFolder2> folder = OpenFolder(name, index);
    if (!folder) return false;
    processor.Call(*folder);
    return true;
  }

  bool ProcessField(KVL_InStreamProcessor& processor, const std::type_info& type, const char* name,
                    std::int32_t index) override {
    std::array<unsigned char, kMemoryFieldBytes> bytes;
    const ReadField read = ReadShortField(m_folder, type, name, index, bytes);
    if (read.state == ReadField::Absent) return false;
    if (read.state == ReadField::Read) {
      fields::MemoryField field(read.type, bytes.data() + 2, read.size);
      processor.Call(field);
      return true;
    }
    const KVL_Handle<KVL_InStream2> field = OpenField(type, name, index);
    if (!field) return false;
    processor.Call(*field);
    return true;
  }

  std::uint32_t ReadFieldBytes(const std::type_info& type, const char* name, std::int32_t index, unsigned char* bytes,
                               std::uint32_t capacity) override {
    if (capacity < kFieldCodeBytes) return kNotAtOnce;
    const ReadField read = ReadShortField(m_folder, type, name, index, bytes, capacity);
    if (read.state == ReadField::Absent) return kAbsent;
    if (read.state == ReadField::Long) return kNotAtOnce;
    return read.size;
  }

  std::uint32_t ReadLongs(const char* name, std::int32_t index, std::int32_t* values, std::uint32_t room) override {
    std::array<unsigned char, kMemoryFieldBytes> bytes;
    const ReadField read = ReadLongFieldBy(
        [&](const char* field, std::int32_t at, void* buffer, std::uint32_t capacity) {
          return m_folder.ReadWhole(field, at, buffer, capacity);
        },
        name, index, bytes.data(), kMemoryFieldBytes);
    return TakeLongs(read, bytes.data(), values, room);
  }

  std::uint32_t ReadLongColumns(const char* name, std::int32_t index, std::span<const char* const> columns,
                                std::int32_t* values, std::uint32_t room, std::uint32_t* counts) override {
    // The bundle's folder lives for the call only: a folder object is made
    // only for a table that holds sub-folders.
    std::uint32_t id = 0;
    if (!m_folder.FindFolder(name, index, id)) return kAbsent;
    std::uint32_t result = kAbsent;
    const bool empty = m_folder.WithEmptySubFolder(
        id, [&](const auto& readWhole) { result = ReadLongColumnsBy(readWhole, columns, values, room, counts); });
    if (empty) return result;
    CF_InFolderImpl folder(m_folder.Source(), m_folder.Prefix(), id);
    return ReadLongColumnsBy(
        [&](const char* field, std::int32_t at, void* buffer, std::uint32_t capacity) {
          return folder.ReadWhole(field, at, buffer, capacity);
        },
        columns, values, room, counts);
  }

  std::uint32_t ReadWholeField(const std::type_info& type, const char* name, std::int32_t index,
                               std::vector<unsigned char>& bytes, std::uint32_t limit) override {
    bytes.clear();
    if (limit >= kNotAtOnce) return kNotAtOnce;
    // The field as OpenField finds it.
    const std::unique_ptr<CF_InStream> stream = m_folder.OpenStream(name, index);
    if (!stream) return kAbsent;
    std::uint16_t code = 0;
    if (!le::Get16(*stream, code) || code > KVL_FieldLastType || FieldTypeInfo(code) != type) return kAbsent;
    // Parts that grow with what was read, up to one byte past the limit.
    for (std::size_t part = kWholeFieldPart;; part *= 2) {
      const std::size_t at = bytes.size();
      const auto wanted = static_cast<std::uint32_t>(std::min<std::size_t>(part, std::size_t{limit} + 1 - at));
      bytes.resize(at + wanted);
      const std::uint32_t got = stream->GetData(bytes.data() + at, wanted);
      bytes.resize(at + got);
      if (bytes.size() > limit) return kNotAtOnce;
      if (got < wanted) return static_cast<std::uint32_t>(bytes.size());
    }
  }

  bool ProcessBundle(KVL_InBundleProcessor& processor, const KVL_FieldsEnumerator& fields, const char* name,
                     std::int32_t index) override {
    // A bundle of a few short columns is read whole, as OpenBundle would
    // read it.
    {
      std::uint32_t id = 0;
      if (!m_folder.FindFolder(name, index, id)) return false;
      CF_InFolderImpl folder(m_folder.Source(), m_folder.Prefix(), id);
      fields::FieldOrder list;
      fields.EnumFields(list);
      if (list.Fields().empty()) return false;
      if (list.Fields().size() <= kMemoryColumns) {
        std::array<std::array<unsigned char, kMemoryFieldBytes>, kMemoryColumns> bytes;
        MemoryBundle bundle;
        bool whole = true;
        for (std::size_t i = 0; i < list.Fields().size() && whole; ++i) {
          const auto& field = list.Fields()[i];
          const ReadField read = ReadShortField(folder, *field.type, field.name.c_str(), 0, bytes[i]);
          if (read.state == ReadField::Read) {
            bundle.Add(field.index, read.type, bytes[i].data() + 2, read.size);
          } else if (read.state == ReadField::Long) {
            whole = false;
          } else if (i == 0) {
            // Without its key column a bundle has no records to read.
            return false;
          }
        }
        if (whole) {
          processor.Call(bundle);
          return true;
        }
      }
    }
    const KVL_Handle<KVL_InBundle2> bundle = OpenBundle(fields, name, index);
    if (!bundle) return false;
    processor.Call(*bundle);
    return true;
  }

  // The block goes back to the container, whose handle, taken out of the
  // folder first (the code file's folder holds nothing of it to give back),
  // keeps it alive while the folder goes.
  void Delete() override {
    const KVL_Handle<KVL_InContainer> container = std::move(m_container);
    this->~KVL_InFolder_Impl();
    container->GiveFolderBlock(this);
  }

 private:
  KVL_Handle<KVL_InContainer> m_container;
  CF_InFolderImpl m_folder;
};

}  // namespace

KVL_Handle<KVL_InFolder2> OpenKVLFolder2(const OLEStorage& storage) {
  std::unique_ptr<CF_InStorage> file = OpenCodeFile(storage);
  if (!file) return nullptr;
  const auto container = MakeReferred<KVL_InContainer>(std::move(file));
  return KVL_InFolder_Impl::Make(container);
}

bool OpenKVLFolder(KVL_InFolderProcessor& processor, const OLEStorage& storage) {
  const KVL_Handle<KVL_InFolder2> root = OpenKVLFolder2(storage);
  if (!root) return false;
  processor.Call(*root);
  return true;
}

}  // namespace kvl
