/*
 * Copies a container node by node while BookReader walks the source: Copier gets each set, node
 * and run in tree order and creates the matching node in the copy through the library's writing
 * processors. Unicodes texts are rewritten on the way, through PseudoText or a caller's rewrite,
 * and every string id is mapped into the copy's pool. Write refuses an output that is the input,
 * or that exists without --force, then opens a ReplacingFile. Copy writes the book into that
 * file's temporary path, copies the stored plug-in data item as it is, and finishes the book
 * before the replacement is committed. Each library failure is tied by Concerning to the file it
 * concerns, named as typed.
 */
#include "pseudo.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "book_reader.h"
#include "failure.h"
#include "kvl/kvl_storage.h"
#include "kvl/processors.h"
#include "kvl/records.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"

namespace kvltool {

namespace {

namespace names = kvl::names;
using kvl::KVL_Handle;

// Units or bytes of a text copied at a time.
constexpr std::size_t kTextBlock = 4096;

// An attribute set that holds exactly the pairs it is given. Adding them
// one by one would complete attribute groups again (a colour, the
// geometry), where the source stored them complete or deliberately not.
class ExactAttrs final : public kvl::KVL_AttrsSet_Out {
 public:
  // Exposes SetPair so that SaveAttrs can fill the set with ids already mapped into the copy's
  // pool.
  void Put(std::int32_t name, std::int32_t value) { SetPair(name, value); }
};

// Writes the tree it is shown through the writing processors. Only one
// node is open at each level, so each level has its one processor.
class Copier final : public BookVisitor {
 public:
  // `rewrite`, when given, stands in for the pseudo-translation of `options`;
  // `attrs`, when given, changes attribute values; `runs`, when given, where
  // each run goes in its paragraph.
  Copier(const std::string& path, kvl::KVL_Book_Out2& book, const PseudoOptions& options, PseudoReport& report,
         const UnitRewrite* rewrite, const AttrRewrite* attrs, const RunPlacement* runs)
      : m_path(path),
        m_book(book),
        m_options(options),
        m_report(report),
        m_rewrite(rewrite),
        m_attrs(attrs),
        m_runs(runs) {}

  // Must be the walk's first call: m_source is kept for Id and Value for the rest of the walk, and
  // the pool is filled for ids 0 up to its size in order.
  void BeginBook(const kvl::KVL_StringsMap& pool, const NodeAttrs& attrs) override {
    m_source = &pool;
    Writing([&] {
      // The source's texts in the source's order: the copy's ids are the
      // same wherever the pools began alike, and unused texts stay.
      for (std::int32_t id = 0; static_cast<std::size_t>(id) < pool.size(); ++id) m_book.StringsMap().Intern(pool.Text(id));
      SaveAttrs(m_book, attrs);
    });
  }
  void EndBook() override {}

  // Each set is opened on the open node one level up: documents on the book, styles and stories on
  // the current document, paragraphs on the current story. It is held in its optional until
  // EndSet, together with the name of its elements.
  void BeginSet(SetKind kind, const NodeAttrs& attrs) override {
    Writing([&] {
      switch (kind) {
        case SetKind::Documents:
          SaveAttrs(m_documents.emplace(m_book.CreateDocumentsSet(names::DocumentsSet), names::Document), attrs);
          break;
        case SetKind::Styles:
          SaveAttrs(m_styles.emplace(m_document->CreateStylesSet(names::StylesSet), names::StyleInfo), attrs);
          break;
        case SetKind::Stories:
          SaveAttrs(m_stories.emplace(m_document->CreateStoriesSet(names::StoriesSet), names::Story), attrs);
          break;
        case SetKind::Paragraphs:
          SaveAttrs(m_paragraphs.emplace(m_story->CreateParagraphsSet(names::ParagraphsSet), names::Paragraph), attrs);
          break;
      }
    });
  }
  void EndSet(SetKind kind) override {
    switch (kind) {
      case SetKind::Documents:
        Finish(m_documents);
        break;
      case SetKind::Styles:
        Finish(m_styles);
        break;
      case SetKind::Stories:
        Finish(m_stories);
        break;
      case SetKind::Paragraphs:
        Finish(m_paragraphs);
        break;
    }
  }

