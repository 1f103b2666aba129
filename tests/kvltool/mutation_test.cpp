// Damaged containers, made by mutating good ones thousands of times: each
// mutation either reads back a tree that `kvl dump` prints exactly as the
// test's own decoder of the format prints it (format_decoder.h), or fails
// with a damage error; never a crash, a hang, a leak (under the
// sanitizers) or a tree read otherwise. The import interface, walked whole,
// reads the same tree or fails the same way.
//
// The mutations are drawn from a fixed seed, so a run repeats. More of
// them: KVL_MUTATIONS=<count per container and kind>; another seed:
// KVL_MUTATION_SEED=<n>; the containers of failed cases kept in a folder:
// KVL_MUTATION_KEEP=<folder>.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dump.h"
#include "failure.h"
#include "format_decoder.h"
#include "generated_book.h"
#include "kvl/code_file.h"
#include "kvl/dn_kvl.h"
#include "kvl/failure_report.h"
#include "kvl/kvl_storage.h"
#include "kvl/lz_streams.h"
#include "kvl/ole_storage.h"
#include "kvl/ole_storage_enumerator.h"
#include "kvl/ole_stream.h"
#include "kvl/property_set.h"
#include "sample_book.h"
#include "sandbox.h"

namespace {

using format_decoder::Escaped;
using format_decoder::EscapedByte;
using testing_support::Sandbox;
namespace Import = DN_KVL::Import;

// Every container is written, mutated and read at this one path. Each case overwrites the one
// before, and kvl dump, the decoder and the import all read the same file.
constexpr const char* kPath = "C:\\mutant.kvl";
// The two stream names inside the TextAndCode storage. TakeApart reads both streams and Assemble
// writes them back.
constexpr const char16_t* kCodeName = u"MorvaneCodeFile";
constexpr const char16_t* kSummaryName = u"\u0005MorvaneSummaryInformation";

// ---- The good containers ----------------------------------------------------

std::string ReadStream(kvl::OLEStream& stream) {
  // Reads 4096-byte blocks until a block comes back short. A stream whose size is an exact
  // multiple of 4096 needs one more call, which returns 0.
  std::string bytes;
  std::vector<char> block(4096);
  for (;;) {
    const std::uint32_t got = stream.GetData(block.data(), static_cast<std::uint32_t>(block.size()));
    bytes.append(block.data(), got);
    if (got < block.size()) return bytes;
  }
}

// A container taken apart: its file, its code file's two streams and its
// stored projects.
struct Container {
  std::string name;
  std::string file;
  std::string code;
  std::string summary;
  std::vector<std::pair<std::u16string, std::string>> projects;
  format_decoder::Layout layout;
};

// Reads the container a maker has just written at kPath. When the decoder finds no layout, a
// failure is recorded and the default layout is kept; MutateAndCompare then stops on its empty
// stream list.
Container TakeApart(const Sandbox& box, const std::string& name) {
  Container parts;
  parts.name = name;
  parts.file = box.ReadFile(kPath);
  const kvl::OLEStorage file(kPath, kvl::CD_OpenRead);
  const kvl::OLEStorage text(file, kvl::names::TextAndCode, kvl::CD_OpenRead);
  kvl::OLEStream code(text, kCodeName, kvl::CD_OpenRead);
  parts.code = ReadStream(code);
  kvl::OLEStream summary(text, kSummaryName, kvl::CD_OpenRead);
  parts.summary = ReadStream(summary);
  const kvl::OLEStorage privateData(file, kvl::names::PluginPrivateData, kvl::CD_OpenRead);
  const kvl::OLEStorage templates(privateData, kvl::names::ExportTemplates, kvl::CD_OpenRead);
  kvl::OLEStorageEnumerator items(templates);
  while (items.Next()) {
    kvl::OLEStream stream = items.OpenStream(kvl::CD_OpenRead);
    // Every item of ExportTemplates is opened as a stream, and its name is kept for Assemble.
    parts.projects.emplace_back(items.ItemName(), ReadStream(stream));
  }
  const auto layout = format_decoder::LayoutOf(parts.code);
  EXPECT_TRUE(layout.has_value()) << name;
  if (layout) parts.layout = *layout;
  return parts;
}

// Writes a container of the given parts, its code file replaced.
void Assemble(const Container& parts, const std::string& code) {
  const kvl::OLEStorage file(kPath, kvl::CD_OpenCreate);
  {
    const kvl::OLEStorage text(file, kvl::names::TextAndCode, kvl::CD_OpenCreate);
    kvl::OLEStream(text, kCodeName, kvl::CD_OpenCreate).PutData(code.data(), static_cast<std::uint32_t>(code.size()));
    kvl::OLEStream(text, kSummaryName, kvl::CD_OpenCreate)
        .PutData(parts.summary.data(), static_cast<std::uint32_t>(parts.summary.size()));
  }
  const kvl::OLEStorage privateData(file, kvl::names::PluginPrivateData, kvl::CD_OpenCreate);
  const kvl::OLEStorage templates(privateData, kvl::names::ExportTemplates, kvl::CD_OpenCreate);
  for (const auto& [name, bytes] : parts.projects) {
    kvl::OLEStream(templates, name.c_str(), kvl::CD_OpenCreate)
        .PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
}

// The sample book, with a big project small enough to keep mutations fast.
Container SampleBook(const Sandbox& box) {
  // A big project of 3000 bytes, against the 65536 of the tool tests.
  sample_book::Write(kPath, 3000);
  return TakeApart(box, "sample book");
}

// The sample book with its streams copied into a code file that deflates
// them where that helps (mode 2): the same tree, with compressed streams.
Container DeflatedSampleBook(const Sandbox& box) {
  // Takes the plain sample book apart first, so its projects go into the deflated container
  // unchanged.
  Container raw = SampleBook(box);
  {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenRead);
    const kvl::OLEStorage text(file, kvl::names::TextAndCode, kvl::CD_OpenRead);
    const auto in = kvl::OpenEnumerableCodeFile(text);
    // Collects each stream's name and index as the enumeration reports them, answering true for
    // every one.
    struct Keys final : kvl::CF_EnumerableInStorage::IdentifierReceiver {
      bool Receive(const char* name, std::int32_t index) override {
        keys.emplace_back(name, index);
        return true;
      }
      std::vector<std::pair<std::string, std::int32_t>> keys;
    } keys;
    in->EnumerateStreams(keys);
    const kvl::OLEStorage copy("C:\\deflated.kvl", kvl::CD_OpenCreate);
    const kvl::OLEStorage copyText(copy, kvl::names::TextAndCode, kvl::CD_OpenCreate);
    // The new code file is created with its second argument true, and every stream in CF_Automatic
    // mode. Each one is copied block by block until GetData returns 0.
    const auto out = kvl::CreateCodeFile(copyText, true);
    for (const auto& [name, index] : keys.keys) {
      const auto from = in->OpenStream(name.c_str(), index);
      const auto to = out->CreateStream(name.c_str(), index, kvl::CF_Automatic);
      std::vector<char> block(4096);
      for (std::uint32_t got; (got = from->GetData(block.data(), 4096)) > 0;) to->PutData(block.data(), got);
    }
    out->Finish();
  }
  const kvl::OLEStorage copy("C:\\deflated.kvl", kvl::CD_OpenRead);
  const kvl::OLEStorage copyText(copy, kvl::names::TextAndCode, kvl::CD_OpenRead);
  kvl::OLEStream code(copyText, kCodeName, kvl::CD_OpenRead);
  // Replaces the raw streams with those of the deflated copy. The result is assembled at kPath and
  // taken apart again, so file and layout describe the deflated code.
  raw.code = ReadStream(code);
  kvl::OLEStream summary(copyText, kSummaryName, kvl::CD_OpenRead);
  raw.summary = ReadStream(summary);
  Assemble(raw, raw.code);
  Container parts = TakeApart(box, "deflated sample book");
  return parts;
}

// A small book of generated prose, written through the export interface.
Container GeneratedBook(const Sandbox& box) {
  const generated_book::BookText text(24);
  generated_book::WriteBook(kPath, text, 24, 3);
  return TakeApart(box, "generated book");
}

// ---- Reading a container three ways -----------------------------------------------

// What kvl dump gave: its text, or its failure.
struct Result {
  bool failed = false;
  int error = 0;
  std::string reason;
  std::string text;
};

// The first warning id the library reports during a Dump; a later warning does not replace it.
// Dump resets it before each run.
std::optional<int> g_warning;
void KeepWarning(const kvl::FilterException& report) {
  if (!g_warning) g_warning = report.Id();
}
void IgnoreLogEvent(const kvl::FilterException&) {}

// Runs kvltool::Dump in-process into an open_memstream buffer. A FileFailure becomes a failed
// Result. A warning without a failure also counts as failure, with reason "a warning", so a tree
// read with warnings is never counted as read.
Result Dump() {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&data, &size);
  Result result;
  g_warning.reset();
  try {
    kvltool::Dump({kPath, kPath}, out, {});
  } catch (const kvltool::FileFailure& failure) {
    result = {true, failure.error, failure.reason, {}};
  }
  std::fclose(out);
  if (!result.failed && g_warning) result = {true, *g_warning, "a warning", {}};
  // open_memstream only makes data and size valid after fclose, so the text is copied here, after
  // the stream is closed.
  if (!result.failed) result.text.assign(data, size);
  std::free(data);
  return result;
}

