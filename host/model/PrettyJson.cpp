#include "model/PrettyJson.h"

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

void PrettyJson::OpenString() {
  BeforeValue();
  buffer_ += '"';
}

void PrettyJson::StringPiece(std::string_view utf8) {
  // Escaped as the library escapes a whole string: no escape reaches over
  // a character, so the pieces join to the same text.
  const std::string quoted = nlohmann::ordered_json(utf8).dump();
  buffer_.append(quoted, 1, quoted.size() - 2);
  if (buffer_.size() >= kFlushSize) Flush();
}

void PrettyJson::CloseString() { buffer_ += '"'; }

}  // namespace xthost::model
