// A container's whole tree, read for the tool's commands. The record
// processors give what the import interface does not: styles, a node's
// own attributes apart from the inherited ones, the attributes of the set
// folders and the paragraphs' style refs. The import interface walks the
// runs (kind, style ref, content, records and their texts) and loads the
// stored projects. Both read the same file, so their trees agree.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "failure.h"
#include "kvl/attrs_set.h"
#include "kvl/dn_kvl.h"
#include "kvl/kvl_storage.h"
#include "kvl/ole_storage.h"
#include "kvl/processors.h"

namespace kvltool {

enum class SetKind { Documents, Styles, Stories, Paragraphs };

// A node's or a set folder's attributes.
struct NodeAttrs {
  // Its own pairs, based on the enclosing nodes' and sets' as the import
  // chains them; a style and the styles set have no base. The book's own
  // pairs include the default attributes that reading adds.
  const kvl::KVL_AttrsSet& set;
  // What its "Attrs{}" holds; null when it has none.
  const kvl::KVL_AttrsSet* stored;
};

// One run as the import interface reads it. Library failures while reading
// are the container's.
class RunContent {
 public:
  RunContent(DN_KVL::Import::IRun& run, const std::string& path)
      : m_run(run), m_path(path), m_kind(static_cast<DN_KVL::Import::RunKind>(run.Kind())) {}

  DN_KVL::Import::RunKind Kind() const { return m_kind; }
  std::int32_t StyleRef() const { return m_run.StyleRef(); }
  // Up to `count` units of a Unicodes or WideMultibytes run, or bytes of a
  // Multibytes run; 0 at the end.
  std::size_t Units(std::uint16_t* units, std::size_t count);
  std::size_t Bytes(char* bytes, std::size_t count);
  // The next record of a records run; false at the end.
  template <typename Record>
  bool Next(Record& record) {
    Item item{};
    if (Get(item) != static_cast<std::int32_t>(sizeof(Record))) return false;
    std::memcpy(&record, item.data(), sizeof(Record));
    return true;
  }
  // The text of a string id of the book; null for -1 and for an id the
  // pool does not hold.
  const char16_t* String(std::int32_t id) { return m_run.String(id); }

 private:
  // Room for the largest item a run hands out.
  using Item = std::array<unsigned char, 16>;
  std::int32_t Get(Item& item);

  DN_KVL::Import::IRun& m_run;
  const std::string& m_path;
  const DN_KVL::Import::RunKind m_kind;
};

// What a walk reports, in stored order; End calls close what Begin calls
// opened. The attributes and the run are valid during the call only.
class BookVisitor {
 public:
  virtual ~BookVisitor() = default;
  virtual void BeginBook(const kvl::KVL_StringsMap& pool, const NodeAttrs& attrs) = 0;
  virtual void EndBook() = 0;
  virtual void BeginSet(SetKind kind, const NodeAttrs& attrs) = 0;
  virtual void EndSet(SetKind kind) = 0;
  virtual void BeginDocument(std::int32_t index, const NodeAttrs& attrs) = 0;
  virtual void EndDocument() = 0;
  // Refs are -1 when absent.
  virtual void Style(std::int32_t index, std::int32_t thisRef, std::int32_t baseRef, const NodeAttrs& attrs) = 0;
  virtual void BeginStory(std::int32_t index, const NodeAttrs& attrs) = 0;
  virtual void EndStory() = 0;
  virtual void BeginParagraph(std::int32_t index, std::int32_t styleRef, const NodeAttrs& attrs) = 0;
  virtual void EndParagraph() = 0;
  virtual void Run(std::int32_t index, RunContent& content, const NodeAttrs& attrs) = 0;
};

class BookReader {
 public:
  // Opens the container; every failure is the file's. What a container
  // needs is looked for first, so that a failure names what is missing.
  explicit BookReader(FileName name);
  ~BookReader();
  BookReader(const BookReader&) = delete;
  BookReader& operator=(const BookReader&) = delete;

  // The file as typed, for messages.
  const std::string& Path() const { return m_name.typed; }
  // Walks the whole tree once. Failures of the visitor that it tied to its
  // own file keep that file; other library failures are this one's.
  void Walk(BookVisitor& visitor);

  const kvl::OLEStorage& File() const { return *m_file; }
  kvl::KVL_InStorage2& Storage() { return *m_storage; }
  DN_KVL::Import::IBook& Import() { return *m_import; }

 private:
  FileName m_name;
  std::optional<kvl::OLEStorage> m_file;
  kvl::KVL_Handle<kvl::KVL_InStorage2> m_storage;
  std::unique_ptr<kvl::KVL_Book_In2> m_book;
  Ref<DN_KVL::Import::IBook> m_import;
};

}  // namespace kvltool
