// The code file: stored layout (modes, pieces, directory, name table,
// version properties), round trips of many interleaved streams, the older
// layout, and the life of streams around their code file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code_file_test_support.h"
#include "kvl/failure_report.h"
#include "kvl/property_set.h"
#include "platform/hooks.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using namespace cf_test;
using kvl::CF_Automatic;
using kvl::CF_Deflated;
using kvl::CF_OutStorage;
using kvl::CF_Raw;
using storage_test::ErrorOf;
using storage_test::Pattern;
using testing_support::Sandbox;

std::string Repeated(std::size_t size) { return std::string(size, 'q'); }

// Bytes deflate cannot shrink.
std::string Noise(std::size_t size) {
  std::mt19937 random(size);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string ReadStream(const char* name, std::int32_t index) {
  OpenFile open;
  const auto stream = open.file->OpenStream(name, index);
  EXPECT_NE(stream, nullptr) << name;
  return stream ? ReadAll(*stream) : std::string();
}

TEST(CodeFile, NameHashOrdersTheNameTable) {
  EXPECT_EQ(kvl::CodeFileNameHash(""), 0u);
  EXPECT_EQ(kvl::CodeFileNameHash("a"), 0x61000000u);
  EXPECT_EQ(kvl::CodeFileNameHash("abc"), 0x63626100u);
  EXPECT_EQ(kvl::CodeFileNameHash("abcd"), 0x64636261u);
  EXPECT_EQ(kvl::CodeFileNameHash("abcdef"), 0x636203B6u);
  // Bytes past the fourth count as signed.
  EXPECT_EQ(kvl::CodeFileNameHash("abcd\xFF"), ((0x64636261u ^ 0x60u) << 4) - 1u);

  Sandbox box;
  WriteCodeFile(false, [](CF_OutStorage& file) {
    for (const char* name : {"abcd", "abcdef", "abc"}) file.CreateStream(name, 0, CF_Raw);
  });
  // By hash as an unsigned number: "abcdef" (0x636203B6), "abc"
  // (0x63626100), "abcd" (0x64636261).
  const Decoded decoded = Decode(RawStream(kCode));
  ASSERT_EQ(decoded.names.size(), 3u);
  EXPECT_EQ(decoded.names[0].first, "abcdef");
  EXPECT_EQ(decoded.names[1].first, "abc");
  EXPECT_EQ(decoded.names[2].first, "abcd");
}

// A table as a book makes it: most names end alike ("\x01StyleRef" after
// a folder's id), so their hashes crowd into a few stretches of the range,
// beside names whose hashes spread. Entered in no order, they are stored
// by hash, then by name, each once under the id of its first entry.
TEST(CodeFile, CrowdedHashesAreStoredInOrder) {
  Sandbox box;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("\x01" + std::to_string(i * 7919 % 3001) + "\x01StyleRef");
  for (int i = 0; i < 500; ++i) names.push_back(std::to_string(i * 104729) + "-" + std::to_string(i));
  std::shuffle(names.begin(), names.end(), std::mt19937(7));
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    for (const std::string& name : names) file.CreateStream(name.c_str(), 0, CF_Raw)->Finish();
  });
  std::unordered_map<std::uint32_t, int> byTopBits;
  for (const std::string& name : names) ++byTopBits[kvl::CodeFileNameHash(name) >> 21];
  int crowded = 0;
  for (const auto& [top, count] : byTopBits) crowded = std::max(crowded, count);
  EXPECT_GT(crowded, 1000) << "the names should crowd into few stretches of the hash range";

  const Decoded decoded = Decode(RawStream(kCode));
  ASSERT_EQ(decoded.names.size(), names.size());
  for (std::size_t k = 0; k < decoded.names.size(); ++k) {
    EXPECT_EQ(names.at(decoded.names[k].second), decoded.names[k].first);
    if (k == 0) continue;
    const std::string& before = decoded.names[k - 1].first;
    const std::string& name = decoded.names[k].first;
    EXPECT_LT(std::make_pair(kvl::CodeFileNameHash(before), before), std::make_pair(kvl::CodeFileNameHash(name), name))
        << k;
  }
}