// The import interface's whole tree, as format_decoder prints it for
// Options::importOnly: each node's effective attributes (every pool text
// that GetAttr answers), each run's kind, style and items, the projects.
class ImportDescription {
 public:
  // Walks documents, stories, paragraphs and runs, each by index from 0 until the open call
  // returns null. Every Node raises m_depth and each loop's end lowers it again. Any
  // FilterException turns into a failure with reason "import".
  Result Describe() {
    try {
      const Ref<Import::IBook> book = Import::OpenBookFile(kPath);
      if (!book) return {true, 0, "no book", {}};
      Node("book", *book);
      for (std::int32_t d = 0;; ++d) {
        const Ref<Import::IDoc> doc = book->OpenDoc(d);
        if (!doc) break;
        Open("document " + std::to_string(d), *doc);
        for (std::int32_t s = 0;; ++s) {
          const Ref<Import::IStory> story = doc->OpenStory(s);
          if (!story) break;
          Open("story " + std::to_string(s), *story);
          for (std::int32_t p = 0;; ++p) {
            const Ref<Import::IPara> para = story->OpenPara(p);
            if (!para) break;
            Open("paragraph " + std::to_string(p), *para);
            for (std::int32_t r = 0;; ++r) {
              const Ref<Import::IRun> run = para->OpenRun(r);
              if (!run) break;
              Run(r, *run);
            }
            --m_depth;
          }
          --m_depth;
        }
        --m_depth;
      }
      // The book's Node left the depth at 1. Resetting it lists the projects at the top level.
      m_depth = 0;
      Projects(*book);
    } catch (const kvl::FilterException& failure) {
      return {true, failure.Id(), "import", {}};
    }
    return {false, 0, {}, m_text};
  }

