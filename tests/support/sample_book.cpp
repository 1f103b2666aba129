/*
 * Builds one fixed sample book as an in-memory model (TheBook), writes it through the export
 * interface (Write), and turns it into the text lines that reading it back must give (Expected).
 * Describe makes the same kind of lines from a book opened through the import interface, so a test
 * compares the two vectors line by line. Attribute lines come from AttrLine on the writing side
 * and ReadAttrs on the reading side. Run lines come from RunLine on both sides. The two stored
 * projects are compared by size and CRC-32 rather than byte by byte.
 */
#include "sample_book.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sample_book {

namespace {

using Attrs = std::vector<std::pair<std::u16string, std::u16string>>;

// The numbers are printed in every run line, and ReadRun casts the import run kind straight to
// this enum, so they must equal the import interface's run kind values.
enum Kind { Unicodes = 1, Multibytes = 2, WideMultibytes = 3, SpecialChars = 4, RefPoints = 5, PlaceHolders = 6 };

// A record with its texts, which become string ids when written.
struct Record {
  // Object folder id for reference points and placeholders; special characters ignore it.
  std::int32_t number = 0;
  std::u16string first;   // object type, name or reference type
  std::u16string second;  // the special character's value; empty is none
};

// One run as written. Which of units, bytes and records is used depends on kind; the others stay
// empty.
struct RunModel {
  Kind kind;
  std::int32_t style;
  std::u16string units;  // Unicodes, WideMultibytes
  std::string bytes;     // Multibytes
  std::vector<Record> records;
  Attrs attrs;
};

struct ParaModel {
  std::int32_t style;
  Attrs attrs;
  std::vector<RunModel> runs;
};

struct StoryModel {
  Attrs attrs;
  // Set with SetAttr while open: equal to an ancestor's, so not stored.
  Attrs inherited;
  std::vector<ParaModel> paras;
};

struct StyleModel {
  std::int32_t thisRef;
  std::int32_t baseRef;
  Attrs attrs;
};

struct DocModel {
  Attrs attrs;
  std::vector<StyleModel> styles;
  std::vector<StoryModel> stories;
};

struct BookModel {
  Attrs attrs;
  std::vector<DocModel> docs;
};

// Built once on first use as a function-local static, so Write and Expected always see the same
// model.
const BookModel& TheBook() {
  static const BookModel book = [] {
    std::u16string longText;
    // 2500 units of letters cycling a to z, with every fiftieth unit a space: i=0 gives 'a', i=25
    // 'z', i=26 'a' again, i=49 ' '.
    for (int i = 0; i < 2500; ++i) longText += static_cast<char16_t>(i % 50 == 49 ? u' ' : u'a' + i % 26);
    const RunModel greeting{Unicodes, 2, u"Gr\u00FC\u00DFe aus 2026, \u20AC 5", {}, {}, {{u"bold", u"on"}}};
    const RunModel plain{Multibytes, 0, {}, "plain \xE9t\xE9", {}, {}};
    const RunModel wide{WideMultibytes, -1, u"\x82\xA0\x82\xA2", {}, {}, {{u"codepage", u"932"}}};
    const RunModel specials{SpecialChars, 1, {}, {}, {{0, u"tab", u""}, {0, u"soft_hyphen", u"-"}}, {}};
    const RunModel points{RefPoints, -1, {}, {}, {{4, u"start", u""}, {4, u"end", u""}}, {{u"note", u"anchor"}}};
    const RunModel holders{PlaceHolders, 3, {}, {}, {{12, u"picture", u""}}, {}};
    const RunModel empty{Unicodes, -1, u"", {}, {}, {}};
    const RunModel longRun{Unicodes, -1, longText, {}, {}, {}};

    DocModel first;
    first.attrs = {{u"source_platform", u"Linux"}, {u"language", u"en"}};
    // Style 1 is based on style 0 and style 2 on style 1. Styles are written but are not among the
    // facts Expected and Describe list.
    first.styles = {{0, -1, {{u"font_name", u"Serif"}}}, {1, 0, {}}, {2, 1, {{u"italic", u"on"}}}};
    StoryModel story0;
    story0.attrs = {{u"story_id", u"1"}};
    story0.inherited = {{u"language", u"en"}, {u"source_data_type", u"QXP"}};
    // Paragraph 2 has no runs, and story1 below has no paragraphs, so the reading loops meet empty
    // levels.
    story0.paras = {
        {0, {{u"align", u"left"}}, {greeting, plain, specials}},
        {-1, {}, {longRun, wide, points, holders}},
        {2, {{u"language", u"de"}}, {}},
    };
    StoryModel story1;  // a story without paragraphs
    story1.attrs = {{u"story_id", u"2"}};
    StoryModel story2;
    story2.attrs = {{u"story_id", u"3"}, {u"language", u"fr"}};
    story2.paras = {{-1, {{u"language", u"fr"}}, {greeting}}};
    first.stories = {story0, story1, story2};

    DocModel second;  // no style, one story
    second.attrs = {{u"language", u"en"}};
    StoryModel story3;
    story3.paras = {{-1, {}, {empty, holders, greeting}}};
    second.stories = {story3};

    BookModel model;
    model.attrs = {{u"source_data_type", u"QXP"}, {u"maxuniqID", u"17"}};
    model.docs = {first, second};
    return model;
  }();
  return book;
}

// The names Describe asks every node for.
const std::vector<std::u16string>& QueriedNames() {
  // "missing" is set nowhere and has no default, so it always reads as (none). "release_number"
  // only ever gets its default.
  static const std::vector<std::u16string> names{u"source_data_type", u"release_number", u"maxuniqID",
                                                 u"source_platform",  u"language",       u"story_id",
                                                 u"align",            u"bold",           u"codepage",
                                                 u"note",             u"font_name",      u"missing"};
  return names;
}

// The defaults every book has, where the model does not override them.
const char16_t* DefaultValue(const std::u16string& name) {
  // AttrLine falls back to these only when no level of the chain holds the name; nullptr prints as
  // (none).
  if (name == u"source_data_type") return u"unknown";
  if (name == u"release_number") return u"1";
  if (name == u"bold") return u"off";
  if (name == u"codepage") return u"0xFFFF";
  return nullptr;
}

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F && unit != u'\\') {
      out += static_cast<char>(unit);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
      out += buffer;
    }
  }
  return out;
}