// What each stream is stored as: its mode and its pieces.
TEST(CodeFile, StreamsAreStoredInTheirModeAndPieces) {
  const struct {
    const char* what;
    bool compress;
    int mode;
    std::string data;
    int storedMode;
    std::vector<std::uint32_t> pieceLengths;  // empty: not checked
  } cases[] = {
      {"empty raw", true, CF_Raw, "", CF_Raw, {0}},
      {"one chunk raw", true, CF_Raw, Pattern(4096), CF_Raw, {4096, 0}},
      {"chunk and a half raw", true, CF_Raw, Pattern(6000), CF_Raw, {4096, 1904}},
      {"automatic without compression", false, CF_Automatic, Repeated(1000), CF_Raw, {1000}},
      {"deflated without compression", false, CF_Deflated, Repeated(1000), CF_Raw, {1000}},
      {"short stream deflate cannot shrink", true, CF_Automatic, Pattern(10), CF_Raw, {10}},
      {"short stream deflate shrinks", true, CF_Automatic, Repeated(1000), CF_Deflated, {}},
      {"empty automatic", true, CF_Automatic, "", CF_Raw, {0}},
      {"full first block needs no trial", true, CF_Automatic, Noise(3000), CF_Deflated, {}},
      {"empty deflated", true, CF_Deflated, "", CF_Deflated, {}},
      {"long deflated", true, CF_Deflated, Pattern(100000), CF_Deflated, {}},
      {"unknown mode is raw", true, 7, Pattern(10), CF_Raw, {10}},
  };
  for (const auto& c : cases) {
    Sandbox box;
    WriteCodeFile(c.compress, [&](CF_OutStorage& file) { PutAll(*file.CreateStream("s", 3, c.mode), c.data); });
    const Decoded decoded = Decode(RawStream(kCode));
    ASSERT_EQ(decoded.records.size(), 1u) << c.what;
    EXPECT_EQ(decoded.records[0].mode, c.storedMode) << c.what;
    EXPECT_EQ(decoded.records[0].index, 3) << c.what;
    if (!c.pieceLengths.empty()) {
      std::vector<std::uint32_t> lengths;
      for (const auto& piece : decoded.records[0].pieces) lengths.push_back(piece.second);
      EXPECT_EQ(lengths, c.pieceLengths) << c.what;
    }
    EXPECT_EQ(ReadStream("s", 3), c.data) << c.what;
  }
}

// A stream written whole at once is stored byte for byte as one created,
// written and finished, in every mode and around the sizes where pieces
// and blocks begin; also while another stream is open.
TEST(CodeFile, WholeStreamsAreStoredAsWrittenStreams) {
  const std::vector<std::size_t> sizes = {0, 1, 13, 1024, 2047, 2048, 2049, 4083, 4084, 4095, 4096, 4097, 9000};
  const auto write = [&](bool compress, bool whole) {
    WriteCodeFile(compress, [&](CF_OutStorage& file) {
      const auto open = file.CreateStream("open", 0, CF_Raw);
      int n = 0;
      for (const int mode : {CF_Raw, CF_Automatic, CF_Deflated}) {
        for (const std::size_t size : sizes) {
          const std::string name = "s" + std::to_string(n);
          const std::string data = size % 2 == 0 ? Pattern(size, n) : Repeated(size);
          if (whole) {
            file.WriteStream(name.c_str(), n % 3 - 1, mode, data.data(), static_cast<std::uint32_t>(data.size()));
          } else {
            PutAll(*file.CreateStream(name.c_str(), n % 3 - 1, mode), data);
          }
          PutAll(*open, Pattern(700, n));
          ++n;
        }
      }
    });
    return RawStream(kCode);
  };
  for (const bool compress : {false, true}) {
    Sandbox box;
    const std::string streamed = write(compress, false);
    const std::string whole = write(compress, true);
    EXPECT_EQ(whole, streamed) << "compress " << compress;
    EXPECT_EQ(Decode(whole).records.size(), 1 + 3 * sizes.size());
  }
}

TEST(CodeFile, StreamsWrittenAlternatelyInterleaveTheirPieces) {
  Sandbox box;
  const std::string first = Pattern(3 * 4096, 1);
  const std::string second = Pattern(3 * 4096, 2);
  WriteCodeFile(true, [&](CF_OutStorage& file) {
    const auto a = file.CreateStream("a", 0, CF_Raw);
    const auto b = file.CreateStream("b", 0, CF_Raw);
    for (int chunk = 0; chunk < 3; ++chunk) {
      a->PutData(first.data() + 4096 * chunk, 4096);
      b->PutData(second.data() + 4096 * chunk, 4096);
    }
  });
  const Decoded decoded = Decode(RawStream(kCode));
  ASSERT_EQ(decoded.records.size(), 2u);
  const auto& a = decoded.records[0].pieces;
  const auto& b = decoded.records[1].pieces;
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (int chunk = 0; chunk < 3; ++chunk) {
    EXPECT_EQ(a[chunk].first, 8u + 2 * 4096 * chunk);
    EXPECT_EQ(b[chunk].first, 8u + 2 * 4096 * chunk + 4096);
  }
  EXPECT_EQ(ReadStream("a", 0), first);
  EXPECT_EQ(ReadStream("b", 0), second);
}