 private:
  // Two spaces of indentation for each level of depth.
  void Line(const std::string& text) {
    m_text.append(2 * m_depth, ' ');
    m_text += text + "\n";
  }
  // Asks the node's string pool for ids from 0 until String returns null, and queries each pool
  // text as an attribute name. The std::map sorts names that have a value and prints a duplicated
  // pool text only once. The caller lowers the depth this raises.
  void Node(const std::string& title, Import::ICommon& node) {
    Line(title);
    ++m_depth;
    std::map<std::u16string, std::u16string> visible;
    for (std::int32_t id = 0;; ++id) {
      const char16_t* name = node.String(id);
      if (name == nullptr) break;
      if (const char16_t* value = node.GetAttr(name)) visible.emplace(name, value);
    }
    for (const auto& [name, value] : visible) Line("a " + Escaped(name, true) + "=" + Escaped(value));
  }
  void Open(const std::string& title, Import::ICommon& node) { Node(title, node); }

  // Each Get fills the 16-byte buffer and returns the item's size. A loop runs while that size
  // matches the kind: 2 for units, 1 for bytes, 8 for specials and placeholders, 12 for refpoints.
  // It stops at 0 or at any other size.
  void Run(std::int32_t index, Import::IRun& run) {
    Node("run " + std::to_string(index) + " kind=" + std::to_string(run.Kind()) +
             " style=" + std::to_string(run.StyleRef()),
         run);
    alignas(4) unsigned char item[16];
    std::int32_t size = 0;
    // -1 means no string. An id the pool does not hold is printed with its number instead of
    // failing.
    const auto text = [&](std::int32_t ref) -> std::string {
      if (ref == -1) return "(none)";
      const char16_t* found = run.String(ref);
      return found != nullptr ? "\"" + Escaped(found) + "\"" : "(bad id " + std::to_string(ref) + ")";
    };
    // Reads the i-th 32-bit field in native byte order. A refpoint's object is at 0, its type at 4
    // and its ref at 8.
    const auto field = [&](int i) {
      std::int32_t value = 0;
      std::memcpy(&value, item + 4 * i, 4);
      return value;
    };
    switch (run.Kind()) {
      case Import::RunUnicodes:
      case Import::RunWideMultibytes: {
        std::string units;
        while ((size = run.Get(item)) == 2) {
          std::uint16_t unit = 0;
          std::memcpy(&unit, item, 2);
          // Each unit is escaped on its own, exactly as it came.
          units += Escaped(std::u16string(1, static_cast<char16_t>(unit)));
        }
        Line(std::string(run.Kind() == Import::RunUnicodes ? "text" : "wide") + " \"" + units + "\"");
        break;
      }
      case Import::RunMultibytes: {
        std::string bytes;
        while ((size = run.Get(item)) == 1) bytes += EscapedByte(item[0]);
        Line("bytes \"" + bytes + "\"");
        break;
      }
      case Import::RunSpecialChars:
        while ((size = run.Get(item)) == 8) Line("special name=" + text(field(0)) + " data=" + text(field(1)));
        break;
      case Import::RunRefPoints:
        while ((size = run.Get(item)) == 12) {
          Line("refpoint object=" + std::to_string(field(0)) + " type=" + text(field(1)) + " ref=" + text(field(2)));
        }
        break;
      case Import::RunPlaceHolders:
        while ((size = run.Get(item)) == 8) {
          Line("placeholder object=" + std::to_string(field(0)) + " type=" + text(field(1)));
        }
        break;
      // Other kinds read no items, so size stays 0 and no item line is printed.
      default:
        break;
    }
    // A nonzero size means a loop met an item of the wrong size, and its size is printed.
    if (size != 0) Line("item of " + std::to_string(size) + " bytes");
    --m_depth;
  }