  // The source's element index is used unchanged; only runs can be placed anew.
  void BeginDocument(std::int32_t index, const NodeAttrs& attrs) override {
    Writing([&] { SaveAttrs(m_document.emplace(m_documents->CreateElement(index)), attrs); });
  }
  void EndDocument() override { Finish(m_document); }

  // A style has no children, so it is finished here instead of being held in an optional. A
  // baseRef of -1 means no base, and nothing is saved for it.
  void Style(std::int32_t index, std::int32_t thisRef, std::int32_t baseRef, const NodeAttrs& attrs) override {
    Writing([&] {
      kvl::KVL_StyleInfo_Out2 style(m_styles->CreateElement(index));
      style.SaveThisStyleRef(thisRef, names::ThisStyleRef);
      if (baseRef != -1) style.SaveBaseStyleRef(baseRef, names::BaseStyleRef);
      SaveAttrs(style, attrs);
      style.Folder()->Finish();
    });
  }

  void BeginStory(std::int32_t index, const NodeAttrs& attrs) override {
    // Remembered for RunPlacement, which is given the source's story and paragraph indices.
    m_storyIndex = index;
    Writing([&] { SaveAttrs(m_story.emplace(m_stories->CreateElement(index)), attrs); });
  }
  void EndStory() override { Finish(m_story); }

  void BeginParagraph(std::int32_t index, std::int32_t styleRef, const NodeAttrs& attrs) override {
    m_paragraphIndex = index;
    Writing([&] {
      kvl::KVL_Paragraph_Out2& paragraph = m_paragraph.emplace(m_paragraphs->CreateElement(index));
      if (styleRef != -1) paragraph.SaveStyleRef(styleRef, names::StyleRef);
      SaveAttrs(paragraph, attrs);
    });
  }
  void EndParagraph() override { Finish(m_paragraph); }

  // With a placement, the index becomes the run's position in the copy: a placement answering 0
  // for source run 2 makes it the first. A negative answer drops the run before any folder is
  // created, and its content is not read here.
  void Run(std::int32_t index, RunContent& content, const NodeAttrs& attrs) override {
    if (m_runs != nullptr && *m_runs) {
      index = (*m_runs)(m_storyIndex, m_paragraphIndex, index);
      if (index < 0) return;
    }
    Writing([&] {
      const KVL_Handle<kvl::KVL_OutFolder2> folder = m_paragraph->CreateTextRun(index, names::TextRun);
      switch (content.Kind()) {
        case DN_KVL::Import::RunUnicodes: {
          kvl::KVL_UnicodesRun_Out2 run(folder);
          // Only a text that is run 0 of the copy's paragraph, after placement, counts as the
          // paragraph's start, so only its first word may be padded before.
          Turn(content, *run.CreateUnicodes(names::Unicodes), index == 0);
          // Returning the void CloseRun ends the lambda, so the generic text run after the switch
          // is made only for RunNone.
          return CloseRun(run, content, attrs);
        }
        case DN_KVL::Import::RunWideMultibytes: {
          kvl::KVL_WideMultibytesRun_Out2 run(folder);
          Units(content, *run.CreateWideMultibytes(names::WideMultibytes));
          return CloseRun(run, content, attrs);
        }
        case DN_KVL::Import::RunMultibytes: {
          kvl::KVL_MultibytesRun_Out2 run(folder);
          Bytes(content, *run.CreateMultibytes(names::Multibytes));
          return CloseRun(run, content, attrs);
        }
        case DN_KVL::Import::RunSpecialChars: {
          kvl::KVL_SpecialCharsRun_Out2 run(folder);
          // Records hold string ids of the source's pool; each one is mapped through Id, since the
          // copy's id of a text may differ.
          Records<kvl::CF_SpecialChar>(content, *run.CreateSpecialChars(names::SpecialChars), [this](auto& r) {
            r.m_NameRef = Id(r.m_NameRef);
            r.m_DataRef = Id(r.m_DataRef);
          });
          return CloseRun(run, content, attrs);
        }
        case DN_KVL::Import::RunRefPoints: {
          kvl::KVL_RefPointsRun_Out2 run(folder);
          Records<kvl::CF_RefPoint>(content, *run.CreateRefPoints(names::RefPoints), [this](auto& r) {
            r.m_ObjectTypeRef = Id(r.m_ObjectTypeRef);
            r.m_RefTypeRef = Id(r.m_RefTypeRef);
          });
          return CloseRun(run, content, attrs);
        }
        case DN_KVL::Import::RunPlaceHolders: {
          kvl::KVL_PlaceHoldersRun_Out2 run(folder);
          Records<kvl::CF_PlaceHolder>(content, *run.CreatePlaceHolders(names::PlaceHolders),
                                       [this](auto& r) { r.m_ObjectTypeRef = Id(r.m_ObjectTypeRef); });
          return CloseRun(run, content, attrs);
        }
        case DN_KVL::Import::RunNone:
          break;
      }
      // A run without content becomes a bare text run carrying only its style ref and attributes.
      kvl::KVL_TextRun_Out2 run(folder);
      CloseRun(run, content, attrs);
    });
  }

