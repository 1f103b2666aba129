// Bundles: records stored column by column, as stored bytes and in long
// round trips; columns that do not match their records are left out (a bad
// key column makes the bundle absent), and uneven columns are damage.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "code_file_test_support.h"
#include "kvl/attrs_set.h"
#include "kvl/kvl_folder.h"
#include "kvl/records.h"
#include "kvl/strings_map.h"
#include "kvl/code_file.h"
#include "records_test_support.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using namespace records_test;
using kvl::KVL_Handle;
using kvl::KVL_OutFolder2;
using testing_support::Sandbox;

// A set's own pairs, name id to value id.
std::map<std::int32_t, std::int32_t> PairsOf(const kvl::KVL_AttrsSet& set) {
  std::map<std::int32_t, std::int32_t> pairs;
  for (const auto& [name, value] : set.Pairs()) pairs.emplace(name, value);
  return pairs;
}

TEST(Bundles, RecordsAreStoredColumnByColumn) {
  Sandbox box;
  WriteFolder(false, [](KVL_OutFolder2& root) {
    const auto bundle = root.CreateBundle(kvl::KVL_Attr_Rec(), "Attrs{}", 0);
    bundle->Put(kvl::KVL_Attr_Rec_Out(kvl::CF_Attr{5, 6}));
    bundle->Put(kvl::KVL_Attr_Rec_Out(kvl::CF_Attr{7, 8}));
  });
  // The bundle is the root's first sub-folder: prefix 0x01 '0'.
  EXPECT_EQ(Hex(StoredBytes("\x01"
                            "0\x01m_NameRef")),
            "06 00 05 00 00 00 07 00 00 00");
  EXPECT_EQ(Hex(StoredBytes("\x01"
                            "0\x01m_ValueRef")),
            "06 00 06 00 00 00 08 00 00 00");

  const auto root = ReadFolder();
  const auto bundle = root->OpenBundle(kvl::KVL_Attr_Rec(), "Attrs{}", 0);
  ASSERT_TRUE(bundle);
  kvl::KVL_Attr_Rec_In record;
  ASSERT_TRUE(bundle->Get(record));
  EXPECT_EQ(record.m_NameRef, 5);
  EXPECT_EQ(record.m_ValueRef, 6);
  ASSERT_TRUE(bundle->Get(record));
  EXPECT_EQ(record.m_NameRef, 7);
  EXPECT_EQ(record.m_ValueRef, 8);
  EXPECT_FALSE(bundle->Get(record));
  EXPECT_FALSE(bundle->Get(record));
}

// A bundle is a sub-folder: a folder whose table names none, as a bundle's
// own or one of fields alone, says so, and a reader may leave out asking it
// for a set, which it would not find.
TEST(Bundles, AFolderWithoutSubFoldersSaysItHoldsNone) {
  Sandbox box;
  WriteFolder(false, [](KVL_OutFolder2& root) {
    const std::int32_t ref = 3;
    root.WriteField(typeid(std::int32_t), "StyleRef", 0, &ref, 1);
    root.CreateBundle(kvl::KVL_Attr_Rec(), "Attrs{}", 0)->Put(kvl::KVL_Attr_Rec_Out(kvl::CF_Attr{5, 6}));
    root.CreateFolder("fields", 0)->WriteField(typeid(std::int32_t), "StyleRef", 0, &ref, 1);
    root.CreateFolder("empty", 0);
  });
  const auto root = ReadFolder();
  EXPECT_TRUE(root->MayHoldFolders());
  for (const char* name : {"Attrs{}", "fields", "empty"}) {
    SCOPED_TRACE(name);
    const auto folder = root->OpenFolder(name, 0);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->MayHoldFolders());
    kvl::KVL_AttrsSet_In set;
    EXPECT_FALSE(set.Restore(*folder, "Attrs{}"));
  }
}

