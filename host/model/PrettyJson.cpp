#include "model/PrettyJson.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xthost::model {
namespace {

// A line break and the indentation of the deepest level written in one
// piece; deeper lines take it more than once.
constexpr std::size_t kReadyIndent = 127;
constexpr std::array<char, 1 + kReadyIndent> kLineStart = [] {
  std::array<char, 1 + kReadyIndent> line{};
  line[0] = '\n';
  for (std::size_t i = 1; i < line.size(); ++i) line[i] = ' ';
  return line;
}();

// The longest line start that a value is written with in one piece (a pair
// of numbers with its three lines and the line before it within the room
// Room() gives); deeper values go piece by piece.
constexpr std::size_t kPairLine = 48;
// The longest line of a pair's numbers with which a list of pairs is
// written from pieces made once (see NumberPairs).
constexpr std::size_t kPiecedPairLine = 15;
// The longest key or short string written in one piece.
constexpr std::size_t kShortText = 64;
// The most bytes of an object written in one piece.
constexpr std::size_t kLargestObject = 1024;
// The longest tail of a plain object (see PrettyJson::Tail) copied in one
// move of fixed size.
constexpr std::size_t kShortTail = 128;

// Whether a UTF-16 unit stands for itself in a JSON string: printable
// ASCII but the quote and the backslash.
constexpr bool IsPlain(char16_t unit) { return unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\'; }

// A line break and the indentation of `line` - 1 spaces at `at`, which has
// room for at least kUsualLine bytes; gives where the line ends. The usual
// lines are copied as a piece of fixed size, past their end.
constexpr std::size_t kUsualLine = 32;
char* PutLine(char* at, std::size_t line) {
  if (line <= kUsualLine) {
    std::memcpy(at, kLineStart.data(), kUsualLine);
  } else {
    std::memcpy(at, kLineStart.data(), line);
  }
  return at + line;
}

// Whether UTF-8 text is printable ASCII without the quote and the
// backslash: written as it is.
bool IsPlainText(std::string_view utf8) {
  return std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
}

// Whether `members` are such as PlainObject() takes.
[[maybe_unused]] bool ArePlain(std::span<const PrettyJson::Member> members) {
  return members.size() <= PrettyJson::kMaxPlainMembers &&
         std::all_of(members.begin(), members.end(), [](const PrettyJson::Member& member) {
           return member.key.size() <= PrettyJson::kMaxPlainText && IsPlainText(member.key) &&
                  (!member.isText || (member.text.size() <= PrettyJson::kMaxPlainText && IsPlainText(member.text)));
         });
}

// Copies `bytes` to `at` with a few moves of fixed size where they are
// short (a key or a name), gives where they end.
char* PutShort(char* at, std::string_view bytes) {
  const std::size_t size = bytes.size();
  const char* const from = bytes.data();
  if (size >= 8 && size <= 16) {
    // Two words, overlapping where shorter.
    std::memcpy(at, from, 8);
    std::memcpy(at + size - 8, from + size - 8, 8);
  } else if (size >= 4 && size < 8) {
    std::memcpy(at, from, 4);
    std::memcpy(at + size - 4, from + size - 4, 4);
  } else if (size < 4) {
    for (std::size_t i = 0; i < size; ++i) at[i] = from[i];
  } else {
    std::memcpy(at, from, size);
  }
  return at + size;
}

// A unit that needs more than itself and is no surrogate at `at`: its
// escape as the library's dump writes it (see Escaped), or its two or three
// bytes of UTF-8. Gives where they end.
[[gnu::always_inline]] inline char* PutUnit(char* at, char16_t unit) {
  if (unit >= 0x800) {
    at[0] = static_cast<char>(0xE0 | (unit >> 12));
    at[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    at[2] = static_cast<char>(0x80 | (unit & 0x3F));
    return at + 3;
  }
  if (unit >= 0x80) {
    at[0] = static_cast<char>(0xC0 | (unit >> 6));
    at[1] = static_cast<char>(0x80 | (unit & 0x3F));
    return at + 2;
  }
  char escape = 0;
  switch (unit) {
    case 0x08:
      escape = 'b';
      break;
    case 0x09:
      escape = 't';
      break;
    case 0x0A:
      escape = 'n';
      break;
    case 0x0C:
      escape = 'f';
      break;
    case 0x0D:
      escape = 'r';
      break;
    case 0x22:
      escape = '"';
      break;
    case 0x5C:
      escape = '\\';
      break;
    default:
      break;
  }
  if (escape != 0) {
    at[0] = '\\';
    at[1] = escape;
    return at + 2;
  }
  if (unit < 0x20) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::memcpy(at, "\\u00", 4);
    at[4] = kDigits[unit >> 4];
    at[5] = kDigits[unit & 0xF];
    return at + 6;
  }
  *at = static_cast<char>(unit);
  return at + 1;
}


// Copies the units of `text` up to `count` and the first surrogate to
// `out`: those that stand for themselves narrowed to bytes, sixteen checked
// and narrowed together, the others as PutUnit() writes them, in the same
// pass. `out` has room for six bytes a unit. Gives the count of units
// copied and where their bytes end.
std::pair<std::size_t, char*> CopyText(const char16_t* text, std::size_t count, char* out) {
  std::size_t k = 0;
#if defined(__SSE2__)
  // Narrowed with saturation, every unit from 0x80 up becomes a byte from
  // 0x80 up or 0 (those from 0x8000 up are below 0 to the signed pack):
  // the narrowed bytes tell which units need more than themselves.
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (k + 16 <= count) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k + 8));
    const __m128i bytes = _mm_packus_epi16(low, high);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const __m128i escaped = _mm_or_si128(_mm_cmplt_epi8(bytes, below),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
    const int marks = _mm_movemask_epi8(escaped);
    if (marks == 0) {
      k += 16;
      out += 16;
      continue;
    }
    const auto plain = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(marks)));
    k += plain;
    out += plain;
    if (text[k] >= 0xD800 && text[k] <= 0xDFFF) return {k, out};
    // The units after it go on in blocks, its bytes written over.
    out = PutUnit(out, text[k]);
    ++k;
  }
