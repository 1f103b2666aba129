#include "container_view.h"

#include <sstream>

#include "format_decoder.h"

namespace integration {
namespace {

// Any other character counts as 0, so a malformed escape still yields a unit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The text between the quotes of `"..."`, with the decoder's escapes undone.
std::u16string Unquoted(const std::string& quoted) {
  std::u16string text;
  const std::size_t first = quoted.find('"');
  const std::size_t last = quoted.rfind('"');
  if (first == std::string::npos || last <= first) return text;
  for (std::size_t i = first + 1; i < last; ++i) {
    // Plain bytes are widened one by one, not decoded as UTF-8; a backslash right before the
    // closing quote is kept.
    if (quoted[i] != '\\' || i + 1 >= last) {
      text.push_back(static_cast<unsigned char>(quoted[i]));
    } else if (quoted[i + 1] == 'u' && i + 5 < last) {
      char16_t unit = 0;
      for (std::size_t k = i + 2; k < i + 6; ++k) unit = static_cast<char16_t>(unit * 16 + HexDigit(quoted[k]));
      text.push_back(unit);
      i += 5;
    } else {
      // Any other escape keeps the character after the backslash, so `\"` gives `"`.
      text.push_back(static_cast<unsigned char>(quoted[++i]));
    }
  }
  return text;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::u16string ContainerParagraph::Text() const {
  std::u16string text;
  for (const ContainerRun& run : runs) text += run.text;
  return text;
}

ContainerView ReadContainer(const std::string& path) {
  ContainerView view;
  format_decoder::Options options;
  options.inherited = false;
  const format_decoder::Outcome outcome = format_decoder::Decode(path, options);
  if (outcome.damaged) {
    view.error = "error " + std::to_string(outcome.error) + ": " + outcome.what;
    return view;
  }
  // Each line is indented two blanks per level; a node's own attributes and
  // contents stand one level below it.
  constexpr std::size_t kNone = std::string::npos;
  std::size_t storyIndent = kNone;
  std::size_t paragraphIndent = kNone;
  std::size_t runIndent = kNone;
  bool firstDocument = false;
  std::istringstream in(outcome.text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == kNone) continue;
    const std::string body = line.substr(indent);
    if (StartsWith(body, "document ")) {
      // Only lines under "document 0" are kept; every document line clears the open nodes.
      firstDocument = body == "document 0";
      storyIndent = paragraphIndent = runIndent = kNone;
      continue;
    }
    if (!firstDocument) continue;
    if (StartsWith(body, "story ")) {
      view.stories.emplace_back();
      storyIndent = indent;
      paragraphIndent = runIndent = kNone;
      continue;
    }
    if (StartsWith(body, "paragraph ") && storyIndent != kNone) {
      view.stories.back().paragraphs.emplace_back();
      paragraphIndent = indent;
      runIndent = kNone;
      continue;
    }
    if (StartsWith(body, "run ") && paragraphIndent != kNone) {
      ContainerRun run;
      std::istringstream words(body);
      std::string word;
      // The first two words are skipped and the third becomes the run's kind.
      words >> word >> word >> run.kind;
      view.stories.back().paragraphs.back().runs.push_back(run);
      runIndent = indent;
      continue;
    }
    // Only direct children count; a deeper line matches no node and is dropped.
    const bool ofRun = runIndent != kNone && indent == runIndent + 2;
    const bool ofParagraph = paragraphIndent != kNone && indent == paragraphIndent + 2;
    const bool ofStory = storyIndent != kNone && indent == storyIndent + 2;
    if (ofRun && (StartsWith(body, "text \"") || StartsWith(body, "wide \""))) {
      view.stories.back().paragraphs.back().runs.back().text = Unquoted(body);
      continue;
    }
    if (ofRun &&
        (StartsWith(body, "special ") || StartsWith(body, "refpoint ") || StartsWith(body, "placeholder "))) {
      view.stories.back().paragraphs.back().runs.back().records.push_back(body);
      continue;
    }
    const std::size_t equals = body.find('=');
    // Lines without '=', or with a blank before it, are no attributes; a repeated name keeps its
    // last value.
    if (equals == kNone || body.find(' ') < equals) continue;
    const std::string name = body.substr(0, equals);
    const std::string value = body.substr(equals + 1);
    if (ofRun) {
      view.stories.back().paragraphs.back().runs.back().attrs[name] = value;
    } else if (ofParagraph) {
      view.stories.back().paragraphs.back().attrs[name] = value;
    } else if (ofStory) {
      view.stories.back().attrs[name] = value;
    }
  }
  return view;
}

}  // namespace integration
