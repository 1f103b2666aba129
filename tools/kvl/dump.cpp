/*
 * Implements the dump command. A Printer visitor turns the BookReader walk into lines indented two
 * spaces per level, and then the export-templates storage is listed with each stored project's
 * size and CRC-32. Open prints a line and deepens the indent while Close undoes it, so the
 * visitor's Begin and End calls nest the output. Attribute names and values are looked up in the
 * string pool handed over in BeginBook, which must come before any call that prints attributes.
 * Text is escaped by the text_escape helpers and written through Output's buffer.
 */
#include "dump.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "book_reader.h"
#include "failure.h"
#include "kvl/kvl_storage.h"
#include "kvl/ole_storage_enumerator.h"
#include "output.h"
#include "text_escape.h"

namespace kvltool {

namespace {

using DN_KVL::Import::RunKind;

// Units or bytes of a text taken from a run at a time.
constexpr std::size_t kTextBlock = 4096;

const char* SetName(SetKind kind) {
  switch (kind) {
    case SetKind::Documents:
      return "documents";
    case SetKind::Styles:
      return "styles";
    case SetKind::Stories:
      return "stories";
    case SetKind::Paragraphs:
      return "paragraphs";
  }
  // A value outside the listed kinds prints as "?".
  return "?";
}

const char* KindName(RunKind kind) {
  switch (kind) {
    case DN_KVL::Import::RunUnicodes:
      return "Unicodes";
    case DN_KVL::Import::RunMultibytes:
      return "Multibytes";
    case DN_KVL::Import::RunWideMultibytes:
      return "WideMultibytes";
    case DN_KVL::Import::RunSpecialChars:
      return "SpecialChars";
    case DN_KVL::Import::RunRefPoints:
      return "RefPoints";
    case DN_KVL::Import::RunPlaceHolders:
      return "PlaceHolders";
    case DN_KVL::Import::RunNone:
      break;
  }
  // RunNone and any unlisted value print as "none".
  return "none";
}

// Every name visible from a set, with its effective value.
class Visible final : public kvl::KVL_AttrsSet::AttrsReceiver {
 public:
  bool Receive(const char16_t* name, const char16_t* value) override {
    // emplace keeps the first value reported for a name.
    pairs.emplace(name, value);
    return true;
  }
  std::map<std::u16string, std::u16string> pairs;
};

class Printer final : public BookVisitor {
 public:
  Printer(Output& out, const DumpOptions& options) : m_out(out), m_options(options) {}

  // The book's own attributes are what its "Attrs{}" stores; the defaults
  // the reader adds are inherited.
  void BeginBook(const kvl::KVL_StringsMap& pool, const NodeAttrs& attrs) override {
    // PoolText and the enumeration in Attributes both read this pool, so every later attribute
    // line relies on it being set here.
    m_pool = &pool;
    Open("book");
    // Passing `attrs.stored` as the own set prints only what "Attrs{}" holds, so the reader's
    // defaults appear as ^ lines. A book with nothing stored prints no own pairs.
    Attributes(attrs, attrs.stored, true);
  }
  void EndBook() override { Close(); }

  // A set's inherited attributes are its node's, printed just above.
  void BeginSet(SetKind kind, const NodeAttrs& attrs) override {
    Open(SetName(kind));
    // Sets print their own pairs only, with no inherited lines.
    Attributes(attrs, false);
  }
  void EndSet(SetKind) override { Close(); }

  void BeginDocument(std::int32_t index, const NodeAttrs& attrs) override {
    Open("document " + std::to_string(index));
    Attributes(attrs, true);
  }
  void EndDocument() override { Close(); }

  void Style(std::int32_t index, std::int32_t thisRef, std::int32_t baseRef, const NodeAttrs& attrs) override {
    Open("style " + std::to_string(index) + " this=" + std::to_string(thisRef) + " base=" + std::to_string(baseRef));
    // A style has no children, so it prints no inherited lines and closes at once.
    Attributes(attrs, false);
    Close();
  }

  void BeginStory(std::int32_t index, const NodeAttrs& attrs) override {
    Open("story " + std::to_string(index));
    Attributes(attrs, true);
  }
  void EndStory() override { Close(); }

  void BeginParagraph(std::int32_t index, std::int32_t styleRef, const NodeAttrs& attrs) override {
    Open("paragraph " + std::to_string(index) + " style=" + std::to_string(styleRef));
    Attributes(attrs, true);
  }
  void EndParagraph() override { Close(); }

