/*
 * Keeps the project's output styles and reads output-style files with a small XML scanner. A
 * style's ref is its index plus one, and 0 means none. ReadOutputStyleText drives Scanner::Next
 * with a stack of open element names. It requires a single OutputStyles root whose children are
 * OutputStyle elements, and turns each child's attributes into an OutputStyle through StyleOf. It
 * also keeps the child's source text. Parse errors are thrown as runtime_error and come back
 * through `error` with no styles.
 */
#include "model/OutputStyles.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "model/InputExcerpt.h"
#include "model/TextEncoding.h"
#include "xtapi/output.h"

namespace xthost::model {

// Refs 1 and 2 are built in; files and Add only append after them.
OutputStyles::OutputStyles() {
  styles_.push_back({u"Default PDF Output Style", xtapi::kPdfMedium, true, false, false, {}});
  styles_.push_back({u"Press - High Resolution/High Quality", xtapi::kPdfMedium, false, false, true, {}});
}

// Returns the ref of the first style of that medium marked default. If the default style sits at
// index 0, the result is 1. The result is 0 when the medium has none.
std::uint32_t OutputStyles::DefaultOf(std::uint32_t medium) const {
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    if (styles_[i].medium == medium && styles_[i].isDefault) return static_cast<std::uint32_t>(i + 1);
  }
  return 0;
}

// Names are compared exactly, code unit by code unit, and the first match wins.
std::uint32_t OutputStyles::Find(std::u16string_view name) const {
  for (std::size_t i = 0; i < styles_.size(); ++i) {
    if (styles_[i].name == name) return static_cast<std::uint32_t>(i + 1);
  }
  return 0;
}

// Ref 0 and refs past the end give nullptr. Ref 2 gives styles_[1].
const OutputStyle* OutputStyles::At(std::uint32_t ref) const {
  return ref >= 1 && ref <= styles_.size() ? &styles_[ref - 1] : nullptr;
}

std::uint32_t OutputStyles::Add(OutputStyle style) {
  // A name already present adds nothing and returns 0. Add never marks a style default, so
  // DefaultOf keeps finding a built-in one.
  if (Find(style.name) != 0) return 0;
  style.isDefault = false;
  styles_.push_back(std::move(style));
  // The new style's ref is the list size after the push: a third style gets 3.
  return static_cast<std::uint32_t>(styles_.size());
}

namespace {

// Elements nest at most this deep in an output-style file.
constexpr std::size_t kMaxDepth = 64;

struct Attribute {
  std::string name;
  std::string value;  // entities decoded
};

struct Tag {
  std::string name;
  std::vector<Attribute> attributes;
  bool closing = false;
  bool empty = false;  // "<name/>"
};

// The four XML white-space characters.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A reader of the XML that output-style files use: elements, attributes in
// quotes, character data, comments and the declaration; nothing else.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {
    // A UTF-8 byte order mark at the start is stepped over.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  // The next tag, skipping character data, comments and declarations;
  // nothing at the end of the text. `begin` and `end` give its place.
  // Outside the root element (`topLevel`) only white space may stand
  // between markup.
  std::optional<Tag> Next(bool topLevel, std::size_t& begin, std::size_t& end) {
    // Each pass either skips a declaration or comment and loops, or ends with a tag or nullopt.
    for (;;) {
      const std::size_t open = text_.find('<', pos_);
      const std::size_t dataEnd = open == std::string_view::npos ? text_.size() : open;
      // Inside the root, character data before the next '<' is ignored. Outside it, anything but
      // white space is an error, whether before the root or after it.
      if (topLevel && !std::all_of(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                   text_.begin() + static_cast<std::ptrdiff_t>(dataEnd), IsSpace)) {
        throw std::runtime_error("text outside the root element");
      }
      if (open == std::string_view::npos) {
        pos_ = text_.size();
        return std::nullopt;
      }
      pos_ = open;
      // "<?" covers the XML declaration as well as processing instructions.
      if (Skip("<?", "?>") || Skip("<!--", "-->")) continue;
      // Any other "<!" markup, such as a doctype or a CDATA section, is rejected.
      if (text_.substr(pos_, 2) == "<!") throw std::runtime_error("markup other than elements at byte " + Where());
      begin = pos_;
      Tag tag = ReadTag();
      end = pos_;
      return tag;
    }
  }

 private:
  std::string Where() const { return std::to_string(pos_); }

  // Leaves pos_ unchanged and returns false unless `opening` stands at pos_. Otherwise it moves
  // past the first `closing` after it.
  bool Skip(std::string_view opening, std::string_view closing) {
    if (text_.substr(pos_, opening.size()) != opening) return false;
    const std::size_t found = text_.find(closing, pos_ + opening.size());
    if (found == std::string_view::npos) throw std::runtime_error("unterminated markup at byte " + Where());
    pos_ = found + closing.size();
    return true;
  }

