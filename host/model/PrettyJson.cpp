#include "model/PrettyJson.h"

#include <algorithm>
#include <charconv>

namespace xthost::model {
namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 16;

}  // namespace

void PrettyJson::Flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void PrettyJson::NewLine(std::size_t depth) {
  if (buffer_.size() >= kFlushSize) Flush();
  buffer_ += '\n';
  buffer_.append(2 * depth, ' ');
}

void PrettyJson::BeforeValue() {
  if (keyed_) {
    keyed_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().empty) buffer_ += ',';
  levels_.back().empty = false;
  NewLine(levels_.size());
}

void PrettyJson::Open(char bracket) {
  BeforeValue();
  buffer_ += bracket;
  levels_.push_back({bracket == '{' ? '}' : ']'});
}

void PrettyJson::Close() {
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty) NewLine(levels_.size());
  buffer_ += level.close;
}

void PrettyJson::Key(std::string_view key) {
  BeforeValue();
  // Keys are the writer's own names: plain ASCII without escapes.
  buffer_ += '"';
  buffer_ += key;
  buffer_ += "\": ";
  keyed_ = true;
}

void PrettyJson::Value(const nlohmann::ordered_json& value) {
  BeforeValue();
  const std::string text = value.dump(2);
  // Strings hold no raw line breaks: each one is the layout's, and moves
  // right by the levels this value stands in.
  std::size_t from = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    buffer_.append(text, from, at - from);
    NewLine(levels_.size());
    from = at + 1;
  }
  buffer_.append(text, from);
}

void PrettyJson::Number(std::int64_t value) {
  BeforeValue();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  buffer_.append(digits, end);
}

void PrettyJson::NumberPair(std::int64_t first, std::int64_t second) {
  BeforeValue();
  // The pair's members stand one level further in than its brackets.
  const std::size_t depth = levels_.size();
  char digits[24];
  buffer_ += '[';
  NewLine(depth + 1);
  buffer_.append(digits, std::to_chars(digits, digits + sizeof digits, first).ptr);
  buffer_ += ',';
  NewLine(depth + 1);
  buffer_.append(digits, std::to_chars(digits, digits + sizeof digits, second).ptr);
  NewLine(depth);
  buffer_ += ']';
}

void PrettyJson::OpenString() {
  BeforeValue();
  buffer_ += '"';
}

void PrettyJson::String(std::string_view utf8) {
  OpenString();
  StringPiece(utf8);
  CloseString();
}

void PrettyJson::StringPiece(std::string_view utf8) {
  // Printable ASCII needs no escape (the common case: names and numbers).
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; })) {
    buffer_.append(utf8);
    if (buffer_.size() >= kFlushSize) Flush();
    return;
  }
  // Escaped as the library escapes a whole string: no escape reaches over
  // a character, so the pieces join to the same text.
  const std::string quoted = nlohmann::ordered_json(utf8).dump();
  buffer_.append(quoted, 1, quoted.size() - 2);
  if (buffer_.size() >= kFlushSize) Flush();
}

void PrettyJson::Escaped(char32_t c) {
  switch (c) {
    case 0x08:
      buffer_ += "\\b";
      return;
    case 0x09:
      buffer_ += "\\t";
      return;
    case 0x0A:
      buffer_ += "\\n";
      return;
    case 0x0C:
      buffer_ += "\\f";
      return;
    case 0x0D:
      buffer_ += "\\r";
      return;
    case 0x22:
      buffer_ += "\\\"";
      return;
    case 0x5C:
      buffer_ += "\\\\";
      return;
    default:
      break;
  }
  if (c < 0x20) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const char escape[] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 0xF]};
    buffer_.append(escape, sizeof escape);
  } else if (c < 0x80) {
    buffer_ += static_cast<char>(c);
  } else if (c < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    buffer_.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    buffer_.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    buffer_.append(bytes, 4);
  }
}

bool PrettyJson::StringPiece(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Plain ASCII goes over as it is, a stretch at a time, narrowed as it
    // is checked.
    const std::size_t last = std::min(text.size(), i + kFlushSize);
    char plain[1024];
    while (i < last) {
      const std::size_t stretch = std::min(last - i, sizeof plain);
      std::size_t k = 0;
      for (; k < stretch; ++k) {
        const char16_t unit = text[i + k];
        if (unit < 0x20 || unit >= 0x80 || unit == u'"' || unit == u'\\') break;
        plain[k] = static_cast<char>(unit);
      }
      buffer_.append(plain, k);
      i += k;
      if (k < stretch) break;
    }
    if (buffer_.size() >= kFlushSize) Flush();
    if (i == text.size()) break;
    if (i == last) continue;
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (unit > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      Escaped(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      i += 2;
    } else {
      Escaped(unit);
      ++i;
    }
    if (buffer_.size() >= kFlushSize) Flush();
  }
  if (buffer_.size() >= kFlushSize) Flush();
  return true;
}

void PrettyJson::CloseString() { buffer_ += '"'; }

}  // namespace xthost::model
