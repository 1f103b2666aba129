// A whole book through the record processors: documents, styles, stories,
// paragraphs and every kind of run, with attributes at every level, written
// into a container and read back equal. The stored tree is checked a second
// way, from the code file's composed names and the folders' name tables
// decoded here, so that every stream written is one the layout names.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvl/kvl_storage.h"
#include "kvl/processors.h"
#include "records_test_support.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using namespace records_test;
namespace names = kvl::names;
using kvl::KVL_Handle;
using testing_support::Sandbox;
using Attrs = std::vector<std::pair<std::u16string, std::u16string>>;

// ---- The book as the test means it -------------------------------------

enum class Kind { Unicodes, Multibytes, WideMultibytes, SpecialChars, RefPoints, PlaceHolders };

// One run as the test means it. The kind decides which content member is used: units for Unicodes
// and WideMultibytes, bytes for Multibytes, and one record vector for each of the other three
// kinds. A style of -1 means no style reference; the writer then stores no StyleRef stream.
struct RunModel {
  Kind kind;
  // -1 is also where the reader starts, because RunModel model{} keeps this initializer. An absent
  // StyleRef therefore describes as "style=-1" on both sides.
  std::int32_t style = -1;
  Attrs attrs;
  std::u16string units;  // Unicodes, WideMultibytes
  std::string bytes;     // Multibytes
  std::vector<kvl::CF_SpecialChar> specials;
  std::vector<kvl::CF_RefPoint> points;
  std::vector<kvl::CF_PlaceHolder> holders;
};

// A paragraph's style follows the same -1 rule as a run's. Its runs are written, and read back, at
// indices 0 to n-1 in vector order.
struct ParaModel {
  std::int32_t style = -1;
  Attrs attrs;
  std::vector<RunModel> runs;
};

// attrs go on the story node itself, and paragraphsSetAttrs on the story's paragraphs set folder.
struct StoryModel {
  Attrs attrs;
  Attrs paragraphsSetAttrs;
  std::vector<ParaModel> paras;
};

// thisRef is always stored. A baseRef of -1 stores no BaseStyleRef stream, and the reader's -1
// start then stands for it.
struct StyleModel {
  std::int32_t thisRef;
  std::int32_t baseRef;
  Attrs attrs;
};

// Styles and stories go into two separate sets under the document. Only the stories set takes
// attributes of its own; the styles set never gets any.
struct DocModel {
  Attrs attrs;
  Attrs storiesSetAttrs;
  std::vector<StyleModel> styles;
  std::vector<StoryModel> stories;
};

// documentsSetAttrs go on the documents set. attrs go on the book node, which is saved last and
// always, even with no pairs.
struct BookModel {
  Attrs attrs;
  Attrs documentsSetAttrs;
  std::vector<DocModel> docs;
};

// The book covers every run kind at least once, plus several empty cases: a paragraph with no
// runs, a story with no paragraphs, a document with no styles and no attributes, and an empty
// Unicodes run.
BookModel TheBook() {
  std::u16string longText;
  // Unit i is u'a' + i % 26, so the 2500 units cycle a to z. For example, i = 27 gives 'b'.
  for (int i = 0; i < 2500; ++i) longText += static_cast<char16_t>(u'a' + i % 26);
  RunModel unicodes{Kind::Unicodes, 2, {{u"bold", u"on"}}, u"Gr\u00FC\u00DFe \u20AC", {}, {}, {}, {}};
  RunModel longRun{Kind::Unicodes, -1, {}, longText, {}, {}, {}, {}};
  RunModel multibytes{Kind::Multibytes, 0, {}, {}, "plain \xE9", {}, {}, {}};
  // These units are stored as a WideMultibytes stream. The reader tells this kind apart only
  // because it probes WideMultibytes last, once every other content stream is found absent.
  RunModel wide{Kind::WideMultibytes, -1, {{u"codepage", u"932"}}, u"\x82\xA0\x82\xA2", {}, {}, {}, {}};
  RunModel specials{Kind::SpecialChars, 1, {}, {}, {}, {{0, 1}, {2, -1}}, {}, {}};
  RunModel points{Kind::RefPoints, -1, {{u"fore_color_red", u"255"}}, {}, {}, {}, {{4, -1, 5}, {9, 6, 7}}, {}};
  // The same holders run is reused in the second document, so one record list is written twice
  // into different folders.
  RunModel holders{Kind::PlaceHolders, 3, {}, {}, {}, {}, {}, {{12, 8}}};
  // This empty Unicodes stream still has to read back as a Unicodes run with no text. If the
  // reader failed to find it, that would show as "a run without content".
  RunModel emptyText{Kind::Unicodes, -1, {}, u"", {}, {}, {}, {}};

  DocModel first;
  first.attrs = {{u"source_platform", u"Linux"}, {u"width", u"300"}};
  first.storiesSetAttrs = {{u"language", u"en"}};
  // Style 0 has no base. Style 1 has base 0 and no attributes, so it gets no Attrs bundle. Style 2
  // carries two pairs.
  first.styles = {{0, -1, {{u"font", u"Serif"}}}, {1, 0, {}}, {2, 1, {{u"italic", u"on"}, {u"font", u"Serif"}}}};
  StoryModel story0;
  story0.attrs = {{u"story_id", u"1"}, {u"language", u"en"}};
  story0.paragraphsSetAttrs = {{u"direction", u"right-to-left"}};
  // Paragraph 1 has no style reference. Paragraph 2 has a style and an attribute but no runs, so
  // its run loop on reading stops at index 0.
  story0.paras = {
      {0, {{u"align", u"left"}}, {unicodes, multibytes, specials}},
      {-1, {}, {longRun, wide, points, holders}},
      {2, {{u"hyphen_char", u"-"}}, {}},
  };
  // story1's paragraphs set folder is still created and described, with an empty attrs line.
  StoryModel story1;  // no paragraph at all
  story1.attrs = {{u"story_id", u"2"}};
  first.stories = {story0, story1};

  // The empty attrs and styles here mean that no Attrs bundle is expected for document 1. Its
  // styles set folder is still expected.
  DocModel second;  // no style, one story
  StoryModel story2;
  story2.paras = {{-1, {}, {emptyText, holders}}};
  second.stories = {story2};

  BookModel book;
  // These pairs become the book's Attrs bundle and the last line on both sides.
  book.attrs = {{u"source_data_type", u"QXP{MB=1}"}, {u"maxuniqID", u"17"}};
  book.documentsSetAttrs = {{u"language", u"en"}};
  book.docs = {first, second};
  return book;
}