// Two bundles written at the same time, thousands of records across many
// blocks and pieces, raw and compressed.
TEST(Bundles, ManyRecordsOfSeveralColumnsRoundTrip) {
  constexpr int kCount = 3000;
  for (const bool compress : {false, true}) {
    Sandbox box;
    WriteFolder(compress, [](KVL_OutFolder2& root) {
      const auto points = root.CreateBundle(kvl::KVL_RefPoint_Rec(), "!1:RefPoints{}", 4);
      const auto strings = root.CreateFolder("deeper", 0)->CreateBundle(kvl::KVL_NumberedString(), "StringsMap{}", 0);
      for (int i = 0; i < kCount; ++i) {
        points->Put(kvl::KVL_RefPoint_Rec_Out(kvl::CF_RefPoint{i, -i, i * 7}));
        strings->Put(kvl::KVL_NumberedString_Out(i, std::u16string(static_cast<std::size_t>(i % 50), u'\u00E9')));
      }
    });
    const auto root = ReadFolder();
    const auto points = root->OpenBundle(kvl::KVL_RefPoint_Rec(), "!1:RefPoints{}", 4);
    const auto deeper = root->OpenFolder("deeper", 0);
    ASSERT_TRUE(points && deeper);
    const auto strings = deeper->OpenBundle(kvl::KVL_NumberedString(), "StringsMap{}", 0);
    ASSERT_TRUE(strings);
    kvl::KVL_RefPoint_Rec_In point;
    kvl::KVL_NumberedString_In string;
    for (int i = 0; i < kCount; ++i) {
      ASSERT_TRUE(points->Get(point)) << i;
      ASSERT_TRUE(strings->Get(string)) << i;
      EXPECT_EQ(point.m_ObjectFolderID, i);
      EXPECT_EQ(point.m_ObjectTypeRef, -i);
      EXPECT_EQ(point.m_RefTypeRef, i * 7);
      EXPECT_EQ(string.m_Ref, i);
      EXPECT_EQ(string.m_String, std::u16string(static_cast<std::size_t>(i % 50), u'\u00E9'));
    }
    EXPECT_FALSE(points->Get(point));
    EXPECT_FALSE(strings->Get(string));
  }
}

TEST(Bundles, RecordsStartWithDefinedValuesAndListTheirFields) {
  const kvl::KVL_Attr_Rec_In attr;
  EXPECT_EQ(attr.m_NameRef, -1);
  EXPECT_EQ(attr.m_ValueRef, -1);
  const kvl::KVL_NumberedString_In string;
  EXPECT_EQ(string.m_Ref, -1);
  EXPECT_TRUE(string.m_String.empty());
  const kvl::KVL_RefPoint_Rec_Out point;
  EXPECT_EQ(point.m_ObjectFolderID, 0);
  EXPECT_EQ(point.m_RefTypeRef, -1);

  kvl::KVL_FieldsList list;
  kvl::KVL_NumberedString().EnumFields(list);
  kvl::KVL_Attr_Rec().EnumFields(list);  // the same indexes: the first report stays
  ASSERT_EQ(list.Fields().size(), 2u);
  EXPECT_EQ(list.Fields().at(0).name, "m_Ref");
  EXPECT_EQ(*list.Fields().at(1).type, typeid(std::u16string));

  kvl::KVL_FieldsList placeHolder;
  kvl::KVL_PlaceHolder_Rec().EnumFields(placeHolder);
  ASSERT_EQ(placeHolder.Fields().size(), 2u);
  EXPECT_EQ(placeHolder.Fields().at(1).name, "m_ObjectTypeRef");
}

// Bundles whose columns do not match the record type. Without its key
// column (the lowest index) a bundle is absent, so a restore reports false
// and changes nothing (and cannot loop on a bundle whose every Get would
// succeed without reading); any other bad column is left out, and its
// field keeps the record's initial value.
TEST(Bundles, BadColumnsAreLeftOutAndABadKeyColumnIsAbsence) {
  Sandbox box;
  WriteFolder(false, [](KVL_OutFolder2& root) {
    Put<std::int32_t>(*root.CreateFolder("missing", 0)->CreateField(typeid(std::int32_t), "m_NameRef", 0), {1, 2});
    root.CreateFolder("none", 0);
    const auto mistyped = root.CreateFolder("mistyped", 0);
    Put<std::int32_t>(*mistyped->CreateField(typeid(std::int32_t), "m_NameRef", 0), {1});
    Put<std::int16_t>(*mistyped->CreateField(typeid(std::int16_t), "m_ValueRef", 0), {2});
    const auto text = root.CreateFolder("text", 0);
    Put<std::u16string>(*text->CreateField(typeid(std::u16string), "m_NameRef", 0), {u"1"});
    Put<std::int32_t>(*text->CreateField(typeid(std::int32_t), "m_ValueRef", 0), {2});
    const auto elsewhere = root.CreateFolder("elsewhere", 0);
    Put<std::int32_t>(*elsewhere->CreateField(typeid(std::int32_t), "m_NameRef", 1), {1});
    Put<std::int32_t>(*elsewhere->CreateField(typeid(std::int32_t), "m_ValueRef", 0), {2});
  });

  const auto root = ReadFolder();
  for (const char* name : {"none", "text", "elsewhere", "absent"}) {
    EXPECT_FALSE(root->OpenBundle(kvl::KVL_Attr_Rec(), name, 0)) << name;
    kvl::KVL_StringsMap_In pool;
    kvl::KVL_AttrsSet_In set;
    set.SetDefaultValues(pool);
    const kvl::KVL_AttrPairs before = set.Pairs();
    EXPECT_FALSE(set.Restore(*root, name)) << name;
    EXPECT_EQ(set.Pairs(), before) << name;
    EXPECT_FALSE(pool.Restore(*root, name)) << name;
  }
  const struct {
    const char* name;
    std::map<std::int32_t, std::int32_t> pairs;
  } leftOut[] = {{"missing", {{1, -1}, {2, -1}}}, {"mistyped", {{1, -1}}}};
  for (const auto& [name, pairs] : leftOut) {
    kvl::KVL_AttrsSet_In set;
    EXPECT_TRUE(set.Restore(*root, name)) << name;
    EXPECT_EQ(PairsOf(set), pairs) << name;
  }
}

