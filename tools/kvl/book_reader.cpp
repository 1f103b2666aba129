/*
 * Opens an exchange container in two ways, through the record processors and through the import
 * interface, and walks both in step to feed a BookVisitor. The constructor first checks the native
 * file and the required storages and streams, so that a failure names what is missing. It then
 * opens the processor book and the import book on the same path. Walker descends through the
 * documents, styles, stories, paragraphs and runs, pairing each processor element with the import
 * node of the same index and bracketing each level with the visitor's Begin and End calls.
 * RunContent pulls a run's items one per call.
 */
#include "book_reader.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "failure.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"
#include "platform/paths.h"

namespace kvltool {

namespace {

namespace names = kvl::names;
using kvl::KVL_Handle;
using kvl::KVL_InFolder2;

// The import's node for an element the processors found: both read the
// same folders, so a missing one means the file changed under the walk.
template <typename Node>
Node& Same(const Ref<Node>& node) {
  // A null import node raises an unexpected-failure error instead of being dereferenced.
  if (!node) kvl::Error(kvl::OLE_ErrorUnexpected);
  return *node;
}

// Restores the node's "Attrs{}" and bases its set on the enclosing one.
NodeAttrs Load(kvl::KVL_ProcessorWithAttrs_In2& node, const kvl::KVL_AttrsSet* base, const kvl::KVL_StringsMap& pool) {
  // `stored` comes back null when the node keeps no "Attrs{}" of its own. `set` is always the
  // node's set, chained to `base` when one is given.
  const bool stored = node.LoadAttrsSet(names::Attrs, pool);
  if (base != nullptr) node.AttrsSet().DefineBaseAttrsSet(base);
  return {node.AttrsSet(), stored ? &node.AttrsSet() : nullptr};
}

// The walk itself: one method per level, each holding its processors while
// its children are read.
class Walker {
 public:
  Walker(kvl::KVL_Book_In2& book, DN_KVL::Import::IBook& import, const std::string& path, BookVisitor& visitor)
      : m_book(book), m_import(import), m_path(path), m_visitor(visitor) {}

  void Book() {
    // The book's set holds the defaults as well: what is stored is read
    // again on its own.
    kvl::KVL_AttrsSet_In stored;
    // Restoring into a separate set keeps the stored pairs apart from the book's set, which also
    // carries the defaults.
    const bool hasStored = stored.Restore(*m_book.Folder(), names::Attrs);
    m_visitor.BeginBook(m_book.StringsMap(), {m_book.AttrsSet(), hasStored ? &stored : nullptr});
    if (const KVL_Handle<KVL_InFolder2> folder = m_book.OpenDocumentsSet(names::DocumentsSet)) {
      kvl::KVL_DocumentsSet_In2 documents(folder, names::Document);
      m_visitor.BeginSet(SetKind::Documents, Load(documents, &m_book.AttrsSet(), m_book.StringsMap()));
      // Elements are opened by rising index until the first one that fails to open. The import's
      // document with the same index is fetched for each one.
      for (std::int32_t d = 0;; ++d) {
        const KVL_Handle<KVL_InFolder2> element = documents.OpenElement(d);
        if (!element) break;
        Document(d, element, documents.AttrsSet(), m_import.OpenDoc(d));
      }
      m_visitor.EndSet(SetKind::Documents);
    }
    m_visitor.EndBook();
  }