  // As kvl dump lists them: the ids in order, then other names.
  void Projects(Import::IBook& book) {
    const kvl::OLEStorage file(kPath, kvl::CD_OpenRead);
    const kvl::OLEStorage privateData(file, kvl::names::PluginPrivateData, kvl::CD_OpenRead);
    const kvl::OLEStorage templates(privateData, kvl::names::ExportTemplates, kvl::CD_OpenRead);
    std::vector<std::int32_t> ids;
    std::set<std::u16string> others;
    kvl::OLEStorageEnumerator items(templates);
    while (items.Next()) {
      const std::u16string name = items.ItemName();
      const std::optional<std::int32_t> id = items.ItemIsStorage() ? std::nullopt : format_decoder::ProjectId(name);
      if (id) {
        ids.push_back(*id);
      } else {
        others.insert(name);
      }
    }
    std::sort(ids.begin(), ids.end());
    for (const std::int32_t id : ids) {
      sample_book::BytesSink sink;
      book.LoadQXP(id, &sink);
      char crc[9];
      // zlib's crc32 started from 0, printed as eight lowercase hex digits; the buffer of 9 leaves
      // room for the terminator.
      std::snprintf(crc, sizeof crc, "%08x",
                    static_cast<unsigned>(crc32(0L, sink.bytes.data(), static_cast<uInt>(sink.bytes.size()))));
      Line("project " + std::to_string(id) + " bytes=" + std::to_string(sink.bytes.size()) + " crc32=" + crc);
    }
    for (const std::u16string& name : others) Line("other \"" + Escaped(name) + "\"");
  }

  std::string m_text;
  std::size_t m_depth = 0;
};

// The failures a damaged container may give: damage found by the code
// file, its property set, the compressed data or the compound file, and
// the tool's own findings of missing parts.
bool IsDamage(const Result& result) {
  switch (result.error) {
    case kvl::CF_ErrorVersion:
    case kvl::CF_ErrorShortRead:
    case kvl::PS_ErrorFormat:
    case kvl::LZ_ErrorBuffer:
    case kvl::LZ_ErrorDictionary:
    case kvl::LZ_ErrorData:
    case kvl::OLE_ErrorUnknown:    // a damaged compound file (STG_E_DOCFILECORRUPT)
    case kvl::OLE_ErrorOldFormat:  // not a compound file any more
    case kvl::OLE_ErrorNotFound:   // a storage or stream no longer found
      return true;
    case 0:
      return result.reason.starts_with("damaged container") || result.reason.starts_with("not an exchange container") ||
             result.reason.starts_with("holds no book") || result.reason == "no book";
    default:
      return false;
  }
}