std::string Bytes(const std::string& bytes) {
  std::u16string units;
  for (const char c : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return Narrow(units);
}

// zlib's crc32 takes a uInt length, so the bytes are fed in blocks of at most 1 MiB (1u << 20).
// The result is eight lowercase hex digits.
std::string Crc(const std::vector<unsigned char>& bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t at = 0; at < bytes.size(); at += 1u << 20) {
    const auto block = static_cast<uInt>(std::min<std::size_t>(bytes.size() - at, 1u << 20));
    crc = crc32(crc, bytes.data() + at, block);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", crc);
  return text;
}

// The same line is built from the regenerated bytes in Expected and from the loaded bytes in
// Describe.
std::string ProjectLine(std::int32_t id, const std::vector<unsigned char>& bytes) {
  return "project " + std::to_string(id) + " bytes=" + std::to_string(bytes.size()) + " crc=" + Crc(bytes);
}

// ---- Writing ----------------------------------------------------------------------

void AddAll(DN_KVL::Export::IAttrs& node, const Attrs& attrs) {
  // The pairs go in model order; a name present twice is passed twice.
  for (const auto& [name, value] : attrs) node.AddAttr(name.c_str(), value.c_str());
}

// Writes one run into the paragraph in the way its kind needs, then adds the run's attributes to
// whatever node was created.
void WriteRun(DN_KVL::Export::IPara& para, const RunModel& model) {
  using namespace DN_KVL::Export;
  Ref<IAttrs> run;
  switch (model.kind) {
    case Unicodes:
      // The Unicode length is given in bytes (two per unit), the multibyte length in bytes, and
      // the wide multibyte length in 16-bit units.
      run = para.PutUnicodes(model.units.c_str(), static_cast<std::uint32_t>(model.units.size() * 2), model.style);
      break;
    case Multibytes:
      run = para.PutMultibytes(model.bytes.c_str(), static_cast<std::uint32_t>(model.bytes.size()), model.style);
      break;
    case WideMultibytes: {
      // Copies the char16_t units into the uint16_t array that PutWideMultibytes takes.
      const std::vector<std::uint16_t> units(model.units.begin(), model.units.end());
      run = para.PutWideMultibytes(units.data(), static_cast<std::uint32_t>(units.size()), model.style);
      break;
    }
    case SpecialChars: {
      // An empty second text is passed as nullptr, which Expected prints as (none).
      const auto records = para.CreateSpecialCharsRun(model.style);
      for (const Record& r : model.records)
        AddSpecialCharRecord(records, r.first.c_str(), r.second.empty() ? nullptr : r.second.c_str());
      run = records;
      break;
    }
    case RefPoints: {
      const auto records = para.CreateRefPointsRun(model.style);
      // Expected prints these records as number,(none),text: it expects the object type to read
      // back absent and the text to come back as the reference type.
      for (const Record& r : model.records) AddRefPointRecord(records, r.number, r.first.c_str());
      run = records;
      break;
    }
    case PlaceHolders: {
      const auto records = para.CreatePlaceHoldersRun(model.style);
      for (const Record& r : model.records) AddPlaceHolderRecord(records, r.number, r.first.c_str());
      run = records;
      break;
    }
  }
  // Every enum value is handled above, so run is set for any kind the model uses.
  AddAll(*run, model.attrs);
}

void WriteStory(DN_KVL::Export::IDoc& doc, const StoryModel& model) {
  // Attributes are added before Begin. The inherited values are set between Begin and End and must
  // be accepted, or writing stops with logic_error.
  const auto story = doc.CreateStory(0);
  AddAll(*story, model.attrs);
  story->Begin();
  for (const auto& [name, value] : model.inherited) {
    if (!story->SetAttr(name.c_str(), value.c_str())) throw std::logic_error("an inherited value was refused");
  }
  story->End();
  std::int32_t number = 0;
  // Paragraphs are numbered 0, 1, 2 and so on in model order, matching the indices OpenPara is
  // later called with.
  for (const ParaModel& p : model.paras) {
    const auto para = story->CreatePara(number++, p.style);
    AddAll(*para, p.attrs);
    for (const RunModel& r : p.runs) WriteRun(*para, r);
  }
}

// ---- Expected facts -----------------------------------------------------------------

// The attribute line of a node whose own pairs and ancestors' are given,
// nearest first.
std::string AttrLine(const std::string& at, const std::vector<const Attrs*>& chain) {
  // For each queried name the first level that holds it wins. For story 0 of the first doc,
  // story_id=1 comes from the story, language=en from the doc, source_data_type=QXP from the book,
  // and bold=off from the defaults. Its inherited pairs are not in the chain, which is why they
  // have to equal an ancestor's.
  std::string line = at + " attrs";
  for (const std::u16string& name : QueriedNames()) {
    const char16_t* value = nullptr;
    std::u16string held;
    // held keeps a copy so that value stays valid after the inner loop ends.
    for (const Attrs* attrs : chain) {
      const auto found = std::find_if(attrs->begin(), attrs->end(), [&](const auto& pair) { return pair.first == name; });
      if (found != attrs->end()) {
        held = found->second;
        value = held.c_str();
        break;
      }
    }
    if (value == nullptr) value = DefaultValue(name);
    line += " " + Narrow(name) + "=" + (value ? Narrow(value) : std::string("(none)"));
  }
  return line;
}

// Record text in the same shape ReadRun gives: a leading space and {...} per record.
std::string RecordsText(const RunModel& run) {
  std::string out;
  for (const Record& r : run.records) {
    out += " {";
    switch (run.kind) {
      case SpecialChars:
        out += Narrow(r.first) + "," + (r.second.empty() ? "(none)" : Narrow(r.second));
        break;
      // Reference points read back three fields: folder id, object type and reference type.
      case RefPoints: out += std::to_string(r.number) + ",(none)," + Narrow(r.first); break;
      default: out += std::to_string(r.number) + "," + Narrow(r.first); break;
    }
    out += "}";
  }
  return out;
}

// The kind prints as its number, and content sits in brackets so empty and long runs are both
// visible.
std::string RunLine(const std::string& at, Kind kind, std::int32_t style, const std::string& content) {
  return at + " kind=" + std::to_string(kind) + " style=" + std::to_string(style) + " [" + content + "]";
}

// ---- Reading --------------------------------------------------------------------------

std::string Text(DN_KVL::Import::ICommon& node, std::int32_t id) {
  // -1 is the id that means no string. An id the book cannot resolve shows as "(bad id N)" in the
  // compared lines instead of failing.
  if (id == -1) return "(none)";
  const char16_t* text = node.String(id);
  return text ? Narrow(text) : "(bad id " + std::to_string(id) + ")";
}

// Mirrors AttrLine: the same names in the same order, with nullptr printed as (none).
std::string ReadAttrs(const std::string& at, DN_KVL::Import::ICommon& node) {
  std::string line = at + " attrs";
  for (const std::u16string& name : QueriedNames()) {
    const char16_t* value = node.GetAttr(name.c_str());
    line += " " + Narrow(name) + "=" + (value ? Narrow(value) : std::string("(none)"));
  }
  return line;
}

// Takes items from the run one by one until Get returns 0. Text units are gathered and narrowed at
// the end, while records are formatted as they arrive.
std::string ReadRun(const std::string& at, DN_KVL::Import::IRun& run) {
  using namespace DN_KVL::Import;
  std::string content;
  // Get writes one item here: a 16-bit unit, a byte or one record. The 8-byte alignment and the
  // memcpy copies below let each record type be read from this raw buffer.
  alignas(8) unsigned char item[16];
  std::u16string units;
  std::string bytes;
  for (std::int32_t size; (size = run.Get(item)) != 0;) {
    switch (run.Kind()) {
      case RunUnicodes:
      case RunWideMultibytes: {
        std::uint16_t unit;
        std::memcpy(&unit, item, sizeof unit);
        units += static_cast<char16_t>(unit);
        break;
      }
      case RunMultibytes: bytes += static_cast<char>(item[0]); break;
      case RunSpecialChars: {
        kvl::CF_SpecialChar r;
        std::memcpy(&r, item, sizeof r);
        content += " {" + Text(run, r.m_NameRef) + "," + Text(run, r.m_DataRef) + "}";
        break;
      }
      case RunRefPoints: {
        kvl::CF_RefPoint r;
        std::memcpy(&r, item, sizeof r);
        content += " {" + std::to_string(r.m_ObjectFolderID) + "," + Text(run, r.m_ObjectTypeRef) + "," +
                   Text(run, r.m_RefTypeRef) + "}";
        break;
      }
      case RunPlaceHolders: {
        kvl::CF_PlaceHolder r;
        std::memcpy(&r, item, sizeof r);
        content += " {" + std::to_string(r.m_ObjectFolderID) + "," + Text(run, r.m_ObjectTypeRef) + "}";
        break;
      }
      default: break;
    }
  }
  // For text kinds the gathered units or bytes replace content, which no record case filled.
  if (run.Kind() == RunMultibytes) content = Bytes(bytes);
  if (run.Kind() == RunUnicodes || run.Kind() == RunWideMultibytes) content = Narrow(units);
  return RunLine(at, static_cast<Kind>(run.Kind()), run.StyleRef(), content);
}

}  // namespace

