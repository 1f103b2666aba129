// The string pool: dense ids in order of interning, look-ups both ways, the
// stored form in text order, and ids that survive a round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "code_file_test_support.h"
#include "kvl/code_folder.h"
#include "kvl/records.h"
#include "kvl/strings_map.h"
#include "records_test_support.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using namespace records_test;
using testing_support::Sandbox;

// Every text of the pool with its id.
std::map<std::u16string, std::int32_t> EntriesOf(const kvl::KVL_StringsMap& pool) {
  std::map<std::u16string, std::int32_t> entries;
  for (std::int32_t id = 0; static_cast<std::size_t>(id) < pool.size(); ++id) entries.emplace(pool.Text(id), id);
  return entries;
}

TEST(StringsMap, IdsAreDenseInOrderOfInterning) {
  kvl::KVL_StringsMap pool;
  EXPECT_EQ(pool[u"a"], 0);
  EXPECT_EQ(pool[u"b"], 1);
  EXPECT_EQ(pool[u"a"], 0);
  EXPECT_EQ(pool[static_cast<const char16_t*>(nullptr)], 2);  // the empty text
  EXPECT_EQ(pool[u""], 2);
  EXPECT_EQ(pool.find(u"never"), -1);
  EXPECT_EQ(pool.find(u"b"), 1);
  EXPECT_EQ(pool.size(), 3u);
  EXPECT_EQ(pool[-1], nullptr);
  EXPECT_EQ(pool[3], nullptr);
  EXPECT_EQ(std::u16string(pool[1]), u"b");
  EXPECT_EQ(std::u16string(pool[2]), u"");
}

TEST(StringsMap, StoredInTextOrderWithTheirIds) {
  Sandbox box;
  WriteFolder(false, [](kvl::KVL_OutFolder2& root) {
    kvl::KVL_StringsMap_Out pool;
    pool[u"b"];
    pool[u"a"];
    pool.Store(root, "StringsMap{}");
  });
  EXPECT_EQ(Hex(StoredBytes("\x01" "0\x01m_Ref")), "06 00 01 00 00 00 00 00 00 00");
  EXPECT_EQ(Hex(StoredBytes("\x01" "0\x01m_String")), "0B 00 01 00 61 00 01 00 62 00");
}

TEST(StringsMap, IdsSurviveARoundTrip) {
  Sandbox box;
  constexpr int kCount = 5000;
  std::vector<std::u16string> texts;
  for (int i = 0; i < kCount; ++i) texts.push_back(u"text " + std::u16string(1, static_cast<char16_t>(0x4E00 + (i * 7919) % 5000)) + u"#" + std::u16string(static_cast<std::size_t>(i % 7), u'x'));
  std::map<std::u16string, std::int32_t> written;
  WriteFolder(false, [&](kvl::KVL_OutFolder2& root) {
    kvl::KVL_StringsMap_Out pool;
    for (const auto& text : texts) pool[text.c_str()];
    written = EntriesOf(pool);
    pool.Store(root, "StringsMap{}");
  });

  const auto root = ReadFolder();
  kvl::KVL_StringsMap_In pool;
  ASSERT_TRUE(pool.Restore(*root, "StringsMap{}"));
  EXPECT_EQ(EntriesOf(pool), written);
  for (const auto& [text, id] : written) {
    ASSERT_NE(pool[id], nullptr);
    EXPECT_EQ(pool[id], text);
  }
  // The next new text continues the ids.
  const auto next = static_cast<std::int32_t>(written.size());
  EXPECT_EQ(pool[u"new text"], next);
  EXPECT_EQ(std::u16string(pool[next]), u"new text");
  EXPECT_FALSE(pool.Restore(*root, "absent"));
}

// Stored texts end at their first NUL; a restore overwrites the id of a text
// already held, a text held and not stored follows the stored ones, and a
// new text never takes an id a restored one has.
TEST(StringsMap, RestoreTakesStoredIdsOverHeldOnes) {
  Sandbox box;
  WriteFolder(false, [](kvl::KVL_OutFolder2& root) {
    const auto bundle = root.CreateBundle(kvl::KVL_NumberedString(), "pool", 0);
    bundle->Put(kvl::KVL_NumberedString_Out(0, std::u16string(u"cut\0here", 8)));
    bundle->Put(kvl::KVL_NumberedString_Out(1, u"held"));
  });
  const auto root = ReadFolder();
  kvl::KVL_StringsMap_In pool;
  pool[u"held"];
  pool[u"only held"];
  ASSERT_TRUE(pool.Restore(*root, "pool"));
  EXPECT_EQ(pool.find(u"cut"), 0);
  EXPECT_EQ(pool.find(u"held"), 1);
  EXPECT_EQ(pool.find(u"only held"), 2);
  EXPECT_EQ(std::u16string(pool[0]), u"cut");
  EXPECT_EQ(std::u16string(pool[1]), u"held");
  EXPECT_EQ(pool[u"fresh"], 3);
}