// Many streams open at once, raw, deflated and automatic, written in pieces
// of every size in a shuffled order: each reads back whole, in any piece
// size.
TEST(CodeFile, HundredsOfInterleavedStreamsRoundTrip) {
  Sandbox box;
  constexpr int kStreams = 300;
  std::vector<std::string> contents;
  for (int i = 0; i < kStreams; ++i) {
    const std::size_t size = (i * 7919) % 20000;
    contents.push_back(i % 3 == 0 ? Noise(size) : (i % 3 == 1 ? Pattern(size, i) : Repeated(size)));
  }
  WriteCodeFile(true, [&](CF_OutStorage& file) {
    std::vector<std::unique_ptr<kvl::CF_OutStream>> streams;
    std::vector<std::size_t> written(kStreams, 0);
    for (int i = 0; i < kStreams; ++i) {
      streams.push_back(file.CreateStream(("stream" + std::to_string(i % 50)).c_str(), i / 50, i % 3));
    }
    std::mt19937 random(5);
    for (bool more = true; more;) {
      more = false;
      for (int i = 0; i < kStreams; ++i) {
        const std::size_t left = contents[i].size() - written[i];
        const std::size_t piece = std::min<std::size_t>(left, random() % 3000);
        streams[i]->PutData(contents[i].data() + written[i], static_cast<std::uint32_t>(piece));
        written[i] += piece;
        more = more || written[i] < contents[i].size();
      }
    }
    // Half are finished here, the rest when the file completes.
    for (int i = 0; i < kStreams; i += 2) streams[i]->Finish();
  });

  OpenFile open;
  for (int i = 0; i < kStreams; ++i) {
    const auto stream = open.file->OpenStream(("stream" + std::to_string(i % 50)).c_str(), i / 50);
    ASSERT_NE(stream, nullptr) << i;
    EXPECT_EQ(ReadAll(*stream, 1 + i % 5000), contents[i]) << i;
  }
  // Enumerated by index first, then by name id (the order of first use).
  cf_test::KeyCollector collect;
  EXPECT_TRUE(open.file->EnumerateStreams(collect));
  ASSERT_EQ(collect.keys.size(), static_cast<std::size_t>(kStreams));
  for (int i = 0; i < kStreams; ++i) {
    EXPECT_EQ(collect.keys[i], std::make_pair("stream" + std::to_string(i % 50), i / 50));
  }
}

// Readers find a stream whatever order they open streams in, and whatever
// ids the file gives its names: the ids this library writes (one after
// another, in order of first use), every other id and ids far apart; in
// folders of a few streams and in one of hundreds, and tell absent names in
// all.
// Small reads of two streams of many pieces, by turns, give each stream's
// bytes in order across its pieces and the code file's windows; bytes a
// read fetched ahead are not handed out once the code file is gone.
TEST(CodeFile, SmallReadsByTurnsGiveEveryByteInOrder) {
  Sandbox box;
  const std::string first = Pattern(100000, 1);
  const std::string second = Pattern(100000, 2);
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    const auto a = file.CreateStream("a", 0, CF_Raw);
    const auto b = file.CreateStream("b", 0, CF_Raw);
    for (std::size_t at = 0; at < first.size(); at += 5000) {
      a->PutData(first.data() + at, 5000);
      b->PutData(second.data() + at, 5000);
    }
  });
  std::unique_ptr<kvl::CF_InStream> kept;
  {
    OpenFile open;
    const auto a = open.file->OpenStream("a", 0);
    const auto b = open.file->OpenStream("b", 0);
    std::string readA;
    std::string readB;
    for (std::uint32_t part = 1;; part = part % 13 + 1) {
      char buffer[16];
      const std::uint32_t gotA = a->GetData(buffer, part);
      readA.append(buffer, gotA);
      const std::uint32_t gotB = b->GetData(buffer, part % 5 + 1);
      readB.append(buffer, gotB);
      if (gotA == 0 && gotB == 0) break;
    }
    EXPECT_EQ(readA, first);
    EXPECT_EQ(readB, second);
    kept = open.file->OpenStream("a", 0);
    char byte;
    EXPECT_EQ(kept->GetData(&byte, 1), 1u);
  }
  char byte;
  EXPECT_EQ(ErrorOf([&] { kept->GetData(&byte, 1); }), kvl::OLE_ErrorReverted);
}

TEST(CodeFile, StreamsAreFoundInAnyOrderUnderAnyIds) {
  Sandbox box;
  constexpr int kNames = 3000;
  const auto name = [](int i) {
    if (i % 5 == 0) return "\x01" "crowded\x01leaf" + std::to_string(i);
    return "\x01" + std::to_string(i / 7) + "\x01leaf" + std::to_string(i % 7);
  };
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    for (int i = 0; i < kNames; ++i) PutAll(*file.CreateStream(name(i).c_str(), i % 11 == 0 ? -i : 0, CF_Raw), name(i));
  });
  const std::string written = RawStream(kCode);
  const std::string summary = RawStream(kSummary);
  const Decoded decoded = Decode(written);
  // The same file with other ids: every other one, with id 0 unused, and
  // every id multiplied by 5000.
  const auto withIds = [&](std::uint32_t factor, std::uint32_t offset) {
    std::string code = written;
    for (std::size_t r = 0; r < decoded.records.size(); ++r) {
      code.replace(decoded.directoryOffset + 13 * r, 4, U32(decoded.records[r].nameId * factor + offset));
    }
    std::size_t at = decoded.directoryOffset + 13 * decoded.records.size() + 4;
    for (const auto& [stored, id] : decoded.names) {
      code.replace(at + 2 + stored.size(), 4, U32(id * factor + offset));
      at += 2 + stored.size() + 4;
    }
    return code;
  };
  const std::string sparse = withIds(2, 1);
  const std::string spread = withIds(5000, 0);

  std::vector<int> order(kNames);
  for (int i = 0; i < kNames; ++i) order[i] = i;
  std::vector<int> shuffled = order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  for (const std::string& code : {written, sparse, spread}) {
    WriteRaw(code, summary);
    OpenFile open;
    for (const std::vector<int>& sequence : {order, shuffled}) {
      for (const int i : sequence) {
        const std::int32_t index = i % 11 == 0 ? -i : 0;
        const auto stream = open.file->OpenStream(name(i).c_str(), index);
        ASSERT_NE(stream, nullptr) << i;
        EXPECT_EQ(ReadAll(*stream), name(i)) << i;
        EXPECT_EQ(open.file->OpenStream(name(i).c_str(), index + 1), nullptr) << i;
        EXPECT_EQ(open.file->OpenStream((name(i) + "x").c_str(), index), nullptr) << i;
      }
    }
    // Every key listed once, each name whole.
    Keys listed = Streams(*open.file);
    std::sort(listed.begin(), listed.end());
    Keys expected;
    for (int i = 0; i < kNames; ++i) expected.emplace_back(name(i), i % 11 == 0 ? -i : 0);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
  }
}