// ---- Canonical descriptions, made the same way on both sides ------------

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
      out += buffer;
    }
  }
  return out;
}

// Each pair from Pairs() holds two string-pool references, which are turned back into text through
// pool. A reference the pool can't resolve shows as "?". The std::map sorts pairs by name, so the
// order they were added doesn't matter; for two pairs with the same narrowed name, the later value
// wins. For example, bold=on and align=left give "align=left;bold=on;". An empty set gives "".
std::string OwnPairs(const kvl::KVL_AttrsSet& set, const kvl::KVL_StringsMap& pool) {
  std::map<std::string, std::string> sorted;
  for (const auto& [name, value] : set.Pairs()) {
    const char16_t* nameText = pool[name];
    const char16_t* valueText = pool[value];
    sorted[nameText ? Narrow(nameText) : "?"] = valueText ? Narrow(valueText) : "?";
  }
  std::string out;
  for (const auto& [name, value] : sorted) out += name + "=" + value + ";";
  return out;
}

// Each record type is described by its fields joined with commas, in the order written here, so
// writer and reader produce identical text for equal records.
std::string Describe(const kvl::CF_SpecialChar& r) { return std::to_string(r.m_NameRef) + "," + std::to_string(r.m_DataRef); }
std::string Describe(const kvl::CF_RefPoint& r) {
  return std::to_string(r.m_ObjectFolderID) + "," + std::to_string(r.m_ObjectTypeRef) + "," + std::to_string(r.m_RefTypeRef);
}
std::string Describe(const kvl::CF_PlaceHolder& r) {
  return std::to_string(r.m_ObjectFolderID) + "," + std::to_string(r.m_ObjectTypeRef);
}

// Each record becomes "{...}" and the results are concatenated. An empty vector gives "".
template <typename Record>
std::string Records(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records) out += "{" + Describe(r) + "}";
  return out;
}

// The return after the switch covers values outside the six enumerators, which the switch alone
// would leave without a return.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Unicodes: return "Unicodes";
    case Kind::Multibytes: return "Multibytes";
    case Kind::WideMultibytes: return "WideMultibytes";
    case Kind::SpecialChars: return "SpecialChars";
    case Kind::RefPoints: return "RefPoints";
    case Kind::PlaceHolders: return "PlaceHolders";
  }
  return "?";
}

std::string DescribeRun(const RunModel& run) {
  std::string content;
  switch (run.kind) {
    case Kind::Unicodes:
    case Kind::WideMultibytes: content = Narrow(run.units); break;
    case Kind::Multibytes: content = Narrow(std::u16string(run.bytes.begin(), run.bytes.end())); break;
    case Kind::SpecialChars: content = Records(run.specials); break;
    case Kind::RefPoints: content = Records(run.points); break;
    case Kind::PlaceHolders: content = Records(run.holders); break;
  }
  return std::string("run ") + KindName(run.kind) + " style=" + std::to_string(run.style) + " " + content;
}

// ---- Logical names of the stored streams --------------------------------

// "<folder>:<index> > " per folder level, then "<stream>:<index>", or
// "#table" for a folder's name table.
std::string Level(const char* name, std::int32_t index) { return std::string(name) + ":" + std::to_string(index) + " > "; }

// The expected names for one bundle: its folder at index 0 under at, that folder's name table, and
// one stream at index 0 for each field the record type enumerates. The record argument serves only
// to list those fields.
std::set<std::string> BundleNames(const std::string& at, const char* name, const kvl::KVL_FieldsEnumerator& record) {
  const std::string folder = at + Level(name, 0);
  std::set<std::string> out{folder + "#table"};
  kvl::KVL_FieldsList list;
  record.EnumFields(list);
  for (const auto& [index, field] : list.Fields()) out.insert(folder + field.name + ":0");
  return out;
}

