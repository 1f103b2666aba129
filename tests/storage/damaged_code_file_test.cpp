// Damaged code files: each field of a valid file broken in turn. Opening
// the file and reading every stream it names gives the damage's error,
// never an over-read or an allocation the file cannot back (this runs
// under the sanitizers).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "code_file_test_support.h"
#include "kvl/lz_streams.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using namespace cf_test;
using storage_test::ErrorOf;
using testing_support::Sandbox;

// The valid base: "raw" (index 0, 11 bytes raw) and "z" (index 1, 5000
// bytes deflated).
struct Base {
  std::string code;
  std::string summary;
  Decoded decoded;
};

const Base& TheBase() {
  static const Base base = [] {
    Sandbox box;
    WriteCodeFile(true, [](kvl::CF_OutStorage& file) {
      PutAll(*file.CreateStream("raw", 0, kvl::CF_Raw), "hello world");
      PutAll(*file.CreateStream("z", 1, kvl::CF_Deflated), std::string(5000, 'z'));
    });
    Base made{RawStream(kCode), RawStream(kSummary), {}};
    made.decoded = Decode(made.code);
    return made;
  }();
  return base;
}

void Patch32(std::string& bytes, std::size_t at, std::uint32_t value) { bytes.replace(at, 4, U32(value)); }

// Opens the file, lists its streams and reads each one whole: as a
// stream, or at once into a buffer (a stream longer than the buffer is
// then read as a stream).
void ReadStreams(bool atOnce) {
  OpenFile open;
  KeyCollector collect;
  open.file->EnumerateStreams(collect);
  for (const auto& [name, index] : collect.keys) {
    if (atOnce) {
      char buffer[64];
      const std::uint32_t got = open.file->ReadWhole(name.c_str(), index, buffer, sizeof buffer);
      ASSERT_NE(got, kvl::CF_InStorage::kNoStream);
      if (got != kvl::CF_InStorage::kLongStream) continue;
    }
    const auto stream = open.file->OpenStream(name.c_str(), index);
    ASSERT_NE(stream, nullptr);
    ReadAll(*stream);
  }
}
void ReadEverything() { ReadStreams(false); }