#endif
  for (; k < count; ++k) {
    if (IsPlain(text[k])) {
      *out++ = static_cast<char>(text[k]);
    } else if (text[k] >= 0xD800 && text[k] <= 0xDFFF) {
      break;
    } else {
      out = PutUnit(out, text[k]);
    }
  }
  return {k, out};
}

}  // namespace

PrettyJson::PrettyJson(std::ostream& out) : out_(out), block_(std::make_unique<char[]>(kBlock)) {}

void PrettyJson::Flush() {
  out_.write(block_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

void PrettyJson::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == kBlock) Flush();
    const std::size_t count = std::min(bytes.size(), kBlock - used_);
    std::memcpy(block_.get() + used_, bytes.data(), count);
    used_ += count;
    bytes.remove_prefix(count);
  }
}

[[gnu::always_inline]] inline char* PrettyJson::PutDigits(char* at, std::int64_t value) {
  // Decimal digits as to_chars writes them (no locale), counted first so
  // that each pair of them goes straight to its place.
  static constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  if (value < 0) *at++ = '-';
  // Most numbers of a project are short (formats, lengths, places in a
  // story's text): those of up to four digits written at once.
  if (magnitude < 100) {
    if (magnitude < 10) {
      *at = static_cast<char>('0' + magnitude);
      return at + 1;
    }
    std::memcpy(at, kPairs.data() + 2 * magnitude, 2);
    return at + 2;
  }
  if (magnitude < 10000) {
    const std::uint64_t high = magnitude / 100;
    const std::uint64_t low = magnitude % 100;
    if (high < 10) {
      *at = static_cast<char>('0' + high);
      std::memcpy(at + 1, kPairs.data() + 2 * low, 2);
      return at + 3;
    }
    std::memcpy(at, kPairs.data() + 2 * high, 2);
    std::memcpy(at + 2, kPairs.data() + 2 * low, 2);
    return at + 4;
  }
  // The others, of five digits or more, counted first.
  std::size_t count = 5;
  for (std::uint64_t rest = magnitude / 10000; rest >= 10; rest /= 10) ++count;
  char* const end = at + count;
  char* digit = end;
  for (; magnitude >= 100; magnitude /= 100) {
    digit -= 2;
    std::memcpy(digit, kPairs.data() + 2 * (magnitude % 100), 2);
  }
  if (magnitude >= 10) {
    std::memcpy(digit - 2, kPairs.data() + 2 * magnitude, 2);
  } else {
    digit[-1] = static_cast<char>('0' + magnitude);
  }
  return end;
}

