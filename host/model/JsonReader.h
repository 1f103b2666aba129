// A JSON reader over text in memory that hands what it reads to a handler
// as it goes, without a document of its own: the grammar, number forms and
// UTF-8 rules of RFC 8259. A failure is given as the count of bytes read
// when it was found (one past the end when the text ends early), the place
// the JSON library's parser gives, so messages made from it name the same
// line and column. A string the handler asks for in UTF-16 is converted as
// it is read, without a UTF-8 copy.
//
// The handler:
//   bool Null(); bool Boolean(bool); bool Integer(std::int64_t);
//   bool Unsigned(std::uint64_t); bool Float(double);
//   bool String(std::string&); bool Key(std::string_view);
//   bool WantsWide() const;   // the next value, if a string, comes in UTF-16
//   bool WideString(std::u16string&);
//   bool StartObject(); bool EndObject(); bool StartArray(); bool EndArray();
//   bool NumberPair(std::uint64_t, std::uint64_t);  // StartArray, Unsigned,
//                                                   // Unsigned and EndArray
//   bool WantsRecord() const;  // the next member of the open list, if an
//                              // object, may come whole
//   bool Record(std::span<const JsonMember>, std::uint64_t layout);
//                              // such an object, see below; objects given
//                              // the same layout (not 0) have the same keys
//                              // and texts, in the same order
//   bool Failed(std::size_t position, bool outOfRange);
// Each returns false to stop the reading (Failed's result is the reader's),
// but Record: false there is an object not taken whole, which then comes
// as StartObject, Key and the rest.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/TextEncoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xthost::model {

// A member of an object handed over whole: a short key of plain bytes and
// a whole number from 0 up or a short text of plain bytes, both where they
// stand in the text.
struct JsonMember {
  std::string_view key;
  std::string_view text;  // when `isText`
  std::uint64_t number = 0;
  bool isText = false;
};

template <typename Handler>
class JsonReader {
 public:
  JsonReader(std::string_view text, Handler& handler) : text_(text), handler_(handler) {
    // Numbers are converted by the C library, which reads the decimal point
    // of the locale.
    const std::lconv* const locale = std::localeconv();
    if (locale && locale->decimal_point) decimalPoint_ = locale->decimal_point[0];
  }

  // The whole text as one value; false when it is none or the handler
  // stopped.
  bool Read() {
    token_ = SkipByteOrderMark() ? Scan(true) : Token::Error;
    if (!Values()) return false;
    if (Next(false) != Token::EndOfInput) return handler_.Failed(Position(), false);
    return true;
  }

  // After Read() gave true: whether the text was read to its end, not to a
  // NUL byte, which the reader takes for the end. A NUL byte anywhere
  // before it stops the reading, as no blank, no part of a string and no
  // token.
  bool ReadToEnd() const { return current_ == kEnd; }

 private:
  static constexpr int kEnd = -1;

  enum class Token : std::uint8_t {
    BeginArray,
    EndArray,
    BeginObject,
    EndObject,
    NameSeparator,
    ValueSeparator,
    True,
    False,
    Null,
    String,
    WideString,
    Unsigned,
    Integer,
    Float,
    EndOfInput,
    Error,
  };

  // ---- bytes ----

  // The count of bytes asked for, and of asks past the end, less those
  // given back: where a failure is reported.
  std::size_t Position() const { return next_ + pastEnd_ - (again_ ? 1 : 0); }

  int Get() {
    if (again_) {
      again_ = false;
    } else if (next_ < text_.size()) {
      current_ = static_cast<unsigned char>(text_[next_++]);
    } else {
      current_ = kEnd;
      ++pastEnd_;
    }
    return current_;
  }

  void Unget() { again_ = true; }

  // Takes the run of plain string bytes (see kPlain) from the next one on,
  // as Get() would one by one; the last becomes the current byte. Sixteen
  // bytes are looked at together.
  std::string_view TakePlain() {
    if (again_) return {};
    const std::size_t from = next_;
    const char* const text = text_.data();
    const std::size_t size = text_.size();
#if defined(__SSE2__)
    // Bytes below 0x20 and from 0x80 up are both below 0x20 to the signed
    // compare.
    const __m128i below = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (next_ + 16 <= size) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + next_));
      const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(bytes, below),
                                        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
      const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(stop));
      if (marks != 0) {
        next_ += static_cast<std::size_t>(std::countr_zero(marks));
        return TookPlain(from);
      }
      next_ += 16;
    }