  void Run(std::int32_t index, RunContent& content, const NodeAttrs& attrs) override {
    Open("run " + std::to_string(index) + " " + KindName(content.Kind()) +
         " style=" + std::to_string(content.StyleRef()));
    Attributes(attrs, true);
    // Text kinds are streamed in blocks. Record kinds loop until Next meets an item of another
    // size, which marks the end.
    switch (content.Kind()) {
      case DN_KVL::Import::RunUnicodes:
        Units("text", content);
        break;
      case DN_KVL::Import::RunWideMultibytes:
        Units("wide", content);
        break;
      case DN_KVL::Import::RunMultibytes:
        Bytes(content);
        break;
      case DN_KVL::Import::RunSpecialChars:
        for (kvl::CF_SpecialChar r; content.Next(r);) {
          Line("special name=" + Text(content, r.m_NameRef) + " data=" + Text(content, r.m_DataRef));
        }
        break;
      case DN_KVL::Import::RunRefPoints:
        for (kvl::CF_RefPoint r; content.Next(r);) {
          Line("refpoint object=" + std::to_string(r.m_ObjectFolderID) + " type=" + Text(content, r.m_ObjectTypeRef) +
               " ref=" + Text(content, r.m_RefTypeRef));
        }
        break;
      case DN_KVL::Import::RunPlaceHolders:
        for (kvl::CF_PlaceHolder r; content.Next(r);) {
          Line("placeholder object=" + std::to_string(r.m_ObjectFolderID) +
               " type=" + Text(content, r.m_ObjectTypeRef));
        }
        break;
      case DN_KVL::Import::RunNone:
        break;
    }
    Close();
  }

 private:
  // For example, a run line sits at depth 7, under book, documents, document, stories, story,
  // paragraphs and paragraph, and so gets 14 spaces.
  void Indent() { m_out.Buffer().append(2 * m_depth, ' '); }
  void Line(const std::string& text) {
    Indent();
    m_out.Buffer() += text;
    m_out.Buffer() += '\n';
    m_out.Spill();
  }
  void Open(const std::string& text) {
    Line(text);
    ++m_depth;
  }
  void Close() { --m_depth; }

  // A pool text of the attributes, unquoted: the line ends the value.
  std::u16string PoolText(std::int32_t id) const {
    // An id the pool lacks prints as "(bad id N)" instead of stopping the dump.
    const char16_t* text = (*m_pool)[id];
    if (text != nullptr) return text;
    const std::string bad = "(bad id " + std::to_string(id) + ")";
    return std::u16string(bad.begin(), bad.end());
  }

  // Own pairs as name=value, then (for nodes) the inherited ones as
  // ^name=value, each group in name order.
  void Attributes(const NodeAttrs& attrs, bool inherited) { Attributes(attrs, &attrs.set, inherited); }

  // The pairs of `ownSet` (none when null) as the own ones, then, unless
  // left out, what is visible from the node's set but not its own.
  void Attributes(const NodeAttrs& attrs, const kvl::KVL_AttrsSet* ownSet, bool inherited) {
    // Own pairs are collected into a map first, so they print in name order and can be left out of
    // the inherited group.
    std::map<std::u16string, std::u16string> own;
    if (ownSet != nullptr) {
      for (const auto& [name, value] : ownSet->Pairs()) own.emplace(PoolText(name), PoolText(value));
    }
    for (const auto& [name, value] : own) Pair("", name, value);
    // Inherited lines need both the caller's flag and the dump option.
    if (!inherited || !m_options.inherited) return;
    Visible visible;
    // Enumerating the node's set gives every visible name with its effective value. Names already
    // printed as own pairs are skipped, so ^ lines show only what comes from enclosing sets or
    // defaults.
    attrs.set.EnumAttrs(visible, *m_pool, nullptr);
    for (const auto& [name, value] : visible.pairs) {
      if (!own.contains(name)) Pair("^", name, value);
    }
  }

  void Pair(const char* mark, const std::u16string& name, const std::u16string& value) {
    std::string line = mark;
    AppendText(line, name, '=');
    line += '=';
    AppendText(line, value);
    Line(line);
  }

  // A record's text: quoted, "(none)" for -1, or the id the pool lacks.
  static std::string Text(RunContent& content, std::int32_t id) {
    // A record ref of -1 means no text.
    if (id == -1) return "(none)";
    const char16_t* text = content.String(id);
    if (text == nullptr) return "(bad id " + std::to_string(id) + ")";
    std::string out = "\"";
    AppendText(out, text);
    return out + "\"";
  }

  void Units(const char* label, RunContent& content) {
    Indent();
    m_out.Buffer() += label;
    m_out.Buffer() += " \"";
    // Text is read in blocks of kTextBlock and escaped onto one quoted line. The loop ends when
    // Units returns 0.
    std::array<std::uint16_t, kTextBlock> block;
    while (const std::size_t count = content.Units(block.data(), block.size())) {
      for (std::size_t i = 0; i < count; ++i) AppendUnit(m_out.Buffer(), static_cast<char16_t>(block[i]));
      m_out.Spill();
    }
    m_out.Buffer() += "\"\n";
  }