void PrettyJson::PutNumber(std::int64_t value) { used_ = static_cast<std::size_t>(PutDigits(Room(kMaxNumber), value) - block_.get()); }

void PrettyJson::NewLine(std::size_t depth) {
  // A fixed copy for the usual depths, past the line's end where shorter.
  constexpr std::size_t kUsual = 32;
  const std::size_t bytes = 1 + 2 * depth;
  if (bytes > kUsual) return DeepNewLine(depth);
  std::memcpy(Room(kUsual), kLineStart.data(), kUsual);
  used_ += bytes;
}

void PrettyJson::DeepNewLine(std::size_t depth) {
  Put('\n');
  for (std::size_t spaces = 2 * depth; spaces > 0; spaces -= std::min(spaces, kReadyIndent)) {
    Put(std::string_view(kLineStart.data() + 1, std::min(spaces, kReadyIndent)));
  }
}

void PrettyJson::BeforeValue() {
  if (keyed_) {
    keyed_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) Put(',');
  level.empty = false;
  NewLine(levels_.size());
}

void PrettyJson::Open(char bracket) {
  BeforeValue();
  Put(bracket);
  levels_.push_back({bracket == '{' ? '}' : ']'});
}

void PrettyJson::Close() {
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty) NewLine(levels_.size());
  Put(level.close);
}

char* PrettyJson::ValueAt(std::size_t bytes) {
  if (keyed_) {
    keyed_ = false;
    return Room(bytes);
  }
  const std::size_t line = 1 + 2 * levels_.size();
  if (levels_.empty() || line > kPairLine) {
    BeforeValue();
    return Room(bytes);
  }
  Level& level = levels_.back();
  char* at = Room(1 + std::max(line, kUsualLine) + bytes);
  if (!level.empty) *at++ = ',';
  level.empty = false;
  at = PutLine(at, line);
  used_ = static_cast<std::size_t>(at - block_.get());
  return at;
}

void PrettyJson::Key(std::string_view key) {
  // Keys are the writer's own names: plain ASCII without escapes.
  if (key.size() <= kShortText) {
    char* const at = ValueAt(key.size() + 4);
    at[0] = '"';
    std::memcpy(at + 1, key.data(), key.size());
    std::memcpy(at + 1 + key.size(), "\": ", 3);
    used_ += key.size() + 4;
  } else {
    BeforeValue();
    Put('"');
    Put(key);
    Put("\": ");
  }
  keyed_ = true;
}

void PrettyJson::Value(const nlohmann::ordered_json& value) {
  BeforeValue();
  const std::string text = value.dump(2);
  // Strings hold no raw line breaks: each one is the layout's, and moves
  // right by the levels this value stands in.
  const std::string_view rest(text);
  std::size_t from = 0;
  for (std::size_t at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n', from)) {
    Put(rest.substr(from, at - from));
    NewLine(levels_.size());
    from = at + 1;
  }
  Put(rest.substr(from));
}

void PrettyJson::Number(std::int64_t value) {
  used_ = static_cast<std::size_t>(PutDigits(ValueAt(kMaxNumber), value) - block_.get());
}

void PrettyJson::NumberPair(std::int64_t first, std::int64_t second) {
  // The pair's members stand one level further in than its brackets.
  const std::size_t depth = levels_.size();
  if (const std::size_t line = 1 + 2 * (depth + 1); line <= kPairLine) {
    // At the usual depths, written in one piece: "[", line, number, ",",
    // line, number, line, "]".
    static_assert(1 + kPairLine + 3 * kPairLine + 2 * kMaxNumber + 3 <= kRoom && kUsualLine <= kPairLine);
    char* at = ValueAt(3 * std::max(line, kUsualLine) + 2 * kMaxNumber + 3);
    *at++ = '[';
    at = PutDigits(PutLine(at, line), first);
    *at++ = ',';
    at = PutDigits(PutLine(at, line), second);
    at = PutLine(at, line - 2);
    *at++ = ']';
    used_ = static_cast<std::size_t>(at - block_.get());
    return;
  }
  BeforeValue();
  Put('[');
  NewLine(depth + 1);
  PutNumber(first);
  Put(',');
  NewLine(depth + 1);
  PutNumber(second);
  NewLine(depth);
  Put(']');
}

