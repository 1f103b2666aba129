// The project files' JSON reader against the JSON library's parser: every
// text reads to the same document, or fails at the same line and column, as
// the library finds it (except where our reader refuses more: a key given
// twice, deep nesting). The texts are hand-picked breaks of the grammar and
// cuts and byte changes all through a small document.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/InputExcerpt.h"
#include "model/StrictJson.h"
#include "model/TextEncoding.h"

namespace {

using xthost::model::FlatRecord;
using xthost::model::JsonError;
using xthost::model::LineAndColumn;
using xthost::model::ListReader;
using xthost::model::ParseStrictJson;
using xthost::model::RecordList;

// What the library makes of `text`: the document, or the message our reader
// gives for the place the library fails at.
struct Expected {
  std::optional<nlohmann::json> document;
  std::string message;
};

Expected LibraryReads(const std::string& text) {
  try {
    return {nlohmann::json::parse(text), {}};
  } catch (const nlohmann::json::parse_error& e) {
    if (e.byte > text.size()) return {std::nullopt, "the text ends early, at " + LineAndColumn(text, text.size())};
    return {std::nullopt, "a JSON syntax error at " + LineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1)};
  } catch (const nlohmann::json::out_of_range& e) {
    // The library names no place here; its parser stands after the number.
    return {std::nullopt, "a number out of range"};
  }
}

using Reader = std::optional<nlohmann::json> (*)(const std::string& text, JsonError& error);

std::optional<nlohmann::json> ReadPlain(const std::string& text, JsonError& error) {
  return ParseStrictJson(text, error);
}

// Our reading with the objects of the root's "stories" handed over and
// their "marks" kept as records where they are such; each taken object gets
// its records back as a list of objects, so the document is the text's.
std::optional<nlohmann::json> ReadWithRecords(const std::string& text, JsonError& error) {
  const RecordList marks{"marks", {"at", "length"}, "kind"};
  std::vector<std::vector<FlatRecord>> recordLists;
  const ListReader stories{"stories",
                           [&](nlohmann::json& object, std::size_t) {
                             const auto found = object.find("marks");
                             if (found == object.end() || !found->is_binary()) return;
                             nlohmann::json list = nlohmann::json::array();
                             for (const FlatRecord& record : recordLists.at(found->get_binary().subtype())) {
                               list.push_back(xthost::model::RecordObject(marks, record));
                             }
                             *found = std::move(list);
                           },
                           {},
                           nullptr,
                           {marks},
                           &recordLists};
  return ParseStrictJson(text, error, {}, nullptr, stories);
}

// Our reading with the strings under "text" in UTF-16; each one goes back
// into the document in UTF-8, so the document is the text's.
std::optional<nlohmann::json> ReadWide(const std::string& text, JsonError& error) {
  std::vector<std::u16string> wide;
  std::optional<nlohmann::json> document = ParseStrictJson(text, error, "text", &wide);
  if (!document) return document;
  const auto restore = [&wide](auto& self, nlohmann::json& value) -> void {
    if (value.is_binary()) {
      value = xthost::model::Utf16ToUtf8(wide.at(value.get_binary().subtype())).value();
    } else if (value.is_structured()) {
      for (nlohmann::json& member : value) self(self, member);
    }
  };
  restore(restore, *document);
  return document;
}

// Compares our reading of `text` with the library's; empty when they agree.
std::string Disagreement(const std::string& text, Reader read = ReadPlain) {
  if (std::memchr(text.data(), '\0', text.size())) return {};  // refused before any parsing
  JsonError error;
  const std::optional<nlohmann::json> ours = read(text, error);
  const Expected library = LibraryReads(text);
  const bool refusedMore = !ours && (error.message.find("is given twice") != std::string::npos ||
                                     error.message.find("nests deeper") != std::string::npos);
  if (refusedMore) return {};
  if (ours && library.document) return *ours == *library.document ? "" : "another document";
  if (ours) return "read, the library failed: " + library.message;
  if (library.document) return "failed (" + error.message + "), the library read it";
  if (library.message == "a number out of range") {
    return error.message.rfind(library.message, 0) == 0 ? "" : error.message + " against " + library.message;
  }
  return error.message == library.message ? "" : error.message + " against " + library.message;
}