 private:
  template <typename Work>
  void Writing(Work&& work) {
    // Every write is blamed on the output, under the name it was typed with.
    Concerning(m_path, Side::Writing, std::forward<Work>(work));
  }

  // The copy's id of a source id; an id the source's pool does not hold
  // (-1 included) is kept as it is.
  std::int32_t Id(std::int32_t id) {
    // The text is looked up by its source id, and the copy's pool then gives its id there.
    // Example: a source id 7 whose text sits at id 9 in the copy becomes 9.
    const char16_t* text = (*m_source)[id];
    return text != nullptr ? m_book.StringsMap()[text] : id;
  }

  // The copy's id of a pair's value, changed by `m_attrs` when given.
  std::int32_t Value(std::int32_t name, std::int32_t value) {
    const char16_t* const nameText = (*m_source)[name];
    const char16_t* const valueText = (*m_source)[value];
    // Without a rewrite, or when the name or the value has no text in the source, the value is
    // mapped like any other id. Otherwise the value's text is changed by the rewrite and looked up
    // in the copy's pool.
    if (m_attrs == nullptr || !*m_attrs || nameText == nullptr || valueText == nullptr) return Id(value);
    std::u16string changed(valueText);
    (*m_attrs)(nameText, changed);
    return m_book.StringsMap()[changed.c_str()];
  }

  void SaveAttrs(kvl::KVL_ProcessorWithAttrs_Out2& node, const NodeAttrs& attrs) {
    // A node that stored no attributes gets no set at all, not an empty one.
    if (attrs.stored == nullptr) return;
    ExactAttrs exact;
    // The pairs are mapped one by one, then copied in a single step, so the copy keeps exactly the
    // stored pairs.
    for (const auto& [name, value] : attrs.stored->Pairs()) exact.Put(Id(name), Value(name, value));
    node.AttrsSet().CopyFrom(exact);
    node.SaveAttrsSet(names::Attrs);
  }

  // Finishes a node's folder, so that a failure is raised here.
  template <typename Node>
  void Finish(std::optional<Node>& node) {
    Writing([&] { node->Folder()->Finish(); });
    // Emptied so that the next node of the same level can be emplaced.
    node.reset();
  }

  void CloseRun(kvl::KVL_TextRun_Out2& run, RunContent& content, const NodeAttrs& attrs) {
    // A style ref of -1 means none, and nothing is saved for it.
    if (content.StyleRef() != -1) run.SaveStyleRef(content.StyleRef(), names::StyleRef);
    SaveAttrs(run, attrs);
    run.Folder()->Finish();
  }

