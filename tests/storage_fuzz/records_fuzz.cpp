// The record tree's readers under hostile input: the input is a code file
// ("MorvaneCodeFile") holding a book; every document, style, story,
// paragraph and run it names is opened, its attributes resolved along the
// chain of enclosing nodes, and its content read. Seeds are books written
// by the record processors.
#include <memory>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "kvl/filter_exception.h"
#include "kvl/kvl_storage.h"
#include "kvl/ole.h"
#include "kvl/processors.h"
#include "kvl/property_set.h"
#include "storage_fuzz.h"

namespace storage_fuzz {

namespace {

namespace names = kvl::names;

// Bounds on the work one input may cause.
constexpr std::int32_t kMaxElements = 16;
// Each text stream is read with one call of this many units, so anything past 65536 units stays
// unread.
constexpr std::uint32_t kMaxUnits = 1 << 16;
// Caps the records read from any one record stream.
constexpr int kMaxRecords = 4096;

// Parses every value as a number, so the numeric parser meets stored text as well. Receive returns
// false on a null name or once 10000 attributes have been counted.
struct Sink final : kvl::KVL_AttrsSet::AttrsReceiver {
  bool Receive(const char16_t* name, const char16_t* value) override {
    std::int32_t number = 0;
    // The parse result is ignored; only that the parse runs matters.
    kvl::KVL_AttrsSet::GetNumericValue(value, number);
    return name != nullptr && ++count < 10000;
  }
  int count = 0;
};

// Walks the book's record tree depth first, opening at most 16 elements at each level (documents,
// styles, stories, paragraphs and runs). Each node's attribute set is chained to its parent's
// before it is read.
class Walker {
 public:
  explicit Walker(kvl::KVL_Book_In2& book) : m_book(book) {}

  // Restores the node's set and chains it to its parent's, then reads the
  // effective attributes as the import would.
  template <typename Node>
  void Attributes(Node& node, const kvl::KVL_AttrsSet* parent) {
    // The set must be loaded before it is chained to the parent and enumerated.
    node.LoadAttrsSet(names::Attrs);
    node.AttrsSet().DefineBaseAttrsSet(parent);
    Sink sink;
    node.AttrsSet().EnumAttrs(sink, m_book.StringsMap(), nullptr);
    node.AttrsSet().GetAttrValue(u"source_data_type", m_book.StringsMap());
  }

  // Reads records of one kind and looks up each record's object-type id in the book's pool. Record
  // must have an m_ObjectTypeRef and be readable by the bundle's Get.
  template <typename Record>
  void Records(const kvl::KVL_Handle<kvl::KVL_InBundle2>& bundle) {
    Record record;
    for (int i = 0; i < kMaxRecords && bundle->Get(record); ++i) {
      // Indexing the pool with an id taken from the file exercises the look-up with ids the pool
      // may not hold.
      m_book.StringsMap()[record.m_ObjectTypeRef];
    }
  }

  // Reads one text run: its style reference, then its attributes under the paragraph's, then each
  // content stream that opens.
  void Run(const kvl::KVL_Handle<kvl::KVL_InFolder2>& folder, const kvl::KVL_AttrsSet& parent) {
    kvl::KVL_TextRun_In2 run(folder);
    std::int32_t style = -1;
    run.LoadStyleRef(style, names::StyleRef);
    Attributes(run, &parent);
    if (const auto bytes = run.OpenMultibytes(names::Multibytes)) {
      std::vector<char> chars(kMaxUnits);
      dynamic_cast<kvl::instream<char>&>(*bytes).GetData(chars.data(), kMaxUnits);
    }
    // Unicode and wide-multibyte runs are both read through the 16-bit stream, so both names take
    // the same path.
    for (const char* name : {names::Unicodes, names::WideMultibytes}) {
      if (const auto units = run.OpenUnicodes(name)) {
        std::vector<std::uint16_t> buffer(kMaxUnits);
        dynamic_cast<kvl::instream<std::uint16_t>&>(*units).GetData(buffer.data(), kMaxUnits);
      }
    }
    if (const auto specials = run.OpenSpecialChars(names::SpecialChars)) {
      kvl::KVL_SpecialChar_Rec_In record;
      // Special-char records name their text by m_DataRef, so they are read here rather than
      // through Records.
      for (int i = 0; i < kMaxRecords && specials->Get(record); ++i) m_book.StringsMap()[record.m_DataRef];
    }
    if (const auto points = run.OpenRefPoints(names::RefPoints)) Records<kvl::KVL_RefPoint_Rec_In>(points);
    if (const auto holders = run.OpenPlaceHolders(names::PlaceHolders)) Records<kvl::KVL_PlaceHolder_Rec_In>(holders);
  }