 private:
  void Document(std::int32_t index, const KVL_Handle<KVL_InFolder2>& folder, const kvl::KVL_AttrsSet& base,
                const Ref<DN_KVL::Import::IDoc>& doc) {
    Same(doc);
    kvl::KVL_Document_In2 node(folder);
    m_visitor.BeginDocument(index, Load(node, &base, m_book.StringsMap()));
    if (const KVL_Handle<KVL_InFolder2> stylesFolder = node.OpenStylesSet(names::StylesSet)) {
      kvl::KVL_StylesSet_In2 styles(stylesFolder, names::StyleInfo);
      // The styles set and each style get no base, so they hold only their own pairs.
      m_visitor.BeginSet(SetKind::Styles, Load(styles, nullptr, m_book.StringsMap()));
      for (std::int32_t s = 0;; ++s) {
        const KVL_Handle<KVL_InFolder2> element = styles.OpenElement(s);
        if (!element) break;
        kvl::KVL_StyleInfo_In2 style(element);
        // A ref the loader does not fill stays -1, which the visitor reads as absent.
        std::int32_t thisRef = -1;
        std::int32_t baseRef = -1;
        style.LoadThisStyleRef(thisRef, names::ThisStyleRef);
        style.LoadBaseStyleRef(baseRef, names::BaseStyleRef);
        m_visitor.Style(s, thisRef, baseRef, Load(style, nullptr, m_book.StringsMap()));
      }
      m_visitor.EndSet(SetKind::Styles);
    }
    if (const KVL_Handle<KVL_InFolder2> storiesFolder = node.OpenStoriesSet(names::StoriesSet)) {
      kvl::KVL_StoriesSet_In2 stories(storiesFolder, names::Story);
      // The stories set is based on the document's set, and each story is based on the stories
      // set, so inheritance chains down the tree.
      m_visitor.BeginSet(SetKind::Stories, Load(stories, &node.AttrsSet(), m_book.StringsMap()));
      for (std::int32_t s = 0;; ++s) {
        const KVL_Handle<KVL_InFolder2> element = stories.OpenElement(s);
        if (!element) break;
        Story(s, element, stories.AttrsSet(), doc->OpenStory(s));
      }
      m_visitor.EndSet(SetKind::Stories);
    }
    m_visitor.EndDocument();
  }

  void Story(std::int32_t index, const KVL_Handle<KVL_InFolder2>& folder, const kvl::KVL_AttrsSet& base,
             const Ref<DN_KVL::Import::IStory>& story) {
    Same(story);
    kvl::KVL_Story_In2 node(folder);
    m_visitor.BeginStory(index, Load(node, &base, m_book.StringsMap()));
    if (const KVL_Handle<KVL_InFolder2> parasFolder = node.OpenParagraphsSet(names::ParagraphsSet)) {
      kvl::KVL_ParagraphsSet_In2 paragraphs(parasFolder, names::Paragraph);
      m_visitor.BeginSet(SetKind::Paragraphs, Load(paragraphs, &node.AttrsSet(), m_book.StringsMap()));
      for (std::int32_t p = 0;; ++p) {
        const KVL_Handle<KVL_InFolder2> element = paragraphs.OpenElement(p);
        if (!element) break;
        Paragraph(p, element, paragraphs.AttrsSet(), story->OpenPara(p));
      }
      m_visitor.EndSet(SetKind::Paragraphs);
    }
    m_visitor.EndStory();
  }

  void Paragraph(std::int32_t index, const KVL_Handle<KVL_InFolder2>& folder, const kvl::KVL_AttrsSet& base,
                 const Ref<DN_KVL::Import::IPara>& para) {
    Same(para);
    kvl::KVL_Paragraph_In2 node(folder);
    std::int32_t styleRef = -1;
    node.LoadStyleRef(styleRef, names::StyleRef);
    m_visitor.BeginParagraph(index, styleRef, Load(node, &base, m_book.StringsMap()));
    // Runs have no set folder, so each run's attributes are based directly on the paragraph's set.
    for (std::int32_t r = 0;; ++r) {
      const KVL_Handle<KVL_InFolder2> element = node.OpenTextRun(r, names::TextRun);
      if (!element) break;
      kvl::KVL_TextRun_In2 run(element);
      const NodeAttrs attrs = Load(run, &node.AttrsSet(), m_book.StringsMap());
      const Ref<DN_KVL::Import::IRun> imported = para->OpenRun(r);
      // Same throws if the import lacks run `r`. The RunContent lives only for the visitor call.
      RunContent content(Same(imported), m_path);
      m_visitor.Run(r, content, attrs);
    }
    m_visitor.EndParagraph();
  }