// Every stream of C:\c.kvl's code file under its logical name, from the
// composed names and the name tables, decoded by their stored format.
std::set<std::string> StoredNames() {
  // Collects the composed key, a name plus an index, of every stream in the code file, then
  // rebuilds each key's logical path from the name tables.
  cf_test::OpenFile open;
  cf_test::KeyCollector collect;
  open.file->EnumerateStreams(collect);

  // Maps each stored folder prefix to its logical path. The root prefix "" maps to "", so the
  // root's table becomes "#table".
  std::map<std::string, std::string> folders{{"", ""}};  // prefix -> logical path
  std::vector<std::string> pending{""};
  // The pending stack walks the folders depth-first. Each folder's name table is the stream named
  // by its prefix followed by "\x02".
  while (!pending.empty()) {
    const std::string prefix = pending.back();
    pending.pop_back();
    const auto stream = open.file->OpenStream((prefix + "\x02").c_str(), 0);
    if (!stream) {
      ADD_FAILURE() << "a folder without its name table";
      continue;
    }
    const std::string table = cf_test::ReadAll(*stream);
    // Each entry is decoded as a 32-bit length, then length bytes whose last byte is left out of
    // the name, then a 32-bit index, then a 32-bit id. An entry takes 12 + length bytes. For
    // length 5: a 4-char name at at+4, the index at at+9, the id at at+13, and the next entry at
    // at+17.
    for (std::size_t at = 0; at < table.size();) {
      const std::uint32_t length = cf_test::Load32(table, at);
      const std::string name = table.substr(at + 4, length - 1);
      const auto index = static_cast<std::int32_t>(cf_test::Load32(table, at + 4 + length));
      const std::uint32_t id = cf_test::Load32(table, at + 8 + length);
      char hex[16];
      // A child's stored prefix is the parent's prefix, then "\x01", then the id in upper-case hex
      // without leading zeros; id 26 gives "1A". The 16-byte buffer holds the at most 8 digits.
      std::snprintf(hex, sizeof hex, "%X", id);
      const std::string child = prefix + "\x01" + hex;
      // A child's logical path adds "name:index > " to its parent's, which matches what Level
      // produces on the writing side.
      folders[child] = folders[prefix] + Level(name.c_str(), index);
      pending.push_back(child);
      at += 12 + length;
    }
  }

  std::set<std::string> out;
  // A key ending in "\x02" is the name table of the folder named by the rest of the key. For any
  // other key, the part before the last "\x01" is the folder prefix and the part after it is the
  // stream name. folders.at throws if no name table announced that folder, and the test then
  // fails.
  for (const auto& [name, index] : collect.keys) {
    if (name.back() == '\x02') {
      out.insert(folders.at(name.substr(0, name.size() - 1)) + "#table");
    } else {
      const std::size_t separator = name.rfind('\x01');
      out.insert(folders.at(name.substr(0, separator)) + name.substr(separator + 1) + ":" + std::to_string(index));
    }
  }
  return out;
}

// ---- Writing through the processors --------------------------------------

struct Written {
  // lines holds the describing lines in the exact order the reader will produce them. names holds
  // every logical stream name the write is expected to create, neither more nor fewer.
  std::vector<std::string> lines;
  std::set<std::string> names;
};

// Mirrors the model onto the output processors. For each node it records a describing line and the
// logical names of the streams it stores. Each at string is the node's logical path, built from
// Level the same way StoredNames builds it.
class BookWriter {
 public:
  BookWriter(kvl::KVL_Book_Out2& book, Written& out) : m_book(book), m_out(out) {}

  // Adds the attributes, describes the node's own pairs, and stores them
  // when there are any (as the export does for a changed node).
  template <typename Node>
  void Attributes(Node& node, const std::string& at, const std::string& what, const Attrs& attrs, bool always = false) {
    // Pairs are interned through the book's strings map. The line describes the set after the
    // adds, so it includes anything the set already held. The store and its bundle names follow
    // only when there were pairs, or when always is set, as it is for the book.
    for (const auto& [name, value] : attrs) node.AttrsSet().AddAttr(name.c_str(), value.c_str(), m_book.StringsMap());
    m_out.lines.push_back(what + " attrs " + OwnPairs(node.AttrsSet(), m_book.StringsMap()));
    if (attrs.empty() && !always) return;
    node.SaveAttrsSet(names::Attrs);
    m_out.names.merge(BundleNames(at, names::Attrs, kvl::KVL_Attr_Rec()));
  }

  // Folder expects the folder's name table; Field expects one plain stream at index 0.
  void Folder(const std::string& at) { m_out.names.insert(at + "#table"); }
  void Field(const std::string& at, const char* name) { m_out.names.insert(at + name + ":0"); }

