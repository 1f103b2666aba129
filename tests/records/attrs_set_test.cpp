// Attribute sets: defaults, base chains, group completion, enumeration that
// reports each visible name once, numeric values, the stored form, and the
// style reference field.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kvl/attrs_set.h"
#include "kvl/style_ref.h"
#include "records_test_support.h"
#include "sandbox.h"
#include "storage_test_support.h"

namespace {

using namespace records_test;
using kvl::KVL_AttrsSet;
using kvl::KVL_StringsMap;
using testing_support::Sandbox;
using Attrs = std::map<std::u16string, std::u16string>;

// What EnumAttrs reports, failing on a name reported twice.
struct Collect final : KVL_AttrsSet::AttrsReceiver {
  bool Receive(const char16_t* name, const char16_t* value) override {
    EXPECT_TRUE(attrs.emplace(name, value).second) << "reported twice";
    order.emplace_back(name);
    return limit < 0 || static_cast<int>(order.size()) < limit;
  }
  Attrs attrs;
  std::vector<std::u16string> order;
  int limit = -1;
};

Attrs Visible(const KVL_AttrsSet& set, const KVL_StringsMap& pool) {
  Collect collect;
  EXPECT_TRUE(set.EnumAttrs(collect, pool, nullptr));
  return collect.attrs;
}

std::u16string Value(const KVL_AttrsSet& set, const char16_t* name, const KVL_StringsMap& pool) {
  const char16_t* value = set.GetAttrValue(name, pool);
  return value != nullptr ? value : u"<none>";
}

TEST(AttrsSet, DefaultsAreAddedInOrder) {
  KVL_StringsMap pool;
  KVL_AttrsSet set;
  set.SetDefaultValues(pool);
  const Attrs expected = {
      {u"source_data_type", u"unknown"}, {u"field_id", u"-1"}, {u"index_id", u"-1"}, {u"table_id", u"-1"},
      {u"row_id", u"-1"}, {u"cell_id", u"-1"}, {u"cell_width", u"-1"}, {u"listlevel", u"0"},
      {u"codepage", u"0xFFFF"}, {u"direction", u"left-to-right"}, {u"bold", u"off"}, {u"italic", u"off"},
      {u"outline", u"off"}, {u"overline", u"off"}, {u"strike", u"off"}, {u"shadow", u"off"},
      {u"hidden", u"off"}, {u"variable_name", u""},
  };
  EXPECT_EQ(Visible(set, pool), expected);
  // Interned name then value, in table order; repeated values share ids.
  EXPECT_EQ(pool.find(u"source_data_type"), 0);
  EXPECT_EQ(pool.find(u"unknown"), 1);
  EXPECT_EQ(pool.find(u"field_id"), 2);
  EXPECT_EQ(pool.find(u"-1"), 3);
  EXPECT_EQ(pool.find(u"index_id"), 4);

  set.AddAttr(u"bold", u"on", pool);
  set.SetDefaultValues(pool);
  EXPECT_EQ(Value(set, u"bold", pool), u"off");
}

TEST(AttrsSet, ColourComponentsAreKeptComplete) {
  KVL_StringsMap pool;
  KVL_AttrsSet set;
  set.AddAttr(u"fore_color_red", u"255", pool);
  EXPECT_EQ(Visible(set, pool),
            (Attrs{{u"fore_color_red", u"255"}, {u"fore_color_green", u"0"}, {u"fore_color_blue", u"0"}}));
  set.AddAttr(u"fore_color_blue", u"7", pool);
  EXPECT_EQ(Value(set, u"fore_color_green", pool), u"0");
  set.AddAttr(u"fore_color_green", u"", pool);
  EXPECT_EQ(Visible(set, pool),
            (Attrs{{u"fore_color_red", u""}, {u"fore_color_green", u""}, {u"fore_color_blue", u""}}));

  // The other colour model is a group of its own.
  KVL_AttrsSet cmyk;
  cmyk.AddAttr(u"fore_color_black", u"100", pool);
  EXPECT_EQ(Visible(cmyk, pool), (Attrs{{u"fore_color_cyan", u"0"}, {u"fore_color_magenta", u"0"},
                                         {u"fore_color_yellow", u"0"}, {u"fore_color_black", u"100"}}));
}

TEST(AttrsSet, GeometryIsCompletedOnlyWhereNothingIsVisible) {
  KVL_StringsMap pool;
  KVL_AttrsSet fresh;
  fresh.AddAttr(u"width", u"10", pool);
  EXPECT_EQ(Visible(fresh, pool), (Attrs{{u"sectional_pos", u"0"}, {u"vertical_pos", u"0"}, {u"horizontal_pos", u"0"},
                                         {u"width", u"10"}, {u"height", u"0"}, {u"angle", u"0"}}));

  // A base that defines only "angle" (as a restored set may): the child
  // defines the other members and leaves "angle" to the base.
  struct RawSet final : KVL_AttrsSet {
    using KVL_AttrsSet::SetPair;
  } below;
  below.SetPair(pool[u"angle"], pool[u"45"]);
  KVL_AttrsSet top;
  top.DefineBaseAttrsSet(&below);
  top.AddAttr(u"height", u"3", pool);
  EXPECT_FALSE(top.Pairs().Contains(pool.find(u"angle")));
  EXPECT_EQ(Visible(top, pool), (Attrs{{u"sectional_pos", u"0"}, {u"vertical_pos", u"0"}, {u"horizontal_pos", u"0"},
                                       {u"width", u"0"}, {u"height", u"3"}, {u"angle", u"45"}}));

  // Clearing a member clears, in the child, every member still non-empty.
  top.AddAttr(u"width", u"", pool);
  EXPECT_EQ(Visible(top, pool), (Attrs{{u"sectional_pos", u""}, {u"vertical_pos", u""}, {u"horizontal_pos", u""},
                                       {u"width", u""}, {u"height", u""}, {u"angle", u""}}));
  EXPECT_EQ(Value(below, u"angle", pool), u"45");
}

// A group member is its text alone: names of a member's length complete
// nothing, before and after the pool knows the member, which completes its
// group on every set.
TEST(AttrsSet, OnlyAMembersOwnNameCompletesItsGroup) {
  KVL_StringsMap pool;
  KVL_AttrsSet before;
  before.AddAttr(u"horizontal_poz", u"1", pool);
  EXPECT_EQ(Visible(before, pool), (Attrs{{u"horizontal_poz", u"1"}}));
  for (const char16_t* value : {u"2", u"3"}) {
    KVL_AttrsSet member;
    member.AddAttr(u"horizontal_pos", value, pool);
    EXPECT_EQ(Visible(member, pool).size(), 6u);
  }
  KVL_AttrsSet after;
  after.AddAttr(u"horizontal_poz", u"4", pool);
  after.AddAttr(u"fore_color_rex", u"5", pool);
  EXPECT_EQ(Visible(after, pool), (Attrs{{u"horizontal_poz", u"4"}, {u"fore_color_rex", u"5"}}));
}

// A set that holds a whole group finds nothing to complete only as long as
// it does: pairs set otherwise, or another pool, make it look again.
TEST(AttrsSet, HeldGroupsAreLookedAtAgainAfterOtherChanges) {
  struct RawSet final : KVL_AttrsSet {
    using KVL_AttrsSet::SetPair;
  };
  const Attrs zeros = {{u"sectional_pos", u"0"}, {u"vertical_pos", u"0"}, {u"horizontal_pos", u"0"},
                       {u"width", u"0"}, {u"height", u"0"}, {u"angle", u"0"}};
  KVL_StringsMap pool;
  RawSet set;
  set.AddAttr(u"width", u"0", pool);
  set.AddAttr(u"height", u"0", pool);
  EXPECT_EQ(Visible(set, pool), zeros);
  // "width" now names a value the pool does not hold: it shows nowhere, and
  // the next member set completes it again.
  set.SetPair(pool.find(u"width"), 100000);
  set.AddAttr(u"angle", u"0", pool);
  EXPECT_EQ(Visible(set, pool), zeros);

  // With a pool that holds none of the members, every one is added to it.
  KVL_StringsMap other;
  set.AddAttr(u"height", u"0", other);
  EXPECT_EQ(Visible(set, other), zeros);
  // Clearing still clears a group held whole.
  set.AddAttr(u"width", u"", pool);
  EXPECT_EQ(Value(set, u"angle", pool), u"");
}

TEST(AttrsSet, HyphenCharDefinesItsTypeAndNullChangesNothing) {
  KVL_StringsMap pool;
  KVL_AttrsSet set;
  set.AddAttr(u"hyphen_char", u"-", pool);
  EXPECT_EQ(Value(set, u"hyphen_type", pool), u"normal");
  KVL_AttrsSet keep;
  keep.AddAttr(u"hyphen_type", u"soft", pool);
  keep.AddAttr(u"hyphen_char", u"-", pool);
  EXPECT_EQ(Value(keep, u"hyphen_type", pool), u"soft");
  KVL_AttrsSet cleared;
  cleared.AddAttr(u"hyphen_char", u"", pool);
  EXPECT_EQ(Value(cleared, u"hyphen_type", pool), u"<none>");

  const std::size_t strings = pool.size();
  set.AddAttr(u"new_name", nullptr, pool);
  set.AddAttr(nullptr, u"new_value", pool);
  EXPECT_EQ(pool.size(), strings);
  EXPECT_EQ(Value(set, u"new_name", pool), u"<none>");
}

// Each visible name once, with the value of the nearest set that defines
// it: the set's own pairs first, then each base's, base after base.
TEST(AttrsSet, BaseChainsReportEachNameOnce) {
  KVL_StringsMap pool;
  KVL_AttrsSet book;
  KVL_AttrsSet story;
  KVL_AttrsSet run;
  book.SetDefaultValues(pool);
  book.AddAttr(u"language", u"en", pool);
  story.DefineBaseAttrsSet(&book);
  story.AddAttr(u"bold", u"on", pool);
  run.DefineBaseAttrsSet(&story);
  run.AddAttr(u"bold", u"off", pool);
  run.AddAttr(u"language", u"de", pool);
  EXPECT_EQ(run.BaseAttrsSet(), &story);

  Collect collect;
  EXPECT_TRUE(run.EnumAttrs(collect, pool, nullptr));
  EXPECT_EQ(collect.attrs.size(), 19u);  // 18 defaults and "language", nothing twice
  EXPECT_EQ(collect.attrs[u"bold"], u"off");
  EXPECT_EQ(collect.attrs[u"language"], u"de");
  EXPECT_EQ(collect.attrs[u"source_data_type"], u"unknown");
  // The run's own pairs come first.
  EXPECT_EQ(std::vector<std::u16string>(collect.order.begin(), collect.order.begin() + 2),
            (std::vector<std::u16string>{u"bold", u"language"}));
  EXPECT_EQ(Visible(story, pool).at(u"bold"), u"on");
  EXPECT_EQ(Value(run, u"direction", pool), u"left-to-right");

  Collect stopped;
  stopped.limit = 3;
  EXPECT_FALSE(run.EnumAttrs(stopped, pool, nullptr));
  EXPECT_EQ(stopped.order.size(), 3u);

  // A base chain that would loop is refused; the set keeps its base.
  EXPECT_EQ(storage_test::ErrorOf([&] { book.DefineBaseAttrsSet(&run); }), kvl::OLE_ErrorInvalidArgument);
  EXPECT_EQ(storage_test::ErrorOf([&] { book.DefineBaseAttrsSet(&book); }), kvl::OLE_ErrorInvalidArgument);
  EXPECT_EQ(book.BaseAttrsSet(), nullptr);
  // So are loops through sets that were no set's base before.
  KVL_AttrsSet lone;
  EXPECT_EQ(storage_test::ErrorOf([&] { lone.DefineBaseAttrsSet(&lone); }), kvl::OLE_ErrorInvalidArgument);
  KVL_AttrsSet first;
  KVL_AttrsSet second;
  first.DefineBaseAttrsSet(&second);
  EXPECT_EQ(storage_test::ErrorOf([&] { second.DefineBaseAttrsSet(&first); }), kvl::OLE_ErrorInvalidArgument);
  EXPECT_EQ(second.BaseAttrsSet(), nullptr);
  run.DefineBaseAttrsSet(&book);
  EXPECT_EQ(Value(run, u"language", pool), u"de");
}

TEST(AttrsSet, NumericValuesAreReadAsFormattedInput) {
  const struct {
    const char16_t* text;
    bool converts;
    std::int32_t value;
  } cases[] = {
      {u"0x1F", true, 31},   {u"0xff", true, 255},  {u"42", true, 42},     {u"255", true, 255},
      {u"-12", true, -12},   {u"  7 px", true, 7},  {u"0x", true, 0},      {u"0xg", true, 0},
      {u"0XFF", true, 0},    {u"0xFFFFFFFF", true, -1}, {u"", false, 0},  {u"abc", false, 0},
      {u"-", false, 0},      {nullptr, false, 0},
      // Plain integers at the edges of nine and ten digits, and texts that
      // look like them but read otherwise: units narrowed to their low
      // byte, a second sign, a number cut to its 32 bits.
      {u"000000012", true, 12},  {u"999999999", true, 999999999},  {u"-999999999", true, -999999999},
      {u"-0", true, 0},          {u"1234567890", true, 1234567890}, {u"99999999999", true, 1215752191},
      {u"7\u0131", true, 71},    {u"\u0131", true, 1},             {u"--5", false, 0},
      {u"+5", true, 5},          {u"12x", true, 12},                {u"99999999999999999999", true, -1},
  };
  for (const auto& c : cases) {
    std::int32_t result = 12345;
    EXPECT_EQ(KVL_AttrsSet::GetNumericValue(c.text, result), c.converts) << (c.text ? "text" : "null");
    EXPECT_EQ(result, c.converts ? c.value : 12345);
  }
  // Only the first 255 units are looked at.
  std::u16string padded(300, u' ');
  padded += u"9";
  std::int32_t result = 0;
  EXPECT_FALSE(KVL_AttrsSet::GetNumericValue(padded.c_str(), result));
}

// A set stores only its own pairs, by name id; restoring over defaults
// keeps the defaults the bundle does not mention.
TEST(AttrsSet, RestoreKeepsWhatTheBundleDoesNotMention) {
  Sandbox box;
  kvl::KVL_StringsMap_Out written;
  WriteFolder(false, [&](kvl::KVL_OutFolder2& root) {
    KVL_AttrsSet base;
    base.AddAttr(u"language", u"en", written);
    kvl::KVL_AttrsSet_Out set;
    set.DefineBaseAttrsSet(&base);
    set.AddAttr(u"bold", u"on", written);
    set.AddAttr(u"field_id", u"12", written);
    set.Store(root, "Attrs{}");
    written.Store(root, "StringsMap{}");
  });
  EXPECT_EQ(Hex(StoredBytes("\x01" "0\x01m_NameRef")), "06 00 02 00 00 00 04 00 00 00");

  const auto root = ReadFolder();
  kvl::KVL_StringsMap_In pool;
  ASSERT_TRUE(pool.Restore(*root, "StringsMap{}"));
  kvl::KVL_AttrsSet_In set;
  set.SetDefaultValues(pool);
  ASSERT_TRUE(set.Restore(*root, "Attrs{}"));
  const Attrs visible = Visible(set, pool);
  EXPECT_EQ(visible.at(u"bold"), u"on");
  EXPECT_EQ(visible.at(u"field_id"), u"12");
  EXPECT_EQ(visible.at(u"italic"), u"off");
  EXPECT_EQ(visible.count(u"language"), 0u);
}

TEST(AttrsSet, StyleReferenceFieldHoldsOneLong) {
  Sandbox box;
  WriteFolder(false, [](kvl::KVL_OutFolder2& root) {
    kvl::KVL_ProcessorWithStyle_Out::StoreStyleRef(root, -1, "StyleRef");
    kvl::KVL_ProcessorWithStyle_Out::StoreStyleRef(root, 17, "ThisStyleRef");
    root.CreateField(typeid(std::int32_t), "Empty", 0);
    Put<std::int16_t>(*root.CreateField(typeid(std::int16_t), "Short", 0), {3});
    Put<std::int32_t>(*root.CreateField(typeid(std::int32_t), "Two", 0), {5, 6});
    std::vector<std::int32_t> many(300, 7);
    many[0] = 8;
    Put<std::int32_t>(*root.CreateField(typeid(std::int32_t), "Many", 0), many);
  });
  EXPECT_EQ(Hex(StoredBytes("\x01StyleRef")), "06 00 FF FF FF FF");

  const auto root = ReadFolder();
  const struct {
    const char* name;
    bool present;
    std::int32_t value;
  } cases[] = {{"StyleRef", true, -1}, {"ThisStyleRef", true, 17}, {"Empty", true, -1}, {"Two", true, 5},
               {"Many", true, 8},       {"Short", false, 99},       {"Absent", false, 99}};
  for (const auto& c : cases) {
    std::int32_t ref = 99;
    EXPECT_EQ(kvl::KVL_ProcessorWithStyle_In::RestoreStyleRef(*root, ref, c.name), c.present) << c.name;
    EXPECT_EQ(ref, c.value) << c.name;
  }
}

// A set's own pairs stay in ascending name id however many there are and in
// whatever order they come; a copy holds the same pairs and is changed on
// its own.
TEST(AttrsSet, OwnPairsStaySortedAtAnySize) {
  struct RawSet final : KVL_AttrsSet {
    using KVL_AttrsSet::SetPair;
  };
  for (const int count : {1, 6, 7, 40}) {
    SCOPED_TRACE(count);
    RawSet set;
    std::map<std::int32_t, std::int32_t> expected;
    for (int i = 0; i < count; ++i) {
      const std::int32_t name = (i * 37) % 101;
      set.SetPair(name, i);
      set.SetPair(name, i + 1000);  // the second value wins
      expected[name] = i + 1000;
    }
    std::map<std::int32_t, std::int32_t> held;
    std::int32_t last = -1;
    for (const auto& [name, value] : set.Pairs()) {
      EXPECT_LT(last, name);
      last = name;
      held.emplace(name, value);
      EXPECT_EQ(set.Pairs().Find(name), value);
    }
    EXPECT_EQ(held, expected);
    EXPECT_EQ(set.Pairs().Find(-5), -1);
    kvl::KVL_AttrPairs copy = set.Pairs();
    EXPECT_EQ(copy, set.Pairs());
    copy.Set(1000, 1);
    EXPECT_FALSE(set.Pairs().Contains(1000));
    EXPECT_EQ(set.Pairs().size(), static_cast<std::size_t>(count));
  }
}

// Pairs set together land as if set one by one: names already here take
// the new value, the others are merged in order, growing the room as needed.
TEST(AttrsSet, PairsSetTogetherMatchPairsSetInTurn) {
  for (const int count : {0, 3, 9, 40}) {
    SCOPED_TRACE(count);
    kvl::KVL_AttrPairs together;
    kvl::KVL_AttrPairs inTurn;
    for (int i = 0; i < count; ++i) {
      together.Set(i * 3, i);
      inTurn.Set(i * 3, i);
    }
    // Before the first, between, on existing names, after the last.
    std::vector<kvl::KVL_AttrPair> pairs = {{200, 1}, {-2, 2}, {4, 3}, {3, 4}, {1, 5}, {121, 6}};
    for (const kvl::KVL_AttrPair& pair : pairs) inTurn.Set(pair.name, pair.value);
    together.SetEach(pairs);
    EXPECT_EQ(together, inTurn);
    EXPECT_EQ(together.NameBits(), inTurn.NameBits());
    for (const kvl::KVL_AttrPair& pair : inTurn) EXPECT_EQ(together.Find(pair.name), pair.value);
  }
}

}  // namespace