#endif
    while (next_ < size && (kClasses[static_cast<unsigned char>(text[next_])] & kPlain) != 0) ++next_;
    return TookPlain(from);
  }

  std::string_view TookPlain(std::size_t from) {
    if (next_ == from) return {};
    current_ = static_cast<unsigned char>(text_[next_ - 1]);
    return text_.substr(from, next_ - from);
  }

  // Classes of bytes, looked up for the long runs of spaces and plain text.
  static constexpr std::uint8_t kSpace = 1;
  static constexpr std::uint8_t kPlain = 2;  // a string byte that stands for itself
  static constexpr std::array<std::uint8_t, 256> kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0x20; c < 0x80; ++c) classes[c] = c == '"' || c == '\\' ? 0 : kPlain;
    for (const int c : {' ', '\t', '\n', '\r'}) classes[c] |= kSpace;
    return classes;
  }();

  static bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Takes the spaces before the next token, as Get() would one by one: a
  // line's break and indentation in a pretty-printed file, sixteen bytes at
  // a time.
  void SkipSpaces() {
    if (again_) {
      if (!IsSpace(current_)) return;
      again_ = false;
    }
    SkipBlanks();
  }

  // SkipSpaces() where no byte is to be read again.
  [[gnu::always_inline]] void SkipBlanks() { next_ = BlanksEnd(text_.data(), text_.size(), next_); }

  // BlanksEnd() where the byte at `at` is most often `expected`, no blank:
  // that is looked at first.
  [[gnu::always_inline]] static std::size_t BlanksEnd(const char* text, std::size_t size, std::size_t at,
                                                      char expected) {
    return at < size && text[at] == expected ? at : BlanksEnd(text, size, at);
  }

  // Where the run of spaces from `at` on in `text` (of `size` bytes) ends.
  [[gnu::always_inline]] static std::size_t BlanksEnd(const char* text, std::size_t size, std::size_t at) {
    // Most runs are none at all (a separator right after a value), the
    // space after a key's colon or a line's break and indentation.
    if (at >= size || (kClasses[static_cast<unsigned char>(text[at])] & kSpace) == 0) return at;
    if (text[at] == ' ' && at + 1 < size && (kClasses[static_cast<unsigned char>(text[at + 1])] & kSpace) == 0) {
      return at + 1;
    }
#if defined(__SSE2__)
    // A line's break and fewer than fifteen spaces: the bytes that match
    // them, if the one after is no blank.
    if (text[at] == '\n' && at + 16 <= size) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
      const __m128i line = _mm_set_epi8(' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\n');
      const auto matched = static_cast<std::size_t>(
          std::countr_one(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line)))));
      if (matched < 16 && (kClasses[static_cast<unsigned char>(text[at + matched])] & kSpace) == 0) return at + matched;
    }
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i ret = _mm_set1_epi8('\r');
    while (at + 16 <= size) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
      const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, newline)),
                                         _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, ret)));
      const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFF;
      if (others != 0) return at + static_cast<std::size_t>(std::countr_zero(others));
      at += 16;
    }