  // ThisStyleRef is always stored, because the reader requires it. BaseStyleRef is stored only
  // when it isn't -1. Attributes come after both refs, matching the reader's line order.
  void Style(kvl::KVL_StylesSet_Out2& styles, const std::string& setAt, std::int32_t index, const StyleModel& model) {
    kvl::KVL_StyleInfo_Out2 style(styles.CreateElement(index));
    const std::string at = setAt + Level(names::StyleInfo, index);
    Folder(at);
    m_out.lines.push_back("style this=" + std::to_string(model.thisRef) + " base=" + std::to_string(model.baseRef));
    style.SaveThisStyleRef(model.thisRef, names::ThisStyleRef);
    Field(at, names::ThisStyleRef);
    if (model.baseRef != -1) {
      style.SaveBaseStyleRef(model.baseRef, names::BaseStyleRef);
      Field(at, names::BaseStyleRef);
    }
    Attributes(style, at, "style", model.attrs);
  }

  // All six typed run objects wrap the same run folder, but only the one the kind selects gets
  // content. node points at that one, so the style and the attributes are saved through it. The
  // switch covers every enumerator, so node is set before it is dereferenced.
  void Run(kvl::KVL_Paragraph_Out2& para, const std::string& paraAt, std::int32_t index, const RunModel& model) {
    const KVL_Handle<kvl::KVL_OutFolder2> folder = para.CreateTextRun(index, names::TextRun);
    const std::string at = paraAt + Level(names::TextRun, index);
    Folder(at);
    m_out.lines.push_back(DescribeRun(model));
    kvl::KVL_TextRun_Out2* node = nullptr;
    kvl::KVL_UnicodesRun_Out2 unicodes(folder);
    kvl::KVL_MultibytesRun_Out2 multibytes(folder);
    kvl::KVL_WideMultibytesRun_Out2 wide(folder);
    kvl::KVL_SpecialCharsRun_Out2 specials(folder);
    kvl::KVL_RefPointsRun_Out2 points(folder);
    kvl::KVL_PlaceHoldersRun_Out2 holders(folder);
    switch (model.kind) {
      case Kind::Unicodes:
        // Each char16_t is copied to a uint16_t, and the reader widens them back unit for unit.
        Put(*unicodes.CreateUnicodes(names::Unicodes), std::vector<std::uint16_t>(model.units.begin(), model.units.end()));
        Field(at, names::Unicodes);
        node = &unicodes;
        break;
      case Kind::Multibytes:
        Put(*multibytes.CreateMultibytes(names::Multibytes), std::vector<char>(model.bytes.begin(), model.bytes.end()));
        Field(at, names::Multibytes);
        node = &multibytes;
        break;
      case Kind::WideMultibytes:
        Put(*wide.CreateWideMultibytes(names::WideMultibytes),
            std::vector<std::uint16_t>(model.units.begin(), model.units.end()));
        Field(at, names::WideMultibytes);
        node = &wide;
        break;
      case Kind::SpecialChars: {
        const auto bundle = specials.CreateSpecialChars(names::SpecialChars);
        // Each record is wrapped in its _Rec_Out type and put into the bundle. The expected names
        // come from the record's field list, not from the number of records.
        for (const auto& r : model.specials) bundle->Put(kvl::KVL_SpecialChar_Rec_Out(r));
        m_out.names.merge(BundleNames(at, names::SpecialChars, kvl::KVL_SpecialChar_Rec()));
        node = &specials;
        break;
      }
      case Kind::RefPoints: {
        const auto bundle = points.CreateRefPoints(names::RefPoints);
        for (const auto& r : model.points) bundle->Put(kvl::KVL_RefPoint_Rec_Out(r));
        m_out.names.merge(BundleNames(at, names::RefPoints, kvl::KVL_RefPoint_Rec()));
        node = &points;
        break;
      }
      case Kind::PlaceHolders: {
        const auto bundle = holders.CreatePlaceHolders(names::PlaceHolders);
        for (const auto& r : model.holders) bundle->Put(kvl::KVL_PlaceHolder_Rec_Out(r));
        m_out.names.merge(BundleNames(at, names::PlaceHolders, kvl::KVL_PlaceHolder_Rec()));
        node = &holders;
        break;
      }
    }
    // The style reference is saved after the content and before the attributes. The describing
    // line was already pushed, as the reader does before loading attrs.
    if (model.style != -1) {
      node->SaveStyleRef(model.style, names::StyleRef);
      Field(at, names::StyleRef);
    }
    Attributes(*node, at, "run", model.attrs);
  }

  // The line order is the style line, then the attrs line, then the runs, which is the reader's
  // order for a paragraph.
  void Para(kvl::KVL_ParagraphsSet_Out2& paras, const std::string& setAt, std::int32_t index, const ParaModel& model) {
    kvl::KVL_Paragraph_Out2 para(paras.CreateElement(index));
    const std::string at = setAt + Level(names::Paragraph, index);
    Folder(at);
    m_out.lines.push_back("paragraph style=" + std::to_string(model.style));
    if (model.style != -1) {
      para.SaveStyleRef(model.style, names::StyleRef);
      Field(at, names::StyleRef);
    }
    Attributes(para, at, "paragraph", model.attrs);
    for (std::size_t r = 0; r < model.runs.size(); ++r) Run(para, at, static_cast<std::int32_t>(r), model.runs[r]);
  }