// Walks both texts line by line and reports the first differing line, counted from 1. Up to 200
// characters of each side are shown, and "(end)" marks a side that ran out. The first text is
// labelled kvl and the second the decoder.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a);
  std::istringstream right(b);
  std::string l;
  std::string r;
  for (int line = 1;; ++line) {
    const bool moreLeft = static_cast<bool>(std::getline(left, l));
    const bool moreRight = static_cast<bool>(std::getline(right, r));
    if (!moreLeft && !moreRight) return "no difference";
    if (!moreLeft || !moreRight || l != r) {
      return "line " + std::to_string(line) + ":\n  kvl:     " + (moreLeft ? l.substr(0, 200) : "(end)") +
             "\n  decoder: " + (moreRight ? r.substr(0, 200) : "(end)");
    }
  }
}

std::string Describe(const Result& result) {
  // A failed result is shown with its error number and reason; anything else is "read".
  return result.failed ? "failed (error " + std::to_string(result.error) + ", " + result.reason + ")" : "read";
}
std::string Describe(const format_decoder::Outcome& outcome) {
  return outcome.damaged ? "damaged (error " + std::to_string(outcome.error) + ", " + outcome.what + ")" : "read";
}

// Compares kvl dump and the import with the decoder on the container now
// at kPath; an empty text when they agree, else what differs.
std::string Compare(bool withImport, Result& dump) {
  dump = Dump();
  const format_decoder::Outcome decoded = format_decoder::Decode(kPath);
  // A dump that failed only through a warning (error set, reason "a warning") is not damage and is
  // reported here.
  if (dump.failed && !IsDamage(dump)) return "kvl dump " + Describe(dump) + ", not with a damage error";
  if (decoded.damaged && !dump.failed) return "kvl dump read a tree the decoder finds " + Describe(decoded);
  if (!decoded.damaged && dump.failed) return "kvl dump " + Describe(dump) + " where the decoder read a tree";
  if (!decoded.damaged && dump.text != decoded.text)
    return "kvl dump and the decoder differ at " + FirstDifference(dump.text, decoded.text);
  // The import walk is slow, so it runs only when withImport is set.
  if (!withImport) return {};
  const Result imported = ImportDescription().Describe();
  const format_decoder::Outcome expected = format_decoder::Decode(kPath, {.inherited = true, .importOnly = true});
  if (imported.failed && !IsDamage(imported)) return "the import " + Describe(imported) + ", not with a damage error";
  if (expected.damaged && !imported.failed) return "the import read a tree the decoder finds " + Describe(expected);
  if (!expected.damaged && imported.failed)
    return "the import " + Describe(imported) + " where the decoder read a tree";
  if (!expected.damaged && imported.text != expected.text) {
    return "the import and the decoder differ at " + FirstDifference(imported.text, expected.text);
  }
  return {};
}

// ---- Mutations ------------------------------------------------------------------

using Rng = std::mt19937_64;

// A uniform index in [0, n-1]. n of 0 gives 0, so an empty range never reaches the distribution
// with an upper bound of n - 1.
std::size_t Below(Rng& rng, std::size_t n) {
  return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
}

// Only the first 16 bytes, as two uppercase hex digits each; the buffer of 4 fits two digits and
// the terminator.
std::string Hex(const std::string& bytes) {
  std::string out;
  char hex[4];
  for (const unsigned char byte : bytes.substr(0, 16)) {
    std::snprintf(hex, sizeof hex, "%02X", byte);
    out += hex;
  }
  return out;
}