// Sets of every size read back whole: short columns are read at once, long
// ones as streams, on either side of the size where one becomes the other.
TEST(Bundles, SetsOfAnySizeRestoreWhole) {
  const std::vector<int> sizes = {0, 1, 63, 64, 65, 400};
  Sandbox box;
  WriteFolder(false, [&](KVL_OutFolder2& root) {
    for (const int size : sizes) {
      const auto bundle = root.CreateBundle(kvl::KVL_Attr_Rec(), ("Attrs" + std::to_string(size)).c_str(), 0);
      for (int i = 0; i < size; ++i) bundle->Put(kvl::KVL_Attr_Rec_Out(kvl::CF_Attr{i, 1000 + i}));
    }
  });
  const auto root = ReadFolder();
  for (const int size : sizes) {
    kvl::KVL_AttrsSet_In set;
    EXPECT_TRUE(set.Restore(*root, ("Attrs" + std::to_string(size)).c_str())) << size;
    std::map<std::int32_t, std::int32_t> expected;
    for (int i = 0; i < size; ++i) expected.emplace(i, 1000 + i);
    EXPECT_EQ(PairsOf(set), expected) << size;
  }
}

// A stored set is the bundle of its records, whatever way it goes out:
// short sets are written at once, long ones column by column. Written three
// ways among other streams and folders, the code files are the same bytes.
TEST(Bundles, StoredSetsAreTheBundlesOfTheirRecords) {
  const std::vector<int> sizes = {0, 1, 63, 64, 65, 400};
  kvl::KVL_StringsMap pool;
  std::vector<std::unique_ptr<kvl::KVL_AttrsSet_Out>> sets;
  for (const int size : sizes) {
    sets.push_back(std::make_unique<kvl::KVL_AttrsSet_Out>());
    for (int i = 0; i < size; ++i) {
      const std::string name = "n" + std::to_string(i * 7 % 401);
      const std::string value = std::to_string(i % 5);
      sets.back()->AddAttr(std::u16string(name.begin(), name.end()).c_str(),
                           std::u16string(value.begin(), value.end()).c_str(), pool);
    }
  }
  enum class Way { Store, Columns, Records };
  const auto write = [&](Way way, bool compress) {
    WriteFolder(compress, [&](KVL_OutFolder2& root) {
      for (std::size_t k = 0; k < sizes.size(); ++k) {
        const std::int32_t between = static_cast<std::int32_t>(k);
        root.WriteField(typeid(std::int32_t), "between", between, &between, 1);
        const std::string name = "Attrs" + std::to_string(sizes[k]);
        const kvl::KVL_AttrPairs& pairs = sets[k]->Pairs();
        if (way == Way::Store) {
          sets[k]->Store(root, name.c_str());
        } else if (way == Way::Columns) {
          // The plain way every folder offers: a folder of whole fields.
          std::vector<std::int32_t> values;
          for (const auto& pair : pairs) values.push_back(pair.name);
          for (const auto& pair : pairs) values.push_back(pair.value);
          const std::array<const char*, 2> columns{"m_NameRef", "m_ValueRef"};
          root.KVL_OutFolder::WriteLongColumns(name.c_str(), 0, columns, values.data(),
                                              static_cast<std::uint32_t>(pairs.size()));
        } else {
          const auto bundle = root.CreateBundle(kvl::KVL_Attr_Rec(), name.c_str(), 0);
          for (const auto& pair : pairs) bundle->Put(kvl::KVL_Attr_Rec_Out(kvl::CF_Attr{pair.name, pair.value}));
          bundle->Finish();
        }
        root.CreateFolder("after", between)->Finish();
      }
    });
    return cf_test::RawStream(cf_test::kCode);
  };
  Sandbox box;
  for (const bool compress : {true, false}) {
    const std::string stored = write(Way::Store, compress);
    EXPECT_EQ(stored, write(Way::Columns, compress)) << "compress " << compress;
    EXPECT_EQ(stored, write(Way::Records, compress)) << "compress " << compress;
  }
  const auto root = ReadFolder();
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    kvl::KVL_AttrsSet_In set;
    EXPECT_TRUE(set.Restore(*root, ("Attrs" + std::to_string(sizes[k])).c_str())) << sizes[k];
    EXPECT_EQ(PairsOf(set), PairsOf(*sets[k])) << sizes[k];
  }
}