// Every call with the same id and size gives the same bytes, which lets Expected regenerate them
// instead of keeping them.
std::vector<unsigned char> ProjectBytes(std::int32_t id, std::uint32_t size) {
  std::vector<unsigned char> bytes(size);
  // Runs of repeated text among pseudo-random bytes: compressible in part.
  std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(id);
  // The linear congruential step runs on every byte, so byte i depends only on id and i. Even
  // 4096-byte blocks take the state's top byte, and odd blocks repeat the text "project ". A
  // 5-byte project lies wholly in block 0.
  for (std::uint32_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = (i / 4096) % 2 == 0 ? static_cast<unsigned char>(state >> 24) : static_cast<unsigned char>("project "[i % 8]);
  }
  return bytes;
}

std::uint32_t BytesSource::Read(void* buffer, std::uint32_t count) {
  // Each read delivers at most the block size and at most what remains, and 0 at the end. m_bytes
  // is a reference, so the vector must outlive the source.
  const std::size_t n = std::min<std::size_t>({count, m_block, m_bytes.size() - m_at});
  if (n != 0) std::memcpy(buffer, m_bytes.data() + m_at, n);
  m_at += n;
  return static_cast<std::uint32_t>(n);
}

// Appends, so the bytes of consecutive writes stay in order.
void BytesSink::Write(const void* buffer, std::uint32_t count) {
  const auto* begin = static_cast<const unsigned char*>(buffer);
  bytes.insert(bytes.end(), begin, begin + count);
}