#endif
    while (at < size && (kClasses[static_cast<unsigned char>(text[at])] & kSpace) != 0) ++at;
    return at;
  }

  // After SkipSpaces(): takes the next byte when it is `c`, as Get() would.
  bool Take(char c) {
    if (again_ || next_ >= text_.size() || text_[next_] != c) return false;
    ++next_;
    current_ = static_cast<unsigned char>(c);
    return true;
  }

  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

  // The digits of a whole number after its first one, from `from` (none
  // after a leading 0; at most 19 in all, so the value fits): its value and
  // where its digits end.
  std::size_t WholeDigits(std::size_t from, int first, std::uint64_t& value) const {
    return WholeDigits(text_.data(), text_.size(), from, first, value);
  }
  [[gnu::always_inline]] static std::size_t WholeDigits(const char* text, std::size_t size, std::size_t from,
                                                        int first, std::uint64_t& value) {
    value = static_cast<std::uint64_t>(first - '0');
    std::size_t end = from;
    if (first == '0') return end;
    const std::size_t last = std::min(size, from + 18);
    while (end < last && IsDigit(text[end])) {
      value = value * 10 + static_cast<std::uint64_t>(text[end] - '0');
      ++end;
    }
    return end;
  }
  // Whether the digits ending at `end` are the whole number: no more digits,
  // no fraction or exponent after them.
  bool EndsWholeNumber(std::size_t end) const { return EndsWholeNumber(text_.data(), text_.size(), end); }
  [[gnu::always_inline]] static bool EndsWholeNumber(const char* text, std::size_t size, std::size_t end) {
    const int after = end < size ? static_cast<unsigned char>(text[end]) : kEnd;
    return !IsDigit(after) && after != '.' && after != 'e' && after != 'E';
  }
  // A whole number from 0 up at `at` (its first digit) as ScanNumber()
  // reads it at once: where it ends, or `at` for anything else.
  [[gnu::always_inline]] static std::size_t WholeNumber(const char* text, std::size_t size, std::size_t at,
                                                        std::uint64_t& value) {
    if (at >= size || !IsDigit(text[at])) return at;
    const std::size_t end = WholeDigits(text, size, at + 1, text[at], value);
    return EndsWholeNumber(text, size, end) ? end : at;
  }

  // ---- tokens ----

  Token Next(bool value) { return token_ = Scan(value); }

  // Next(false) where the token is usually a separator or a closing
  // bracket right after the blanks: those are taken at once.
  Token NextMark() {
    SkipSpaces();
    if (!again_ && next_ < text_.size()) {
      Token mark = Token::Error;
      switch (text_[next_]) {
        case ',':
          mark = Token::ValueSeparator;
          break;
        case ':':
          mark = Token::NameSeparator;
          break;
        case ']':
          mark = Token::EndArray;
          break;
        case '}':
          mark = Token::EndObject;
          break;
        default:
          return Next(false);
      }
      Take(text_[next_]);
      return token_ = mark;
    }
    return Next(false);
  }

  // A string of fewer than sixteen plain bytes from the next byte (its
  // opening quote) on, taken at once as Scan() and ScanString() would take
  // it; false, taking nothing, for any other.
  bool TakeShortString() {
    std::string_view text;
    if (!TakeShortText(text)) return false;
    string_.assign(text);
    return true;
  }

  // TakeShortString() giving the string's bytes where they stand.
  bool TakeShortText(std::string_view& text) {
    const std::size_t from = next_ + 1;
    const std::size_t length = ShortTextLength(text_.data(), text_.size(), from);
    if (length == kNoText) return false;
    text = text_.substr(from, length);
    next_ = from + length + 1;
    current_ = '"';
    return true;
  }

  // The length of a string of fewer than sixteen plain bytes from `from`
  // (after its opening quote) on; kNoText for any other.
  static constexpr std::size_t kNoText = ~std::size_t{0};
  [[gnu::always_inline]] static std::size_t ShortTextLength(const char* text, std::size_t size, std::size_t from) {
#if defined(__SSE2__)
    if (from + 16 > size) return kNoText;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
    const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                      _mm_or_si128(quote, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (stops == 0 || (static_cast<unsigned>(_mm_movemask_epi8(quote)) & stops & (0u - stops)) == 0) return kNoText;
    return static_cast<std::size_t>(std::countr_zero(stops));
#else
    return kNoText;
#endif
  }

  // Next(false) where the token is usually an object's key; a key is
  // given in key_.
  Token NextKey() {
    SkipSpaces();
    if (!again_ && next_ < text_.size() && text_[next_] == '"' && TakeShortText(key_)) return token_ = Token::String;
    if (Next(false) == Token::String) key_ = string_;
    return token_;
  }

  // Next(true) where the value is usually a whole number from 0 up, a
  // short text or a list or object opening: those are taken at once, as
  // Scan() and ScanNumber() take them.
  Token NextValue() {
    SkipSpaces();
    if (!again_ && next_ < text_.size()) {
      const char c = text_[next_];
      if (c == '[' || c == '{') {
        Take(c);
        return token_ = c == '[' ? Token::BeginArray : Token::BeginObject;
      }
      if (c == '"' && !handler_.WantsWide() && TakeShortString()) return token_ = Token::String;
      if (IsDigit(c)) {
        std::uint64_t value = 0;
        const std::size_t end = WholeDigits(next_ + 1, c, value);
        if (EndsWholeNumber(end)) {
          next_ = end;
          current_ = static_cast<unsigned char>(c);
          unsigned_ = value;
          return token_ = Token::Unsigned;
        }
      }
    }
    return Next(true);
  }

  Token Scan(bool value) {
    SkipSpaces();
    Get();
    switch (current_) {
      case '[':
        return Token::BeginArray;
      case ']':
        return Token::EndArray;
      case '{':
        return Token::BeginObject;
      case '}':
        return Token::EndObject;
      case ':':
        return Token::NameSeparator;
      case ',':
        return Token::ValueSeparator;
      case 't':
        return Literal("true", Token::True);
      case 'f':
        return Literal("false", Token::False);
      case 'n':
        return Literal("null", Token::Null);
      case '"':
        if (value && handler_.WantsWide()) return ScanWide() ? Token::WideString : Token::Error;
        return ScanString() ? Token::String : Token::Error;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return ScanNumber();
      case '\0':
      case kEnd:
        return Token::EndOfInput;
      default:
        return Token::Error;
    }
  }

  bool SkipByteOrderMark() {
    if (Get() == 0xEF) return Get() == 0xBB && Get() == 0xBF;
    Unget();
    return true;
  }

  [[gnu::noinline]] Token Literal(std::string_view literal, Token token) {
    for (std::size_t i = 1; i < literal.size(); ++i) {
      if (Get() != static_cast<unsigned char>(literal[i])) return Token::Error;
    }
    return token;
  }

  // Four hex digits after "\u"; -1 at the first byte that is none.
  int CodeUnit() {
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = Get();
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    return unit;
  }

  // The character an escape of two bytes stands for, from its second; 0
  // for any other.
  static char16_t ShortEscape(int c) {
    switch (c) {
      case '"':
        return u'"';
      case '\\':
        return u'\\';
      case '/':
        return u'/';
      case 'b':
        return u'\b';
      case 'f':
        return u'\f';
      case 'n':
        return u'\n';
      case 'r':
        return u'\r';
      case 't':
        return u'\t';
      default:
        return 0;
    }
  }

  // The code point of an escape after its backslash; -1 when it is none.
  char32_t Escape() {
    switch (Get()) {
      case '"':
        return '"';
      case '\\':
        return '\\';
      case '/':
        return '/';
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'u': {
        const int first = CodeUnit();
        if (first < 0) return kNoCharacter;
        if (first >= 0xD800 && first <= 0xDBFF) {
          if (!(Get() == '\\' && Get() == 'u')) return kNoCharacter;
          const int second = CodeUnit();
          if (second < 0xDC00 || second > 0xDFFF) return kNoCharacter;
          return 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (static_cast<char32_t>(second) - 0xDC00);
        }
        if (first >= 0xDC00 && first <= 0xDFFF) return kNoCharacter;
        return static_cast<char32_t>(first);
      }
      default:
        return kNoCharacter;
    }
  }

  // A character of two to four bytes from its lead byte (the current one);
  // kNoCharacter at the first byte that breaks UTF-8.
  char32_t MultiByte() {
    const int lead = current_;
    int low = 0x80;
    int high = 0xBF;
    int more = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      c = static_cast<char32_t>(lead & 0x1F);
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      c = static_cast<char32_t>(lead & 0x0F);
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      c = static_cast<char32_t>(lead & 0x07);
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return kNoCharacter;
    }
    for (int i = 0; i < more; ++i) {
      const int next = Get();
      if (next < low || next > high) return kNoCharacter;
      c = (c << 6) | static_cast<char32_t>(next & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    return c;
  }

  // The string from its opening quote (the current byte) into `out`, which
  // gets its characters from `append`; false where it breaks off.
  template <typename Out, typename AppendPlain, typename Append>
  bool ScanInto(Out& out, AppendPlain appendPlain, Append append) {
    while (true) {
      if (const std::string_view plain = TakePlain(); !plain.empty()) appendPlain(out, plain);
      const int c = Get();
      if (c == '"') return true;
      char32_t character = 0;
      if (!Character(c, character)) return false;
      append(out, character);
    }
  }

  // The character a string's byte `c` (just read, not a quote) starts,
  // read to its end; false where it breaks off.
  bool Character(int c, char32_t& character) {
    if (c == kEnd || c < 0x20) return false;
    if (c == '\\') {
      character = Escape();
    } else if (c < 0x80) {
      character = static_cast<char32_t>(c);
    } else {
      character = MultiByte();
    }
    return character != kNoCharacter;
  }

  [[gnu::noinline]] bool ScanString() {
    string_.clear();
    return ScanInto(
        string_, [](std::string& out, std::string_view plain) { out.append(plain); },
        [](std::string& out, char32_t c) { AppendUtf8(out, c); });
  }

  // The string from its opening quote (the current byte) into wide_ in
  // UTF-16; false where it breaks off. Plain bytes are widened sixteen at a
  // time as they are looked at, straight into the text. It is made large
  // enough at once (see WideBound), and its units are taken into use a
  // piece at a time, with room for a block or a character more past those
  // written.
  [[gnu::noinline]] bool ScanWide() {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    wide_.clear();
    // Room for a unit to every byte up to the first quote after the
    // string's start (its closing one, unless an escaped one comes first):
    // a long text's units are counted (see WideBound), so that it is made
    // no larger than it needs.
    const void* const quote = std::memchr(text + next_, '"', size - next_);
    const std::size_t bytes =
        quote ? static_cast<std::size_t>(static_cast<const char*>(quote) - (text + next_)) : size - next_;
    wide_.reserve((bytes > kCountedText ? WideBound() : bytes) + kSlack);
    std::size_t room = 0;
    std::size_t used = 0;
    // Units are taken into use (set to 0 first) a few hundred at a time,
    // each piece cleared while it is in the cache, within the room made.
    const auto makeRoom = [&] {
      room = std::max(std::min(room + kPiece, wide_.capacity()), used + kSlack);
      wide_.resize(room);
    };
    while (true) {
#if defined(__SSE2__)
      // Bytes below 0x20 and from 0x80 up are both below 0x20 to the
      // signed compare.
      const __m128i below = _mm_set1_epi8(0x20);
      const __m128i quotes = _mm_set1_epi8('"');
      const __m128i backslash = _mm_set1_epi8('\\');
      const __m128i zero = _mm_setzero_si128();
      while (!again_ && next_ + 16 <= size) {
        if (room - used < kSlack) makeRoom();
        // The blocks that fit in the room made, from places of their own:
        // the stores of the blocks could be to any of the reader's.
        std::size_t at = next_;
        std::size_t out = used;
        const std::size_t last = std::min(size - 16, at + (room - kSlack - out));
        char16_t* const units = wide_.data();
        bool stopped = false;
        while (at <= last) {
          const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(units + out), _mm_unpacklo_epi8(bytes, zero));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(units + out + 8), _mm_unpackhi_epi8(bytes, zero));
          const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(bytes, below),
                                            _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslash)));
          const auto marks = static_cast<unsigned>(_mm_movemask_epi8(stop));
          if (marks == 0) {
            at += 16;
            out += 16;
            continue;
          }
          const auto plain = static_cast<std::size_t>(std::countr_zero(marks));
          at += plain;
          out += plain;
          // A letter or an escape as the one-by-one reading below takes it
          // at once, taken here, and the blocks go on after it: a text
          // has one or more to every line. A unit takes no more room than
          // the bytes it stands for, so the blocks still fit.
          if (const std::size_t taken = TakeShortCharacter(text, size, at, units[out]); taken != 0) {
            at += taken;
            ++out;
            continue;
          }
          stopped = true;
          break;
        }
        next_ = at;
        used = out;
        if (stopped) break;
      }