// Names of one hash lie side by side in the table, ordered by their bytes:
// opened far from the stream read before, each is found among them and an
// absent one of that hash is told absent, wherever it would lie.
TEST(CodeFile, NamesOfOneHashAreFoundFarFromTheLastRead) {
  Sandbox box;
  std::unordered_map<std::uint32_t, std::vector<std::string>> byHash;
  for (char a = '0'; a < '4'; ++a) {
    for (char b = '0'; b < 'p'; ++b) {
      for (char c = '0'; c < 'p'; ++c) {
        const std::string name = std::string("\x01" "crowd\x01") + a + b + c;
        byHash[kvl::CodeFileNameHash(name)].push_back(name);
      }
    }
  }
  std::vector<std::string> alike;
  for (const auto& [hash, names] : byHash) {
    if (names.size() > alike.size()) alike = names;
  }
  ASSERT_GE(alike.size(), 12u);
  std::sort(alike.begin(), alike.end());
  // Every third one is left out: the first, the last and some between.
  std::vector<std::string> stored;
  std::vector<std::string> absent;
  for (std::size_t i = 0; i < alike.size(); ++i) {
    (i % 3 == 0 || i + 1 == alike.size() ? absent : stored).push_back(alike[i]);
  }
  std::vector<std::string> names = stored;
  for (int i = 0; i < 400; ++i) names.push_back("\x01" + std::to_string(i) + "\x01leaf");
  std::shuffle(names.begin(), names.end(), std::mt19937(11));
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    for (const std::string& name : names) PutAll(*file.CreateStream(name.c_str(), 0, CF_Raw), name);
  });
  OpenFile open;
  std::vector<std::string> asked = names;
  asked.insert(asked.end(), absent.begin(), absent.end());
  std::shuffle(asked.begin(), asked.end(), std::mt19937(12));
  for (const std::string& name : asked) {
    const auto stream = open.file->OpenStream(name.c_str(), 0);
    if (std::find(absent.begin(), absent.end(), name) != absent.end()) {
      EXPECT_EQ(stream, nullptr) << name;
    } else {
      ASSERT_NE(stream, nullptr) << name;
      EXPECT_EQ(ReadAll(*stream), name);
    }
  }
}

// A stream read whole at once holds what it holds read as a stream, up to
// the buffer's size exactly; a longer one is told apart, as is an absent
// one, raw or compressed, and through a folder.
TEST(CodeFile, ShortStreamsAreReadWholeAtOnce) {
  constexpr std::uint32_t kCapacity = 64;
  const std::vector<std::size_t> sizes = {0, 1, kCapacity - 1, kCapacity, kCapacity + 1, 5000};
  for (const bool compress : {false, true}) {
    Sandbox box;
    WriteCodeFile(compress, [&](CF_OutStorage& file) {
      for (const std::size_t size : sizes) {
        PutAll(*file.CreateStream(("s" + std::to_string(size)).c_str(), 0, CF_Automatic), Repeated(size));
      }
    });
    OpenFile open;
    for (const std::size_t size : sizes) {
      std::string buffer(kCapacity, '\0');
      const std::uint32_t got = open.file->ReadWhole(("s" + std::to_string(size)).c_str(), 0, buffer.data(), kCapacity);
      if (size <= kCapacity) {
        ASSERT_EQ(got, size) << size << " " << compress;
        EXPECT_EQ(buffer.substr(0, got), Repeated(size)) << size;
      } else {
        EXPECT_EQ(got, kvl::CF_InStorage::kLongStream) << size << " " << compress;
      }
    }
    char buffer[8];
    EXPECT_EQ(open.file->ReadWhole("s1", 1, buffer, sizeof buffer), kvl::CF_InStorage::kNoStream);
    EXPECT_EQ(open.file->ReadWhole("absent", 0, buffer, sizeof buffer), kvl::CF_InStorage::kNoStream);
    EXPECT_EQ(open.file->ReadWhole(nullptr, 0, buffer, sizeof buffer), kvl::CF_InStorage::kNoStream);
    // The streams read whole left none open behind them.
    EXPECT_EQ(ReadAll(*open.file->OpenStream("s1", 0)), Repeated(1));
  }
}

