#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "cf_out_folder_impl.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"
#include "kvl/kvl_folder.h"
#include "kvl_container.h"
#include "kvl_fields.h"

namespace kvl {

namespace {

class KVL_OutBundle_Impl final : public KVL_OutBundle2 {
 public:
  // By field index, ascending.
  using Columns = std::vector<std::pair<std::int32_t, KVL_Handle<KVL_OutStream2>>>;

  KVL_OutBundle_Impl(const KVL_Handle<KVL_OutContainer>& container, KVL_Handle<KVL_OutFolder2> folder, Columns columns)
      : m_container(container), m_folder(std::move(folder)), m_columns(std::move(columns)) {}

  // Columns not finished are finished as they are released: the highest
  // index first, which decides where their data lie in the file.
  ~KVL_OutBundle_Impl() override {
    while (!m_columns.empty()) m_columns.pop_back();
  }

  void Put(const KVL_OutRecord& record) override {
    for (const auto& [index, column] : m_columns) record.PutField(index, *column);
  }

  void Finish() override {
    for (const auto& [index, column] : m_columns) column->Finish();
    m_folder->Finish();
  }

 private:
  // Released in reverse: the columns, the folder, then the container.
  KVL_Handle<KVL_OutContainer> m_container;
  KVL_Handle<KVL_OutFolder2> m_folder;
  Columns m_columns;
};

// A bundle of long columns that keeps a short bundle's values itself. Each
// column's entry is made when the bundle is, as CreateBundle makes it, and
// its stream is written whole when the bundle is finished. A column that
// outgrows what is kept becomes a field as CreateBundle's, with the values
// kept so far: a field writes nothing before a whole chunk, so its bytes
// land where they would have.
class KVL_OutLongBundle_Impl final : public KVL_OutBundle2 {
 public:
  static constexpr std::size_t kMostColumns = 4;

  KVL_OutLongBundle_Impl(const KVL_Handle<KVL_OutContainer>& container, KVL_Handle<KVL_OutFolder2> folder,
                         CF_OutFolderImpl& code, std::span<const char* const> columns)
      : m_container(container), m_folder(std::move(folder)), m_code(code), m_count(columns.size()) {
    for (std::size_t i = 0; i < m_count; ++i) {
      m_kept[i].Attach(*this, i);
      if (!m_fielded && !m_code.EnterStream(columns[i], m_entries[i])) m_fielded = true;
      // A code file that takes no names in parts gets fields at once.
      if (m_fielded) m_fields[i] = m_folder->CreateField(typeid(std::int32_t), columns[i], 0);
    }
  }

  // Columns not finished are finished as they are released: the highest
  // index first, as CreateBundle's are.
  ~KVL_OutLongBundle_Impl() override {
    const bool write = !m_finished && !Unwinding(m_uncaughtAtConstruction);
    for (std::size_t i = m_count; i-- > 0;) {
      if (m_fields[i]) {
        m_fields[i] = nullptr;
      } else if (write) {
        try {
          WriteWhole(i);
        } catch (...) {
          WarnFailedFinalWrite();
        }
      }
    }
  }

  void Put(const KVL_OutRecord& record) override {
    if (m_finished) Error(OLE_ErrorReverted);
    for (std::size_t i = 0; i < m_count; ++i) {
      record.PutField(static_cast<std::int32_t>(i), m_fields[i] ? static_cast<KVL_OutStream&>(*m_fields[i]) : m_kept[i]);
    }
  }

  void Finish() override {
    // A kept column is written once, also when a write failed.
    const bool write = !m_finished;
    m_finished = true;
    for (std::size_t i = 0; i < m_count; ++i) {
      if (m_fields[i]) {
        m_fields[i]->Finish();
      } else if (write) {
        WriteWhole(i);
      }
    }
    m_folder->Finish();
  }

 private:
  static constexpr std::uint32_t kKept = 16;
  static constexpr KVL_FieldType kLong = KVL_FieldLong;

  // A column's values while the bundle keeps them.
  class KeptColumn final : public KVL_OutStream, public outstream<std::int32_t> {
   public:
    void Attach(KVL_OutLongBundle_Impl& bundle, std::size_t index) {
      m_bundle = &bundle;
      m_index = index;
    }
    const std::type_info& Type() const override { return typeid(std::int32_t); }
    void PutData(const std::int32_t* values, std::uint32_t count) override {
      if (m_bundle->m_fielded || kKept - m_fill < count) {
        m_bundle->MakeFields();
        m_bundle->m_fields[m_index]->As<std::int32_t>().PutData(values, count);
        return;
      }
      if (count != 0) std::memcpy(m_values.data() + m_fill, values, count * sizeof(std::int32_t));
      m_fill += count;
    }
    std::span<const std::int32_t> Values() const { return {m_values.data(), m_fill}; }

   protected:
    void* Typed(const std::type_info& type) override {
      return type == typeid(std::int32_t) ? static_cast<outstream<std::int32_t>*>(this) : nullptr;
    }

   private:
    KVL_OutLongBundle_Impl* m_bundle = nullptr;
    std::size_t m_index = 0;
    std::uint32_t m_fill = 0;
    std::array<std::int32_t, kKept> m_values;
  };