// The order is book attributes, then each doc with its attributes, styles and stories, then both
// projects, then Close.
void Write(const char* path, std::uint32_t bigProjectBytes) {
  const BookModel& model = TheBook();
  const Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook(path);
  AddAll(*book, model.attrs);
  for (const DocModel& d : model.docs) {
    const auto doc = book->CreateDoc(0);
    AddAll(*doc, d.attrs);
    for (const StyleModel& s : d.styles) AddAll(*doc->CreateStyle(0, s.thisRef, s.baseRef), s.attrs);
    for (const StoryModel& s : d.stories) WriteStory(*doc, s);
  }
  // The vectors are declared before the sources that refer to them, so they outlive every read.
  const auto small = ProjectBytes(kSmallProjectId, kSmallProjectBytes);
  BytesSource smallSource(small);
  book->StoreQXP(kSmallProjectId, &smallSource);
  const auto big = ProjectBytes(kBigProjectId, bigProjectBytes);
  // Blocks of 700 bytes make the big project arrive over many short reads.
  BytesSource bigSource(big, 700);
  book->StoreQXP(kBigProjectId, &bigSource);
  book->Close();
}

// Walks the model in the same order Describe walks the book, with each node's chain from itself up
// to the book.
std::vector<std::string> Expected(std::uint32_t bigProjectBytes) {
  const BookModel& model = TheBook();
  std::vector<std::string> lines{AttrLine("book", {&model.attrs})};
  for (std::size_t d = 0; d < model.docs.size(); ++d) {
    const DocModel& doc = model.docs[d];
    const std::string docAt = "doc " + std::to_string(d);
    lines.push_back(AttrLine(docAt, {&doc.attrs, &model.attrs}));
    for (std::size_t s = 0; s < doc.stories.size(); ++s) {
      const StoryModel& story = doc.stories[s];
      const std::string storyAt = docAt + " story " + std::to_string(s);
      lines.push_back(AttrLine(storyAt, {&story.attrs, &doc.attrs, &model.attrs}));
      for (std::size_t p = 0; p < story.paras.size(); ++p) {
        const ParaModel& para = story.paras[p];
        const std::string paraAt = storyAt + " para " + std::to_string(p);
        lines.push_back(AttrLine(paraAt, {&para.attrs, &story.attrs, &doc.attrs, &model.attrs}));
        for (std::size_t r = 0; r < para.runs.size(); ++r) {
          const RunModel& run = para.runs[r];
          const std::string runAt = paraAt + " run " + std::to_string(r);
          lines.push_back(AttrLine(runAt, {&run.attrs, &para.attrs, &story.attrs, &doc.attrs, &model.attrs}));
          std::string content;
          switch (run.kind) {
            case Unicodes:
            case WideMultibytes: content = Narrow(run.units); break;
            case Multibytes: content = Bytes(run.bytes); break;
            default: content = RecordsText(run); break;
          }
          lines.push_back(RunLine(runAt, run.kind, run.style, content));
        }
      }
    }
  }
  // The projects come last, small then big, as in Describe.
  lines.push_back(ProjectLine(kSmallProjectId, ProjectBytes(kSmallProjectId, kSmallProjectBytes)));
  lines.push_back(ProjectLine(kBigProjectId, ProjectBytes(kBigProjectId, bigProjectBytes)));
  return lines;
}

