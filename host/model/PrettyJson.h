// Writes JSON text piece by piece in exactly the layout of
// nlohmann::ordered_json::dump(2): two spaces a level, one value a line,
// "{}" and "[]" when empty. A large document is written as it is walked,
// without a tree of the whole of it; small parts can still be built as a
// tree and written as one value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xthost::model {

class PrettyJson {
 public:
  explicit PrettyJson(std::ostream& out);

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
  // Members of the open array at once: each number as Number() writes it,
  // each pair of `pairs` (two numbers after another) as NumberPair() does.
  void Numbers(std::span<const std::uint16_t> values);
  void NumberPairs(std::span<const std::int64_t> pairs);
  // An object of keys with a number or a short text each, where a value
  // goes, as OpenObject, Key, Number or String and Close write it.
  struct Member {
    std::string_view key;
    std::int64_t number = 0;
    std::string_view text = {};  // when `isText`
    bool isText = false;
  };
  void Object(std::span<const Member> members);
  // Object() for at most kMaxPlainMembers members whose keys and texts are
  // the writer's own names: printable ASCII without a quote or a backslash,
  // at most kMaxPlainText bytes each. They are written without a check.
  static constexpr std::size_t kMaxPlainMembers = 5;
  static constexpr std::size_t kMaxPlainText = 64;
  void PlainObject(std::span<const Member> members);
  // PlainObject() for objects alike but for their first member, a number
  // (a story's special runs of one kind at their places): the bytes after
  // that number are made once and kept in `tail`, then copied for each
  // object written with the same tail at the same depth. The caller gives
  // a tail only to objects whose other members are the same.
  class Tail {
   private:
    friend class PrettyJson;
    static constexpr std::size_t kMostLead = 64;
    std::size_t line_ = 0;  // the members' line it was made for; 0: none yet
    std::string bytes_;     // the tail, and room after it to copy it in one move
    std::size_t size_ = 0;  // the tail's
    // The bytes of an object after one before it in a list, up to its
    // first number: the comma, the lines, the brace and the first key.
    std::array<char, kMostLead> lead_{};
    std::size_t leadSize_ = 0;  // 0: longer than kMostLead
  };
  void PlainObject(std::span<const Member> members, Tail& tail);
  // The same object from its first member alone, where `tail` was made at
  // this depth; false, with nothing written, where it was not.
  bool PlainObject(const Member& first, const Tail& tail);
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
  // BeforeValue() and room for a value of `bytes` bytes after it, in one
  // piece at the usual depths (the separator, the line and the value then
  // within kRoom): where the value goes, used_ counting up to there.
  char* ValueAt(std::size_t bytes);
  void NewLine(std::size_t depth);
  // The members of an object and its braces at `at`, with room enough,
  // their lines `line` bytes long: where they end.
  static char* PutObject(char* at, std::span<const Member> members, std::size_t line);
  // The members of an object at `at`, each after a comma but the first
  // when `first`, and the object's closing line and brace: where they end.
  static char* PutMembers(char* at, std::span<const Member> members, std::size_t line, bool first);
  // Where a plain object goes, with room for the whole of it: its brace and
  // its first member, a number, written there, its lines `line` bytes long.
  // Gives where they end.
  char* PutFirstMember(const Member& first, std::size_t line);
  [[gnu::noinline]] void DeepNewLine(std::size_t depth);
  // Appends one code point as the library's dump escapes it.
  void Escaped(char32_t c);

  // The text is gathered in one block and handed to the stream a block at
  // a time. Room(n) makes room for n more bytes (n at most kBlock) and gives
  // where they go; Put() appends bytes of any count.
  static constexpr std::size_t kBlock = std::size_t{1} << 16;
  static constexpr std::size_t kRoom = 256;
  char* Room(std::size_t bytes) {
    if (kBlock - used_ < bytes) Flush();
    return block_.get() + used_;
  }
  void Put(std::string_view bytes);
  void Put(char c) {
    *Room(1) = c;
    ++used_;
  }
  void PutNumber(std::int64_t value);
  // Writes the digits of `value` at `at` (room for kMaxNumber bytes) and
  // gives where they end.
  static char* PutDigits(char* at, std::int64_t value);
  static constexpr std::size_t kMaxNumber = 20;  // "-9223372036854775808"

  std::ostream& out_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  std::vector<Level> levels_;
  bool keyed_ = false;  // a key was written; its value comes next
};

}  // namespace xthost::model