// Thousands of streams, some under names and keys used before: each name
// is listed once with the id of its first use, and of the streams under
// one key the last finished is the one recorded.
TEST(CodeFile, NamesUsedAgainKeepTheirFirstIds) {
  Sandbox box;
  constexpr int kStreams = 6000;
  const auto nameOf = [](int i) { return "\x01" + std::to_string(i % 4000 / 3) + "\x01" + std::to_string(i % 4000); };
  std::map<std::string, std::uint32_t> firstUse;
  std::map<std::pair<std::int32_t, std::string>, std::string> lastFinished;
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    std::vector<std::pair<std::unique_ptr<kvl::CF_OutStream>, std::pair<std::int32_t, std::string>>> open;
    for (int i = 0; i < kStreams; ++i) {
      const std::string name = nameOf(i);
      const std::int32_t index = i % 13 == 0 ? 2 : 0;
      firstUse.try_emplace(name, static_cast<std::uint32_t>(firstUse.size()));
      auto stream = file.CreateStream(name.c_str(), index, CF_Raw);
      PutAll(*stream, std::to_string(i));
      open.emplace_back(std::move(stream), std::make_pair(index, name));
      // Streams are finished a few at a time, the newest first.
      if (i % 5 == 4) {
        while (!open.empty()) {
          lastFinished[open.back().second] = std::to_string(i - 5 + static_cast<int>(open.size()));
          open.back().first->Finish();
          open.pop_back();
        }
      }
    }
  });
  const Decoded decoded = Decode(RawStream(kCode));
  ASSERT_EQ(decoded.names.size(), firstUse.size());
  for (const auto& [name, id] : decoded.names) EXPECT_EQ(firstUse.at(name), id) << name;
  ASSERT_EQ(decoded.records.size(), lastFinished.size());
  OpenFile open;
  for (const auto& [key, content] : lastFinished) {
    const auto stream = open.file->OpenStream(key.second.c_str(), key.first);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(*stream), content);
  }
}

// Names of every length a name may have, among others: the longest ones
// fill whole blocks of the writer's and reader's tables.
TEST(CodeFile, NamesOfEveryLengthRoundTrip) {
  Sandbox box;
  std::vector<std::string> names = {"", std::string(0xFFFF, 'a'), std::string(0xFFFF, 'b'), std::string(0xFFFE, 'c')};
  for (int i = 0; i < 200; ++i)
    names.push_back(std::string(static_cast<std::size_t>(i * 331 % 5000), 'd') + "x" + std::to_string(i));
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    for (const std::string& name : names) PutAll(*file.CreateStream(name.c_str(), 0, CF_Raw), name.substr(0, 40));
    EXPECT_EQ(ErrorOf([&] { file.CreateStream(std::string(0x10000, 'e').c_str(), 0, CF_Raw); }),
              kvl::OLE_ErrorInvalidName);
  });
  OpenFile open;
  for (const std::string& name : names) {
    const auto stream = open.file->OpenStream(name.c_str(), 0);
    ASSERT_NE(stream, nullptr) << name.size();
    EXPECT_EQ(ReadAll(*stream), name.substr(0, 40));
  }
  EXPECT_EQ(Streams(*open.file).size(), names.size());
}

// The name table is checked against its order as it is read: names of
// any bytes (high ones count as signed) and of every length, hashed in
// batches of mixed lengths and in batches of long names of about one
// length, read back as they were written.
TEST(CodeFile, NamesOfAnyBytesAreCheckedInTheirOrder) {
  Sandbox box;
  std::mt19937 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < 1200; ++i) {
    std::string name = std::to_string(i) + ":";
    const std::size_t length = i < 600 ? random() % 90 : 40 + random() % 9;
    for (std::size_t k = 0; k < length; ++k) name += static_cast<char>(3 + random() % 253);
    names.push_back(name);
  }
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    for (const std::string& name : names) PutAll(*file.CreateStream(name.c_str(), 0, CF_Raw), name);
  });
  OpenFile open;
  for (const std::string& name : names) {
    const auto stream = open.file->OpenStream(name.c_str(), 0);
    ASSERT_NE(stream, nullptr) << name.size();
    EXPECT_EQ(ReadAll(*stream), name);
  }
}

// A question about the ends of the names is never answered "no" for an
// ending a name has, under any index, and a long ending no name has is
// told absent; an ending too short for the filter, or a folder table's,
// may be anywhere.
TEST(CodeFile, NameEndingsAbsentEverywhereAreTold) {
  Sandbox box;
  const std::vector<std::string> names = {"abcd\x01" "first field", "abcd\x01" "fa", "abcd\x02",
                                          "x\x01" "under index one"};
  WriteCodeFile(false, [&](CF_OutStorage& file) {
    for (const std::string& name : names) {
      PutAll(*file.CreateStream(name.c_str(), name == names.back() ? 1 : 0, CF_Raw), name);
    }
  });
  OpenFile open;
  for (const char* const text : {"\x01" "first field", "first field", "\x01" "fa", "\x01" "under index one",
                                 "abcd\x02", "\x02", "", "fa", "d\x01" "fa"}) {
    EXPECT_TRUE(open.file->MayHoldNameEnding(text)) << text;
  }
  for (const char* const text : {"\x01" "second field", "\x01" "!1:Multibytes", "abcd\x01" "first field!"}) {
    EXPECT_FALSE(open.file->MayHoldNameEnding(text)) << text;
  }
}