TEST(DamagedCodeFile, EachBrokenFieldGivesItsError) {
  const Base& base = TheBase();
  const std::uint32_t directory = base.decoded.directoryOffset;
  const std::uint32_t rawList = base.decoded.records[0].pieceListOffset;
  const std::uint32_t zList = base.decoded.records[1].pieceListOffset;
  const std::uint32_t zData = base.decoded.records[1].pieces[0].first;
  const std::uint32_t names = directory + 2 * 13;
  const struct {
    const char* what;
    std::function<void(std::string&)> damage;
    int error;
  } cases[] = {
      {"none", [](std::string&) {}, 0},
      {"header cut short", [](std::string& b) { b.resize(6); }, kvl::CF_ErrorShortRead},
      {"empty stream", [](std::string& b) { b.clear(); }, kvl::CF_ErrorShortRead},
      {"directory past the end", [&](std::string& b) { Patch32(b, 4, static_cast<std::uint32_t>(b.size() + 1)); },
       kvl::CF_ErrorShortRead},
      {"directory inside the header", [](std::string& b) { Patch32(b, 4, 4); }, kvl::CF_ErrorShortRead},
      {"directory offset at the top", [](std::string& b) { Patch32(b, 4, 0xFFFFFFFF); }, kvl::CF_ErrorShortRead},
      {"record count beyond the file", [](std::string& b) { Patch32(b, 0, 0x7FFFFFFF); }, kvl::CF_ErrorShortRead},
      {"record count past the records", [](std::string& b) { Patch32(b, 0, 5); }, kvl::CF_ErrorShortRead},
      {"record cut short", [&](std::string& b) { b.resize(directory + 13 + 5); }, kvl::CF_ErrorShortRead},
      {"key twice", [&](std::string& b) { b.replace(directory + 13, 8, b.substr(directory, 8)); },
       kvl::CF_ErrorShortRead},
      {"piece list past the body", [&](std::string& b) { Patch32(b, directory + 9, directory); },
       kvl::CF_ErrorShortRead},
      {"piece list in the header", [&](std::string& b) { Patch32(b, directory + 9, 2); }, kvl::CF_ErrorShortRead},
      {"piece count beyond the body", [&](std::string& b) { Patch32(b, rawList, 0x10000000); }, kvl::CF_ErrorShortRead},
      {"piece count that wraps", [&](std::string& b) { Patch32(b, rawList, 0x20000001); }, kvl::CF_ErrorShortRead},
      {"piece past the body", [&](std::string& b) { Patch32(b, rawList + 4, directory); }, kvl::CF_ErrorShortRead},
      {"piece in the header", [&](std::string& b) { Patch32(b, rawList + 4, 0); }, kvl::CF_ErrorShortRead},
      {"piece length past the body", [&](std::string& b) { Patch32(b, rawList + 8, 0xFFFFFFF0); },
       kvl::CF_ErrorShortRead},
      {"piece over its own list", [&](std::string& b) { Patch32(b, rawList + 4, rawList + 8); },
       kvl::CF_ErrorShortRead},
      {"empty piece list", [&](std::string& b) { Patch32(b, rawList, 0); }, 0},
      {"deflated data cut short", [&](std::string& b) { Patch32(b, zList + 8, 4); }, kvl::CF_ErrorShortRead},
      {"deflated data corrupt", [&](std::string& b) { b[zData] = '\x00'; }, kvl::LZ_ErrorData},
      {"unknown mode", [&](std::string& b) { b[directory + 8] = 5; }, kvl::CF_ErrorShortRead},
      {"the automatic mode, never stored", [&](std::string& b) { b[directory + 8] = 2; }, kvl::CF_ErrorShortRead},
      {"record of an id the table does not name", [&](std::string& b) { Patch32(b, directory, 7); },
       kvl::CF_ErrorShortRead},
      {"name count past the names", [&](std::string& b) { Patch32(b, names, 1000); }, kvl::CF_ErrorShortRead},
      {"name count short of the names", [&](std::string& b) { Patch32(b, names, 1); }, kvl::CF_ErrorShortRead},
      // As many entries as the bytes could hold, fewer than are there.
      {"name count past the entries",
       [&](std::string& b) {
         Patch32(b, names, 3);
         b += "xx";
       },
       kvl::CF_ErrorShortRead},
      {"name length past the end", [&](std::string& b) { b[names + 4] = '\x7F'; }, kvl::CF_ErrorShortRead},
      {"table ending inside an entry", [&](std::string& b) { b.resize(b.size() - 2); }, kvl::CF_ErrorShortRead},
      {"bytes after the table", [&](std::string& b) { b += "x"; }, kvl::CF_ErrorShortRead},
      {"no name table", [&](std::string& b) { b.resize(names); }, kvl::CF_ErrorShortRead},
      // "raw" (hash 0x77617200) is listed before "z" (0x7A000000).
      {"names out of order",
       [&](std::string& b) { b = b.substr(0, names + 4) + b.substr(names + 13) + b.substr(names + 4, 9); },
       kvl::CF_ErrorShortRead},
      {"a name twice", [&](std::string& b) { b.replace(names + 13, 7, U16(3) + "raw" + U32(1)); },
       kvl::CF_ErrorShortRead},
      {"an id named twice", [&](std::string& b) { Patch32(b, names + 16, base.decoded.names[0].second); },
       kvl::CF_ErrorShortRead},
      {"a name no record uses",
       [&](std::string& b) {
         Patch32(b, names, 3);
         b += U16(2) + "zz" + U32(9);
       },
       kvl::CF_ErrorShortRead},
  };
  for (const auto& c : cases) {
    Sandbox box;
    std::string code = base.code;
    c.damage(code);
    WriteRaw(code, base.summary);
    EXPECT_EQ(ErrorOf(ReadEverything), c.error) << c.what;
    EXPECT_EQ(ErrorOf([] { ReadStreams(true); }), c.error) << c.what << ", read at once";
  }
}