TEST(StrictJson, BreaksOfTheGrammarFailWhereTheLibraryFails) {
  const char* const cases[] = {
      // values and literals
      "1", "-0", "-", "-a", "01", "1.", "1.e5", "1e", "1e+", "1E-7", "0.5e+3", "-12.25", "2.", "tru", "true ",
      "falsE", "nul", "null", "nulll", "[1,]", "[,1]", "[1 2]", "[", "]", "{", "}", "{,}", "{\"a\"}", "{\"a\":}",
      "{\"a\" 1}", "{\"a\":1,}", "{\"a\":1 \"b\":2}", "{1:2}", "[1]]", "[1] x", "  ", "x", "[-]", "[1,-]",
      "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
      "[1e999]", "[-1e999, 1]", "123456789012345678901234567890", "[1.5e308, 4.9e-324, 1e-400]",
      "[1234567890123456789, 9999999999999999999, 12345678901234567890, 99999999999999999999]", "[0", "[7",
      "[12 ", "[00]", "[012]", "[0x1]", "[1-2]", "[1+2]", "[1E2, 10e-1, 0.0]",
      // blanks: runs of indentation of every length, tabs and line breaks among them, at the end
      "[\n        \t  \r\n          1,\t\t\t\t\t\t\t\t\t 2 ]", "[1]                ", "[1]        \n",
      "       ", "{\n                \"a\"                :\n                        [  ]\n}",
      // strings
      "\"", "\"abc", "\"a\\\"", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\uD800\"", "\"\\uD800\\n\"",
      "\"\\uD800\\uD7FF\"", "\"\\uDC00\"", "\"\\uD83D\\uDE00\"", "\"\\u0000\"", "\"tab\there\"", "\"\x7F\"",
      "\"\xC2\xA9\"", "\"\xC1\xBF\"", "\"\xE0\x9F\xBF\"", "\"\xED\xA0\x80\"", "\"\xF0\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"", "\"\xF5\"", "\"\x80\"", "\"\xE2\x82\"", "\"\xE2\x82\xAC\"", "\"\\/\\b\\f\\n\\r\\t\"",
      // byte order marks and the ends of lines
      "\xEF\xBB\xBF[1]", "\xEF\xBB[1]", "\xEF[1]", "\xEF", "[\n1,\n\n  x]", "{\r\n\"a\": [\r\n1,\r\n2\r\n}",
  };
  for (const char* text : cases) EXPECT_EQ(Disagreement(text), "") << text;
  // Each string again as a text read straight to UTF-16, alone and after
  // forty plain letters.
  for (const std::string text : cases) {
    if (text.empty() || text[0] != '"') continue;
    const std::string body = text.substr(1);
    for (const std::string& wide : {"{\"text\": \"" + body + "}", "{\"text\": \"" + std::string(40, 'a') + body + "}"}) {
      EXPECT_EQ(Disagreement(wide, ReadWide), "") << wide;
    }
  }
}

// Every cut of `document`, and thousands of copies with a few bytes
// changed, read as the library reads them.
void ExpectCutsAndChangesAgree(const std::string& document, unsigned seed, Reader read = ReadPlain) {
  ASSERT_EQ(Disagreement(document, read), "");
  for (std::size_t cut = 0; cut < document.size(); ++cut) {
    EXPECT_EQ(Disagreement(document.substr(0, cut), read), "") << "cut at " << cut;
  }
  static constexpr char kBytes[] = "{}[]\":,0-.eE+\\u \n\x80\xC3\xFFtfn1";
  std::mt19937 random(seed);
  for (int i = 0; i < 3000; ++i) {
    std::string text = document;
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
      text[random() % text.size()] = kBytes[random() % (sizeof kBytes - 1)];
    }
    EXPECT_EQ(Disagreement(text, read), "") << text;
  }
}

TEST(StrictJson, CutsAndChangedBytesFailWhereTheLibraryFails) {
  const std::string document = R"({"format": "xthost project", "version": 1, "ratio": -0.125e2,
  "text": "Caf\u00e9 \ud83d\ude00 \"quoted\" \\ caf)"
                               "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"
                               R"(", "list": [[0, 27], [1, 3]], "flags": [true, false, null],
  "nested": {"a": {"b": [1.5, -2, 18446744073709551615]}}, "empty": {}, "none": []})";
  ExpectCutsAndChangesAgree(document, 35);
}

TEST(StrictJson, CutsAndChangedBytesOfPrettyListsFailWhereTheLibraryFails) {
  // A saved project's layout: lists of numbers and of pairs, one value a
  // line, indented past sixteen spaces, and objects of numbers and short
  // texts among them.
  const nlohmann::json lists = {
      {"runs", {{0, 124}, {1, 5}, {0, 1}, {12, 0}, {3, 1234567}}},
      {"paragraphs", {0, 7, 10, 0, 99}},
      {"marks", {{{"at", 0}, {"length", 9}, {"kind", "opcode"}}, {{"at", 14}, {"kind", "hiddenEnd"}}}}};
  const std::string document = nlohmann::json{{"stories", {{{"deep", {{"deeper", {{"deepest", lists}}}}}}}}}.dump(2);
  ExpectCutsAndChangesAgree(document, 36);
}