  // The story's attrs line comes before its paragraphs set's attrs line. The set's folder is
  // expected even when the story has no paragraphs, as for story1.
  void Story(kvl::KVL_StoriesSet_Out2& stories, const std::string& setAt, std::int32_t index, const StoryModel& model) {
    kvl::KVL_Story_Out2 story(stories.CreateElement(index));
    const std::string at = setAt + Level(names::Story, index);
    Folder(at);
    Attributes(story, at, "story", model.attrs);
    kvl::KVL_ParagraphsSet_Out2 paras(story.CreateParagraphsSet(names::ParagraphsSet), names::Paragraph);
    const std::string parasAt = at + Level(names::ParagraphsSet, 0);
    Folder(parasAt);
    Attributes(paras, parasAt, "paragraphs", model.paragraphsSetAttrs);
    for (std::size_t p = 0; p < model.paras.size(); ++p) Para(paras, parasAt, static_cast<std::int32_t>(p), model.paras[p]);
  }

  // Both set folders are expected even when empty. Styles are written before the stories set's
  // attributes so that the lines keep the reader's order: document attrs, styles, stories attrs,
  // stories.
  void Document(kvl::KVL_DocumentsSet_Out2& docs, const std::string& setAt, std::int32_t index, const DocModel& model) {
    kvl::KVL_Document_Out2 doc(docs.CreateElement(index));
    const std::string at = setAt + Level(names::Document, index);
    Folder(at);
    Attributes(doc, at, "document", model.attrs);
    kvl::KVL_StylesSet_Out2 styles(doc.CreateStylesSet(names::StylesSet), names::StyleInfo);
    kvl::KVL_StoriesSet_Out2 stories(doc.CreateStoriesSet(names::StoriesSet), names::Story);
    const std::string stylesAt = at + Level(names::StylesSet, 0);
    const std::string storiesAt = at + Level(names::StoriesSet, 0);
    Folder(stylesAt);
    Folder(storiesAt);
    for (std::size_t s = 0; s < model.styles.size(); ++s) Style(styles, stylesAt, static_cast<std::int32_t>(s), model.styles[s]);
    Attributes(stories, storiesAt, "stories", model.storiesSetAttrs);
    for (std::size_t s = 0; s < model.stories.size(); ++s) Story(stories, storiesAt, static_cast<std::int32_t>(s), model.stories[s]);
  }

 private:
  kvl::KVL_Book_Out2& m_book;
  Written& m_out;
};

// compress is passed to CreateKVL2, and the same model and expectations apply either way.
Written WriteBook(const BookModel& model, bool compress) {
  Written out;
  const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
  KVL_Handle<kvl::KVL_OutStorage2> storage = kvl::CreateKVL2(file, compress);
  kvl::KVL_Book_Out2 book(storage->CreateRootFolder());
  // Two calls to PrivateDataStorage must return the same object. The write path calling it is also
  // what ReadBookLines' HasPrivateData check relies on; the empty-book test never calls it and
  // expects false.
  EXPECT_EQ(&storage->PrivateDataStorage(), &storage->PrivateDataStorage());
  storage = nullptr;  // the book keeps what it needs open

  const std::string bookAt = Level(names::Book, 0);
  // These names are expected for every book: the root table, the book folder's table, the objects
  // pool's table, and the strings map bundle.
  out.names = {"#table", bookAt + "#table", bookAt + Level(names::ObjectsPool, 0) + "#table"};
  out.names.merge(BundleNames(bookAt, names::StringsMap, kvl::KVL_NumberedString()));
  BookWriter writer(book, out);
  {
    kvl::KVL_DocumentsSet_Out2 docs(book.CreateDocumentsSet(names::DocumentsSet), names::Document);
    const std::string docsAt = bookAt + Level(names::DocumentsSet, 0);
    writer.Folder(docsAt);
    writer.Attributes(docs, docsAt, "documents", model.documentsSetAttrs);
    for (std::size_t d = 0; d < model.docs.size(); ++d) writer.Document(docs, docsAt, static_cast<std::int32_t>(d), model.docs[d]);
  }
  // The book's line is pushed last, after all the documents, which matches the reader reading the
  // book's attributes at the end. always stores the bundle even if attrs were empty.
  writer.Attributes(book, bookAt, "book", model.attrs, true);
  book.Finish();
  return out;
}

// ---- Reading through the processors --------------------------------------

class BookReader {
 public:
  // Rebuilds the describing lines from storage in the writer's order, so they can be compared one
  // for one with Written::lines.
  BookReader(kvl::KVL_Book_In2& book, std::vector<std::string>& lines) : m_book(book), m_lines(lines) {}

  template <typename Node>
  void Attributes(Node& node, const std::string& what) {
    // Every node loads its Attrs bundle, whether or not one was stored. Only the pairs Pairs()
    // yields show in the line, with the same sorting as the writer.
    node.LoadAttrsSet(names::Attrs);
    m_lines.push_back(what + " attrs " + OwnPairs(node.AttrsSet(), m_book.StringsMap()));
  }