  // Every read inside a tag goes through Peek, so a tag cut off by the end of the text throws
  // rather than reading past it.
  char Peek() const {
    if (pos_ >= text_.size()) throw std::runtime_error("the text ends inside a tag");
    return text_[pos_];
  }
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // A name runs up to the next delimiter; its characters are not otherwise checked. An empty name
  // throws.
  std::string_view ReadName() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '>' && text_[pos_] != '/' &&
           text_[pos_] != '=' && text_[pos_] != '<' && text_[pos_] != '"' && text_[pos_] != '\'') {
      ++pos_;
    }
    if (pos_ == start) throw std::runtime_error("a name is missing at byte " + Where());
    return text_.substr(start, pos_ - start);
  }

  // Expects pos_ at the '<'. It leaves pos_ just past the tag's '>'.
  Tag ReadTag() {
    Tag tag;
    ++pos_;  // '<'
    // A closing tag is only a name, optional white space and '>'; attributes there are an error.
    if (Peek() == '/') {
      ++pos_;
      tag.closing = true;
      tag.name = std::string(ReadName());
      SkipSpace();
      if (Peek() != '>') throw std::runtime_error("a closing tag ends badly at byte " + Where());
      ++pos_;
      return tag;
    }
    tag.name = std::string(ReadName());
    // The names seen so far, as views of the text, so that a tag of many
    // attributes is checked in linear time.
    std::unordered_set<std::string_view> names;
    for (;;) {
      SkipSpace();
      const char c = Peek();
      if (c == '>') {
        ++pos_;
        return tag;
      }
      if (c == '/') {
        ++pos_;
        if (Peek() != '>') throw std::runtime_error("'/' without '>' at byte " + Where());
        ++pos_;
        tag.empty = true;
        return tag;
      }
      const std::string_view name = ReadName();
      Attribute attribute;
      attribute.name = std::string(name);
      SkipSpace();
      if (Peek() != '=') throw std::runtime_error("attribute " + QuotedExcerpt(name) + " has no value");
      ++pos_;
      SkipSpace();
      const char quote = Peek();
      if (quote != '"' && quote != '\'')
        throw std::runtime_error("attribute " + QuotedExcerpt(name) + " is not quoted");
      ++pos_;
      // The value runs to the next quote of the same kind, so the other quote may stand inside it.
      const std::size_t close = text_.find(quote, pos_);
      if (close == std::string_view::npos) throw std::runtime_error("the text ends inside a tag");
      attribute.value = Decode(text_.substr(pos_, close - pos_));
      pos_ = close + 1;
      // The duplicate check uses the raw name, after the value has been read.
      if (!names.insert(name).second) throw std::runtime_error("attribute " + QuotedExcerpt(name) + " appears twice");
      tag.attributes.push_back(std::move(attribute));
    }
  }

  static std::string Decode(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '<') throw std::runtime_error("'<' inside an attribute value");
      if (raw[i] != '&') {
        out.push_back(raw[i]);
        continue;
      }
      const std::size_t semicolon = raw.find(';', i);
      // An entity body longer than nine characters is rejected. "&#x10FFFF;" has its ';' nine
      // bytes after the '&', so it passes.
      if (semicolon == std::string_view::npos || semicolon - i > 10) throw std::runtime_error("a bad entity");
      const std::string_view entity = raw.substr(i + 1, semicolon - i - 1);
      static constexpr std::pair<std::string_view, char> kNamed[] = {
          {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
      bool known = false;
      // The names are distinct, so at most one matches.
      for (const auto& [name, c] : kNamed) {
        if (entity == name) {
          out.push_back(c);
          known = true;
        }
      }
      if (!known) {
        // A hex reference needs a digit after "#x" and a decimal one a digit after "#". "&#x;" and
        // "&#;" fail here.
        const bool hex = entity.size() > 2 && entity[0] == '#' && (entity[1] == 'x' || entity[1] == 'X');
        const bool decimal = !hex && entity.size() > 1 && entity[0] == '#';
        if (!hex && !decimal)
          throw std::runtime_error("unknown entity " + QuotedExcerpt("&" + std::string(entity) + ";"));
        std::uint32_t code = 0;
        for (const char c : entity.substr(hex ? 2 : 1)) {
          const int digit = c >= '0' && c <= '9'          ? c - '0'
                            : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                            : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                          : -1;
          if (digit < 0) throw std::runtime_error("a bad character reference");
          code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
          // Checked after each digit, so code never exceeds 0x10FFFF before being multiplied and
          // cannot overflow 32 bits.
          if (code > 0x10FFFF) throw std::runtime_error("a bad character reference");
        }
        // NUL and surrogate code points are refused; "&#xD800;" throws here.
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) throw std::runtime_error("a bad character reference");
        AppendUtf8(out, static_cast<char32_t>(code));
      }
      // The loop's ++i then steps past the ';'.
      i = semicolon;
    }
    return out;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The first attribute of that name; ReadTag has already rejected duplicates.