// Names of one hash are ordered by their bytes, long ones as short ones:
// two of them listed the other way round, or one of them twice, are
// damage.
TEST(DamagedCodeFile, LongNamesOfOneHashOutOfOrderOrTwiceAreDamage) {
  // Pairs that differ in six bytes from the first on, or from further
  // places of an eight-byte word; the same long tail after each.
  for (const std::string prefix : {"", "pp", "ppppppp", "pppppppppppp"}) {
    const auto [one, other] = NamesOfOneHash(prefix);
    ASSERT_FALSE(one.empty()) << prefix;
    const std::string a = one + "-a-long-tail";
    const std::string b = other + "-a-long-tail";
    Sandbox box;
    WriteCodeFile(false, [&](kvl::CF_OutStorage& file) {
      PutAll(*file.CreateStream(a.c_str(), 0, kvl::CF_Raw), "a");
      PutAll(*file.CreateStream(b.c_str(), 0, kvl::CF_Raw), "b");
    });
    const std::string code = RawStream(kCode);
    const std::string summary = RawStream(kSummary);
    const Decoded decoded = Decode(code);
    ASSERT_EQ(decoded.names.size(), 2u);
    ASSERT_EQ(kvl::CodeFileNameHash(decoded.names[0].first), kvl::CodeFileNameHash(decoded.names[1].first)) << a;
    const std::size_t first = code.size() - 2 * (2 + a.size() + 4);
    const std::string entries[2] = {code.substr(first, 2 + a.size() + 4), code.substr(first + 2 + a.size() + 4)};
    WriteRaw(code, summary);
    EXPECT_EQ(ErrorOf(ReadEverything), 0) << a;
    WriteRaw(code.substr(0, first) + entries[1] + entries[0], summary);
    EXPECT_EQ(ErrorOf(ReadEverything), kvl::CF_ErrorShortRead) << a << ", out of order";
    // The second entry names the first's name under its own id.
    WriteRaw(code.substr(0, first) + entries[0] + entries[0].substr(0, 2 + a.size()) + entries[1].substr(2 + a.size()),
             summary);
    EXPECT_EQ(ErrorOf(ReadEverything), kvl::CF_ErrorShortRead) << a << ", twice";
  }
}

// Pieces of one stream may not overlap one another or the stream's piece
// list.
TEST(DamagedCodeFile, OverlappingPiecesAreDamage) {
  Sandbox box;
  WriteCodeFile(false, [](kvl::CF_OutStorage& file) {
    PutAll(*file.CreateStream("two", 0, kvl::CF_Raw), std::string(5000, 't'));
  });
  const std::string code = RawStream(kCode);
  const std::string summary = RawStream(kSummary);
  const Decoded decoded = Decode(code);
  ASSERT_EQ(decoded.records[0].pieces.size(), 2u);
  const std::uint32_t list = decoded.records[0].pieceListOffset;
  const std::uint32_t first = decoded.records[0].pieces[0].first;
  // Listed last piece first: the second piece's offset is at list + 4.
  for (const std::uint32_t secondAt : {first + 100, first, list - 2}) {
    std::string damaged = code;
    Patch32(damaged, list + 4, secondAt);
    WriteRaw(damaged, summary);
    EXPECT_EQ(ErrorOf(ReadEverything), kvl::CF_ErrorShortRead) << secondAt;
  }
}

TEST(DamagedCodeFile, MissingStreamsAreStorageErrors) {
  const Base& base = TheBase();
  Sandbox box;
  {
    const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
    const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
    PutAll(*std::make_unique<kvl::OLEStream>(text, kCode, kvl::CD_OpenCreate), base.code);
  }
  EXPECT_EQ(ErrorOf(ReadEverything), kvl::OLE_ErrorNotFound);
  {
    const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
    const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
    PutAll(*std::make_unique<kvl::OLEStream>(text, kSummary, kvl::CD_OpenCreate), base.summary);
  }
  EXPECT_EQ(ErrorOf(ReadEverything), kvl::OLE_ErrorNotFound);
}

}  // namespace