// Changes `bytes` at or near `at` in one of several ways; says how.
std::string Mutate(std::string& bytes, std::size_t at, Rng& rng) {
  // An empty string can only grow, so one random byte is added.
  if (bytes.empty()) {
    bytes.push_back(static_cast<char>(Below(rng, 256)));
    return "a byte added to nothing";
  }
  // at is clamped to the last byte, so room is at least 1. put32 and get32 are little-endian and
  // cover at most room bytes: with at = size - 2 they touch only two bytes.
  at = std::min(at, bytes.size() - 1);
  const std::size_t room = bytes.size() - at;
  const auto put32 = [&](std::uint32_t value) {
    const std::size_t n = std::min<std::size_t>(4, room);
    for (std::size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  const auto get32 = [&] {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(4, room); ++i) {
      value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    return value;
  };
  const std::string where = " at " + std::to_string(at);
  // Ten kinds, 0 to 9, with 9 handled by default; each call draws one of them.
  switch (Below(rng, 10)) {
    // This kind ignores at and scatters 1 to 16 bytes over the whole string.
    case 0: {  // scattered bytes
      const std::size_t count = 1 + Below(rng, 16);
      for (std::size_t i = 0; i < count; ++i) bytes[Below(rng, bytes.size())] = static_cast<char>(Below(rng, 256));
      return std::to_string(count) + " random bytes anywhere (seeded)";
    }
    case 1: {  // a run of bytes
      const std::size_t count = std::min(room, 1 + Below(rng, 16));
      for (std::size_t i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(Below(rng, 256));
      return std::to_string(count) + " random bytes" + where + ": " + Hex(bytes.substr(at, count));
    }
    case 2: {
      const int bit = static_cast<int>(Below(rng, 8));
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
      return "bit " + std::to_string(bit) + " flipped" + where;
    }
    case 3: {  // a word of a telling value
      const std::uint32_t old = get32();
      // The new word is a neighbour of the old one (plus or minus 1, 8 or 13, or with bit 8
      // flipped) or one of these fixed values. Unsigned wrapping applies, so an old 0 minus 1
      // becomes 4294967295.
      static constexpr std::uint32_t kValues[] = {0, 1, 2, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x10000, 0xFFFF};
      const std::uint32_t choices[] = {old + 1, old - 1, old + 13,    old - 13,
                                       old + 8, old - 8, old ^ 0x100, kValues[Below(rng, std::size(kValues))]};
      const std::uint32_t value = choices[Below(rng, std::size(choices))];
      put32(value);
      return "word" + where + " from " + std::to_string(old) + " to " + std::to_string(value);
    }
    case 4: {  // a 16-bit length of a telling value
      // Only the low 16 bits count, and the choice is masked again, so an old 0 minus 4 becomes
      // 65532.
      const std::uint32_t old = get32() & 0xFFFF;
      const std::uint32_t choices[] = {old + 1, old - 1, 0, 0xFFFF, old + 4, old - 4};
      const std::uint32_t value = choices[Below(rng, std::size(choices))] & 0xFFFF;
      bytes[at] = static_cast<char>(value);
      if (room > 1) bytes[at + 1] = static_cast<char>(value >> 8);
      return "half-word" + where + " from " + std::to_string(old) + " to " + std::to_string(value);
    }
    case 5: {
      const std::size_t count = 1 + Below(rng, 16);
      std::string added;
      for (std::size_t i = 0; i < count; ++i) added += static_cast<char>(Below(rng, 256));
      bytes.insert(at, added);
      return std::to_string(count) + " bytes inserted" + where;
    }
    case 6: {
      const std::size_t count = std::min(room, 1 + Below(rng, 16));
      bytes.erase(at, count);
      return std::to_string(count) + " bytes removed" + where;
    }
    case 7:
      // Since at is at most size - 1, at least one byte is cut; an at of 0 leaves nothing.
      bytes.resize(at);
      return "cut" + where;
    case 8: {  // a copy of other bytes of the file
      const std::size_t count = std::min(room, 1 + Below(rng, 64));
      // from is chosen so that count bytes fit from there. The source may overlap the bytes being
      // replaced, but substr copies them first.
      const std::size_t from = Below(rng, bytes.size() - count + 1);
      bytes.replace(at, count, bytes.substr(from, count));
      return std::to_string(count) + " bytes from " + std::to_string(from) + " copied" + where;
    }
    default: {  // a word copied from elsewhere: offsets and ids of the file
      // When the string has 4 bytes or more, from is chosen so a full word fits. Shorter strings
      // give only the bytes they have.
      const std::size_t from = Below(rng, bytes.size() >= 4 ? bytes.size() - 3 : 1);
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4 && from + i < bytes.size(); ++i) {
        value |= std::uint32_t{static_cast<unsigned char>(bytes[from + i])} << (8 * i);
      }
      put32(value);
      return "word" + where + " set to the word at " + std::to_string(from) + " (" + std::to_string(value) + ")";
    }
  }
}

// A place of the code file: in its tables, in one of its streams (chosen
// among streams, so that small ones are hit as often as large), or
// anywhere.
std::size_t CodePlace(const Container& parts, Rng& rng, std::string& region) {
  // Tables: one time in four the first 8 bytes of the code file, otherwise anywhere from
  // directoryOffset to its end. Streams: a stream is drawn first, then one of its pieces as offset
  // and length, then a byte inside; a piece of length 0 gives its offset.
  const std::size_t size = parts.code.size();
  switch (Below(rng, 3)) {
    case 0: {
      region = "tables";
      const std::size_t from = Below(rng, 4) == 0 ? 0 : parts.layout.directoryOffset;
      return from + Below(rng, from == 0 ? 8 : size - from);
    }
    case 1: {
      const auto& stream = parts.layout.streams[Below(rng, parts.layout.streams.size())];
      const auto& [offset, length] = stream[Below(rng, stream.size())];
      region = "a stream";
      return offset + Below(rng, std::max<std::uint32_t>(length, 1));
    }
    default:
      region = "anywhere";
      return Below(rng, size);
  }
}

// 0 when the variable is unset or not a number, which keeps each test's own count.
std::size_t Count() {
  const char* count = std::getenv("KVL_MUTATIONS");
  return count != nullptr ? static_cast<std::size_t>(std::strtoull(count, nullptr, 10)) : 0;
}

// A fixed default seed so that every run draws the same mutations.
std::uint64_t Seed() {
  const char* seed = std::getenv("KVL_MUTATION_SEED");
  return seed != nullptr ? std::strtoull(seed, nullptr, 10) : 2026;
}

// Copies the mutated container into the folder under its label, replacing a copy from an earlier
// run.
void Keep(const Sandbox& box, const std::string& label) {
  const char* folder = std::getenv("KVL_MUTATION_KEEP");
  if (folder == nullptr) return;
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(box.Native(kPath), std::filesystem::path(folder) / (label + ".kvl"),
                             std::filesystem::copy_options::overwrite_existing);
}

// CodeFile mutates only the code stream and reassembles the container. WholeFile mutates the
// container's raw bytes.
enum class Target { CodeFile, WholeFile };

// Mutates the container `count` times (KVL_MUTATIONS when set) and
// compares each result; the import is compared every `importEvery`th time.
void MutateAndCompare(Container (*make)(const Sandbox&), Target target, std::size_t count, std::size_t importEvery) {
  kvl::SetWarningMessenger(KeepWarning);
  kvl::SetLogEventMessenger(IgnoreLogEvent);
  Sandbox box;
  const Container parts = make(box);
  ASSERT_FALSE(parts.layout.streams.empty());
  // The good container reads the same three ways.
  Assemble(parts, parts.code);
  Result good;
  ASSERT_EQ(Compare(true, good), "") << parts.name;
  if (Count() > 0) count = Count();
  Rng rng(Seed() ^ std::hash<std::string>()(parts.name) ^ static_cast<std::uint64_t>(target));
  std::map<std::string, std::size_t> outcomes;
  int failures = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < count && failures < 10; ++i) {
    std::string region;
    std::string how;
    if (target == Target::CodeFile) {
      std::string code = parts.code;
      const std::size_t at = CodePlace(parts, rng, region);
      how = Mutate(code, at, rng);
      Assemble(parts, code);
    } else {
      std::string file = parts.file;
      region = "file";
      // One time in four, the mutation falls within the first 512 bytes of the file; otherwise
      // anywhere in it.
      how = Mutate(file, Below(rng, 4) == 0 ? Below(rng, 512) : Below(rng, file.size()), rng);
      box.WriteFile(kPath, file);
    }
    Result dump;
    const std::string difference = Compare(i % importEvery == 0, dump);
    // Outcomes are counted by what kvl dump did, and printed once the loop ends.
    ++outcomes[dump.failed ? "failed with " + std::to_string(dump.error) : "read"];
    if (!difference.empty()) {
      const std::string label = parts.name + " " + std::to_string(i);
      Keep(box, label);
      ADD_FAILURE() << label << " (" << region << ": " << how << "): " << difference;
      ++failures;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string summary;
  for (const auto& [what, n] : outcomes) summary += " " + what + ": " + std::to_string(n) + ";";
  std::printf("%s, %s: %zu mutations in %.1f s;%s\n", parts.name.c_str(),
              target == Target::CodeFile ? "code file" : "whole file", count, seconds, summary.c_str());
  // Restores the library's default messengers, so later tests are not routed to KeepWarning.
  kvl::SetWarningMessenger(nullptr);
  kvl::SetLogEventMessenger(nullptr);
}

TEST(KvlMutations, SampleBookCodeFile) { MutateAndCompare(SampleBook, Target::CodeFile, 1000, 4); }
TEST(KvlMutations, SampleBookWholeFile) { MutateAndCompare(SampleBook, Target::WholeFile, 500, 4); }
TEST(KvlMutations, DeflatedSampleBookCodeFile) { MutateAndCompare(DeflatedSampleBook, Target::CodeFile, 1000, 4); }
TEST(KvlMutations, GeneratedBookCodeFile) { MutateAndCompare(GeneratedBook, Target::CodeFile, 1000, 4); }
TEST(KvlMutations, GeneratedBookWholeFile) { MutateAndCompare(GeneratedBook, Target::WholeFile, 500, 4); }

// The three damages a new user met, each one change of the sample book's
// code file: kvl dump, the import and the decoder all refuse the file with
// the damage error.
TEST(KvlMutations, NamedDamagesAreRefused) {
  kvl::SetWarningMessenger(KeepWarning);
  kvl::SetLogEventMessenger(IgnoreLogEvent);
  Sandbox box;
  const Container parts = SampleBook(box);
  // Little-endian 32-bit read from the good code file; at() throws rather than reading past its
  // end.
  const auto load32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(parts.code.at(at + i));
    return value;
  };
  const std::uint32_t directory = parts.layout.directoryOffset;
  // The first word of the code file is the count of 13-byte directory records. The name table
  // follows them, beginning with its entry count.
  const std::uint32_t records = load32(0);
  // The last entry of the name table: u16 length, name, u32 id.
  std::size_t last = directory + 13 * std::size_t{records} + 4;
  for (std::uint32_t n = load32(directory + 13 * std::size_t{records}); n > 1; --n) {
    last += 2 + (load32(last) & 0xFFFF) + 4;
  }
  // The pieces holding m_ValueRef of the book's attributes. The fourth case overwrites the 4 bytes
  // after the first piece's offset plus 2.
  const auto attrValues = format_decoder::PiecesOf(parts.code, {{"Book/", 0}, {"Attrs{}", 0}}, "m_ValueRef");
  ASSERT_FALSE(attrValues.empty());
  const struct {
    const char* what;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"the name table ends inside an entry", [&](std::string& code) { ++code[last]; }},
      {"a stream of an unknown mode", [&](std::string& code) { code[directory + 8] = 5; }},
      {"a stream of the automatic mode, never stored", [&](std::string& code) { code[directory + 8] = 2; }},
      {"an attribute value id the pool does not hold",
       [&](std::string& code) { code.replace(attrValues[0].first + 2, 4, std::string("\xE8\x03\0\0", 4)); }},
  };
  // Each case is one change to a fresh copy of the good code. Dump, decoder and import must all
  // fail with CF_ErrorShortRead, and the dump must give the full reason text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string code = parts.code;
    // Bumping the last entry's length makes that entry run past the end of the table. The byte at
    // directory + 8 of the first record is set to 5 or 2.
    c.change(code);
    Assemble(parts, code);
    const Result dump = Dump();
    EXPECT_TRUE(dump.failed);
    EXPECT_EQ(dump.error, kvl::CF_ErrorShortRead);
    EXPECT_EQ(dump.reason,
              "damaged container (error 34001: a damaged code file: its tables or data do not hold together)");
    const format_decoder::Outcome decoded = format_decoder::Decode(kPath);
    EXPECT_TRUE(decoded.damaged);
    EXPECT_EQ(decoded.error, kvl::CF_ErrorShortRead);
    const Result imported = ImportDescription().Describe();
    EXPECT_TRUE(imported.failed);
    EXPECT_EQ(imported.error, kvl::CF_ErrorShortRead);
  }
  kvl::SetWarningMessenger(nullptr);
  kvl::SetLogEventMessenger(nullptr);
}

}  // namespace