const std::string* Find(const Tag& tag, std::string_view name) {
  for (const Attribute& attribute : tag.attributes) {
    if (attribute.name == name) return &attribute.value;
  }
  return nullptr;
}

// A missing attribute gives `fallback`. Only the exact lower-case words "true" and "false" are
// accepted.
bool Flag(const Tag& tag, std::string_view name, bool fallback) {
  const std::string* const value = Find(tag, name);
  if (!value) return fallback;
  if (*value != "true" && *value != "false") {
    throw std::runtime_error("OutputStyle " + std::string(name) + " must be \"true\" or \"false\"");
  }
  return *value == "true";
}

OutputStyle StyleOf(const Tag& tag) {
  OutputStyle style;
  const std::string* const name = Find(tag, "Name");
  const std::string* const medium = Find(tag, "OutputMedia");
  // Both attributes are required; the flags below fall back to defaults.
  if (!name || !medium) throw std::runtime_error("an OutputStyle needs Name and OutputMedia");
  const std::optional<std::u16string> wide = Utf8ToUtf16(*name);
  if (!wide || wide->empty()) throw std::runtime_error("an OutputStyle's Name must be UTF-8 text");
  style.name = *wide;
  if (medium->size() != 4) throw std::runtime_error("OutputMedia must be four characters");
  // The four bytes are packed with the first in the high byte: characters c0 c1 c2 c3 give c0<<24
  // | c1<<16 | c2<<8 | c3.
  for (const char c : *medium) style.medium = (style.medium << 8) | static_cast<unsigned char>(c);
  style.isDefault = Flag(tag, "DefaultStyle", false);
  style.deletable = Flag(tag, "Deleteable", true);
  style.editable = Flag(tag, "Editable", true);
  return style;
}

}  // namespace

std::optional<std::vector<OutputStyle>> ReadOutputStyleText(std::string_view text, std::string& error) {
  // The size limit is checked before any parsing.
  if (text.size() > kMaxOutputStyleFile) {
    error = "the file is larger than an output-style file can be";
    return std::nullopt;
  }
  try {
    Scanner scanner(text);
    std::vector<OutputStyle> styles;
    std::vector<std::string> open;  // names of the open elements
    bool rootSeen = false;
    std::size_t styleBegin = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    // The scanner is told it is at top level only while no element is open, so text before or
    // after the root is rejected.
    while (const std::optional<Tag> tag = scanner.Next(open.empty(), begin, end)) {
      if (tag->closing) {
        // A closing tag must match the innermost open element.
        if (open.empty() || open.back() != tag->name)
          throw std::runtime_error(QuotedExcerpt("</" + tag->name + ">") + " closes nothing");
        open.pop_back();
        // After the pop, one open element left means a direct child of the root just closed.
        if (open.size() == 1 && tag->name == "OutputStyle") {
          // The kept source runs from the child's start tag to the end of its closing tag.
          styles.back().element = std::string(text.substr(styleBegin, end - styleBegin));
        }
        continue;
      }
      if (open.empty()) {
        // After the root closes, open is empty again, so a later element lands here.
        if (rootSeen) throw std::runtime_error("a second root element");
        if (tag->name != "OutputStyles") throw std::runtime_error("the root element must be OutputStyles");
        rootSeen = true;
      } else if (open.size() == 1) {
        if (tag->name != "OutputStyle") throw std::runtime_error("OutputStyles holds only OutputStyle elements");
        styles.push_back(StyleOf(*tag));
        styleBegin = begin;
        // An empty-element child's source is its one tag.
        if (tag->empty) styles.back().element = std::string(text.substr(begin, end - begin));
      }
      if (!tag->empty) {
        // kMaxDepth bounds the stack: a 65th nested element throws.
        if (open.size() >= kMaxDepth) throw std::runtime_error("elements nest too deep");
        open.push_back(tag->name);
      }
    }
    if (!rootSeen) throw std::runtime_error("no OutputStyles element");
    if (!open.empty()) throw std::runtime_error(QuotedExcerpt("<" + open.back() + ">") + " is not closed");
    return styles;
  } catch (const std::runtime_error& e) {
    // Any error from the scanner, StyleOf or Flag ends here, and the styles read so far are
    // dropped.
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace xthost::model