  // A Unicodes text, turned as it streams through.
  void Turn(RunContent& content, kvl::KVL_OutStream2& field, bool paragraphStart) {
    // The field must be a stream of 16-bit units; a reference dynamic_cast throws std::bad_cast
    // otherwise, which main reports as an unexpected failure.
    auto& out = dynamic_cast<kvl::outstream<std::uint16_t>&>(field);
    std::array<std::uint16_t, kTextBlock> block;
    PseudoText text(m_options, paragraphStart);
    std::u16string turned;
    const auto write = [&] {
      out.PutData(reinterpret_cast<const std::uint16_t*>(turned.data()), static_cast<std::uint32_t>(turned.size()));
      m_report.unitsWritten += turned.size();
      turned.clear();
    };
    // Reads blocks of up to 4096 units until Units returns 0, and writes the output whenever 4096
    // or more units are pending, so memory stays bounded whatever the text's length. With a
    // caller's rewrite, each unit appends what the rewrite gives, and PseudoText goes unused.
    while (const std::size_t count = content.Units(block.data(), block.size())) {
      m_report.unitsRead += count;
      if (m_rewrite != nullptr) {
        for (std::size_t i = 0; i < count; ++i) (*m_rewrite)(static_cast<char16_t>(block[i]), turned);
      } else {
        text.Put(block.data(), count, turned);
      }
      if (turned.size() >= kTextBlock) write();
    }
    // Only PseudoText holds a last word and may owe end padding. The final write runs even when
    // nothing is pending.
    if (m_rewrite == nullptr) text.Finish(turned);
    write();
    ++m_report.texts;
    field.Finish();
  }

  static void Units(RunContent& content, kvl::KVL_OutStream2& field) {
    auto& out = dynamic_cast<kvl::outstream<std::uint16_t>&>(field);
    std::array<std::uint16_t, kTextBlock> block;
    // Copied block by block, unchanged.
    while (const std::size_t count = content.Units(block.data(), block.size())) {
      out.PutData(block.data(), static_cast<std::uint32_t>(count));
    }
    field.Finish();
  }

  static void Bytes(RunContent& content, kvl::KVL_OutStream2& field) {
    auto& out = dynamic_cast<kvl::outstream<char>&>(field);
    std::array<char, kTextBlock> block;
    while (const std::size_t count = content.Bytes(block.data(), block.size())) {
      out.PutData(block.data(), static_cast<std::uint32_t>(count));
    }
    field.Finish();
  }

  template <typename Record, typename MapIds>
  static void Records(RunContent& content, kvl::KVL_OutBundle2& bundle, MapIds mapIds) {
    // Next fills the record until the run has no more; each record has its ids mapped before it is
    // put.
    for (Record record; content.Next(record);) {
      mapIds(record);
      bundle.Put(kvl::KVL_LongRecord_Out<Record>(record));
    }
    bundle.Finish();
  }