  // Gets records until Get returns false. Each Record is pushed into a vector of Fields, so the
  // record type has to convert to the plain CF_ struct that Describe takes.
  template <typename Record, typename Fields>
  static std::vector<Fields> Bundle(const KVL_Handle<kvl::KVL_InBundle2>& bundle) {
    std::vector<Fields> out;
    Record record;
    while (bundle->Get(record)) out.push_back(record);
    return out;
  }

  // Reads the field as uint16_t units, with 100000 passed to Get as its limit, and widens each one
  // to char16_t.
  static std::u16string Units(const KVL_Handle<kvl::KVL_InStream2>& field) {
    std::u16string out;
    for (const std::uint16_t unit : Get<std::uint16_t>(*field, 100000)) out += static_cast<char16_t>(unit);
    return out;
  }

  // model{} starts with kind Unicodes, the first enumerator, and style -1. A run with no content
  // stream is reported and then still described as an empty Unicodes run.
  void Run(const KVL_Handle<kvl::KVL_InFolder2>& folder) {
    kvl::KVL_TextRun_In2 run(folder);
    RunModel model{};
    run.LoadStyleRef(model.style, names::StyleRef);
    // The order the import probes in: the first content present wins.
    if (const auto bytes = run.OpenMultibytes(names::Multibytes)) {
      model.kind = Kind::Multibytes;
      const std::vector<char> chars = Get<char>(*bytes, 100000);
      model.bytes.assign(chars.begin(), chars.end());
    } else if (const auto units = run.OpenUnicodes(names::Unicodes)) {
      model.kind = Kind::Unicodes;
      model.units = Units(units);
    } else if (const auto specials = run.OpenSpecialChars(names::SpecialChars)) {
      model.kind = Kind::SpecialChars;
      model.specials = Bundle<kvl::KVL_SpecialChar_Rec_In, kvl::CF_SpecialChar>(specials);
    } else if (const auto points = run.OpenRefPoints(names::RefPoints)) {
      model.kind = Kind::RefPoints;
      model.points = Bundle<kvl::KVL_RefPoint_Rec_In, kvl::CF_RefPoint>(points);
    } else if (const auto holders = run.OpenPlaceHolders(names::PlaceHolders)) {
      model.kind = Kind::PlaceHolders;
      model.holders = Bundle<kvl::KVL_PlaceHolder_Rec_In, kvl::CF_PlaceHolder>(holders);
    } else if (const auto wide = run.OpenWideMultibytes(names::WideMultibytes)) {
      model.kind = Kind::WideMultibytes;
      model.units = Units(wide);
    } else {
      ADD_FAILURE() << "a run without content";
    }
    // No run in this book, the place-holders runs included, may open as text variables under the
    // place holders' name.
    EXPECT_FALSE(run.OpenTextVariables(names::PlaceHolders));
    // The run line comes before its attrs line, which is the same order the writer's Run pushes
    // them.
    m_lines.push_back(DescribeRun(model));
    Attributes(run, "run");
  }

  // Every level is walked by index from 0 until OpenElement gives an invalid node, so stored
  // indices have to be contiguous. A failed ASSERT returns from Read early, and the comparison
  // then fails on the shortened lines.
  void Read() {
    ASSERT_TRUE(m_book.Valid());
    kvl::KVL_DocumentsSet_In2 docs(m_book.OpenDocumentsSet(names::DocumentsSet), names::Document);
    ASSERT_TRUE(docs.Valid());
    Attributes(docs, "documents");
    for (std::int32_t d = 0;; ++d) {
      kvl::KVL_Document_In2 doc(docs.OpenElement(d));
      if (!doc.Valid()) break;
      Attributes(doc, "document");
      kvl::KVL_StylesSet_In2 styles(doc.OpenStylesSet(names::StylesSet), names::StyleInfo);
      ASSERT_TRUE(styles.Valid());
      for (std::int32_t s = 0;; ++s) {
        kvl::KVL_StyleInfo_In2 style(styles.OpenElement(s));
        if (!style.Valid()) break;
        std::int32_t thisRef = -1;
        std::int32_t baseRef = -1;
        // Every style must have a ThisStyleRef. A missing base leaves baseRef at -1, as the writer
        // expects.
        EXPECT_TRUE(style.LoadThisStyleRef(thisRef, names::ThisStyleRef));
        style.LoadBaseStyleRef(baseRef, names::BaseStyleRef);
        m_lines.push_back("style this=" + std::to_string(thisRef) + " base=" + std::to_string(baseRef));
        Attributes(style, "style");
      }
      kvl::KVL_StoriesSet_In2 stories(doc.OpenStoriesSet(names::StoriesSet), names::Story);
      ASSERT_TRUE(stories.Valid());
      Attributes(stories, "stories");
      for (std::int32_t s = 0;; ++s) {
        kvl::KVL_Story_In2 story(stories.OpenElement(s));
        if (!story.Valid()) break;
        Attributes(story, "story");
        kvl::KVL_ParagraphsSet_In2 paras(story.OpenParagraphsSet(names::ParagraphsSet), names::Paragraph);
        ASSERT_TRUE(paras.Valid());
        Attributes(paras, "paragraphs");
        for (std::int32_t p = 0;; ++p) {
          kvl::KVL_Paragraph_In2 para(paras.OpenElement(p));
          if (!para.Valid()) break;
          std::int32_t style = -1;
          para.LoadStyleRef(style, names::StyleRef);
          m_lines.push_back("paragraph style=" + std::to_string(style));
          Attributes(para, "paragraph");
          for (std::int32_t r = 0;; ++r) {
            // A null run handle ends the paragraph. Paragraph 2 has no runs, so it ends at once.
            const auto run = para.OpenTextRun(r, names::TextRun);
            if (!run) break;
            Run(run);
          }
        }
      }
    }
    // The book's attributes are read only after every document, to match the writer's last line.
    Attributes(m_book, "book");
  }