// A bundle of long columns keeps its values until it is finished: the code
// file is still the one CreateBundle's columns make, with the bundle's
// entries made when it is, writes of other streams while it is open, a
// bundle that outgrows what it keeps (past a whole chunk, too), two open at
// once, and one released without being finished.
TEST(Bundles, LongBundlesStoreWhatTheirRecordsStore) {
  const std::vector<int> sizes = {0, 1, 16, 17, 1100};
  constexpr std::array<const char*, 3> kColumns{"m_ObjectFolderID", "m_ObjectTypeRef", "m_RefTypeRef"};
  const auto write = [&](bool longBundles, bool compress) {
    WriteFolder(compress, [&](KVL_OutFolder2& root) {
      const auto make = [&](KVL_OutFolder2& folder, const std::string& name, std::int32_t index) {
        return longBundles ? folder.CreateLongBundle(name.c_str(), index, kColumns)
                           : folder.CreateBundle(kvl::KVL_RefPoint_Rec(), name.c_str(), index);
      };
      for (std::size_t k = 0; k < sizes.size(); ++k) {
        const auto between = static_cast<std::int32_t>(k);
        auto points = make(root, "Points", between);
        const auto deeper = root.CreateFolder("deeper", between);
        auto other = make(*deeper, "Other", 0);
        root.WriteField(typeid(std::int32_t), "between", between, &between, 1);
        for (int i = 0; i < sizes[k]; ++i) {
          points->Put(kvl::KVL_RefPoint_Rec_Out(kvl::CF_RefPoint{i, -i, i * 7}));
          if (i % 3 == 0) other->Put(kvl::KVL_RefPoint_Rec_Out(kvl::CF_RefPoint{i, 1, 2}));
        }
        other->Finish();
        if (k % 2 == 0) points->Finish();
        points = nullptr;
        other = nullptr;
        deeper->Finish();
        root.CreateFolder("after", between)->Finish();
      }
    });
    return cf_test::RawStream(cf_test::kCode);
  };
  Sandbox box;
  for (const bool compress : {true, false}) {
    EXPECT_EQ(write(true, compress), write(false, compress)) << "compress " << compress;
  }
  const auto root = ReadFolder();
  const auto points = root->OpenBundle(kvl::KVL_RefPoint_Rec(), "Points", 4);
  ASSERT_TRUE(points);
  kvl::KVL_RefPoint_Rec_In record;
  int count = 0;
  for (; points->Get(record); ++count) {
    EXPECT_EQ(record.m_RefTypeRef, count * 7);
  }
  EXPECT_EQ(count, 1100);
}