// A name of another's length and code-file hash that differs only in its
// first bytes, which the stored name shares with names beside it, is not
// taken for it; each of the two is found when stored.
TEST(CodeFile, NamesOfOneHashAreToldApartByTheirFirstBytes) {
  // A tail after each of two names of one hash keeps the hashes equal.
  const auto [first, second] = NamesOfOneHash();
  ASSERT_FALSE(first.empty());
  // Many names without folder markers, so that a filter of names cannot
  // tell the absent one.
  std::vector<std::string> others;
  for (int i = 0; i < 300; ++i) others.push_back("other" + std::to_string(i));
  for (const auto& [stored, absent] : {std::pair(first, second), std::pair(second, first)}) {
    Sandbox box;
    const std::string head = stored + "-tail-two";
    const std::string name = stored + "-tail-one";
    WriteCodeFile(false, [&](CF_OutStorage& file) {
      for (const std::string& each : {head, name}) PutAll(*file.CreateStream(each.c_str(), 0, CF_Raw), each);
      for (const std::string& other : others) PutAll(*file.CreateStream(other.c_str(), 0, CF_Raw), other);
    });
    OpenFile open;
    EXPECT_EQ(open.file->OpenStream((absent + "-tail-one").c_str(), 0), nullptr) << stored;
    for (const std::string& each : {head, name}) {
      const auto stream = open.file->OpenStream(each.c_str(), 0);
      ASSERT_NE(stream, nullptr) << each;
      EXPECT_EQ(ReadAll(*stream), each);
    }
  }
}

TEST(CodeFile, OneNameEntryServesEveryIndex) {
  Sandbox box;
  WriteCodeFile(false, [](CF_OutStorage& file) {
    for (const std::int32_t index : {2, 0, 1}) {
      file.CreateStream("x", index, CF_Raw);
      file.CreateStream("y", index, CF_Raw);
    }
    file.CreateStream("negative", -1, CF_Raw);
  });
  const Decoded decoded = Decode(RawStream(kCode));
  ASSERT_EQ(decoded.names.size(), 3u);
  std::vector<std::pair<std::int32_t, std::string>> order;
  for (const auto& record : decoded.records) order.emplace_back(record.index, decoded.nameOf.at(record.nameId));
  const std::vector<std::pair<std::int32_t, std::string>> expected = {{-1, "negative"}, {0, "x"}, {0, "y"}, {1, "x"},
                                                                      {1, "y"},         {2, "x"}, {2, "y"}};
  EXPECT_EQ(order, expected);

  OpenFile open;
  EXPECT_EQ(open.file->OpenStream("x", 3), nullptr);
  EXPECT_EQ(open.file->OpenStream("z", 0), nullptr);
  EXPECT_NE(open.file->OpenStream("negative", -1), nullptr);
}

// The summary set as a completed code file writes it: the version
// properties, byte for byte, and the caller's own properties beside them.
TEST(CodeFile, SummarySetCarriesTheVersion) {
  Sandbox box;
  WriteCodeFile(false, [](CF_OutStorage&) {});
  const std::string expected = U16(0xFFFE) + U16(0) + U32(0x00020004) + std::string(16, '\0') + U32(1) +
                               std::string(16, '\0') + U32(48) + U32(40) + U32(2) + U32(3000) + U32(24) + U32(3001) +
                               U32(32) + U32(18) + U32(1) + U32(18) + U32(1);
  EXPECT_EQ(RawStream(kSummary), expected);
  EXPECT_EQ(RawStream(kCode), U32(0) + U32(8) + U32(0));

  WriteCodeFile(false, [](CF_OutStorage& file) { file.SetProperty(7, kvl::Variant("mine")); });
  OpenFile open;
  EXPECT_TRUE(open.file->GetProperty(3000) == std::uint16_t{1});
  EXPECT_TRUE(open.file->GetProperty(3001) == std::uint16_t{1});
  EXPECT_TRUE(open.file->GetProperty(7) == kvl::Variant("mine"));
  EXPECT_EQ(open.file->GetProperty(8).Type(), kvl::VariantType::Empty);
}

std::string SummaryWith(std::initializer_list<std::pair<std::int32_t, std::uint16_t>> properties) {
  Sandbox box;
  kvl::PropertySet set(kSummary);
  for (const auto& [id, value] : properties) set += kvl::Property(id, kvl::Variant(value));
  set.Put(kvl::OLEStorage("C:\\s.kvl", kvl::CD_OpenCreate));
  kvl::OLEStream stream(kvl::OLEStorage("C:\\s.kvl", kvl::CD_OpenRead), kSummary, kvl::CD_OpenRead);
  return ReadAll(stream);
}