// Short texts are found again under their own ids, however many share a
// place in the pool's memory of them, and after a restore under the ids the
// restore gave them.
TEST(StringsMap, ShortTextsKeepTheirIds) {
  kvl::KVL_StringsMap_In pool;
  std::vector<std::u16string> texts = {u"", u"0", u"on", u"off", std::u16string(1, u'\0'), std::u16string(u"a\0", 2)};
  for (int k = 0; k < 3000; ++k) {
    const std::string digits = std::to_string(k % 1000) + (k < 1000 ? "" : k < 2000 ? "x" : "\xE9");
    texts.emplace_back(digits.begin(), digits.end());
  }
  std::vector<std::int32_t> ids;
  for (const std::u16string& text : texts) ids.push_back(pool.Intern(text));
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      ASSERT_EQ(pool.Intern(texts[k]), ids[k]) << k;
      ASSERT_EQ(pool.Text(ids[k]), texts[k]) << k;
    }
  }
  EXPECT_EQ(pool.size(), texts.size() - 1);  // "0" is there twice

  Sandbox box;
  WriteFolder(false, [](kvl::KVL_OutFolder2& root) {
    const auto bundle = root.CreateBundle(kvl::KVL_NumberedString(), "pool", 0);
    bundle->Put(kvl::KVL_NumberedString_Out(0, u"on"));
    bundle->Put(kvl::KVL_NumberedString_Out(1, u"0"));
  });
  ASSERT_TRUE(pool.Restore(*ReadFolder(), "pool"));
  EXPECT_EQ(pool.Intern(u"on"), 0);
  EXPECT_EQ(pool.Intern(u"0"), 1);
  EXPECT_EQ(pool.Text(pool.Intern(u"off")), u"off");
}

// A text is found by what it holds, whatever the pool answered last for
// the same memory: a caller's buffer written over, a text held only as the
// start of a longer one (or of one with a NUL in it), and ids a restore has
// changed.
TEST(StringsMap, TextsAreFoundByWhatTheyHoldWhereverTheyLie) {
  kvl::KVL_StringsMap_In pool;
  pool.Intern(u"align");
  pool.Intern(std::u16string_view(u"ab\0c", 4));
  pool.Intern(u"aligned");
  char16_t buffer[16] = {};
  const auto findIn = [&](std::u16string_view text) {
    std::fill(std::begin(buffer), std::end(buffer), u'\0');
    std::copy(text.begin(), text.end(), buffer);
    return pool.find(buffer);
  };
  const struct {
    std::u16string_view text;
    std::int32_t id;
  } cases[] = {
      {u"align", 0}, {u"alig", -1}, {u"align", 0}, {u"aligned", 2}, {u"aligns", -1},
      {u"ab", -1},   {u"", -1},     {u"align", 0}, {u"b", -1},      {u"aligned", 2},
  };
  for (const auto& c : cases) {
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(findIn(c.text), c.id) << std::string(c.text.begin(), c.text.end());
    }
  }

  Sandbox box;
  WriteFolder(false, [](kvl::KVL_OutFolder2& root) {
    const auto bundle = root.CreateBundle(kvl::KVL_NumberedString(), "pool", 0);
    bundle->Put(kvl::KVL_NumberedString_Out(0, u"aligned"));
    bundle->Put(kvl::KVL_NumberedString_Out(1, u"align"));
  });
  EXPECT_EQ(findIn(u"align"), 0);
  ASSERT_TRUE(pool.Restore(*ReadFolder(), "pool"));
  EXPECT_EQ(pool.find(buffer), 1);
  EXPECT_EQ(findIn(u"aligned"), 0);
}