  // The story chains to the stories set, the paragraphs set to the story, each paragraph to the
  // paragraphs set, and each run to its paragraph.
  void Story(const kvl::KVL_Handle<kvl::KVL_InFolder2>& folder, const kvl::KVL_AttrsSet& parent) {
    kvl::KVL_Story_In2 story(folder);
    Attributes(story, &parent);
    kvl::KVL_ParagraphsSet_In2 paras(story.OpenParagraphsSet(names::ParagraphsSet), names::Paragraph);
    Attributes(paras, &story.AttrsSet());
    for (std::int32_t p = 0; p < kMaxElements; ++p) {
      kvl::KVL_Paragraph_In2 para(paras.OpenElement(p));
      // The first element that is not valid ends the level, so paragraphs after a gap are never
      // read.
      if (!para.Valid()) break;
      std::int32_t style = -1;
      para.LoadStyleRef(style, names::StyleRef);
      Attributes(para, &paras.AttrsSet());
      for (std::int32_t r = 0; r < kMaxElements; ++r) {
        const auto run = para.OpenTextRun(r, names::TextRun);
        // A null run handle ends the paragraph's runs in the same way.
        if (!run) break;
        Run(run, para.AttrsSet());
      }
    }
  }

  void Document(const kvl::KVL_Handle<kvl::KVL_InFolder2>& folder, const kvl::KVL_AttrsSet& parent) {
    kvl::KVL_Document_In2 doc(folder);
    Attributes(doc, &parent);
    kvl::KVL_StylesSet_In2 styles(doc.OpenStylesSet(names::StylesSet), names::StyleInfo);
    for (std::int32_t s = 0; s < kMaxElements; ++s) {
      kvl::KVL_StyleInfo_In2 style(styles.OpenElement(s));
      if (!style.Valid()) break;
      std::int32_t ref = -1;
      // Both references are loaded into the same variable, because only the reading is exercised,
      // not the values.
      style.LoadThisStyleRef(ref, names::ThisStyleRef);
      style.LoadBaseStyleRef(ref, names::BaseStyleRef);
      // Styles are read with no parent set, unlike every other node, so their attributes resolve
      // on their own.
      Attributes(style, nullptr);
    }
    kvl::KVL_StoriesSet_In2 stories(doc.OpenStoriesSet(names::StoriesSet), names::Story);
    Attributes(stories, &doc.AttrsSet());
    for (std::int32_t s = 0; s < kMaxElements; ++s) {
      const auto story = stories.OpenElement(s);
      if (!story) break;
      Story(story, stories.AttrsSet());
    }
  }

  void Book() {
    // Nothing is read from a book whose root did not open as valid.
    if (!m_book.Valid()) return;
    kvl::KVL_DocumentsSet_In2 docs(m_book.OpenDocumentsSet(names::DocumentsSet), names::Document);
    // The documents set chains to the book's own attributes, the top of every chain.
    Attributes(docs, &m_book.AttrsSet());
    for (std::int32_t d = 0; d < kMaxElements; ++d) {
      const auto doc = docs.OpenElement(d);
      if (!doc) break;
      Document(doc, docs.AttrsSet());
    }
  }