  // References to the constructor's arguments are stored, so these must outlive the Copier.
  const std::string& m_path;
  kvl::KVL_Book_Out2& m_book;
  const PseudoOptions& m_options;
  PseudoReport& m_report;
  const UnitRewrite* m_rewrite;
  const AttrRewrite* m_attrs;
  const RunPlacement* m_runs;
  std::int32_t m_storyIndex = 0;
  std::int32_t m_paragraphIndex = 0;
  // Null until BeginBook; Id and Value read through it.
  const kvl::KVL_StringsMap* m_source = nullptr;
  // One optional per level: an engaged one is the open node of its level, which the children's
  // Begin calls create their nodes on.
  std::optional<kvl::KVL_DocumentsSet_Out2> m_documents;
  std::optional<kvl::KVL_Document_Out2> m_document;
  std::optional<kvl::KVL_StylesSet_Out2> m_styles;
  std::optional<kvl::KVL_StoriesSet_Out2> m_stories;
  std::optional<kvl::KVL_Story_Out2> m_story;
  std::optional<kvl::KVL_ParagraphsSet_Out2> m_paragraphs;
  std::optional<kvl::KVL_Paragraph_Out2> m_paragraph;
};

void Copy(BookReader& reader, const FileName& out, const PseudoOptions& options, PseudoReport& report,
          const UnitRewrite* rewrite, const AttrRewrite* attrs, const RunPlacement* runs) {
  // The file is opened at `path`, while messages name `shown`; in Write, `path` is the temporary
  // path beside the output and `shown` is the output as typed.
  const std::string& path = out.windows;
  const std::string& shown = out.typed;
  const kvl::OLEStorage file =
      Concerning(shown, Side::Writing, [&] { return kvl::OLEStorage(path.c_str(), kvl::CD_OpenCreate); });
  // Made where its failures are the output's; it goes before the file.
  std::optional<kvl::KVL_Book_Out2> book;
  // Made inside Concerning, so a failure to create the book is blamed on the output.
  Concerning(shown, Side::Writing, [&] { book.emplace(kvl::CreateKVL2(file, false)->CreateRootFolder()); });
  Copier copier(shown, *book, options, report, rewrite, attrs, runs);
  reader.Walk(copier);
  try {
    // The stored projects (and whatever else the plug-in keeps there), as
    // they are stored.
    reader.File().CopyItem(kvl::names::PluginPrivateData, file, nullptr, false);
  } catch (const kvl::FilterException& failure) {
    // Blamed on the output, with the input named in the reason, because either file may have
    // caused the failure.
    throw FileFailure{
        shown, "the stored projects of " + reader.Path() + " cannot be copied (" + ErrorNumber(failure.Id()) + ")"};
  }
  // The book is finished last, after the plug-in data is copied.
  Concerning(shown, Side::Writing, [&] { book->Finish(); });
}

// Whether two Windows paths name one existing file.
bool SameFile(const std::string& first, const std::string& second) {
  // A path that does not convert to a native one counts as a different file. An error from
  // equivalent, such as an output that does not exist yet, reaches `error` and gives false.
  const std::optional<std::string> a = xtplatform::ToNativePath(first);
  const std::optional<std::string> b = xtplatform::ToNativePath(second);
  std::error_code error;
  return a && b && std::filesystem::equivalent(*a, *b, error);
}

// Whether anything (a file, a folder, a link) stands at a Windows path.
bool Exists(const std::string& path) {
  const std::optional<std::string> native = xtplatform::ToNativePath(path);
  std::error_code error;
  // symlink_status does not follow links, so a link that points nowhere still counts as existing.
  // A path that does not convert counts as absent.
  return native && std::filesystem::exists(std::filesystem::symlink_status(*native, error));
}

PseudoReport Write(const FileName& in, const FileName& out, const PseudoOptions& options,
                   const UnitRewrite* rewrite, const AttrRewrite* attrs, const RunPlacement* runs) {
  // Checked before the existence test, so --force cannot override it.
  if (SameFile(in.windows, out.windows)) {
    throw FileFailure{out.typed, "is the input: the copy would replace what it reads"};
  }
  if (!options.force && Exists(out.windows)) throw FileFailure{out.typed, "exists (--force replaces it)"};
  // Opened before the replacement is prepared, so an unreadable input fails first.
  BookReader reader(in);
  // The copy is written beside `out` and replaces it only once complete: a
  // failed copy leaves an existing file as it was, and no part of the copy
  // behind.
  xtplatform::ReplacingFile target(out.windows);
  if (!target.IsOpen()) throw FileFailure{out.typed, "cannot be written (" + target.Error() + ")"};
  PseudoReport report;
  // The typed name is kept for messages while the writing goes to the temporary path.
  Copy(reader, {out.typed, target.TemporaryPath()}, options, report, rewrite, attrs, runs);
  if (!target.Commit()) throw FileFailure{out.typed, "cannot be written (" + target.Error() + ")"};
  return report;
}

}  // namespace

PseudoReport Pseudo(const FileName& in, const FileName& out, const PseudoOptions& options) {
  // Null rewrites make Copier pseudo-translate with PseudoText and keep the source's attribute
  // values and run order.
  return Write(in, out, options, nullptr, nullptr, nullptr);
}

void RewrittenCopy(const FileName& in, const FileName& out, const UnitRewrite& rewrite, const AttrRewrite& attrs,
                   const RunPlacement& runs) {
  // force is always set, so an existing output is replaced; accents and expandPercent stay at
  // their defaults and go unused, because a rewrite is given.
  Write(in, out, PseudoOptions{.force = true}, &rewrite, &attrs, &runs);
}

}  // namespace kvltool