// A stored pool holds each text once under the ids 0 to its size - 1: any
// other is damage, since it gives an id two texts or a text none.
TEST(StringsMap, PoolsWhoseIdsOrTextsRepeatOrSkipAreDamage) {
  using Records = std::vector<std::pair<std::int32_t, std::u16string>>;
  const struct {
    const char* what;
    Records records;
    int error;
  } cases[] = {
      {"whole", {{1, u"b"}, {0, u"a"}}, 0},
      {"empty", {}, 0},
      {"an id skipped", {{0, u"a"}, {2, u"b"}}, kvl::CF_ErrorShortRead},
      {"an id twice", {{1, u"a"}, {1, u"b"}}, kvl::CF_ErrorShortRead},
      {"a negative id", {{-1, u"a"}, {0, u"b"}}, kvl::CF_ErrorShortRead},
      {"a text twice", {{0, u"a"}, {1, u"a"}}, kvl::CF_ErrorShortRead},
      {"a text twice up to its NUL", {{0, u"a"}, {1, std::u16string(u"a\0b", 3)}}, kvl::CF_ErrorShortRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    WriteFolder(false, [&](kvl::KVL_OutFolder2& root) {
      const auto bundle = root.CreateBundle(kvl::KVL_NumberedString(), "pool", 0);
      for (const auto& [id, text] : c.records) bundle->Put(kvl::KVL_NumberedString_Out(id, text));
    });
    const auto root = ReadFolder();
    kvl::KVL_StringsMap_In pool;
    pool[u"held"];
    EXPECT_EQ(storage_test::ErrorOf([&] { pool.Restore(*root, "pool"); }), c.error);
    // Damage leaves the pool as it was.
    if (c.error != 0) EXPECT_EQ(EntriesOf(pool), (std::map<std::u16string, std::int32_t>{{u"held", 0}}));
  }
}

// The pool's columns as the code file holds them: the type code, then the
// ids, or each text's count of units and its units.
std::string Ids(const std::vector<std::int32_t>& ids) {
  std::string bytes = cf_test::U16(6);
  for (const std::int32_t id : ids) bytes += cf_test::U32(static_cast<std::uint32_t>(id));
  return bytes;
}
std::string Texts(const std::vector<std::u16string>& texts) {
  std::string bytes = cf_test::U16(11);
  for (const std::u16string& text : texts) {
    bytes += cf_test::U16(static_cast<std::uint16_t>(text.size()));
    for (const char16_t unit : text) bytes += cf_test::U16(unit);
  }
  return bytes;
}

// A pool is read column by column at once where it can be; whatever its
// columns hold, it ends as the record-by-record read of its bundle leaves
// it, damage reported by the same number.
TEST(StringsMap, ColumnsReadAtOnceGiveWhatTheRecordsGive) {
  std::vector<std::int32_t> manyIds;
  std::vector<std::u16string> manyTexts;
  for (std::int32_t i = 0; i < 20000; ++i) {
    manyIds.push_back(19999 - i);
    manyTexts.push_back(u"text " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                        std::u16string(1, static_cast<char16_t>(0x100 + i / 26)));
  }
  const std::string none = "absent";
  const struct {
    const char* what;
    std::string ids;
    std::string texts;
    int error;
  } cases[] = {
      {"whole", Ids({1, 0}), Texts({u"b", u"a"}), 0},
      {"empty", Ids({}), Texts({}), 0},
      {"many, past a read's first part", Ids(manyIds), Texts(manyTexts), 0},
      {"texts up to their NUL", Ids({0, 1}), Texts({std::u16string(u"a\0b", 3), u"b"}), 0},
      {"a cut id after the records", Ids({0}) + "\x01\x00", Texts({u"a"}), 0},
      {"a cut text after the records", Ids({0}), Texts({u"a"}) + cf_test::U16(3) + cf_test::U16(u'x'), 0},
      {"a lone byte after the texts", Ids({0}), Texts({u"a"}) + "x", 0},
      {"no texts", Ids({0}), none, 0},
      {"texts of another type", Ids({0}), Ids({7}), 0},
      {"no ids", none, Texts({u"a"}), 0},
      {"an id past the texts", Ids({0, 1}), Texts({u"a"}), kvl::CF_ErrorShortRead},
      {"a text past the ids", Ids({0}), Texts({u"a", u"b"}), kvl::CF_ErrorShortRead},
      {"an id twice", Ids({0, 0}), Texts({u"a", u"b"}), kvl::CF_ErrorShortRead},
      {"a text twice", Ids({0, 1}), Texts({u"a", u"a"}), kvl::CF_ErrorShortRead},
  };
  for (const auto& c : cases) {
    for (const kvl::CF_CompressionMode mode : {kvl::CF_Raw, kvl::CF_Deflated}) {
      SCOPED_TRACE(std::string(c.what) + (mode == kvl::CF_Raw ? ", raw" : ", deflated"));
      Sandbox box;
      cf_test::WriteCodeFile(mode == kvl::CF_Deflated, [&](kvl::CF_OutStorage& file) {
        const auto root = kvl::CreateCodeFolder(file);
        const auto pool = root->CreateFolder("pool", 0);
        if (c.ids != none) cf_test::PutAll(*pool->CreateStream("m_Ref", 0, mode), c.ids);
        if (c.texts != none) cf_test::PutAll(*pool->CreateStream("m_String", 0, mode), c.texts);
        pool->Finish();
        root->Finish();
      });
      const auto root = ReadFolder();
      kvl::KVL_StringsMap_In whole;
      kvl::KVL_StringsMap_In records;
      whole[u"held"];
      records[u"held"];
      bool restored = false;
      bool recordsRestored = false;
      EXPECT_EQ(storage_test::ErrorOf([&] { restored = whole.Restore(*root, "pool"); }), c.error);
      EXPECT_EQ(storage_test::ErrorOf(
                    [&] { recordsRestored = root->ProcessBundle(records, kvl::KVL_NumberedString(), "pool", 0); }),
                c.error);
      EXPECT_EQ(restored, recordsRestored);
      EXPECT_EQ(EntriesOf(whole), EntriesOf(records));
    }
  }
}

}  // namespace