TEST(CodeFile, VersionsOutOfRangeAreRefused) {
  std::string code;
  {
    Sandbox box;
    WriteCodeFile(false, [](CF_OutStorage& file) { PutAll(*file.CreateStream("s", 0, CF_Raw), "data"); });
    code = RawStream(kCode);
  }
  const struct {
    const char* what;
    std::string summary;
    int error;
  } cases[] = {
      {"version 2", SummaryWith({{3001, 2}, {3000, 1}}), kvl::CF_ErrorVersion},
      {"layout 2", SummaryWith({{3001, 1}, {3000, 2}}), kvl::CF_ErrorVersion},
      {"version 1", SummaryWith({{3001, 1}, {3000, 1}}), 0},
      {"layout unchecked without version", SummaryWith({{3000, 9}}), 0},
  };
  for (const auto& c : cases) {
    Sandbox box;
    WriteRaw(code, c.summary);
    EXPECT_EQ(ErrorOf([] { OpenFile open; }), c.error) << c.what;
  }
}

// A file of the older layout: names in the records, no name table, the
// layout property absent.
TEST(CodeFile, OlderLayoutIsRead) {
  Sandbox box;
  // Body: "hello" (raw) at 8, its piece list at 13; "bye" at 25, its list
  // at 28.
  std::string code = U32(3) + U32(0) + "hello" + U32(1) + U32(8) + U32(5) + "bye" + U32(1) + U32(25) + U32(3);
  const auto record = [](const std::string& name, std::int32_t index, std::uint32_t list) {
    return std::string(1, static_cast<char>(name.size())) + name + U32(static_cast<std::uint32_t>(index)) +
           std::string(1, '\0') + U32(list);
  };
  const std::uint32_t directory = static_cast<std::uint32_t>(code.size());
  code += record("greeting", 0, 13) + record("farewell", 0, 28) + record("greeting", 1, 28);
  code.replace(4, 4, U32(directory));
  WriteRaw(code, SummaryWith({{3001, 1}}));

  OpenFile open;
  EXPECT_EQ(ReadAll(*open.file->OpenStream("greeting", 0)), "hello");
  EXPECT_EQ(ReadAll(*open.file->OpenStream("farewell", 0)), "bye");
  EXPECT_EQ(ReadAll(*open.file->OpenStream("greeting", 1)), "bye");
  struct Collect final : kvl::CF_EnumerableInStorage::IdentifierReceiver {
    bool Receive(const char* name, std::int32_t index) override {
      keys.push_back(std::string(name) + std::to_string(index));
      return keys.size() < 2;
    }
    std::vector<std::string> keys;
  } collect;
  // Ids by first appearance; the receiver stops after two.
  EXPECT_FALSE(open.file->EnumerateStreams(collect));
  EXPECT_EQ(collect.keys, (std::vector<std::string>{"greeting0", "farewell0"}));
}

// Nothing follows the records in the older layout.
TEST(CodeFile, OlderLayoutEndsWithItsRecords) {
  Sandbox box;
  std::string code = U32(1) + U32(0) + "hello" + U32(1) + U32(8) + U32(5);
  const std::uint32_t directory = static_cast<std::uint32_t>(code.size());
  code += std::string(1, '\x01') + "g" + U32(0) + std::string(1, '\0') + U32(13);
  code.replace(4, 4, U32(directory));
  for (const auto& [tail, error] : {std::pair{"", 0}, std::pair{"x", kvl::CF_ErrorShortRead}}) {
    WriteRaw(code + tail, SummaryWith({{3001, 1}}));
    EXPECT_EQ(ErrorOf([] { OpenFile open; }), error) << '"' << tail << '"';
  }
}

TEST(CodeFile, RenamingMovesAnOpenStreamOnly) {
  Sandbox box;
  WriteCodeFile(false, [](CF_OutStorage& file) {
    const auto stream = file.CreateStream("old", 1, CF_Raw);
    EXPECT_EQ(file.RenameStream("old", 2, "new", 5), nullptr);
    EXPECT_EQ(file.RenameStream("unknown", 1, "new", 5), nullptr);
    EXPECT_EQ(file.RenameStream("old", 1, "new", 5), stream.get());
    PutAll(*stream, "renamed");
    stream->Finish();
    // Finished: no longer open, so nothing to rename.
    EXPECT_EQ(file.RenameStream("new", 5, "newer", 6), nullptr);
    // The last stream finished under a key is the one recorded.
    PutAll(*file.CreateStream("twice", 0, CF_Raw), "first");
    PutAll(*file.CreateStream("twice", 0, CF_Raw), "second");
  });
  const Decoded decoded = Decode(RawStream(kCode));
  EXPECT_EQ(decoded.names.size(), 2u);  // "old" named no recorded stream
  EXPECT_EQ(ReadStream("new", 5), "renamed");
  EXPECT_EQ(ReadStream("twice", 0), "second");
  OpenFile open;
  EXPECT_EQ(open.file->OpenStream("old", 1), nullptr);
}