  void Bytes(RunContent& content) {
    Indent();
    m_out.Buffer() += "bytes \"";
    std::array<char, kTextBlock> block;
    while (const std::size_t count = content.Bytes(block.data(), block.size())) {
      for (std::size_t i = 0; i < count; ++i) AppendByte(m_out.Buffer(), static_cast<unsigned char>(block[i]));
      m_out.Spill();
    }
    m_out.Buffer() += "\"\n";
  }

  Output& m_out;
  const DumpOptions& m_options;
  const kvl::KVL_StringsMap* m_pool = nullptr;
  std::size_t m_depth = 0;
};

// The size and CRC-32 of what a project load delivers.
class Checksum final : public DN_KVL::DNOutStream {
 public:
  void Write(const void* buffer, std::uint32_t count) override {
    m_crc = crc32(m_crc, static_cast<const Bytef*>(buffer), count);
    m_bytes += count;
  }
  std::uint64_t Bytes() const { return m_bytes; }
  std::uint32_t Crc() const { return static_cast<std::uint32_t>(m_crc); }

 private:
  // The CRC starts from zlib's initial value, so a project that delivers nothing prints 0 bytes
  // and crc32=00000000.
  uLong m_crc = crc32(0L, Z_NULL, 0);
  std::uint64_t m_bytes = 0;
};

// The id a stored project's stream name gives, written as the export
// writes it.
std::optional<std::int32_t> ProjectId(std::u16string_view name) {
  // Accepts only the canonical decimal form of a 32-bit integer: ASCII digits with an optional
  // leading minus, at most 11 characters, equal to to_string of the value. For example, "42" and
  // "-7" give ids, while "007", "-0", "+5" and "2147483648" do not.
  if (name.empty() || name.size() > 11) return std::nullopt;
  std::string narrow;
  for (const char16_t unit : name) {
    if (unit > 0x7F) return std::nullopt;
    narrow += static_cast<char>(unit);
  }
  std::int64_t value = 0;
  std::size_t at = narrow[0] == '-' ? 1 : 0;
  // A lone "-" has no digits.
  if (at == narrow.size()) return std::nullopt;
  for (; at < narrow.size(); ++at) {
    if (narrow[at] < '0' || narrow[at] > '9') return std::nullopt;
    value = value * 10 + (narrow[at] - '0');
  }
  if (narrow[0] == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX || std::to_string(value) != narrow) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The stored projects in id order, then anything else the storage holds.
void Projects(BookReader& reader, Output& out) {
  const kvl::OLEStorage& privateData = reader.Storage().PrivateDataStorage();
  if (!privateData.StorageExists(kvl::names::ExportTemplates)) return;
  const kvl::OLEStorage templates(privateData, kvl::names::ExportTemplates, kvl::CD_OpenRead);
  std::vector<std::int32_t> ids;
  std::set<std::u16string> others;
  kvl::OLEStorageEnumerator items(templates);
  while (items.Next()) {
    const std::u16string name = items.ItemName();
    // Only streams can be projects. Storages and unparsable names are listed as others.
    const std::optional<std::int32_t> id = items.ItemIsStorage() ? std::nullopt : ProjectId(name);
    if (id) {
      ids.push_back(*id);
    } else {
      others.insert(name);
    }
  }
  // Ids are sorted by number, so -1, 2 and 10 print in that order rather than in name order.
  std::sort(ids.begin(), ids.end());
  for (const std::int32_t id : ids) {
    Checksum sum;
    // The project's bytes are handed to the checksum's Write as they are loaded.
    reader.Import().LoadQXP(id, &sum);
    char crc[9];
    // Eight hex digits plus the terminator fill the nine-byte buffer.
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(sum.Crc()));
    out.Buffer() += "project " + std::to_string(id) + " bytes=" + std::to_string(sum.Bytes()) + " crc32=" + crc + "\n";
  }
  for (const std::u16string& name : others) {
    out.Buffer() += "other \"";
    AppendText(out.Buffer(), name);
    out.Buffer() += "\"\n";
  }
}

}  // namespace

void Dump(const FileName& file, std::FILE* stream, const DumpOptions& options) {
  // The reader's constructor throws on a bad container before any output is produced.
  BookReader reader(file);
  Output out(stream);
  Printer printer(out, options);
  reader.Walk(printer);
  // Listing the projects is a separate reading step, so its library failures are reported against
  // the file.
  Concerning(file.typed, Side::Reading, [&] { Projects(reader, out); });
  out.Flush();
}

}  // namespace kvltool