 private:
  kvl::KVL_Book_In2& m_book;
  std::vector<std::string>& m_lines;
};

// The written lines in reading order: the book's own line goes last on
// both sides, the documents set's first.
std::vector<std::string> ReadBookLines() {
  // The file must be recognised as this container type and must report private data before the
  // lines are read.
  const kvl::OLEStorage file(kPath, kvl::CD_OpenRead);
  EXPECT_TRUE(kvl::IsKVL(file));
  const KVL_Handle<kvl::KVL_InStorage2> storage = kvl::OpenKVL2(file);
  EXPECT_TRUE(storage->HasPrivateData());
  kvl::KVL_Book_In2 book(storage->OpenRootFolder());
  std::vector<std::string> lines;
  BookReader(book, lines).Read();
  return lines;
}

// Each pass, uncompressed then compressed, has its own Sandbox. The stored names must equal the
// expected set exactly, so a missing stream or an extra one both fail.
TEST(Book, WrittenThroughTheProcessorsReadsBackEqual) {
  for (const bool compress : {false, true}) {
    Sandbox box;
    const Written written = WriteBook(TheBook(), compress);
    EXPECT_EQ(ReadBookLines(), written.lines) << "compress " << compress;
    EXPECT_EQ(StoredNames(), written.names) << "compress " << compress;
  }
}

// The import's chain: run, paragraph, paragraphs set, story, stories set,
// document, documents set, book.
TEST(Book, AttributesAreFoundAlongTheChainOfEnclosingNodes) {
  // Only the first element at each level is opened: document 0, story 0, paragraph 0, and run 0,
  // which is the unicodes run. Each set is made the base of the set one level below it, giving one
  // chain of lookups from the run up to the book.
  Sandbox box;
  WriteBook(TheBook(), false);
  const kvl::OLEStorage file(kPath, kvl::CD_OpenRead);
  const KVL_Handle<kvl::KVL_InStorage2> storage = kvl::OpenKVL2(file);
  kvl::KVL_Book_In2 book(storage->OpenRootFolder());
  kvl::KVL_DocumentsSet_In2 docs(book.OpenDocumentsSet(names::DocumentsSet), names::Document);
  docs.LoadAttrsSet(names::Attrs);
  docs.AttrsSet().DefineBaseAttrsSet(&book.AttrsSet());
  kvl::KVL_Document_In2 doc(docs.OpenElement(0));
  doc.LoadAttrsSet(names::Attrs);
  doc.AttrsSet().DefineBaseAttrsSet(&docs.AttrsSet());
  kvl::KVL_StoriesSet_In2 stories(doc.OpenStoriesSet(names::StoriesSet), names::Story);
  stories.LoadAttrsSet(names::Attrs);
  stories.AttrsSet().DefineBaseAttrsSet(&doc.AttrsSet());
  kvl::KVL_Story_In2 story(stories.OpenElement(0));
  story.LoadAttrsSet(names::Attrs);
  story.AttrsSet().DefineBaseAttrsSet(&stories.AttrsSet());
  kvl::KVL_ParagraphsSet_In2 paras(story.OpenParagraphsSet(names::ParagraphsSet), names::Paragraph);
  paras.LoadAttrsSet(names::Attrs);
  paras.AttrsSet().DefineBaseAttrsSet(&story.AttrsSet());
  kvl::KVL_Paragraph_In2 para(paras.OpenElement(0));
  para.LoadAttrsSet(names::Attrs);
  para.AttrsSet().DefineBaseAttrsSet(&paras.AttrsSet());
  kvl::KVL_TextRun_In2 run(para.OpenTextRun(0, names::TextRun));
  run.LoadAttrsSet(names::Attrs);
  run.AttrsSet().DefineBaseAttrsSet(&para.AttrsSet());

  const auto value = [&](const char16_t* name) -> std::u16string {
    const char16_t* text = run.AttrsSet().GetAttrValue(name, book.StringsMap());
    return text != nullptr ? text : u"<none>";
  };
  EXPECT_EQ(value(u"bold"), u"on");                      // the run's own
  EXPECT_EQ(value(u"align"), u"left");                   // the paragraph's
  EXPECT_EQ(value(u"direction"), u"right-to-left");      // the paragraphs set's over the default
  EXPECT_EQ(value(u"story_id"), u"1");                   // the story's
  EXPECT_EQ(value(u"width"), u"300");                    // the document's
  // height and the values below it aren't in the model. They come from what the sets hold after
  // loading, not from anything this test added.
  EXPECT_EQ(value(u"height"), u"0");                     // completed in the document
  EXPECT_EQ(value(u"source_data_type"), u"QXP{MB=1}");   // the book's over the default
  EXPECT_EQ(value(u"release_number"), u"1");
  // Style 2's italic=on isn't found, because styles aren't part of this chain.
  EXPECT_EQ(value(u"italic"), u"off");                   // a default only
  EXPECT_EQ(value(u"nowhere"), u"<none>");
  // A failed lookup must not add the name to the strings map.
  EXPECT_EQ(book.StringsMap().find(u"nowhere"), -1);
}