  // Every column becomes a field of its entry, given the values kept.
  void MakeFields() {
    if (m_fielded) return;
    for (std::size_t i = 0; i < m_count; ++i) {
      if (m_fields[i]) continue;
      std::unique_ptr<CF_OutStream> stream = m_code.OpenEntered(m_entries[i], CF_Automatic);
      le::Put16(*stream, kLong);
      m_fields[i] = fields::NewOutField(m_container, std::move(stream), kLong);
      const std::span<const std::int32_t> kept = m_kept[i].Values();
      if (!kept.empty()) m_fields[i]->As<std::int32_t>().PutData(kept.data(), static_cast<std::uint32_t>(kept.size()));
    }
    m_fielded = true;
  }

  // A kept column's stream, written whole.
  void WriteWhole(std::size_t column) {
    const std::span<const std::int32_t> kept = m_kept[column].Values();
    std::array<unsigned char, 2 + kKept * 4> whole;
    le::Store16(whole.data(), kLong);
    fields::EncodeFixedValues(whole.data() + 2, kLong, kept.data(), static_cast<std::uint32_t>(kept.size()));
    m_code.WriteEntered(m_entries[column], CF_Automatic, whole.data(),
                        static_cast<std::uint32_t>(2 + kept.size() * fields::FixedValueBytes(kLong)));
  }

  // Released in reverse: the columns, the folder, then the container.
  KVL_Handle<KVL_OutContainer> m_container;
  KVL_Handle<KVL_OutFolder2> m_folder;
  CF_OutFolderImpl& m_code;
  const std::size_t m_count;
  std::array<std::uint32_t, kMostColumns> m_entries{};
  std::array<KeptColumn, kMostColumns> m_kept;
  std::array<KVL_Handle<KVL_OutStream2>, kMostColumns> m_fields;
  // Every column is a field (of a code file that takes no names in parts,
  // or grown past what is kept); the bundle is finished.
  bool m_fielded = false;
  bool m_finished = false;
  const int m_uncaughtAtConstruction = UncaughtNow();
};

class KVL_OutFolder_Impl final : public KVL_OutFolder2 {
  // Fields up to this many bytes with their type code are put whole.
  static constexpr std::size_t kWholeField = 2048;
  // Columns of a bundle up to this many bytes are written at once.
  static constexpr std::size_t kWholeColumn = 2 + 64 * 4;

 public:
  // The root folder of the container's code file.
  explicit KVL_OutFolder_Impl(const KVL_Handle<KVL_OutContainer>& container)
      : m_container(container), m_folder(container->File()), m_enrolment(m_folder) {
    m_container->Enrol(m_enrolment);
  }
  // The sub-folder (name, index) of `parent`.
  KVL_OutFolder_Impl(const KVL_Handle<KVL_OutContainer>& container, CF_OutFolderImpl& parent, const char* name,
                     std::int32_t index)
      : m_container(container), m_folder(parent, parent.SubFolder(name, index)), m_enrolment(m_folder) {
    m_container->Enrol(m_enrolment);
  }
  // The code-file folder (and so its name table) goes before the container
  // reference.
  ~KVL_OutFolder_Impl() override { m_container->Leave(m_enrolment); }

  // A folder object in a block of the container's.
  template <typename... Args>
  static KVL_Handle<KVL_OutFolder2> Make(const KVL_Handle<KVL_OutContainer>& container, Args&&... args) {
    void* const block = container->TakeFolderBlock(sizeof(KVL_OutFolder_Impl));
    try {
      return KVL_Handle<KVL_OutFolder2>(new (block) KVL_OutFolder_Impl(container, std::forward<Args>(args)...));
    } catch (...) {
      container->GiveFolderBlock(block);
      throw;
    }
  }

  KVL_Handle<KVL_OutFolder2> CreateFolder(const char* name, std::int32_t index) override {
    return Make(m_container, m_folder, name, index);
  }

  KVL_Handle<KVL_OutStream2> CreateField(const std::type_info& type, const char* name, std::int32_t index) override {
    std::unique_ptr<CF_OutStream> stream = m_folder.CreateStream(name, index, CF_Automatic);
    const KVL_FieldType code = FieldTypeOf(type);
    le::Put16(*stream, code);
    return fields::NewOutField(m_container, std::move(stream), code);
  }

  KVL_Handle<KVL_OutBundle2> CreateBundle(const KVL_FieldsEnumerator& fields, const char* name,
                                          std::int32_t index) override {
    KVL_Handle<KVL_OutFolder2> folder = CreateFolder(name, index);
    fields::FieldOrder list;
    fields.EnumFields(list);
    KVL_OutBundle_Impl::Columns columns;
    columns.reserve(list.Fields().size());
    for (const auto& field : list.Fields()) {
      columns.emplace_back(field.index, folder->CreateField(*field.type, field.name.c_str(), 0));
    }
    return KVL_Handle<KVL_OutBundle2>(new KVL_OutBundle_Impl(m_container, std::move(folder), std::move(columns)));
  }