TEST(StrictJson, CutsAndChangedBytesOfPrettyRecordsFailWhereTheLibraryFails) {
  // Lists of records as a saved project lays them out, each record read
  // whole where it is one, among objects that are none: a key that is no
  // record's, a text that is long (by one byte more than a record keeps,
  // or by many), escaped or not ASCII, a number too long or no whole
  // number, a list or an object for a value, no members.
  const nlohmann::json marks = {
      {{"at", 0}, {"length", 9}, {"kind", "opcode"}},
      {{"at", 14}, {"kind", "hiddenEnd"}},
      {{"at", 15}, {"kind", "fifteen letters"}},
      {{"at", 16}, {"kind", "sixteen letters!"}},
      {{"kind", "hiddenStart"}, {"length", 12345678901234}, {"at", 7}},
      {{"at", 3}, {"other", 1}},
      {{"at", 4}, {"kind", "a much longer kind of mark"}},
      {{"at", 5}, {"kind", "say \"hi\""}},
      {{"at", 5}, {"kind", "caf\u00e9"}},
      {{"at", 6}, {"length", 123456789012345678901.0}},
      {{"at", 7}, {"length", 1.5}},
      {{"at", 8}, {"length", {1}}},
      {{"at", 9}, {"kind", {{"a", 1}}}},
      nlohmann::json::object(),
      {{"at", 10}, {"kind", "opcode"}}};
  const std::string document =
      nlohmann::json{{"stories", {{{"marks", marks}}, {{"id", 2}, {"marks", {marks[1], marks[0]}}}}}}.dump(2);
  ExpectCutsAndChangesAgree(document, 37, ReadWithRecords);
  // A key given twice in a record, which the library takes (the last one
  // winning), is named as in any object.
  const std::pair<const char*, const char*> twice[] = {
      {R"({"stories": [{"marks": [{"at": 1}, {"at": 2, "at": 3}]}]})", "stories[0].marks[1]: the key \"at\""},
      {R"({"stories": [{"marks": [{"at": 1}, {"kind": "a", "at": 2, "kind": "b"}]}]})",
       "stories[0].marks[1]: the key \"kind\""}};
  for (const auto& [text, message] : twice) {
    JsonError error;
    EXPECT_FALSE(ReadWithRecords(text, error));
    EXPECT_EQ(error.message, std::string(message) + " is given twice");
  }
}

TEST(StrictJson, MembersLaidOutAsTheOneBeforeReadAsTheLibraryReadsThem) {
  // Numbers, pairs and records that repeat the layout of one before but
  // for their numbers (of other lengths: one digit, many, a leading 0,
  // a fraction), records of a few kinds taking turns, and members laid
  // out otherwise among them; changed bytes anywhere read or fail as the
  // library reads them.
  const nlohmann::json marks = {
      {{"at", 0}, {"length", 9}, {"kind", "opcode"}},     {{"at", 9}, {"length", 1}, {"kind", "hiddenStart"}},
      {{"at", 14}, {"kind", "hiddenEnd"}},                {{"at", 130}, {"length", 9}, {"kind", "opcode"}},
      {{"at", 131}, {"length", 10}, {"kind", "hiddenStart"}}, {{"at", 14000}, {"kind", "hiddenEnd"}},
      {{"at", 2}, {"length", 0.5}, {"kind", "opcode"}},   {{"at", 7}, {"length", 123456789}, {"kind", "opcode"}},
      {{"at", 8}, {"kind", "hiddenEnd"}, {"length", 3}},  {{"at", 9}, {"length", 9}, {"kind", "opcodes"}},
      {{"at", 10}, {"length", 9}, {"kind", "opcode"}}};
  nlohmann::json runs = nlohmann::json::array();
  nlohmann::json paragraphs = nlohmann::json::array();
  for (int i = 0; i < 12; ++i) {
    runs.push_back({i % 3, i * i * i * 97});
    paragraphs.push_back(i % 4 == 3 ? 1000 * i : i % 2);
  }
  runs.push_back({1.5, 2});
  runs.push_back({1, 2});
  paragraphs.push_back(-1);
  paragraphs.push_back(3);
  const std::string document =
      nlohmann::json{{"stories", {{{"runs", runs}, {"paragraphs", paragraphs}, {"marks", marks}}}}}.dump(2);
  ExpectCutsAndChangesAgree(document, 39, ReadWithRecords);
  ExpectCutsAndChangesAgree(document, 40);
}