#endif
      // The plain bytes of the last few, one by one.
      while (!again_ && next_ < size && (kClasses[static_cast<unsigned char>(text[next_])] & kPlain) != 0) {
        if (room - used < kSlack) makeRoom();
        wide_[used++] = static_cast<unsigned char>(text[next_++]);
      }
      if (room - used < kSlack) makeRoom();
      // A letter of two or three bytes or an escape of two, whole and
      // sound, taken at once; anything else as it comes below.
      if (!again_) {
        if (const std::size_t taken = TakeShortCharacter(text, size, next_, wide_[used]); taken != 0) {
          next_ += taken;
          ++used;
          continue;
        }
      }
      const int c = Get();
      if (c == '"') {
        wide_.resize(used);
        // A text of many letters of more than one byte leaves much room
        // unused: given back.
        if (wide_.capacity() - used > used / 8 + kSlack) wide_.shrink_to_fit();
        return true;
      }
      char32_t character = 0;
      if (!Character(c, character)) return false;
      if (character < 0x10000) {
        wide_[used++] = static_cast<char16_t>(character);
      } else {
        wide_[used++] = static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
        wide_[used++] = static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
      }
    }
  }

  // A letter of two or three bytes or an escape of two at `at`, whole and
  // sound (with a byte after it), as its unit in `unit`: the count of its
  // bytes, 0 (`unit` left as it is) for anything else.
  [[gnu::always_inline]] static std::size_t TakeShortCharacter(const char* text, std::size_t size, std::size_t at,
                                                               char16_t& unit) {
    if (at + 3 > size) return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (lead >= 0xC2 && lead <= 0xDF && (second & 0xC0) == 0x80) {
      unit = static_cast<char16_t>((lead & 0x1F) << 6 | (second & 0x3F));
      return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && second >= (lead == 0xE0 ? 0xA0 : 0x80) &&
        second <= (lead == 0xED ? 0x9F : 0xBF) && (static_cast<unsigned char>(text[at + 2]) & 0xC0) == 0x80) {
      unit = static_cast<char16_t>((lead & 0x0F) << 12 | (second & 0x3F) << 6 |
                                   (static_cast<unsigned char>(text[at + 2]) & 0x3F));
      return 3;
    }
    if (lead == '\\' && second != 'u') {
      if (const char16_t escaped = ShortEscape(second); escaped != 0) {
        unit = escaped;
        return 2;
      }
    }
    return 0;
  }

  static constexpr std::size_t kCountedText = std::size_t{1} << 20;

  // The most UTF-16 units the string after the current byte can have: one
  // for every byte up to the first quote after it (its closing one, unless
  // an escaped one comes first) but a continuation byte (10xxxxxx), two for
  // a byte from 0xF0 up. Sixteen bytes are counted at a time.
  std::size_t WideBound() const {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t i = next_;
    std::size_t bound = 0;
#if defined(__SSE2__)
    // Continuation bytes are those below -64 as signed bytes, leads from
    // 0xF0 up those from -16 to -1. Each lane counts them for up to 255
    // blocks.
    const __m128i zero = _mm_setzero_si128();
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i below = _mm_set1_epi8(-64);
    const __m128i above = _mm_set1_epi8(-17);
    __m128i less = zero;
    __m128i more = zero;
    const auto count = [&] {
      const __m128i fewer = _mm_sad_epu8(less, zero);
      const __m128i extra = _mm_sad_epu8(more, zero);
      bound = bound + static_cast<std::size_t>(_mm_cvtsi128_si32(extra)) +
              static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(extra, 8))) -
              static_cast<std::size_t>(_mm_cvtsi128_si32(fewer)) -
              static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(fewer, 8)));
      less = zero;
      more = zero;
    };
    for (int blocks = 0; i + 16 <= size; i += 16, bound += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)) != 0) break;
      less = _mm_sub_epi8(less, _mm_cmplt_epi8(bytes, below));
      more = _mm_sub_epi8(more, _mm_and_si128(_mm_cmpgt_epi8(bytes, above), _mm_cmplt_epi8(bytes, zero)));
      if (++blocks == 255) {
        count();
        blocks = 0;
      }
    }
    count();