// Streams that outlive their code file are cut off from it, never left
// pointing at what it freed.
TEST(CodeFile, StreamsOutlivingTheirCodeFileAreCutOff) {
  Sandbox box;
  std::unique_ptr<kvl::CF_OutStream> late;
  std::unique_ptr<kvl::CF_OutStream> unfinished;
  {
    const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
    const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
    auto file = kvl::CreateCodeFile(text, true);
    late = file->CreateStream("late", 0, CF_Automatic);
    PutAll(*late, "still open at completion");
    file->Finish();
    EXPECT_EQ(ErrorOf([&] { file->CreateStream("after", 0, CF_Raw); }), kvl::OLE_ErrorReverted);
    file->Finish();  // once is enough
    EXPECT_EQ(ErrorOf([&] { PutAll(*late, "more"); }), kvl::OLE_ErrorReverted);
    late->Finish();  // finished by the file already

    // A code file that goes while an exception unwinds completes nothing
    // and leaves its open streams unusable.
    try {
      auto second = kvl::CreateCodeFile(kvl::OLEStorage(root, u"Other", kvl::CD_OpenCreate), false);
      unfinished = second->CreateStream("x", 0, CF_Raw);
      throw std::runtime_error("export failed");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_EQ(ErrorOf([&] { PutAll(*unfinished, "x"); }), kvl::OLE_ErrorReverted);
  EXPECT_EQ(ErrorOf([&] { unfinished->Finish(); }), kvl::OLE_ErrorReverted);
  unfinished.reset();
  late.reset();
  EXPECT_EQ(ReadStream("late", 0), "still open at completion");

  std::unique_ptr<kvl::CF_InStream> reading;
  {
    OpenFile open;
    reading = open.file->OpenStream("late", 0);
  }
  char byte;
  EXPECT_EQ(ErrorOf([&] { reading->GetData(&byte, 1); }), kvl::OLE_ErrorReverted);
}

// A full disk at the final writes is raised by Finish, and reported by a
// destructor that has to do the writing itself.
TEST(CodeFile, FailedFinalWriteIsRaised) {
  Sandbox box;
  const std::string data = Noise(300000);
  {
    const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
    const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
    auto file = kvl::CreateCodeFile(text, false);
    PutAll(*file->CreateStream("big", 0, CF_Raw), data);
    // The data are in the file; the summary set, the directory and the
    // header are not.
    const storage_test::FileSizeCap cap(std::filesystem::file_size(box.Native(kPath)));
    EXPECT_EQ(ErrorOf([&] { file->Finish(); }), kvl::OLE_ErrorMediumFull);
    EXPECT_EQ(ErrorOf([&] { file->Finish(); }), kvl::OLE_ErrorReverted);
  }

  static std::vector<int> warnings;
  warnings.clear();
  kvl::SetWarningMessenger([](const kvl::FilterException& report) { warnings.push_back(report.Id()); });
  {
    const kvl::OLEStorage root("C:\\d.kvl", kvl::CD_OpenCreate);
    const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
    auto file = kvl::CreateCodeFile(text, false);
    PutAll(*file->CreateStream("big", 0, CF_Raw), data);
    const storage_test::FileSizeCap cap(std::filesystem::file_size(box.Native("C:\\d.kvl")));
    file.reset();
  }
  kvl::SetWarningMessenger(nullptr);
  EXPECT_EQ(warnings, std::vector<int>{kvl::OLE_ErrorMediumFull});
}

// A full disk or a write fault, injected where the compound-file layer
// writes, at the code file's final writes and at the completion of the
// compound file: each reaches the caller, the first time and every time
// after, and the file is left without a header.
TEST(CodeFile, InjectedFailuresOfTheFinalWritesAreRaised) {
  const struct {
    DWORD error;
    int number;
  } failures[] = {{ERROR_DISK_FULL, kvl::OLE_ErrorMediumFull}, {ERROR_WRITE_FAULT, kvl::OLE_ErrorWriteFault}};
  for (const auto& failure : failures) {
    for (const bool atCompletion : {false, true}) {
      SCOPED_TRACE(std::to_string(failure.number) + (atCompletion ? " at the completion" : " at the code file"));
      Sandbox box;
      {
        const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
        const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
        auto file = kvl::CreateCodeFile(text, true);
        PutAll(*file->CreateStream("big", 0, CF_Raw), Noise(300000));
        if (atCompletion) file->Finish();
        xtplatform::GetHooks().FailNext(xtplatform::FileOp::StorageWrite, 1, failure.error);
        if (!atCompletion) {
          EXPECT_EQ(ErrorOf([&] { file->Finish(); }), failure.number);
          EXPECT_EQ(ErrorOf([&] { file->Finish(); }), kvl::OLE_ErrorReverted);
        }
        EXPECT_EQ(ErrorOf([&] { root.Commit(); }), failure.number);
        EXPECT_EQ(ErrorOf([&] { text.Commit(); }), failure.number);
      }
      EXPECT_EQ(ErrorOf([] { kvl::OLEStorage(kPath, kvl::CD_OpenRead); }), kvl::OLE_ErrorOldFormat);
    }
  }
  // Without a failure, a commit completes the file while it is still held.
  Sandbox box;
  const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
  const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
  auto file = kvl::CreateCodeFile(text, true);
  PutAll(*file->CreateStream("s", 0, CF_Automatic), "committed while held");
  file->Finish();
  root.Commit();
  EXPECT_EQ(ReadStream("s", 0), "committed while held");
}

}  // namespace