// A NUL byte is refused wherever it stands, the first one named, whatever
// else the text holds: after a whole value, after a place the text fails
// at anyway, at every place of a saved project's layout.
TEST(StrictJson, NulBytesAreRefusedWhereverTheyStand) {
  const std::string nul(1, '\0');
  const nlohmann::json marks = {{{"at", 0}, {"length", 9}, {"kind", "opcode"}}, {{"at", 14}, {"kind", "hiddenEnd"}}};
  const std::string pretty =
      nlohmann::json{{"stories",
                      {{{"text", "caf\u00e9 and more"}, {"runs", {{0, 124}, {1, 5}}}, {"paragraphs", {0, 7}}, {"marks", marks}}}}}
          .dump(2);
  std::vector<std::string> texts = {nul,
                                    "[1]" + nul,
                                    "[1]" + nul + "[2]",
                                    "-1" + nul,
                                    "12" + nul + "3",
                                    "\"a" + nul,
                                    "[1] x" + nul,
                                    "[1, 2" + nul + nul,
                                    R"({"a": 1, "a": 2})" + nul,
                                    std::string(70, '[') + nul,
                                    pretty + nul,
                                    pretty + "\n" + nul + "\n"};
  for (std::size_t at = 0; at < pretty.size(); ++at) texts.push_back(pretty.substr(0, at) + nul + pretty.substr(at));
  for (const Reader read : {ReadPlain, ReadWithRecords, ReadWide}) {
    for (const std::string& text : texts) {
      JsonError error;
      EXPECT_FALSE(read(text, error)) << text;
      EXPECT_TRUE(error.syntax);
      EXPECT_EQ(error.message, "a NUL byte at " + LineAndColumn(text, text.find('\0'))) << text;
    }
  }
}

TEST(StrictJson, CutsAndChangedBytesOfLongTextsFailWhereTheLibraryFails) {
  // Texts read straight to UTF-16: long runs of plain bytes between
  // escapes and characters of two to four bytes, an escaped quote before
  // the closing one, texts shorter than a block, at the end of the input.
  std::string prose;
  for (int i = 0; prose.size() < 1200; ++i) prose += "word " + std::to_string(i) + (i % 7 == 0 ? ".\\r" : " ");
  const std::string document = R"({"name": "a", "text": "Say \"hi\", )" + prose.substr(0, 700) +
                               "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\\u0004\\ud83d\\ude00" + prose.substr(700) +
                               R"(", "list": [{"text": ""}, {"text": "\u00e9\/"}, {"text": "short\t"}], "text2": ")" +
                               prose.substr(0, 40) + R"(", "last": {"text": "end"}})";
  ExpectCutsAndChangesAgree(document, 38, ReadWide);
}

TEST(StrictJson, LongTextsGoStraightToUtf16) {
  // Text under the wide key comes out in UTF-16 with the same characters
  // the document would hold; other strings stay UTF-8.
  const std::string text = "{\"text\": \"a\\r\xC3\xA9\\u0004\xF0\x9F\x98\x80\\ud83d\\ude00\", \"name\": \"\xC3\xA9\"}";
  JsonError error;
  std::vector<std::u16string> wide;
  const std::optional<nlohmann::json> document = ParseStrictJson(text, error, "text", &wide);
  ASSERT_TRUE(document) << error.message;
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0], u"a\r\u00E9\u0004\U0001F600\U0001F600");
  EXPECT_TRUE((*document)["text"].is_binary());
  EXPECT_EQ((*document)["name"], "\xC3\xA9");
}

TEST(StrictJson, LongTextsTakeLittleMoreRoomThanTheyNeed) {
  // Texts of letters of one to four bytes, of escapes and of an escaped
  // quote, short and of a few megabytes: each comes out whole, and holds
  // little more room than its units.
  const auto repeated = [](const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
  };
  const std::string texts[] = {
      repeated("Plain words. ", 20000),
      repeated("\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0 ", 20000),
      repeated("\xE2\x82\xAC\xF0\x9F\x98\x80 ", 20000),
      repeated("\\r\\u0004", 20000),
      "\\\"quoted\\\" " + repeated("after the quote ", 20000),
      repeated("Caf\xC3\xA9 \xD0\x9A \\r", 3 << 20),
  };
  for (const std::string& text : texts) {
    const std::string json = "{\"text\": \"" + text + "\"}";
    JsonError error;
    std::vector<std::u16string> wide;
    ASSERT_TRUE(ParseStrictJson(json, error, "text", &wide)) << error.message;
    ASSERT_EQ(wide.size(), 1u);
    const std::optional<std::u16string> expected =
        xthost::model::Utf8ToUtf16(nlohmann::json::parse(json)["text"].get<std::string>());
    ASSERT_TRUE(expected);
    EXPECT_TRUE(wide[0] == *expected) << text.substr(0, 40);
    EXPECT_LE(wide[0].capacity(), wide[0].size() + wide[0].size() / 8 + 64) << text.substr(0, 40);
  }
}

}  // namespace