  KVL_Handle<KVL_OutBundle2> CreateLongBundle(const char* name, std::int32_t index,
                                              std::span<const char* const> columns) override {
    if (columns.size() > KVL_OutLongBundle_Impl::kMostColumns) Error(OLE_ErrorInvalidArgument);
    KVL_Handle<KVL_OutFolder2> folder = CreateFolder(name, index);
    CF_OutFolderImpl& code = static_cast<KVL_OutFolder_Impl&>(*folder).m_folder;
    return KVL_Handle<KVL_OutBundle2>(new KVL_OutLongBundle_Impl(m_container, std::move(folder), code, columns));
  }

  // The processor sees the folder only while it runs, so the folder lives
  // on the stack.
  void ProcessFolder(KVL_OutFolderProcessor& processor, const char* name, std::int32_t index) override {
    KVL_OutFolder_Impl folder(m_container, m_folder, name, index);
    processor.Call(folder);
    folder.Finish();
  }

  void ProcessField(KVL_OutStreamProcessor& processor, const std::type_info& type, const char* name,
                    std::int32_t index) override {
    const KVL_Handle<KVL_OutStream2> field = CreateField(type, name, index);
    processor.Call(*field);
    field->Finish();
  }

  void ProcessBundle(KVL_OutBundleProcessor& processor, const KVL_FieldsEnumerator& fields, const char* name,
                     std::int32_t index) override {
    const KVL_Handle<KVL_OutBundle2> bundle = CreateBundle(fields, name, index);
    processor.Call(*bundle);
    bundle->Finish();
  }

  void WriteField(const std::type_info& type, const char* name, std::int32_t index, const void* values,
                  std::uint32_t count) override {
    const KVL_FieldType code = FieldTypeOf(type);
    if (code < KVL_FieldBool || code > KVL_FieldDouble) Error(OLE_ErrorInvalidArgument);
    if (values == nullptr && count != 0) Error(OLE_ErrorInvalidPointer);
    const std::uint64_t bytes = 2 + std::uint64_t{count} * fields::FixedValueBytes(code);
    if (bytes <= kWholeField) {
      // A short field goes to the code file in one piece.
      std::array<unsigned char, kWholeField> whole;
      le::Store16(whole.data(), code);
      fields::EncodeFixedValues(whole.data() + 2, code, values, count);
      m_folder.WriteStream(name, index, CF_Automatic, whole.data(), static_cast<std::uint32_t>(bytes));
      return;
    }
    const std::unique_ptr<CF_OutStream> stream = m_folder.CreateStream(name, index, CF_Automatic);
    le::Put16(*stream, code);
    fields::PutFixedValues(*stream, code, values, count);
    stream->Finish();
  }

  // The columns of a short bundle go straight to the code file, with no
  // folder object of this layer.
  void WriteLongColumns(const char* name, std::int32_t index, std::span<const char* const> columns,
                        const std::int32_t* values, std::uint32_t count) override {
    constexpr std::size_t kColumns = 4;
    constexpr KVL_FieldType kLong = KVL_FieldLong;
    const std::uint64_t bytes = 2 + std::uint64_t{count} * fields::FixedValueBytes(kLong);
    if (columns.size() > kColumns || bytes > kWholeColumn) {
      KVL_OutFolder::WriteLongColumns(name, index, columns, values, count);
      return;
    }
    if (values == nullptr && count != 0) Error(OLE_ErrorInvalidPointer);
    std::array<std::array<unsigned char, kWholeColumn>, kColumns> wholes;
    std::array<CF_OutFolder::WholeStream, kColumns> streams;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      le::Store16(wholes[i].data(), kLong);
      fields::EncodeFixedValues(wholes[i].data() + 2, kLong, values + i * count, count);
      streams[i] = {columns[i], wholes[i].data(), static_cast<std::uint32_t>(bytes)};
    }
    m_folder.WriteFolder(name, index, std::span(streams.data(), columns.size()));
  }

  void Finish() override { m_folder.Finish(); }

  void FinishContainer() override { m_container->Finish(); }

 protected:
  // The block goes back to the container, which the copy of its handle
  // keeps alive while the folder goes.
  void Delete() override {
    const KVL_Handle<KVL_OutContainer> container = m_container;
    this->~KVL_OutFolder_Impl();
    container->GiveFolderBlock(this);
  }

 private:
  KVL_Handle<KVL_OutContainer> m_container;
  CF_OutFolderImpl m_folder;
  KVL_Enrolment<CF_OutFolder> m_enrolment;
};

}  // namespace

KVL_Handle<KVL_OutFolder2> CreateKVLFolder2(const OLEStorage& storage, bool compress) {
  const auto container = MakeReferred<KVL_OutContainer>(CreateCodeFile(storage, compress), storage);
  return KVL_OutFolder_Impl::Make(container);
}

void CreateKVLFolder(KVL_OutFolderProcessor& processor, const OLEStorage& storage, bool compress) {
  const KVL_Handle<KVL_OutFolder2> root = CreateKVLFolder2(storage, compress);
  processor.Call(*root);
  root->FinishContainer();
}

}  // namespace kvl
