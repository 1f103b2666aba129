// Writes JSON text piece by piece in exactly the layout of
// nlohmann::ordered_json::dump(2): two spaces a level, one value a line,
// "{}" and "[]" when empty. A large document is written as it is walked,
// without a tree of the whole of it; small parts can still be built as a
// tree and written as one value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace xthost::model {

class PrettyJson {
 public:
  explicit PrettyJson(std::ostream& out) : out_(out) {}

  // Opens an object or an array where a value goes.
  void OpenObject() { Open('{'); }
  void OpenArray() { Open('['); }
  void Close();
  // Starts the member `key` of the open object; its value follows.
  void Key(std::string_view key);
  // A value: after a Key, or as the next element of the open array.
  void Value(const nlohmann::ordered_json& value);
  void Number(std::int64_t value);
  // An array of two numbers where a value goes, as OpenArray, Number,
  // Number and Close write it (a story has one for every run).
  void NumberPair(std::int64_t first, std::int64_t second);
  // A whole string value from UTF-8.
  void String(std::string_view utf8);
  // A string value written in pieces, each of whole UTF-8 characters, so
  // that a text of many megabytes needs no copy of its own in one piece.
  void OpenString();
  void StringPiece(std::string_view utf8);
  // The same from UTF-16, converted and escaped in one pass; false (with
  // nothing more written) at an unpaired surrogate.
  bool StringPiece(std::u16string_view text);
  void CloseString();
  // Hands what is written so far to the stream (also done as it grows).
  void Flush();

 private:
  struct Level {
    char close;
    bool empty = true;
  };
  void Open(char bracket);
  // Before a value: the separator and line of an array's next element.
  void BeforeValue();
  void NewLine(std::size_t depth);
  // Appends one code point as the library's dump escapes it.
  void Escaped(char32_t c);

  std::ostream& out_;
  std::string buffer_;
  std::vector<Level> levels_;
  bool keyed_ = false;  // a key was written; its value comes next
};

}  // namespace xthost::model