// Opens docs, stories, paragraphs and runs by index from 0 until an open returns null, so an empty
// level adds no lines. Each run gives an attribute line followed by a run line.
std::vector<std::string> Describe(DN_KVL::Import::IBook& book) {
  std::vector<std::string> lines{ReadAttrs("book", book)};
  for (std::int32_t d = 0;; ++d) {
    const auto doc = book.OpenDoc(d);
    if (!doc) break;
    const std::string docAt = "doc " + std::to_string(d);
    lines.push_back(ReadAttrs(docAt, *doc));
    for (std::int32_t s = 0;; ++s) {
      const auto story = doc->OpenStory(s);
      if (!story) break;
      const std::string storyAt = docAt + " story " + std::to_string(s);
      lines.push_back(ReadAttrs(storyAt, *story));
      for (std::int32_t p = 0;; ++p) {
        const auto para = story->OpenPara(p);
        if (!para) break;
        const std::string paraAt = storyAt + " para " + std::to_string(p);
        lines.push_back(ReadAttrs(paraAt, *para));
        for (std::int32_t r = 0;; ++r) {
          const auto run = para->OpenRun(r);
          if (!run) break;
          const std::string runAt = paraAt + " run " + std::to_string(r);
          lines.push_back(ReadAttrs(runAt, *run));
          lines.push_back(ReadRun(runAt, *run));
        }
      }
    }
  }
  // Each project is loaded whole into a fresh sink before its size and CRC are taken.
  for (const std::int32_t id : {kSmallProjectId, kBigProjectId}) {
    BytesSink sink;
    book.LoadQXP(id, &sink);
    lines.push_back(ProjectLine(id, sink.bytes));
  }
  return lines;
}

}  // namespace sample_book