// Every column holds one element a record: a column that ends before the
// key column, or goes on past it, is a damaged bundle and is reported, not
// read as a shorter one. Short columns are read at once, long ones as
// streams; both ways, and for pools and sets alike.
TEST(Bundles, UnevenColumnsAreDamage) {
  const struct {
    const char* what;
    int names;
    int values;
    int error;
  } cases[] = {
      {"even, short", 3, 3, 0},
      {"even, long", 300, 300, 0},
      {"values short of the names", 3, 2, kvl::CF_ErrorShortRead},
      {"values past the names", 2, 3, kvl::CF_ErrorShortRead},
      {"long values short of the names", 300, 299, kvl::CF_ErrorShortRead},
      {"long values past the names", 299, 300, kvl::CF_ErrorShortRead},
      {"long names, no values left", 300, 0, kvl::CF_ErrorShortRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const auto column = [](int count, int base) {
      std::vector<std::int32_t> values;
      for (int i = 0; i < count; ++i) values.push_back(base + i);
      return values;
    };
    WriteFolder(false, [&](KVL_OutFolder2& root) {
      const auto set = root.CreateFolder("Attrs{}", 0);
      Put<std::int32_t>(*set->CreateField(typeid(std::int32_t), "m_NameRef", 0), column(c.names, 0));
      Put<std::int32_t>(*set->CreateField(typeid(std::int32_t), "m_ValueRef", 0), column(c.values, 1000));
      const auto pool = root.CreateFolder("StringsMap{}", 0);
      Put<std::int32_t>(*pool->CreateField(typeid(std::int32_t), "m_Ref", 0), column(c.names, 0));
      std::vector<std::u16string> texts;
      for (int i = 0; i < c.values; ++i) texts.push_back(u"t" + std::u16string(static_cast<std::size_t>(i % 7), u'x') + char16_t(u'A' + i % 26) + char16_t(u'a' + i / 26));
      Put<std::u16string>(*pool->CreateField(typeid(std::u16string), "m_String", 0), texts);
    });
    const auto root = ReadFolder();
    kvl::KVL_AttrsSet_In set;
    EXPECT_EQ(storage_test::ErrorOf([&] { set.Restore(*root, "Attrs{}"); }), c.error);
    if (c.error == 0) EXPECT_EQ(PairsOf(set).size(), static_cast<std::size_t>(c.names));
    kvl::KVL_StringsMap_In pool;
    EXPECT_EQ(storage_test::ErrorOf([&] { pool.Restore(*root, "StringsMap{}"); }), c.error);
  }
}

// A set's folder is read for its columns whatever its name table holds,
// and a table that is missing or damaged is damage there as for any
// folder opened.
TEST(Bundles, ASetsFolderTableIsReadAsAnyFoldersIs) {
  using cf_test::U32;
  const auto entry = [](const std::string& name, std::uint32_t index, std::uint32_t id) {
    return U32(static_cast<std::uint32_t>(name.size() + 1)) + name + '\0' + U32(index) + U32(id);
  };
  const auto longs = [](std::initializer_list<std::uint32_t> values) {
    std::string bytes = cf_test::U16(6);
    for (const std::uint32_t value : values) bytes += U32(value);
    return bytes;
  };
  const std::string none = "absent";
  const struct {
    const char* what;
    std::string table;
    int error;
  } cases[] = {
      {"empty", "", 0},
      {"listing a sub-folder", entry("sub", 0, 0), 0},
      {"missing", none, kvl::CF_ErrorShortRead},
      {"cut short", std::string("\x02\x00", 2), kvl::CF_ErrorShortRead},
      {"an id beyond the count", entry("sub", 0, 1), kvl::CF_ErrorShortRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    cf_test::WriteCodeFile(false, [&](kvl::CF_OutStorage& file) {
      cf_test::PutAll(*file.CreateStream("\x02", 0, kvl::CF_Raw), entry("Attrs{}", 0, 0));
      if (c.table != none) cf_test::PutAll(*file.CreateStream("\x01" "0\x02", 0, kvl::CF_Raw), c.table);
      cf_test::PutAll(*file.CreateStream("\x01" "0\x01" "m_NameRef", 0, kvl::CF_Raw), longs({1, 2}));
      cf_test::PutAll(*file.CreateStream("\x01" "0\x01" "m_ValueRef", 0, kvl::CF_Raw), longs({10, 20}));
    });
    const auto root = ReadFolder();
    kvl::KVL_AttrsSet_In set;
    EXPECT_EQ(storage_test::ErrorOf([&] { set.Restore(*root, "Attrs{}"); }), c.error);
    if (c.error == 0) EXPECT_EQ(PairsOf(set), (std::map<std::int32_t, std::int32_t>{{1, 10}, {2, 20}}));
    EXPECT_EQ(storage_test::ErrorOf([&] { root->OpenFolder("Attrs{}", 0); }), c.error);
  }
}

}  // namespace