// A book with no document, released without an explicit finish: the
// string pool is still stored, with the default attributes' texts.
TEST(Book, EmptyBookHoldsItsFixedFolders) {
  // The inner scope releases the documents set, the book and the storage without calling Finish.
  // Afterwards the fixed folders, the strings map bundle and the documents set's table must exist,
  // and no Attrs bundle at all.
  Sandbox box;
  {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
    const KVL_Handle<kvl::KVL_OutStorage2> storage = kvl::CreateKVL2(file, false);
    kvl::KVL_Book_Out2 book(storage->CreateRootFolder());
    kvl::KVL_DocumentsSet_Out2 docs(book.CreateDocumentsSet(names::DocumentsSet), names::Document);
  }
  const std::string bookAt = Level(names::Book, 0);
  std::set<std::string> expected = {"#table", bookAt + "#table", bookAt + Level(names::ObjectsPool, 0) + "#table",
                                    bookAt + Level(names::DocumentsSet, 0) + "#table"};
  expected.merge(BundleNames(bookAt, names::StringsMap, kvl::KVL_NumberedString()));
  EXPECT_EQ(StoredNames(), expected);

  // No PrivateDataStorage call was made while writing, so none is reported.
  const kvl::OLEStorage file(kPath, kvl::CD_OpenRead);
  const KVL_Handle<kvl::KVL_InStorage2> storage = kvl::OpenKVL2(file);
  EXPECT_FALSE(storage->HasPrivateData());
  kvl::KVL_Book_In2 book(storage->OpenRootFolder());
  ASSERT_TRUE(book.Valid());
  EXPECT_TRUE(book.ObjectsPool());
  // The pool is expected to hold these texts even though no attribute was added to any node.
  for (const char16_t* text : {u"source_data_type", u"unknown", u"variable_name", u"", u"release_number", u"1",
                               u"build_number", u"2"}) {
    EXPECT_NE(book.StringsMap().find(text), -1) << Narrow(text);
  }
  kvl::KVL_DocumentsSet_In2 docs(book.OpenDocumentsSet(names::DocumentsSet), names::Document);
  // The documents set opens, but it has no element 0.
  EXPECT_TRUE(docs.Valid());
  EXPECT_FALSE(docs.OpenElement(0));
  // The book's set: defaults (nothing stored for it).
  EXPECT_EQ(std::u16string(book.AttrsSet().GetAttrValue(u"direction", book.StringsMap())), u"left-to-right");
}

// The root holds only a folder named "Other/", so the book is invalid. Opening its documents set
// and loading its attributes both fail.
TEST(Book, ContainersWithoutABookOrTextStorage) {
  Sandbox box;
  {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
    const KVL_Handle<kvl::KVL_OutStorage2> storage = kvl::CreateKVL2(file, false);
    storage->CreateRootFolder()->CreateFolder("Other/", 0);
  }
  {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenRead);
    kvl::KVL_Book_In2 book(kvl::OpenKVL2(file)->OpenRootFolder());
    EXPECT_FALSE(book.Valid());
    EXPECT_FALSE(book.OpenDocumentsSet(names::DocumentsSet));
    EXPECT_FALSE(book.LoadAttrsSet(names::Attrs));
  }
  // A book built on a null folder is invalid rather than failing when constructed.
  kvl::KVL_Book_In2 none(nullptr);
  EXPECT_FALSE(none.Valid());

  // A compound file without "MorvaneTextAndCode".
  { kvl::OLEStream(kvl::OLEStorage("C:\\plain.kvl", kvl::CD_OpenCreate), u"data", kvl::CD_OpenCreate); }
  // A compound file holding just one stream, "data", isn't this container type. OpenKVL2 raises an
  // error whose code ErrorOf returns as OLE_ErrorNotFound.
  const kvl::OLEStorage plain("C:\\plain.kvl", kvl::CD_OpenRead);
  EXPECT_FALSE(kvl::IsKVL(plain));
  EXPECT_EQ(storage_test::ErrorOf([&] { kvl::OpenKVL2(plain); }), kvl::OLE_ErrorNotFound);
}

}  // namespace