void PrettyJson::Numbers(std::span<const std::uint16_t> values) {
  const std::size_t line = 1 + 2 * levels_.size();
  if (keyed_ || levels_.empty() || line > kPairLine) {
    for (const std::uint16_t value : values) Number(value);
    return;
  }
  Level& level = levels_.back();
  for (const std::uint16_t value : values) {
    char* at = Room(1 + std::max(line, kUsualLine) + kMaxNumber);
    if (!level.empty) *at++ = ',';
    level.empty = false;
    used_ = static_cast<std::size_t>(PutDigits(PutLine(at, line), value) - block_.get());
  }
}

void PrettyJson::NumberPairs(std::span<const std::int64_t> pairs) {
  const std::size_t line = 1 + 2 * (levels_.size() + 1);
  if (keyed_ || levels_.empty() || line > kPairLine) {
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) NumberPair(pairs[i], pairs[i + 1]);
    return;
  }
  // As NumberPair() writes each at the usual depths.
  Level& level = levels_.back();
  constexpr std::size_t kRoomForPair = 1 + 3 * std::max(kPairLine, kUsualLine) + 2 * kMaxNumber + 3 + kPairLine;
  std::size_t i = 0;
  for (; i + 1 < pairs.size() && (level.empty || line > kPiecedPairLine); i += 2) {
    char* at = Room(kRoomForPair);
    if (!level.empty) *at++ = ',';
    level.empty = false;
    at = PutLine(at, line - 2);
    *at++ = '[';
    at = PutDigits(PutLine(at, line), pairs[i]);
    *at++ = ',';
    at = PutDigits(PutLine(at, line), pairs[i + 1]);
    at = PutLine(at, line - 2);
    *at++ = ']';
    used_ = static_cast<std::size_t>(at - block_.get());
  }
  if (i + 1 >= pairs.size()) return;
  // The pairs after the first, around their numbers the same bytes each:
  // the comma, the pair's line, its bracket and the first number's line;
  // the comma and the second number's line; the closing line and bracket.
  // Each piece is copied in one move of fixed size, past its end.
  std::array<char, 32> lead{};
  std::array<char, 16> middle{};
  std::array<char, 16> close{};
  const std::size_t leadSize = 2 * line;
  const std::size_t middleSize = 1 + line;
  const std::size_t closeSize = line - 1;
  lead[0] = ',';
  std::memcpy(lead.data() + 1, kLineStart.data(), line - 2);
  lead[line - 1] = '[';
  std::memcpy(lead.data() + line, kLineStart.data(), line);
  middle[0] = ',';
  std::memcpy(middle.data() + 1, kLineStart.data(), line);
  std::memcpy(close.data(), kLineStart.data(), line - 2);
  close[line - 2] = ']';
  static_assert(2 * kPiecedPairLine <= 32 && 1 + kPiecedPairLine <= 16 && 32 + 16 + 16 + 2 * kMaxNumber <= kRoomForPair);
  for (; i + 1 < pairs.size(); i += 2) {
    char* at = Room(kRoomForPair);
    std::memcpy(at, lead.data(), lead.size());
    at = PutDigits(at + leadSize, pairs[i]);
    std::memcpy(at, middle.data(), middle.size());
    at = PutDigits(at + middleSize, pairs[i + 1]);
    std::memcpy(at, close.data(), close.size());
    used_ = static_cast<std::size_t>(at + closeSize - block_.get());
  }
}

