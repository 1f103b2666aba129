// The JSON parser of project files. Stricter than JSON itself where a file
// that passes would be read wrongly: a key given twice in one object (the
// last would silently win) and a NUL byte (text after it would be ignored)
// are refused, and so is nesting far deeper than any project record.
// Failures name the place: a line and column for text that is no JSON, the
// path of the object for a repeated key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xthost::model {

// A project record nests a few levels; anything far deeper is no project.
inline constexpr std::size_t kMaxJsonDepth = 64;

struct JsonError {
  bool syntax = false;  // the text is no JSON (or nests too deep), as against a repeated key
  std::string message;  // "a JSON syntax error at line 3, column 7", "fonts[1]: the key \"name\" is given twice"
};

// Strings under the key `wideKey` (when given) are not kept in the document:
// each one that is UTF-8 is converted to UTF-16 as it is read and appended to
// `wide`, and a binary value whose subtype is its index there stands in its
// place. Large texts so go from the file to their UTF-16 form in one pass,
// without a copy in the document.
std::optional<nlohmann::json> ParseStrictJson(std::string_view text, JsonError& error,
                                              std::string_view wideKey = {},
                                              std::vector<std::u16string>* wide = nullptr);

// A list of the root object whose objects are handed over one by one as
// each is read (with its index in the list), so that a reader can take each
// into its own form while the rest of the file is still being read. `take`
// may replace the object with a small stand-in; the document keeps whatever
// it leaves there. A document of many such objects so never holds them all.
//
// Within those objects, a list under one of the `flat` keys whose members
// are all whole numbers from 0 up (a width of 1), or all lists of exactly
// `width` such numbers, is not made a list of values either: its numbers go
// one after another into a list of their own in `flatLists`, and a binary
// value whose subtype is that list's index stands in its place. A list under
// the key that holds anything else stays in the document as it is.
struct FlatList {
  std::string_view key;
  std::size_t width = 1;
};

// Likewise, a list under one of the `records` keys whose members are all
// objects of the record's keys, each key given once with a whole number
// from 0 up (or, for its text key, a text of at most kMaxRecordText bytes),
// is kept as a list of such records in `recordLists`, with a binary value
// whose subtype is its index there in its place. A list under the key that
// holds anything else stays in the document as it is.
inline constexpr std::size_t kMaxRecordKeys = 8;
inline constexpr std::size_t kMaxRecordText = 15;

struct RecordList {
  std::string_view key;
  std::vector<std::string_view> keys;  // at most kMaxRecordKeys
  std::string_view textKey;            // the one key whose value is a text
};

struct FlatRecord {
  std::uint32_t given = 0;  // bit k: keys[k] was given; bit kMaxRecordKeys: the text key
  std::array<std::uint64_t, kMaxRecordKeys> numbers{};
  // The text, held in the record itself: a list of many records so holds
  // no text apart from them.
  std::array<char, kMaxRecordText> text{};
  std::uint8_t textSize = 0;

  std::string_view Text() const { return {text.data(), textSize}; }
  void SetText(std::string_view value);  // at most kMaxRecordText bytes
};

// The object a record stands for, as the document would hold it.
nlohmann::json RecordObject(const RecordList& list, const FlatRecord& record);

struct ListReader {
  std::string_view key;
  std::function<void(nlohmann::json& object, std::size_t index)> take;
  std::vector<FlatList> flat;
  std::vector<std::vector<std::uint64_t>>* flatLists = nullptr;
  std::vector<RecordList> records;
  std::vector<std::vector<FlatRecord>>* recordLists = nullptr;
};

std::optional<nlohmann::json> ParseStrictJson(std::string_view text, JsonError& error, std::string_view wideKey,
                                              std::vector<std::u16string>* wide, const ListReader& list);

}  // namespace xthost::model