 private:
  kvl::KVL_Book_In2& m_book;
};

// Writes a small book with one node of each kind the walker reads, and one run of each content
// kind. The flag is passed straight to CreateKVL2, and the seeds use both values.
void WriteSeedBook(bool compress) {
  const kvl::OLEStorage root(OutputPath().c_str(), kvl::CD_OpenCreate);
  kvl::KVL_Book_Out2 book(kvl::CreateKVL2(root, compress)->CreateRootFolder());
  // Strings are entered in the book's pool and records store the pool's ids, such as pool[u"tab"],
  // rather than text.
  auto& pool = book.StringsMap();
  kvl::KVL_DocumentsSet_Out2 docs(book.CreateDocumentsSet(names::DocumentsSet), names::Document);
  kvl::KVL_Document_Out2 doc(docs.CreateElement(0));
  doc.AttrsSet().AddAttr(u"fore_color_red", u"255", pool);
  doc.SaveAttrsSet(names::Attrs);
  kvl::KVL_StylesSet_Out2 styles(doc.CreateStylesSet(names::StylesSet), names::StyleInfo);
  kvl::KVL_StyleInfo_Out2 style(styles.CreateElement(0));
  style.SaveThisStyleRef(0, names::ThisStyleRef);
  style.SaveBaseStyleRef(-1, names::BaseStyleRef);
  kvl::KVL_StoriesSet_Out2 stories(doc.CreateStoriesSet(names::StoriesSet), names::Story);
  kvl::KVL_Story_Out2 story(stories.CreateElement(0));
  kvl::KVL_ParagraphsSet_Out2 paras(story.CreateParagraphsSet(names::ParagraphsSet), names::Paragraph);
  kvl::KVL_Paragraph_Out2 para(paras.CreateElement(0));
  para.SaveStyleRef(0, names::StyleRef);
  para.AttrsSet().AddAttr(u"codepage", u"0x4E4", pool);
  para.SaveAttrsSet(names::Attrs);
  const std::uint16_t units[] = {u'H', u'i', 0x20AC};
  const auto text = kvl::KVL_UnicodesRun_Out2(para.CreateTextRun(0, names::TextRun)).CreateUnicodes(names::Unicodes);
  dynamic_cast<kvl::outstream<std::uint16_t>&>(*text).PutData(units, 3);
  // The multibyte run gets a stream but no data, so an empty stream is among the seeds.
  kvl::KVL_MultibytesRun_Out2(para.CreateTextRun(1, names::TextRun)).CreateMultibytes(names::Multibytes);
  const auto specials =
      kvl::KVL_SpecialCharsRun_Out2(para.CreateTextRun(2, names::TextRun)).CreateSpecialChars(names::SpecialChars);
  specials->Put(kvl::KVL_SpecialChar_Rec_Out(kvl::CF_SpecialChar{pool[u"tab"], pool[u"\t"]}));
  const auto points = kvl::KVL_RefPointsRun_Out2(para.CreateTextRun(3, names::TextRun)).CreateRefPoints(names::RefPoints);
  points->Put(kvl::KVL_RefPoint_Rec_Out(kvl::CF_RefPoint{1, -1, pool[u"anchor"]}));
  const auto holders =
      kvl::KVL_PlaceHoldersRun_Out2(para.CreateTextRun(4, names::TextRun)).CreatePlaceHolders(names::PlaceHolders);
  holders->Put(kvl::KVL_PlaceHolder_Rec_Out(kvl::CF_PlaceHolder{2, pool[u"picture"]}));
  book.AttrsSet().AddAttr(u"maxuniqID", u"3", pool);
  book.SaveAttrsSet(names::Attrs);
  // Finish is the last call, made after every part and the book's attributes have been written.
  book.Finish();
}

// Extracts only the code-file stream from the text-and-code storage, which is the part FuzzRecords
// rebuilds around its input.
std::string CodeStreamOf(const char* path) {
  const kvl::OLEStorage root(path, kvl::CD_OpenRead);
  kvl::OLEStream stream(kvl::OLEStorage(root, names::TextAndCode, kvl::CD_OpenRead), u"MorvaneCodeFile", kvl::CD_OpenRead);
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  stream.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return bytes;
}

}  // namespace

// Wraps the input in the layout OpenKVL2 reads: a text-and-code substorage holding a summary set
// with both properties, and the code-file stream with the input as its whole content.
void FuzzRecords(const std::uint8_t* data, std::size_t size) {
  {
    const kvl::OLEStorage root(InputPath().c_str(), kvl::CD_OpenCreate);
    const kvl::OLEStorage text(root, names::TextAndCode, kvl::CD_OpenCreate);
    kvl::PropertySet summary(u"\u0005MorvaneSummaryInformation");
    summary += kvl::Property(3001, kvl::Variant(std::uint16_t{1}));
    summary += kvl::Property(3000, kvl::Variant(std::uint16_t{1}));
    summary.Put(text);
    kvl::OLEStream(text, u"MorvaneCodeFile", kvl::CD_OpenCreate).PutData(data, static_cast<std::uint32_t>(size));
  }
  // A FilterException from opening or walking ends this input quietly; any other exception
  // propagates.
  try {
    const kvl::OLEStorage root(InputPath().c_str(), kvl::CD_OpenRead);
    const auto storage = kvl::OpenKVL2(root);
    kvl::KVL_Book_In2 book(storage->OpenRootFolder());
    Walker(book).Book();
  } catch (const kvl::FilterException&) {
  }
}

// Two seeds, one per compress value. Each rewrites the output file before its stream is copied
// out.
std::vector<std::string> RecordsSeeds() {
  std::vector<std::string> seeds;
  for (const bool compress : {false, true}) {
    WriteSeedBook(compress);
    seeds.push_back(CodeStreamOf(OutputPath().c_str()));
  }
  return seeds;
}

}  // namespace storage_fuzz