#endif
    for (; i < size && text[i] != '"'; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if ((c & 0xC0) != 0x80) bound += c >= 0xF0 ? 2 : 1;
    }
    return bound;
  }

  static constexpr std::size_t kSlack = 16;
  static constexpr std::size_t kPiece = 512;

  Token ScanNumber() {
    if (!again_ && current_ != '-') {
      // A whole number from 0 up of at most 19 digits (every project's
      // counts and places) read at once; anything else as follows.
      std::uint64_t value = 0;
      const std::size_t end = WholeDigits(next_, current_, value);
      if (EndsWholeNumber(end)) {
        next_ = end;
        unsigned_ = value;
        return Token::Unsigned;
      }
    }
    return ScanOtherNumber();
  }

  // Any number ScanNumber() does not read at once.
  [[gnu::noinline]] Token ScanOtherNumber() {
    const std::size_t start = next_ - 1;
    Token type = Token::Unsigned;
    int c = current_;
    if (c == '-') {
      type = Token::Integer;
      c = Get();
      if (!IsDigit(c)) return Token::Error;
    }
    if (c != '0') {
      while (IsDigit(Get())) {
      }
    } else {
      Get();
    }
    if (current_ == '.') {
      type = Token::Float;
      if (!IsDigit(Get())) return Token::Error;
      while (IsDigit(Get())) {
      }
    }
    if (current_ == 'e' || current_ == 'E') {
      type = Token::Float;
      c = Get();
      if (c == '+' || c == '-') c = Get();
      if (!IsDigit(c)) return Token::Error;
      while (IsDigit(Get())) {
      }
    }
    const std::size_t end = current_ == kEnd ? next_ : next_ - 1;
    Unget();
    const std::string_view digits = text_.substr(start, end - start);
    if (type == Token::Unsigned && Digits(digits, unsigned_)) return Token::Unsigned;
    if (type == Token::Integer) {
      std::uint64_t magnitude = 0;
      if (Digits(digits.substr(1), magnitude) && magnitude <= std::uint64_t{1} << 63) {
        integer_ = magnitude == std::uint64_t{1} << 63 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
        return Token::Integer;
      }
    }
    // Floating point, and integers too large for 64 bits.
    number_.assign(digits);
    for (char& ch : number_) {
      if (ch == '.') ch = decimalPoint_;
    }
    float_ = std::strtod(number_.c_str(), nullptr);
    return Token::Float;
  }

  // Decimal digits as a 64-bit value; false when they pass it.
  static bool Digits(std::string_view digits, std::uint64_t& value) {
    value = 0;
    for (const char d : digits) {
      const auto digit = static_cast<std::uint64_t>(d - '0');
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      value = value * 10 + digit;
    }
    return true;
  }

  // ---- values: the containers open are kept on a list, not in recursion ----

  bool Values() {
    std::vector<char> inArray;  // for each container open: whether it is a list
    inArray.reserve(64);
    bool closed = false;  // a container just closed: what follows it comes next
    while (true) {
      if (!closed) {
        switch (token_) {
          case Token::BeginObject:
            if (!handler_.StartObject()) return false;
            if (NextKey() == Token::EndObject) {
              if (!handler_.EndObject()) return false;
              break;
            }
            if (!KeyAndSeparator()) return false;
            inArray.push_back(false);
            NextValue();
            continue;
          case Token::BeginArray:
            if (!handler_.StartArray()) return false;
            if (NextValue() == Token::EndArray) {
              if (!handler_.EndArray()) return false;
              break;
            }
            inArray.push_back(true);
            continue;
          case Token::Float:
            if (!std::isfinite(float_)) return handler_.Failed(Position(), true);
            if (!handler_.Float(float_)) return false;
            break;
          case Token::False:
            if (!handler_.Boolean(false)) return false;
            break;
          case Token::True:
            if (!handler_.Boolean(true)) return false;
            break;
          case Token::Null:
            if (!handler_.Null()) return false;
            break;
          case Token::Integer:
            if (!handler_.Integer(integer_)) return false;
            break;
          case Token::Unsigned:
            if (!handler_.Unsigned(unsigned_)) return false;
            break;
          case Token::String:
            if (!handler_.String(string_)) return false;
            break;
          case Token::WideString:
            if (!handler_.WideString(wide_)) return false;
            break;
          default:  // no value starts here
            return handler_.Failed(Position(), false);
        }
      }
      closed = false;
      if (inArray.empty()) return true;
      if (inArray.back()) {
        if (!TakeNumberMembers()) return false;
        if (NextMark() == Token::ValueSeparator) {
          NextValue();
          continue;
        }
        if (token_ != Token::EndArray) return handler_.Failed(Position(), false);
        if (!handler_.EndArray()) return false;
      } else {
        if (const Members members = TakeObjectMembers(); members != Members::None) {
          if (members == Members::Stopped) return false;
          continue;
        }
        if (NextMark() == Token::ValueSeparator) {
          NextKey();
          if (!KeyAndSeparator()) return false;
          NextValue();
          continue;
        }
        if (token_ != Token::EndObject) return handler_.Failed(Position(), false);
        if (!handler_.EndObject()) return false;
      }
      inArray.pop_back();
      closed = true;
    }
  }

  // In a list, after a member: the members that follow while each is a
  // whole number from 0 up or a list of two (a story's paragraphs and runs),
  // handed over as the loop above would hand them, or an object the handler
  // takes whole (its special runs); it stops before the comma of the first
  // that is anything else, which the loop then takes as it comes, so a
  // broken one fails at the same place. False when the handler stopped.
  bool TakeNumberMembers() {
    if (again_) return true;
    const std::size_t size = text_.size();
    const char* const text = text_.data();
    // The bytes around the last number and pair taken, from the end of the
    // member before each up to its first digit, between a pair's numbers and from
    // its second number through its closing bracket: a member laid out as
    // the one before is matched against them whole (see Repeats).
    std::string_view numberLead;
    std::string_view pairLead;
    std::string_view pairMiddle;
    std::string_view pairClose;
    // Read from a cursor of its own: the reader's place is set where a
    // member was taken, or given back to the comma.
    std::size_t at = next_;
    while (true) {
      const std::size_t start = at;
      if (!numberLead.empty() && Repeats(text, size, at, numberLead)) {
        std::uint64_t value = 0;
        const std::size_t from = at + numberLead.size();
        if (const std::size_t end = WholeNumber(text, size, from, value); end != from) {
          next_ = at = end;
          if (!handler_.Unsigned(value)) return false;
          continue;
        }
      }
      if (!pairLead.empty() && Repeats(text, size, at, pairLead)) {
        std::array<std::uint64_t, 2> pair{};
        const std::size_t first = at + pairLead.size();
        const std::size_t firstEnd = WholeNumber(text, size, first, pair[0]);
        if (firstEnd != first && Repeats(text, size, firstEnd, pairMiddle)) {
          const std::size_t second = firstEnd + pairMiddle.size();
          const std::size_t secondEnd = WholeNumber(text, size, second, pair[1]);
          if (secondEnd != second && Repeats(text, size, secondEnd, pairClose)) {
            next_ = at = secondEnd + pairClose.size();
            if (!handler_.NumberPair(pair[0], pair[1])) return false;
            continue;
          }
        }
      }
      at = BlanksEnd(text, size, at, ',');
      const std::size_t comma = at;
      if (comma >= size || text[comma] != ',') {
        next_ = at;
        return true;
      }
      at = BlanksEnd(text, size, at + 1);
      if (at >= size) return Restore(comma);
      if (IsDigit(text[at])) {
        std::uint64_t value = 0;
        const std::size_t end = WholeNumber(text, size, at, value);
        if (end == at) return Restore(comma);
        numberLead = Layout(start, at);
        next_ = at = end;
        if (!handler_.Unsigned(value)) return false;
        continue;
      }
      if (text[at] == '{' && handler_.WantsRecord()) {
        const std::size_t end = RecordEnd(text, size, at);
        if (end == at) return Restore(comma);
        next_ = at = end;
        current_ = '}';
        if (!handler_.Record(record_, recordLayout_)) return Restore(comma);
        continue;
      }
      if (text[at] != '[') return Restore(comma);
      std::array<std::uint64_t, 2> pair{};
      std::array<std::size_t, 2> starts{};
      std::array<std::size_t, 2> ends{};
      for (std::size_t k = 0; k < 2; ++k) {
        at = BlanksEnd(text, size, at + 1);
        starts[k] = at;
        ends[k] = WholeNumber(text, size, at, pair[k]);
        if (ends[k] == at) return Restore(comma);
        at = k == 0 ? BlanksEnd(text, size, ends[k], ',') : BlanksEnd(text, size, ends[k]);
        if (at >= size || text[at] != (k == 0 ? ',' : ']')) return Restore(comma);
      }
      next_ = ++at;
      pairLead = Layout(start, starts[0]);
      pairMiddle = Layout(ends[0], starts[1]);
      pairClose = Layout(ends[1], at);
      if (!handler_.NumberPair(pair[0], pair[1])) return false;
    }
  }

  // The bytes from `from` to `to` as a layout to match members against;
  // none (nothing is matched) where they are too many to be a line's.
  static constexpr std::size_t kMaxLayout = 64;
  std::string_view Layout(std::size_t from, std::size_t to) const {
    return to - from <= kMaxLayout ? text_.substr(from, to - from) : std::string_view();
  }

  // Whether the bytes at `at` are those of `layout` (at most kMaxLayout,
  // from earlier in the text). Bytes that were read as separators and
  // blanks once read the same way again, to the same place: a member laid
  // out as the one before is so read without looking at its blanks.
  [[gnu::always_inline]] static bool Repeats(const char* text, std::size_t size, std::size_t at,
                                             std::string_view layout) {
    const std::size_t length = layout.size();
    if (at > size || length > size - at) return false;
    const char* const a = text + at;
    const char* const b = layout.data();
#if defined(__SSE2__)
    if (length >= 16) {
      // Blocks of sixteen, the last overlapping the one before where
      // shorter.
      const auto block = [](const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
      __m128i same = _mm_cmpeq_epi8(block(a + length - 16), block(b + length - 16));
      for (std::size_t k = 0; k + 16 < length; k += 16) same = _mm_and_si128(same, _mm_cmpeq_epi8(block(a + k), block(b + k)));
      return _mm_movemask_epi8(same) == 0xFFFF;
    }
#endif
    const auto same = [&]<typename Word>(Word) {
      Word x0, y0, x1, y1;
      std::memcpy(&x0, a, sizeof(Word));
      std::memcpy(&y0, b, sizeof(Word));
      std::memcpy(&x1, a + length - sizeof(Word), sizeof(Word));
      std::memcpy(&y1, b + length - sizeof(Word), sizeof(Word));
      return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    };
    if (length >= 8 && length <= 16) return same(std::uint64_t{});
    if (length >= 4 && length < 8) return same(std::uint32_t{});
    return std::memcmp(a, b, length) == 0;
  }

  // An object from its opening brace at `at` on whose members each have a
  // short plain key and a whole number from 0 up or a short plain text:
  // its members in record_, and where it ends; `at` for any other. An
  // object laid out as one read before but for its numbers (a story's
  // special runs of one kind) is matched against that one's bytes.
  std::size_t RecordEnd(const char* text, std::size_t size, const std::size_t at) {
    for (std::size_t k = 0; k < shapesKept_; ++k) {
      RecordShape& shape = shapes_[(lastShape_ + k) % shapesKept_];
      if (const std::size_t end = shape.Match(text, size, at); end != at) {
        lastShape_ = static_cast<std::size_t>(&shape - shapes_.data());
        record_ = std::span<const JsonMember>(shape.members.data(), shape.count);
        recordLayout_ = shape.layout;
        return end;
      }
    }
    std::size_t count = 0;
    std::size_t next = at + 1;
    // Where each number member starts and ends, for the record's shape.
    std::array<std::size_t, kMaxShapeMembers> starts{};
    std::array<std::size_t, kMaxShapeMembers> ends{};
    std::size_t numbers = 0;
    while (true) {
      next = BlanksEnd(text, size, next);
      if (count == members_.size() || next >= size || text[next] != '"') return at;
      JsonMember& member = members_[count++];
      const std::size_t keyLength = ShortTextLength(text, size, next + 1);
      if (keyLength == kNoText) return at;
      member.key = std::string_view(text + next + 1, keyLength);
      next = BlanksEnd(text, size, next + keyLength + 2, ':');
      if (next >= size || text[next] != ':') return at;
      next = BlanksEnd(text, size, next + 1);
      if (next >= size) return at;
      if (text[next] == '"') {
        const std::size_t length = ShortTextLength(text, size, next + 1);
        if (length == kNoText) return at;
        member.text = std::string_view(text + next + 1, length);
        member.isText = true;
        next += length + 2;
      } else {
        const std::size_t end = WholeNumber(text, size, next, member.number);
        if (end == next) return at;
        member.isText = false;
        if (numbers < kMaxShapeMembers) {
          starts[numbers] = next;
          ends[numbers] = end;
        }
        ++numbers;
        next = end;
      }
      next = BlanksEnd(text, size, next, ',');
      if (next >= size) return at;
      if (text[next] == '}') break;
      if (text[next] != ',') return at;
      ++next;
    }
    record_ = std::span<const JsonMember>(members_.data(), count);
    recordLayout_ = 0;
    const std::size_t end = next + 1;
    if (count > kMaxShapeMembers) return end;
    // Kept as the shape of the records to come, in place of the one kept
    // longest.
    RecordShape shape;
    std::size_t from = at;
    for (std::size_t k = 0; k < numbers; ++k) {
      shape.pieces[k] = Layout(from, starts[k]);
      if (shape.pieces[k].empty()) return end;
      from = ends[k];
    }
    shape.pieces[numbers] = Layout(from, end);
    if (shape.pieces[numbers].empty()) return end;
    std::copy(members_.begin(), members_.begin() + static_cast<std::ptrdiff_t>(count), shape.members.begin());
    shape.count = count;
    for (std::size_t m = 0; m < count; ++m) {
      if (!shape.members[m].isText) shape.numbers[shape.numberCount++] = static_cast<std::uint8_t>(m);
    }
    shape.layout = ++layouts_;
    const std::size_t slot = shapesKept_ < shapes_.size() ? shapesKept_++ : nextShape_++ % shapes_.size();
    shapes_[slot] = shape;
    return end;
  }

  static constexpr std::size_t kMaxShapeMembers = 8;

  // A record's layout as RecordEnd() read it: its members, and its bytes
  // around its numbers (from its opening brace to the first, between one
  // and the next, and from the last through its closing brace).
  struct RecordShape {
    std::array<JsonMember, kMaxShapeMembers> members;
    std::size_t count = 0;
    std::array<std::uint8_t, kMaxShapeMembers> numbers{};  // the members that are numbers, in order
    std::size_t numberCount = 0;
    std::array<std::string_view, kMaxShapeMembers + 1> pieces;
    std::uint64_t layout = 0;  // its own number among the shapes made

    // Where a record of this shape from `at` on ends, its numbers taken
    // into the members; `at` for anything else. Its bytes but the numbers'
    // are those RecordEnd() read as this record's: they read the same
    // again.
    std::size_t Match(const char* text, std::size_t size, std::size_t at) {
      if (!Repeats(text, size, at, pieces[0])) return at;
      std::size_t next = at + pieces[0].size();
      for (std::size_t k = 0; k < numberCount; ++k) {
        std::uint64_t value = 0;
        const std::size_t end = WholeNumber(text, size, next, value);
        if (end == next || !Repeats(text, size, end, pieces[k + 1])) return at;
        members[numbers[k]].number = value;
        next = end + pieces[k + 1].size();
      }
      return next;
    }
  };

  // What TakeObjectMembers() stopped at.
  enum class Members : std::uint8_t {
    None,     // the next member's comma, or anything else than a member
    Value,    // a member whose key was handed over: its value is the token
    Stopped,  // the handler stopped
  };

  // In an object, after a member: the members that follow while each has a
  // short plain key and a whole number from 0 up or a short text as its
  // value (a story's special runs), handed over as the loop above would
  // hand them. It stops before the comma of the first whose key is
  // anything else, or, when only the value is, after that value's token,
  // which the loop then takes as it comes.
  Members TakeObjectMembers() {
    const std::size_t size = text_.size();
    // A value read to a byte past its end gives that byte back.
    while (!again_) {
      SkipBlanks();
      const std::size_t comma = next_;
      if (comma >= size || text_[comma] != ',') return Members::None;
      ++next_;
      SkipBlanks();
      std::string_view key;
      if (next_ >= size || text_[next_] != '"' || !TakeShortText(key)) {
        Restore(comma);
        return Members::None;
      }
      SkipBlanks();
      if (next_ >= size || text_[next_] != ':') {
        Restore(comma);
        return Members::None;
      }
      ++next_;
      if (!handler_.Key(key)) return Members::Stopped;
      switch (NextValue()) {
        case Token::Unsigned:
          if (!handler_.Unsigned(unsigned_)) return Members::Stopped;
          break;
        case Token::String:
          if (!handler_.String(string_)) return Members::Stopped;
          break;
        default:
          return Members::Value;
      }
    }
    return Members::None;
  }

  // Back to the comma at `comma`, what was read after it given back.
  bool Restore(std::size_t comma) {
    next_ = comma;
    return true;
  }

  // A member's key (the current token) and the colon after it.
  bool KeyAndSeparator() {
    if (token_ != Token::String) return handler_.Failed(Position(), false);
    if (!handler_.Key(key_)) return false;
    if (NextMark() != Token::NameSeparator) return handler_.Failed(Position(), false);
    return true;
  }

  static constexpr char32_t kNoCharacter = 0xFFFFFFFF;

  std::string_view text_;
  Handler& handler_;
  char decimalPoint_ = '.';
  std::size_t next_ = 0;  // the next byte of the text to read
  std::size_t pastEnd_ = 0;  // asks for a byte past the end
  int current_ = kEnd;
  bool again_ = false;  // the current byte is read again
  Token token_ = Token::Error;
  std::string string_;
  std::string_view key_;  // the key NextKey() read: in the text or string_
  std::u16string wide_;
  std::array<JsonMember, 16> members_;  // of the object RecordEnd() read
  std::span<const JsonMember> record_;  // its members: those or a shape's
  std::uint64_t recordLayout_ = 0;      // the shape's layout, 0 for those
  std::uint64_t layouts_ = 0;           // the shapes made so far
  std::array<RecordShape, 4> shapes_;  // of records read
  std::size_t shapesKept_ = 0;
  std::size_t nextShape_ = 0;  // the one to replace when all are kept
  std::size_t lastShape_ = 0;  // the one the last record matched: tried first
  std::string number_;
  std::uint64_t unsigned_ = 0;
  std::int64_t integer_ = 0;
  double float_ = 0;
};

}  // namespace xthost::model