  // These are references held for the walk's length; the walker owns none of them.
  kvl::KVL_Book_In2& m_book;
  DN_KVL::Import::IBook& m_import;
  const std::string& m_path;
  BookVisitor& m_visitor;
};

}  // namespace

std::int32_t RunContent::Get(Item& item) {
  // Each item is read under Concerning for the container path, so library failures are reported as
  // failures reading that file. Callers compare the returned count with the item size they expect.
  return Concerning(m_path, Side::Reading, [&] { return m_run.Get(item.data()); });
}

std::size_t RunContent::Units(std::uint16_t* units, std::size_t count) {
  std::size_t done = 0;
  // `done < count` is tested first, so no item is taken and lost when the buffer is full. Reading
  // stops at the first item that is not two bytes long. For example, a 3-unit run gives 3 and then
  // 0.
  for (Item item{}; done < count && Get(item) == static_cast<std::int32_t>(sizeof(std::uint16_t)); ++done) {
    std::memcpy(&units[done], item.data(), sizeof(std::uint16_t));
  }
  return done;
}

std::size_t RunContent::Bytes(char* bytes, std::size_t count) {
  std::size_t done = 0;
  // Works the same way for bytes: one-byte items are copied until `count` is reached or an item of
  // another size appears.
  for (Item item{}; done < count && Get(item) == 1; ++done) bytes[done] = static_cast<char>(item[0]);
  return done;
}

namespace {

// The smallest compound file: its header sector.
constexpr std::uintmax_t kCompoundHeaderBytes = 512;

// Says which element a container lacks, if any.
std::optional<std::string> Missing(const kvl::OLEStorage& file) {
  // The checks run from the outer storage inward and return at the first gap, so the message names
  // the earliest missing element.
  if (!kvl::IsKVL(file)) return "not an exchange container (no storage \"MorvaneTextAndCode\")";
  const kvl::OLEStorage text(file, names::TextAndCode, kvl::CD_OpenRead);
  if (!text.StreamExists(u"MorvaneCodeFile")) return "damaged container (no stream \"MorvaneCodeFile\")";
  if (!text.StreamExists(u"\u0005MorvaneSummaryInformation")) {
    return "damaged container (no stream \"\\u0005MorvaneSummaryInformation\")";
  }
  if (!file.StorageExists(names::PluginPrivateData)) {
    return "damaged container (no storage \"MorvanePluginPrivateData\")";
  }
  const kvl::OLEStorage privateData(file, names::PluginPrivateData, kvl::CD_OpenRead);
  if (!privateData.StorageExists(names::ExportTemplates)) {
    return "damaged container (no storage \"DurnoExportTemplates\")";
  }
  return std::nullopt;
}

}  // namespace

BookReader::BookReader(FileName name) : m_name(std::move(name)) {
  const std::string& shown = m_name.typed;
  const std::string& path = m_name.windows;
  // The native checks run only when the path converts. If the size cannot be read, the size check
  // is skipped and the open below reports the failure.
  if (const std::optional<std::string> native = xtplatform::ToNativePath(path)) {
    std::error_code error;
    if (std::filesystem::is_directory(*native, error)) throw FileFailure{shown, "is a folder"};
    const std::uintmax_t size = std::filesystem::file_size(*native, error);
    // For example, a 100-byte file is rejected as too short before the storage library opens it.
    if (!error && size < kCompoundHeaderBytes) {
      throw FileFailure{
          shown, "not an exchange container (" + std::to_string(size) + " bytes, too short to be a compound file)"};
    }
  }
  Concerning(shown, Side::Reading, [&] {
    // Existence is checked before opening so that a missing file gets its own message.
    if (!kvl::OLEObject::Exists(path.c_str())) throw FileFailure{shown, "no such file"};
    m_file.emplace(path.c_str(), kvl::CD_OpenRead);
    if (const std::optional<std::string> missing = Missing(*m_file)) throw FileFailure{shown, *missing};
    m_storage = kvl::OpenKVL2(*m_file);
    m_book = std::make_unique<kvl::KVL_Book_In2>(m_storage->OpenRootFolder());
    // The import opens the file on its own: a storage inside a file is
    // open once for each opening of the file.
    if (m_book->Valid()) m_import = DN_KVL::Import::OpenBookFile(path.c_str());
    // An invalid processor book leaves `m_import` null, so both cases end in the same failure.
    if (!m_import) throw FileFailure{shown, "holds no book (no folder \"Book/\")"};
  });
}

BookReader::~BookReader() = default;

void BookReader::Walk(BookVisitor& visitor) {
  // A fresh Walker is built for each call and holds only references to this reader's members.
  Concerning(m_name.typed, Side::Reading, [&] { Walker(*m_book, *m_import, m_name.typed, visitor).Book(); });
}

}  // namespace kvltool