void PrettyJson::Object(std::span<const Member> members) {
  // The members' lines stand one level further in than the braces.
  const std::size_t line = 1 + 2 * (levels_.size() + 1);
  std::size_t bytes = 2 + 2 * std::max(line, kUsualLine);
  bool usual = !members.empty() && line <= kPairLine;
  for (const Member& member : members) {
    usual = usual && member.key.size() <= kShortText && (!member.isText || (member.text.size() <= kShortText && IsPlainText(member.text)));
    bytes += 1 + std::max(line, kUsualLine) + member.key.size() + 4 + (member.isText ? member.text.size() + 2 : kMaxNumber);
  }
  // Room() makes room for this much at once as well.
  static_assert(kLargestObject + 1 + kPairLine <= kBlock);
  if (!usual || bytes > kLargestObject) {
    OpenObject();
    for (const Member& member : members) {
      Key(member.key);
      if (member.isText) {
        String(member.text);
      } else {
        Number(member.number);
      }
    }
    Close();
    return;
  }
  used_ = static_cast<std::size_t>(PutObject(ValueAt(bytes), members, line) - block_.get());
}

void PrettyJson::PlainObject(std::span<const Member> members) {
  assert(ArePlain(members));
  const std::size_t line = 1 + 2 * (levels_.size() + 1);
  if (members.empty() || line > kPairLine) return Object(members);
  // The most such an object takes, its lines at their longest.
  constexpr std::size_t kMost =
      2 + 2 * kPairLine + kMaxPlainMembers * (1 + kPairLine + kMaxPlainText + 4 + std::max(kMaxPlainText + 2, kMaxNumber));
  static_assert(kMaxPlainText <= kShortText && kMost <= kLargestObject);
  used_ = static_cast<std::size_t>(PutObject(ValueAt(kMost), members, line) - block_.get());
}

void PrettyJson::PlainObject(std::span<const Member> members, Tail& tail) {
  const std::size_t line = 1 + 2 * (levels_.size() + 1);
  if (members.empty() || members[0].isText || line > kPairLine) return PlainObject(members);
  assert(ArePlain(members));
  if (PlainObject(members[0], tail)) return;
  char* const at = PutFirstMember(members[0], line);
  const char* const end = PutMembers(at, members.subspan(1), line, false);
  tail.size_ = static_cast<std::size_t>(end - at);
  tail.bytes_.assign(at, tail.size_);
  tail.bytes_.resize(std::max(tail.size_, kShortTail));
  tail.line_ = line;
  used_ = static_cast<std::size_t>(end - block_.get());
  tail.leadSize_ = 0;
  const std::string_view key = members[0].key;
  if (const std::size_t size = 1 + (line - 2) + 1 + line + 1 + key.size() + 3; size <= Tail::kMostLead) {
    // Room for the lines copied past their end.
    std::array<char, Tail::kMostLead + kUsualLine> lead;
    char* next = lead.data();
    *next++ = ',';
    next = PutLine(next, line - 2);
    *next++ = '{';
    next = PutLine(next, line);
    *next++ = '"';
    next = PutShort(next, key);
    std::memcpy(next, "\": ", 3);
    std::copy_n(lead.data(), size, tail.lead_.data());
    tail.leadSize_ = size;
  }
}

bool PrettyJson::PlainObject(const Member& first, const Tail& tail) {
  const std::size_t line = 1 + 2 * (levels_.size() + 1);
  if (tail.line_ != line) return false;
  const std::size_t size = tail.size_;
  if (!keyed_ && !levels_.empty() && !levels_.back().empty && tail.leadSize_ != 0 && size <= kShortTail) {
    // After the list's member before: the lead and the tail copied whole,
    // past their ends.
    char* at = Room(Tail::kMostLead + kMaxNumber + kShortTail);
    std::memcpy(at, tail.lead_.data(), Tail::kMostLead);
    at = PutDigits(at + tail.leadSize_, first.number);
    std::memcpy(at, tail.bytes_.data(), kShortTail);
    used_ = static_cast<std::size_t>(at + size - block_.get());
    return true;
  }
  char* const at = PutFirstMember(first, line);
  std::memcpy(at, tail.bytes_.data(), size);
  used_ = static_cast<std::size_t>(at + size - block_.get());
  return true;
}

