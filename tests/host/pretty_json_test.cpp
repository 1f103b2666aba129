// The piecewise JSON writer against the library's dump(2) of the same tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "model/PrettyJson.h"
#include "model/TextEncoding.h"

namespace {

using xthost::model::PrettyJson;
using Json = nlohmann::ordered_json;

// Numbers of every length and sign, in pairs and alone, and lists nested
// deeper than the usual indentation.
TEST(PrettyJson, NumbersAndDeepNestingAreLaidOutAsTheTree) {
  const std::int64_t numbers[] = {0, 7, -7, 10, 99, 100, -100, 65535, 1000000007, std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min()};
  std::ostringstream out;
  PrettyJson json(out);
  Json tree = Json::object();
  json.OpenObject();
  json.Key("numbers");
  json.OpenArray();
  Json& list = tree["numbers"] = Json::array();
  for (const std::int64_t n : numbers) {
    json.Number(n);
    json.NumberPair(n, -(n / 3));
    list.push_back(n);
    list.push_back(Json::array({n, -(n / 3)}));
  }
  json.Close();
  // Enough of them to fill the writer's block many times over.
  json.Key("many");
  json.OpenArray();
  Json& many = tree["many"] = Json::array();
  for (int round = 0; round < 3000; ++round) {
    for (const std::int64_t n : numbers) {
      json.NumberPair(n / (round + 1), round);
      json.Number(n / 2 - round);
      many.push_back(Json::array({n / (round + 1), round}));
      many.push_back(n / 2 - round);
    }
  }
  json.Close();
  json.Key("deep");
  Json* inner = nullptr;
  constexpr int kDepth = 40;
  for (int level = 0; level < kDepth; ++level) {
    json.OpenArray();
    json.Number(level);
    if (inner) {
      inner->push_back(Json::array());
      inner = &inner->back();
    } else {
      inner = &(tree["deep"] = Json::array());
    }
    inner->push_back(level);
  }
  json.NumberPair(1, 2);
  inner->push_back(Json::array({1, 2}));
  for (int level = 0; level < kDepth; ++level) json.Close();
  json.Close();
  json.Flush();
  EXPECT_EQ(out.str(), tree.dump(2));
}

// Lists of numbers and pairs and small objects written at once, at the
// usual depths and deeper than the writer lays out in one piece, after a
// key and inside lists, often enough to fill the writer's block.
TEST(PrettyJson, ListsAndObjectsWrittenAtOnceAreLaidOutAsTheTree) {
  const std::vector<std::uint16_t> values = {0, 9, 10, 99, 100, 65535};
  const std::vector<std::int64_t> pairs = {0, 1, -5, 123456789, std::numeric_limits<std::int64_t>::min(), 77};
  using Member = PrettyJson::Member;
  const std::vector<Member> members = {{"at", 12}, {"kind", 0, "opcode", true}, {"opcode", -136}};
  const std::vector<Member> escaped = {{"name", 0, "a \"quoted\" name", true}, {"empty", 0, "", true}};
  const auto treeOf = [](const std::vector<Member>& list) {
    Json object = Json::object();
    for (const Member& member : list) {
      object[std::string(member.key)] = member.isText ? Json(member.text) : Json(member.number);
    }
    return object;
  };
  // Objects alike but for their first number, written from tails made once
  // (and made again where the depth changes): after a key, first in a
  // list and after other members.
  PrettyJson::Tail tail;
  PrettyJson::Tail shortTail;
  const auto placed = [](std::int64_t at) {
    return std::vector<Member>{{"at", at}, {"kind", 0, "opcode", true}, {"opcode", 136}};
  };
  const auto shortPlaced = [](std::int64_t at) { return std::vector<Member>{{"at", at}}; };
  std::ostringstream out;
  PrettyJson json(out);
  Json tree = Json::object();
  json.OpenObject();
  json.Key("object");
  json.Object(members);
  tree["object"] = treeOf(members);
  json.Key("tailed");
  json.PlainObject(placed(5), tail);
  tree["tailed"] = treeOf(placed(5));
  json.Key("lists");
  json.OpenArray();
  Json& lists = tree["lists"] = Json::array();
  Json* inner = &lists;
  for (int depth = 0; depth < 30; ++depth) {
    json.OpenArray();
    inner->push_back(Json::array());
    inner = &inner->back();
    for (int round = 0; round < 100; ++round) {
      json.Numbers(values);
      json.NumberPairs(pairs);
      json.Object(round % 2 == 0 ? members : escaped);
      json.Object({});
      json.PlainObject(members);
      json.OpenArray();
      Json alike = Json::array();
      for (const std::int64_t at : {std::int64_t{round}, std::int64_t{123456789} * round, std::int64_t{-7}}) {
        json.PlainObject(placed(at), tail);
        json.PlainObject(shortPlaced(at), shortTail);
        alike.push_back(treeOf(placed(at)));
        alike.push_back(treeOf(shortPlaced(at)));
      }
      json.Close();
      for (const std::uint16_t value : values) inner->push_back(value);
      for (std::size_t i = 0; i < pairs.size(); i += 2) inner->push_back(Json::array({pairs[i], pairs[i + 1]}));
      inner->push_back(treeOf(round % 2 == 0 ? members : escaped));
      inner->push_back(Json::object());
      inner->push_back(treeOf(members));
      inner->push_back(std::move(alike));
    }
  }
  for (int depth = 0; depth < 30; ++depth) json.Close();
  json.Close();
  json.Close();
  json.Flush();
  EXPECT_EQ(out.str(), tree.dump(2));
}

// Each unit that needs an escape or more than one byte, at every place of
// a stretch of plain text, and stretches far longer than the writer's block.
TEST(PrettyJson, EveryUnitIsEscapedWhereverItStands) {
  const std::u16string odd[] = {std::u16string(1, u'\0'), u"\x1F", u"\"", u"\\", u"\x7F", u"\x80", u"\xE9", u"\x7FF", u"\x800",
                                u"\x7FFF", u"\x8000", u"\xFFFF", u"\xD83D\xDE00", u"\r", u"\x04"};
  std::u16string text;
  for (const std::u16string& unit : odd) {
    for (std::size_t at = 0; at < 40; ++at) {
      text += std::u16string(at, u'a') + unit + std::u16string(40 - at, u'b');
    }
  }
  text += std::u16string(200000, u'c') + u"\"";
  std::ostringstream out;
  PrettyJson json(out);
  json.OpenString();
  ASSERT_TRUE(json.StringPiece(text));
  json.CloseString();
  json.Flush();
  EXPECT_EQ(out.str(), Json(*xthost::model::Utf16ToUtf8(text)).dump(2));
}

}  // namespace