char* PrettyJson::PutFirstMember(const Member& first, std::size_t line) {
  // The whole object takes no more than PlainObject() makes room for.
  char* at = ValueAt(kLargestObject);
  *at++ = '{';
  at = PutLine(at, line);
  *at++ = '"';
  at = PutShort(at, first.key);
  std::memcpy(at, "\": ", 3);
  return PutDigits(at + 3, first.number);
}

char* PrettyJson::PutObject(char* at, std::span<const Member> members, std::size_t line) {
  *at++ = '{';
  return PutMembers(at, members, line, true);
}

char* PrettyJson::PutMembers(char* at, std::span<const Member> members, std::size_t line, bool first) {
  for (const Member& member : members) {
    if (!first) *at++ = ',';
    first = false;
    at = PutLine(at, line);
    *at++ = '"';
    at = PutShort(at, member.key);
    std::memcpy(at, "\": ", 3);
    at += 3;
    if (member.isText) {
      *at++ = '"';
      at = PutShort(at, member.text);
      *at++ = '"';
    } else {
      at = PutDigits(at, member.number);
    }
  }
  at = PutLine(at, line - 2);
  *at++ = '}';
  return at;
}

void PrettyJson::OpenString() {
  BeforeValue();
  Put('"');
}

void PrettyJson::String(std::string_view utf8) {
  if (utf8.size() <= kShortText && IsPlainText(utf8)) {
    char* const at = ValueAt(utf8.size() + 2);
    at[0] = '"';
    std::memcpy(at + 1, utf8.data(), utf8.size());
    at[1 + utf8.size()] = '"';
    used_ += utf8.size() + 2;
    return;
  }
  OpenString();
  StringPiece(utf8);
  CloseString();
}

void PrettyJson::StringPiece(std::string_view utf8) {
  // Printable ASCII needs no escape (the common case: names and numbers).
  if (IsPlainText(utf8)) {
    Put(utf8);
    return;
  }
  // Escaped as the library escapes a whole string: no escape reaches over
  // a character, so the pieces join to the same text.
  const std::string quoted = nlohmann::ordered_json(utf8).dump();
  Put(std::string_view(quoted).substr(1, quoted.size() - 2));
}

void PrettyJson::Escaped(char32_t c) {
  char* const at = Room(6);
  const auto put = [&](std::initializer_list<char> bytes) {
    std::copy(bytes.begin(), bytes.end(), at);
    used_ += bytes.size();
  };
  switch (c) {
    case 0x08:
      return put({'\\', 'b'});
    case 0x09:
      return put({'\\', 't'});
    case 0x0A:
      return put({'\\', 'n'});
    case 0x0C:
      return put({'\\', 'f'});
    case 0x0D:
      return put({'\\', 'r'});
    case 0x22:
      return put({'\\', '"'});
    case 0x5C:
      return put({'\\', '\\'});
    default:
      break;
  }
  if (c < 0x20) {
    static constexpr char kDigits[] = "0123456789abcdef";
    put({'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 0xF]});
  } else if (c < 0x80) {
    put({static_cast<char>(c)});
  } else if (c < 0x800) {
    put({static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
  } else if (c < 0x10000) {
    put({static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
         static_cast<char>(0x80 | (c & 0x3F))});
  } else {
    put({static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
         static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))});
  }
}

bool PrettyJson::StringPiece(std::u16string_view text) {
  // A unit takes six bytes at the most (an escape \u00XX).
  constexpr std::size_t kMostPerUnit = 6;
  static_assert(kMostPerUnit * kRoom <= kBlock);
  std::size_t i = 0;
  while (i < text.size()) {
    // A stretch of units at a time (see CopyText), as many as the block
    // has room for, a few hundred at the least; a surrogate ends it.
    if (kBlock - used_ < kMostPerUnit * kRoom) Flush();
    const std::size_t end = i + std::min(text.size() - i, (kBlock - used_) / kMostPerUnit);
    char* const start = block_.get() + used_;
    const auto [copied, at] = CopyText(text.data() + i, end - i, start);
    used_ += static_cast<std::size_t>(at - start);
    i += copied;
    if (i == end) continue;
    const char16_t unit = text[i];
    if (unit > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
    Escaped(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
    i += 2;
  }
  return true;
}

void PrettyJson::CloseString() { Put('"'); }

}  // namespace xthost::model
