/*
 * Reads and writes a project as one JSON text. Reading parses strictly with ParseStrictJson, which
 * hands each finished story to EarlyStories and keeps long texts and number lists out of the tree,
 * leaving binary values that index them in StandIns. ReadRoot then walks the root in a fixed
 * order, each reader throwing a FileError that names its place, such as stories[3].text, and ends
 * with the page limits and Project::Check. Writing builds the short head as an ordered tree, then
 * streams stories, items and layouts through PrettyJson, leaving out values equal to the fallbacks
 * the readers use. A save goes through a ReplacingFile that is committed only after the whole text
 * was written.
 */
#include "model/ProjectFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

#include "model/InputExcerpt.h"
#include "model/PrettyJson.h"
#include "model/StrictJson.h"
#include "model/TextEncoding.h"
#include "platform/replacing_file.h"

namespace xthost::model {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// ReadRoot takes only a file naming this format with exactly this version; WriteHead writes both
// first.
constexpr const char* kFormatName = "xthost project";
constexpr int kFormatVersion = 1;
// Item data larger than this is no tag value but a damaged file.
constexpr std::size_t kMaxItemDataBytes = 1 << 20;

// ---- names of enumerated values -----------------------------------------

template <typename Value>
struct Named {
  Value value;
  const char* name;
};

// Writing lists a format's style names in this order; reading takes them in any order but each
// only once, each name setting its bit.
constexpr std::array<Named<std::uint16_t>, 13> kStyleNames = {{
    {kBold, "bold"},
    {kItalic, "italic"},
    {kUnderline, "underline"},
    {kOutline, "outline"},
    {kShadow, "shadow"},
    {kSuperscript, "superscript"},
    {kSubscript, "subscript"},
    {kNoBreak, "noBreak"},
    {kSuperior, "superior"},
    {kStrikeThrough, "strikeThrough"},
    {kAllCaps, "allCaps"},
    {kSmallCaps, "smallCaps"},
    {kWordUnderline, "wordUnderline"},
}};
constexpr std::array<Named<Alignment>, 5> kAlignmentNames = {{
    {Alignment::Left, "left"},
    {Alignment::Centre, "centre"},
    {Alignment::Right, "right"},
    {Alignment::Justified, "justified"},
    {Alignment::Forced, "forced"},
}};
constexpr std::array<Named<ItemKind>, 5> kItemKindNames = {{
    {ItemKind::Text, "text"},
    {ItemKind::Picture, "picture"},
    {ItemKind::Line, "line"},
    {ItemKind::Empty, "empty"},
    {ItemKind::Group, "group"},
}};
constexpr std::array<Named<Shape>, 9> kShapeNames = {{
    {Shape::Rectangle, "rectangle"},
    {Shape::RoundedRectangle, "roundedRectangle"},
    {Shape::Oval, "oval"},
    {Shape::Beveled, "beveled"},
    {Shape::Concave, "concave"},
    {Shape::Polygon, "polygon"},
    {Shape::Line, "line"},
    {Shape::Spline, "spline"},
    {Shape::Freehand, "freehand"},
}};
constexpr std::array<Named<LayoutKind>, 2> kLayoutKindNames = {
    {{LayoutKind::Print, "print"}, {LayoutKind::Web, "web"}}};
constexpr std::array<Named<ColourModel>, 2> kColourModelNames = {
    {{ColourModel::Rgb, "rgb"}, {ColourModel::Cmyk, "cmyk"}}};
constexpr std::array<Named<StyleSheetKind>, 2> kSheetKindNames = {
    {{StyleSheetKind::Paragraph, "paragraph"}, {StyleSheetKind::Character, "character"}}};
// Neither reader looks up "opcode" here: both handle it before searching this table, and the
// writer picks it for an object run with an opcode and no item.
constexpr std::array<Named<std::uint32_t>, 6> kSpecialNames = {{
    {kRunPageLast, "pageLast"},
    {kRunPageCurrent, "pageCurrent"},
    {kRunPageNext, "pageNext"},
    {kRunHiddenStart, "hiddenStart"},
    {kRunHiddenEnd, "hiddenEnd"},
    {kRunObject, "object"},  // "opcode" is the same flag word with an opcode
}};

template <typename Value, std::size_t N>
const char* NameOf(const std::array<Named<Value>, N>& names, Value value) {
  // A linear search: the tables hold at most thirteen names.
  for (const auto& entry : names) {
    if (entry.value == value) return entry.name;
  }
  return "?";
}

// ---- reading ------------------------------------------------------------

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A sound project that passes the host's page limits.
class PageLimitError : public FileError {
 public:
  using FileError::FileError;
};


// Every reading failure goes through here: the message is the place, a colon and the problem, as
// in "fonts[2].id: must be from 1 to 32767".
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw FileError(where + ": " + what); }

// A root key is its own place, so At(At("stories", 3), "text") gives stories[3].text.
std::string At(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }
std::string At(const std::string& where, std::size_t index) { return where + "[" + std::to_string(index) + "]"; }
// Literal places ([0], [1]) would otherwise read as a null key.
std::string At(const std::string& where, int index) { return At(where, static_cast<std::size_t>(index)); }

// Refuses any key not listed; a listed key that is absent is left to Require or the readers with
// fallbacks, so required keys are checked apart.
void OnlyKeys(const Json& object, const std::string& where, std::initializer_list<const char*> keys) {
  if (!object.is_object()) Fail(where, "must be an object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* allowed : keys) known = known || key == allowed;
    if (!known) Fail(where, "unknown key " + QuotedExcerpt(key));
  }
}

// Null for an absent key, which the readers with fallbacks take as their fallback.
const Json* Find(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// The members of an object whose keys are among `Keys` names, found in one
// pass over it, as OnlyKeys() checks them: an object of many optional keys
// (an item: a project has one or more to every page) is so read without a
// search of its tree for every key it may have.
template <std::size_t Keys>
class Members {
 public:
  // The views kept point into `keys` and the values into `object`, so both must outlive the
  // Members; ReadItem passes the constant kItemKeys and reads while its object is held.
  Members(const Json& object, const std::string& where, const std::array<std::string_view, Keys>& keys) {
    if (!object.is_object()) Fail(where, "must be an object");
    for (const auto& [key, value] : object.items()) {
      const auto known = std::find(keys.begin(), keys.end(), std::string_view(key));
      if (known == keys.end()) Fail(where, "unknown key " + QuotedExcerpt(key));
      // Each key of the object once, so no more of them than `Keys`.
      found_[count_++] = {*known, &value};
    }
  }

  // Searches only the keys the object holds, not every known key.
  const Json* Find(std::string_view key) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (found_[i].first == key) return found_[i].second;
    }
    return nullptr;
  }

 private:
  std::array<std::pair<std::string_view, const Json*>, Keys> found_{};
  std::size_t count_ = 0;
};

// Lets Require and the readers with fallbacks take Members in place of a JSON object.
template <std::size_t Keys>
const Json* Find(const Members<Keys>& members, const char* key) {
  return members.Find(key);
}

// Fails at the object's place naming the missing key, as in layouts[0]: needs "name".
template <typename Object>
const Json& Require(const Object& object, const std::string& where, const char* key) {
  const Json* const value = Find(object, key);
  if (!value) Fail(where, std::string("needs \"") + key + "\"");
  return *value;
}

// A value held as a float is refused even when whole. An unsigned value above `high` may pass the
// signed range and turn negative, so it becomes high + 1 to fail the range check:
// 18446744073709551615 read for a font id gives 32768 and the message must be from 1 to 32767.
std::int64_t Integer(const Json& value, const std::string& where, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) Fail(where, "must be an integer");
  const std::int64_t number =
      value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)
          ? high + 1
          : value.get<std::int64_t>();
  if (number < low || number > high) {
    Fail(where, "must be from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return number;
}

// Integer() where the place is made only when the value fails.
template <typename Where>
std::int64_t IntegerAt(const Json& value, const Where& where, std::int64_t low, std::int64_t high) {
  // The usual case builds no string: the place is made only once the value fails, when Integer
  // writes the message. high >= 0 is tested first so a negative bound is never cast to a huge
  // unsigned one.
  if (value.is_number_unsigned()) {  // the parser's type of every number from 0 up
    const auto number = value.get<std::uint64_t>();
    if (high >= 0 && number <= static_cast<std::uint64_t>(high) && static_cast<std::int64_t>(number) >= low) {
      return static_cast<std::int64_t>(number);
    }
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= low && number <= high) return number;
  }
  return Integer(value, where(), low, high);
}

// Without bounds the type's own range is checked, so a uint8_t key takes 0 to 255. An absent key
// returns the fallback unchecked.
template <typename Int, typename Object>
Int IntegerOr(const Object& object, const std::string& where, const char* key, Int fallback,
              std::int64_t low = std::numeric_limits<Int>::min(), std::int64_t high = std::numeric_limits<Int>::max()) {
  const Json* const value = Find(object, key);
  return value ? static_cast<Int>(IntegerAt(*value, [&] { return At(where, key); }, low, high)) : fallback;
}

// Integers and decimals alike go through a double to FixedFromPoints, which gives nothing for
// values outside its range.
Fixed FixedValue(const Json& value, const std::string& where) {
  if (!value.is_number()) Fail(where, "must be a number of points");
  const std::optional<Fixed> fixed = FixedFromPoints(value.get<double>());
  if (!fixed) Fail(where, "is out of range");
  return *fixed;
}

// FixedValue() where the place is made only when the value fails.
template <typename Where>
Fixed FixedValueAt(const Json& value, const Where& where) {
  if (value.is_number()) {
    if (const std::optional<Fixed> fixed = FixedFromPoints(value.get<double>())) return *fixed;
  }
  return FixedValue(value, where());
}

template <typename Object>
Fixed FixedOr(const Object& object, const std::string& where, const char* key, Fixed fallback) {
  const Json* const value = Find(object, key);
  return value ? FixedValueAt(*value, [&] { return At(where, key); }) : fallback;
}

template <typename Object>
bool BoolOr(const Object& object, const std::string& where, const char* key, bool fallback) {
  const Json* const value = Find(object, key);
  if (!value) return fallback;
  if (!value->is_boolean()) Fail(At(where, key), "must be true or false");
  return value->get<bool>();
}

std::string Text(const Json& value, const std::string& where) {
  if (!value.is_string()) Fail(where, "must be a text");
  return value.get<std::string>();
}

// The texts the parser converted as it read them (a story's text can be
// tens of megabytes, each copy of it a pass over fresh memory): the
// document holds each one's index as a binary value.
using WideTexts = std::vector<std::u16string>;

// Fails on text that is not valid UTF-8; the result is the UTF-16 text the model keeps.
std::u16string WideText(const Json& value, const std::string& where) {
  if (!value.is_string()) Fail(where, "must be a text");
  std::optional<std::u16string> text = Utf8ToUtf16(value.get_ref<const std::string&>());
  if (!text) Fail(where, "is not valid UTF-8");
  return std::move(*text);
}

std::u16string WideText(const Json& value, const std::string& where, WideTexts& wide) {
  // A binary value whose subtype lies inside `wide` is a text the parser already converted; it is
  // moved out of the list rather than copied. A binary value without a fitting subtype falls
  // through and fails as no text.
  if (value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() < wide.size()) {
    return std::move(wide[static_cast<std::size_t>(value.get_binary().subtype())]);
  }
  return WideText(value, where);
}

// Returns the value itself, so a check and its use stand in one expression.
const Json& Array(const Json& value, const std::string& where) {
  if (!value.is_array()) Fail(where, "must be a list");
  return value;
}

// The lists of numbers the parser kept flat (a story's runs and paragraph
// formats: one or more to every line of its text), each one's index held in
// the document as a binary value.
using FlatLists = std::vector<std::vector<std::uint64_t>>;

// A story's special runs as the parser kept them: one record of numbers
// and a kind for every run (a story may have one or more to every
// paragraph), each list's index held in the document as a binary value.
using SpecialRecords = std::vector<std::vector<FlatRecord>>;

// What stands in the document for texts and lists the parser kept out of it.
struct StandIns {
  WideTexts wide;
  FlatLists flat;
  SpecialRecords specials;
  const RecordList* specialKeys = nullptr;  // the keys of a special run's record
};

// The flat list a value stands for, nothing for a value the parser left.
std::vector<std::uint64_t>* FlatNumbers(const Json& value, FlatLists& flat) {
  // Only a binary value with a subtype inside the list is one the parser kept; anything else is a
  // plain JSON list the caller reads itself.
  if (!value.is_binary() || !value.get_binary().has_subtype() || value.get_binary().subtype() >= flat.size()) {
    return nullptr;
  }
  return &flat[static_cast<std::size_t>(value.get_binary().subtype())];
}

// The records a value stands for, nothing for a value the parser left.
std::vector<FlatRecord>* FlatSpecials(const Json& value, StandIns& standIns) {
  // Without the record keys the records could not be made into objects for ReadSpecial's messages,
  // so none is used then.
  if (!standIns.specialKeys || !value.is_binary() || !value.get_binary().has_subtype() ||
      value.get_binary().subtype() >= standIns.specials.size()) {
    return nullptr;
  }
  return &standIns.specials[static_cast<std::size_t>(value.get_binary().subtype())];
}

// Integer() for a number of a flat list: its checks and messages.
std::int64_t FlatInteger(std::uint64_t value, const std::string& where, std::int64_t low, std::int64_t high) {
  // Callers pass only a number already past its bound, so this always throws, with the message a
  // plain list would have given.
  return Integer(Json(value), where, low, high);
}

template <typename Value, std::size_t N>
Value NamedValue(const std::array<Named<Value>, N>& names, const Json& value, const std::string& where) {
  // Names match whole and by case: "Bold" is an unknown value.
  const std::string text = Text(value, where);
  for (const auto& entry : names) {
    if (text == entry.name) return entry.value;
  }
  Fail(where, "unknown value " + QuotedExcerpt(text));
}

// NamedValue() where the place is made only when the value fails.
template <typename Value, std::size_t N, typename Where>
Value NamedValueAt(const std::array<Named<Value>, N>& names, const Json& value, const Where& where) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    for (const auto& entry : names) {
      if (text == entry.name) return entry.value;
    }
  }
  return NamedValue(names, value, where());
}

template <typename Value, std::size_t N, typename Object>
Value NamedOr(const std::array<Named<Value>, N>& names, const Object& object, const std::string& where, const char* key,
              Value fallback) {
  const Json* const value = Find(object, key);
  return value ? NamedValueAt(names, *value, [&] { return At(where, key); }) : fallback;
}

// The lists and texts below name their places only when they fail: `where`
// makes the place.
template <typename Where>
std::vector<std::int32_t> IdList(const Json& value, const Where& where) {
  // Array is called only for its failure. Each id must be 1 or more; the order is kept and repeats
  // are not looked for here.
  if (!value.is_array()) Array(value, where());  // fails
  std::vector<std::int32_t> ids;
  for (std::size_t i = 0; i < value.size(); ++i) {
    ids.push_back(static_cast<std::int32_t>(
        IntegerAt(value[i], [&] { return At(where(), i); }, 1, std::numeric_limits<std::int32_t>::max())));
  }
  return ids;
}

template <typename Where>
std::vector<std::uint8_t> HexBytes(const Json& value, const Where& where) {
  if (!value.is_string()) Text(value, where());  // fails
  const std::string& text = value.get_ref<const std::string&>();
  // The size is checked before the parity and before any digit is read, so an oversized text fails
  // before its bytes are gathered.
  if (text.size() / 2 > kMaxItemDataBytes) {
    Fail(where(), "holds more than " + std::to_string(kMaxItemDataBytes) + " bytes, more than item data may");
  }
  if (text.size() % 2 != 0) Fail(where(), "must be an even count of hex digits");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  const auto digit = [&](char c) -> int {
    // Only upper-case digits are taken, as HexText writes them: "0A" gives 10 while "0a" fails.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    Fail(where(), "must use the hex digits 0-9 and A-F");
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
  }
  return bytes;
}

template <typename Where>
std::uint32_t HexTag(const std::string& text, const Where& where) {
  // Exactly "0x" and eight upper-case digits, ten characters, as TagText writes: "0x0000ABCD"
  // gives 0xABCD, while "0xABCD" and "0X0000ABCD" fail.
  if (text.size() != 10 || text.compare(0, 2, "0x") != 0) Fail(where(), "a tag is written 0x and eight hex digits");
  std::uint32_t tag = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) Fail(where(), "a tag is written 0x and eight hex digits (0-9, A-F)");
    tag = tag * 16 + static_cast<std::uint32_t>(d);
  }
  return tag;
}

Font ReadFont(const Json& value, const std::string& where) {
  OnlyKeys(value, where, {"id", "name", "script", "codePage"});
  Font font;
  // Ids run from 1 to 0x7FFF; script falls back to 0 within 0 to 32 and codePage to 0 within 0 to
  // 65535, the values WriteHead leaves out.
  font.id = static_cast<std::int16_t>(Integer(Require(value, where, "id"), At(where, "id"), 1, 0x7FFF));
  font.name = WideText(Require(value, where, "name"), At(where, "name"));
  font.script = IntegerOr<std::int16_t>(value, where, "script", 0, 0, 32);
  font.codePage = IntegerOr<std::uint32_t>(value, where, "codePage", 0, 0, 65535);
  return font;
}

Colour ReadColour(const Json& value, const std::string& where) {
  OnlyKeys(value, where, {"id", "name", "model", "values"});
  Colour colour;
  colour.id = static_cast<std::int16_t>(Integer(Require(value, where, "id"), At(where, "id"), 1, 0x7FFF));
  colour.name = Text(Require(value, where, "name"), At(where, "name"));
  // The model is read before the values because it fixes their count and range: an RGB colour
  // takes three values from 0 to 255, a CMYK one four from 0 to 100.
  colour.model = NamedValue(kColourModelNames, Require(value, where, "model"), At(where, "model"));
  const std::string valuesAt = At(where, "values");
  const Json& values = Array(Require(value, where, "values"), valuesAt);
  const std::size_t count = colour.model == ColourModel::Rgb ? 3 : 4;
  const std::int64_t high = colour.model == ColourModel::Rgb ? 255 : 100;
  if (values.size() != count) Fail(valuesAt, "must hold " + std::to_string(count) + " values");
  for (std::size_t i = 0; i < count; ++i) {
    colour.values.push_back(static_cast<std::int32_t>(Integer(values[i], At(valuesAt, i), 0, high)));
  }
  return colour;
}

CharFormat ReadCharFormat(const Json& value, const std::string& where) {
  OnlyKeys(value, where,
           {"font", "size", "style", "colour", "shade", "scale", "kerning", "tracking", "baselineShift", "script",
            "region"});
  // Shade, scale, kerning, tracking and baseline shift fall back to a default CharFormat's values,
  // the ones WriteCharFormat compares against when it leaves them out, so such a format reads back
  // with the same values.
  const CharFormat defaults;
  CharFormat format;
  // Font, size and colour are required; the font and colour are read as ids from 1 to 0x7FFF.
  format.font = static_cast<std::int16_t>(Integer(Require(value, where, "font"), At(where, "font"), 1, 0x7FFF));
  format.size = FixedValue(Require(value, where, "size"), At(where, "size"));
  if (format.size <= 0) Fail(At(where, "size"), "must be above 0");
  format.colour = static_cast<std::int16_t>(Integer(Require(value, where, "colour"), At(where, "colour"), 1, 0x7FFF));
  if (const Json* const style = Find(value, "style")) {
    const std::string styleAt = At(where, "style");
    // Each name sets its bit once: ["bold", "bold"] fails at its second entry.
    for (std::size_t i = 0; i < Array(*style, styleAt).size(); ++i) {
      const std::uint16_t bit = NamedValue(kStyleNames, (*style)[i], At(styleAt, i));
      if (format.style & bit) Fail(At(styleAt, i), "is listed twice");
      format.style |= bit;
    }
  }
  format.shade = IntegerOr<std::int16_t>(value, where, "shade", defaults.shade, 0, 100);
  format.horizontalScale = FixedOr(value, where, "scale", defaults.horizontalScale);
  format.kerning = FixedOr(value, where, "kerning", defaults.kerning);
  format.tracking = FixedOr(value, where, "tracking", defaults.tracking);
  format.baselineShift = FixedOr(value, where, "baselineShift", defaults.baselineShift);
  // Script and region take any value of their type, 0 to 255, falling back to 0.
  format.script = IntegerOr<std::uint8_t>(value, where, "script", 0);
  format.region = IntegerOr<std::uint8_t>(value, where, "region", 0);
  return format;
}

ParaFormat ReadParaFormat(const Json& value, const std::string& where) {
  OnlyKeys(value, where,
           {"styleSheet", "alignment", "leftIndent", "firstIndent", "rightIndent", "leading", "spaceBefore",
            "spaceAfter", "tabs"});
  ParaFormat format;
  // Every key is optional: an empty object gives style sheet 0, left alignment, every indent and
  // space 0 and no tabs.
  format.styleSheet = IntegerOr<std::int16_t>(value, where, "styleSheet", 0, 0, 0x7FFF);
  format.alignment = NamedOr(kAlignmentNames, value, where, "alignment", Alignment::Left);
  format.leftIndent = FixedOr(value, where, "leftIndent", 0);
  format.firstIndent = FixedOr(value, where, "firstIndent", 0);
  format.rightIndent = FixedOr(value, where, "rightIndent", 0);
  format.leading = FixedOr(value, where, "leading", 0);
  format.spaceBefore = FixedOr(value, where, "spaceBefore", 0);
  format.spaceAfter = FixedOr(value, where, "spaceAfter", 0);
  if (const Json* const tabs = Find(value, "tabs")) {
    const std::string tabsAt = At(where, "tabs");
    for (std::size_t i = 0; i < Array(*tabs, tabsAt).size(); ++i) {
      const std::string tabAt = At(tabsAt, i);
      const Json& tab = (*tabs)[i];
      OnlyKeys(tab, tabAt, {"position", "alignment", "fill"});
      TabStop stop;
      stop.position = FixedValue(Require(tab, tabAt, "position"), At(tabAt, "position"));
      stop.alignment = NamedOr(kAlignmentNames, tab, tabAt, "alignment", Alignment::Left);
      if (const Json* const fill = Find(tab, "fill")) {
        // A fill must be one UTF-16 unit, so a character outside the basic plane, written as two
        // units, is refused.
        const std::u16string text = WideText(*fill, At(tabAt, "fill"));
        if (text.size() != 1) Fail(At(tabAt, "fill"), "must be one character");
        stop.fill = text[0];
      }
      // Positions must strictly ascend: tabs at 36 and 36 fail at the second.
      if (!format.tabs.empty() && stop.position <= format.tabs.back().position) Fail(tabAt, "tabs must ascend");
      format.tabs.push_back(stop);
    }
  }
  return format;
}

StyleSheet ReadStyleSheet(const Json& value, const std::string& where) {
  OnlyKeys(value, where, {"id", "name", "kind", "characterFormat", "paragraphFormat"});
  StyleSheet sheet;
  sheet.id = static_cast<std::int16_t>(Integer(Require(value, where, "id"), At(where, "id"), 1, 0x7FFF));
  sheet.name = WideText(Require(value, where, "name"), At(where, "name"));
  sheet.kind = NamedValue(kSheetKindNames, Require(value, where, "kind"), At(where, "kind"));
  // Both format numbers run from 0 to 0xFFFE.
  sheet.charFormat = static_cast<std::uint16_t>(
      Integer(Require(value, where, "characterFormat"), At(where, "characterFormat"), 0, 0xFFFE));
  // A paragraph sheet needs a paragraph format; a character sheet must not give one and keeps
  // paraFormat 0.
  if (sheet.kind == StyleSheetKind::Paragraph) {
    sheet.paraFormat = static_cast<std::uint16_t>(
        Integer(Require(value, where, "paragraphFormat"), At(where, "paragraphFormat"), 0, 0xFFFE));
  } else if (Find(value, "paragraphFormat")) {
    Fail(where, "a character style sheet has no paragraph format");
  }
  return sheet;
}

SpecialRun ReadSpecial(const Json& value, const std::string& where) {
  OnlyKeys(value, where, {"at", "length", "kind", "item", "opcode"});
  SpecialRun special;
  // Places run from 0 to 0x3FFFFFFF, the bound SoundSpecial checks too.
  special.position = static_cast<std::int32_t>(
      IntegerAt(Require(value, where, "at"), [&] { return At(where, "at"); }, 0, 0x3FFFFFFF));
  const Json& kindValue = Require(value, where, "kind");
  if (!kindValue.is_string()) Text(kindValue, At(where, "kind"));  // fails
  const std::string& kind = kindValue.get_ref<const std::string&>();
  // "opcode" is taken before the name table: it sets the object flag, needs an opcode of 1 or more
  // and takes a length, 1 when absent, but no item.
  if (kind == "opcode") {
    special.run.flags = kRunObject;
    special.run.opcode = static_cast<std::uint32_t>(IntegerAt(Require(value, where, "opcode"),
                                                              [&] { return At(where, "opcode"); }, 1,
                                                              std::numeric_limits<std::uint32_t>::max()));
    special.run.length = IntegerOr<std::int32_t>(value, where, "length", 1, 1, 0x3FFFFFFF);
    if (Find(value, "item")) Fail(where, "an opcode run anchors no item");
    return special;
  }
  special.run.flags = NamedValueAt(kSpecialNames, kindValue, [&] { return At(where, "kind"); });
  special.run.length = 1;
  // Only an opening marker may give a length, which must then be 1 or more; 0 marks a length not
  // given.
  if (special.run.flags == kRunHiddenStart) {
    // 0: the hidden content reaches the closing marker that follows (see
    // FencedLength).
    special.run.length = IntegerOr<std::int32_t>(value, where, "length", 0, 1, 0x3FFFFFFF);
  } else if (Find(value, "length")) {
    Fail(where, "only opcode runs and opening markers have a length");
  }
  // An object run needs the id of the item it anchors, 1 or more.
  if (special.run.flags == kRunObject) {
    special.run.item = static_cast<std::int32_t>(IntegerAt(Require(value, where, "item"),
                                                           [&] { return At(where, "item"); }, 1,
                                                           std::numeric_limits<std::int32_t>::max()));
    // An anchored item may carry a plug-in's text mark.
    if (Find(value, "opcode")) {
      special.run.opcode = static_cast<std::uint32_t>(IntegerAt(Require(value, where, "opcode"),
                                                                [&] { return At(where, "opcode"); }, 1,
                                                                std::numeric_limits<std::uint32_t>::max()));
    }
  } else if (Find(value, "item") || Find(value, "opcode")) {
    Fail(where, "only object runs anchor an item or carry an opcode");
  }
  return special;
}

// The keys of a special run's record, in the order its numbers stand.
enum SpecialKey : std::size_t { kSpecialAt, kSpecialLength, kSpecialItem, kSpecialOpcode };
// The bit of a record's `given` telling whether it holds the key's number.
constexpr std::uint32_t Given(std::size_t key) { return std::uint32_t{1} << key; }
// The bit at kMaxRecordKeys tells whether the record holds its kind.
constexpr std::uint32_t kKindGiven = Given(kMaxRecordKeys);

// The special run of a record that ReadSpecial() would read without a
// fault; nothing where it would find one (it then names the fault).
std::optional<SpecialRun> SoundSpecial(const FlatRecord& record) {
  const auto has = [&](std::size_t key) { return (record.given & Given(key)) != 0; };
  const auto number = [&](std::size_t key) { return record.numbers[key]; };
  const auto within = [&](std::size_t key, std::uint64_t low, std::uint64_t high) {
    return number(key) >= low && number(key) <= high;
  };
  constexpr std::uint64_t kMaxLength = 0x3FFFFFFF;
  constexpr std::uint64_t kMaxOpcode = std::numeric_limits<std::uint32_t>::max();
  constexpr std::uint64_t kMaxItem = std::numeric_limits<std::int32_t>::max();
  // Without a kind, or without a place within 0 to 0x3FFFFFFF, the record is left to ReadSpecial.
  if ((record.given & kKindGiven) == 0 || !has(kSpecialAt) || !within(kSpecialAt, 0, kMaxLength)) return std::nullopt;
  SpecialRun special;
  special.position = static_cast<std::int32_t>(number(kSpecialAt));
  const bool hasLength = has(kSpecialLength);
  if (hasLength && !within(kSpecialLength, 1, kMaxLength)) return std::nullopt;
  // Compared as a view: lengths first, then letters.
  const std::string_view kind = record.Text();
  if (kind == "opcode") {
    if (!has(kSpecialOpcode) || !within(kSpecialOpcode, 1, kMaxOpcode) || has(kSpecialItem)) return std::nullopt;
    special.run.flags = kRunObject;
    special.run.opcode = static_cast<std::uint32_t>(number(kSpecialOpcode));
    special.run.length = hasLength ? static_cast<std::int32_t>(number(kSpecialLength)) : 1;
    return special;
  }
  const auto named = std::find_if(kSpecialNames.begin(), kSpecialNames.end(),
                                  [&](const auto& entry) { return kind == entry.name; });
  if (named == kSpecialNames.end()) return std::nullopt;
  special.run.flags = named->value;
  special.run.length = 1;
  if (special.run.flags == kRunHiddenStart) {
    // 0 when no length is given, filled in later by FencedLength as ReadSpecial's is.
    special.run.length = hasLength ? static_cast<std::int32_t>(number(kSpecialLength)) : 0;
  } else if (hasLength) {
    return std::nullopt;
  }
  if (special.run.flags == kRunObject) {
    if (!has(kSpecialItem) || !within(kSpecialItem, 1, kMaxItem)) return std::nullopt;
    special.run.item = static_cast<std::int32_t>(number(kSpecialItem));
    if (has(kSpecialOpcode)) {
      if (!within(kSpecialOpcode, 1, kMaxOpcode)) return std::nullopt;
      special.run.opcode = static_cast<std::uint32_t>(number(kSpecialOpcode));
    }
  } else if (has(kSpecialItem) || has(kSpecialOpcode)) {
    return std::nullopt;
  }
  return special;
}

// The length an opening marker's run has when the file does not give it:
// the hidden content reaches the closing marker that follows the opening
// one, unless something else stands between them or the text there holds a
// paragraph end; else the run is the marker alone.
// `next` is the special run after the opening one, if any.
std::int32_t FencedLength(std::u16string_view text, const SpecialRun& opening, const SpecialRun* next) {
  // With the opening marker at 2 and the next special run a closing marker at 6, the length is 4
  // when none of positions 2 to 5 holds a paragraph end, else 1. A closing marker at or before the
  // opening one, or past the text, gives 1 too. WriteStory asks the same question to decide
  // whether to write a length.
  if (!next || next->run.flags != kRunHiddenEnd) return 1;
  const std::int32_t closing = next->position;
  if (closing <= opening.position || static_cast<std::size_t>(closing) > text.size()) return 1;
  const auto first = text.begin() + opening.position;
  const auto last = text.begin() + closing;
  return std::find(first, last, kParagraphEnd) == last ? closing - opening.position : 1;
}

std::int32_t FencedLength(std::u16string_view text, const std::vector<SpecialRun>& specials, std::size_t index) {
  return FencedLength(text, specials[index], index + 1 < specials.size() ? &specials[index + 1] : nullptr);
}

std::pair<std::int32_t, Story> ReadStory(const Json& value, const std::string& where, StandIns& standIns) {
  OnlyKeys(value, where, {"id", "text", "styleRuns", "paragraphs", "specials"});
  // The keys are read in this order, so a story with a bad id fails on it before its text or runs
  // are looked at.
  const auto id = static_cast<std::int32_t>(
      Integer(Require(value, where, "id"), At(where, "id"), 1, std::numeric_limits<std::int32_t>::max()));
  std::u16string text = WideText(Require(value, where, "text"), At(where, "text"), standIns.wide);
  // A story has a style run and a paragraph or more to every line of its
  // text: their places are named only for a message.
  std::vector<StyleRun> styleRuns;
  const std::string runsAt = At(where, "styleRuns");
  const Json& runsValue = Require(value, where, "styleRuns");
  // A list the parser kept holds the runs as numbers one after another; any other value must be a
  // list of [format, length] pairs.
  if (std::vector<std::uint64_t>* const flat = FlatNumbers(runsValue, standIns.flat)) {
    // Pairs of numbers from 0 up, one after another.
    styleRuns.reserve(flat->size() / 2);
    for (std::size_t i = 0; i + 1 < flat->size(); i += 2) {
      const std::uint64_t format = (*flat)[i];
      const std::uint64_t length = (*flat)[i + 1];
      // Numbers are checked only when out of range; FlatInteger then names the place a list of
      // pairs would have, like styleRuns[4][1].
      if (format > 0xFFFE) FlatInteger(format, At(At(runsAt, i / 2), 0), 0, 0xFFFE);
      if (length > 0x3FFFFFFF) FlatInteger(length, At(At(runsAt, i / 2), 1), 0, 0x3FFFFFFF);
      styleRuns.push_back({static_cast<std::uint16_t>(format), static_cast<std::int32_t>(length)});
    }
    // Swapping with an empty list frees the flat numbers as soon as they are copied, so they and
    // the runs are not both held after this loop.
    std::vector<std::uint64_t>().swap(*flat);
  } else {
    const Json& runs = Array(runsValue, runsAt);
    styleRuns.reserve(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const auto runAt = [&] { return At(runsAt, i); };
      if (!runs[i].is_array() || runs[i].size() != 2) Fail(runAt(), "a style run is [format, length]");
      styleRuns.push_back(
          {static_cast<std::uint16_t>(IntegerAt(runs[i][0], [&] { return At(runAt(), 0); }, 0, 0xFFFE)),
           static_cast<std::int32_t>(IntegerAt(runs[i][1], [&] { return At(runAt(), 1); }, 0, 0x3FFFFFFF))});
    }
  }
  std::vector<std::uint16_t> paragraphs;
  const std::string paragraphsAt = At(where, "paragraphs");
  const Json& formatsValue = Require(value, where, "paragraphs");
  if (std::vector<std::uint64_t>* const flat = FlatNumbers(formatsValue, standIns.flat)) {
    paragraphs.reserve(flat->size());
    for (std::size_t i = 0; i < flat->size(); ++i) {
      // As for the style runs: checked only when out of range, freed once copied.
      if ((*flat)[i] > 0xFFFE) FlatInteger((*flat)[i], At(paragraphsAt, i), 0, 0xFFFE);
      paragraphs.push_back(static_cast<std::uint16_t>((*flat)[i]));
    }
    std::vector<std::uint64_t>().swap(*flat);
  } else {
    const Json& formats = Array(formatsValue, paragraphsAt);
    paragraphs.reserve(formats.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
      paragraphs.push_back(
          static_cast<std::uint16_t>(IntegerAt(formats[i], [&] { return At(paragraphsAt, i); }, 0, 0xFFFE)));
    }
  }
  std::vector<SpecialRun> specials;
  if (const Json* const list = Find(value, "specials")) {
    const std::string specialsAt = At(where, "specials");
    // Records the parser kept are tried by SoundSpecial first; a plain list is read object by
    // object.
    if (std::vector<FlatRecord>* const records = FlatSpecials(*list, standIns)) {
      specials.reserve(records->size());
      for (std::size_t i = 0; i < records->size(); ++i) {
        const FlatRecord& record = (*records)[i];
        std::optional<SpecialRun> special = SoundSpecial(record);
        // Made into an object only when SoundSpecial refused it, so ReadSpecial gives the message
        // at specials[i].
        if (!special) special = ReadSpecial(RecordObject(*standIns.specialKeys, record), At(specialsAt, i));
        specials.push_back(*special);
      }
      std::vector<FlatRecord>().swap(*records);
    } else {
      for (std::size_t i = 0; i < Array(*list, specialsAt).size(); ++i) {
        specials.push_back(ReadSpecial((*list)[i], At(specialsAt, i)));
      }
    }
  }
  // Filled in only after every run is read, since an opening marker's length rests on the run
  // listed after it.
  for (std::size_t i = 0; i < specials.size(); ++i) {
    if (specials[i].run.flags == kRunHiddenStart && specials[i].run.length == 0) {
      specials[i].run.length = FencedLength(text, specials, i);
    }
  }
  std::string problem;
  // Story::Make checks that text, runs, paragraphs and special runs agree; its problem is reported
  // at the story's place.
  std::optional<Story> story =
      Story::Make(std::move(text), std::move(styleRuns), specials, std::move(paragraphs), problem);
  if (!story) Fail(where, problem);
  return {id, std::move(*story)};
}

// Members holds at most this many entries, so each key ReadItem reads must stand here and the
// array's size grow with it; Members matches keys by text, so their order here does not matter.
constexpr std::array<std::string_view, 20> kItemKeys = {
    "id",    "kind",     "shape", "points",     "bounds",        "angle",     "layer",          "masterItem",
    "flags", "autotext", "inset", "frameWidth", "verticalAlign", "runaround", "suppressOutput", "constraints",
    "story", "next",     "members", "data"};

Item ReadItem(const Json& object, const std::string& where) {
  // Read with Members: one pass over the object, each later lookup only among the keys it holds.
  const Members value(object, where, kItemKeys);
  // A project has an item or more to every page: places are named only
  // for a message.
  Item item;
  item.id = static_cast<std::int32_t>(IntegerAt(Require(value, where, "id"), [&] { return At(where, "id"); }, 1,
                                                std::numeric_limits<std::int32_t>::max()));
  item.kind = NamedValueAt(kItemKindNames, Require(value, where, "kind"), [&] { return At(where, "kind"); });
  item.shape = NamedOr(kShapeNames, value, where, "shape", Shape::Rectangle);
  if (const Json* const points = Find(value, "points")) {
    const auto pointsAt = [&] { return At(where, "points"); };
    if (!points->is_array()) Array(*points, pointsAt());  // fails
    for (std::size_t i = 0; i < points->size(); ++i) {
      const auto pointAt = [&] { return At(pointsAt(), i); };
      const Json& point = (*points)[i];
      if (!point.is_array() || point.size() != 2) Fail(pointAt(), "a point is [x, y]");
      const Fixed x = FixedValueAt(point[0], [&] { return At(pointAt(), 0); });
      const Fixed y = FixedValueAt(point[1], [&] { return At(pointAt(), 1); });
      item.points.push_back({x, y});
    }
  }
  const auto boundsAt = [&] { return At(where, "bounds"); };
  const Json& bounds = Require(value, where, "bounds");
  if (!bounds.is_array()) Array(bounds, boundsAt());  // fails
  // Bounds are [top, left, bottom, right], the order WriteItem writes; an item of zero height or
  // width passes.
  if (bounds.size() != 4) Fail(boundsAt(), "bounds are [top, left, bottom, right]");
  const auto edge = [&](int index) { return FixedValueAt(bounds[index], [&] { return At(boundsAt(), index); }); };
  item.bounds = {edge(0), edge(1), edge(2), edge(3)};
  if (item.bounds.bottom < item.bounds.top || item.bounds.right < item.bounds.left)
    Fail(boundsAt(), "bottom or right lies before top or left");
  // Every key from here is optional with the fallback WriteItem leaves out, so an item written and
  // read again keeps its values.
  item.angle = FixedOr(value, where, "angle", 0);
  // The layer runs from 0 to 0xFFFF; masterItem, story and next take 0 or more.
  item.layer = IntegerOr<std::int32_t>(value, where, "layer", 0, 0, 0xFFFF);
  item.masterItem = IntegerOr<std::int32_t>(value, where, "masterItem", 0, 0);
  item.flags = IntegerOr<std::uint32_t>(value, where, "flags", 0);
  item.autotext = BoolOr(value, where, "autotext", false);
  item.inset = FixedOr(value, where, "inset", 0);
  if (item.inset < 0) Fail(At(where, "inset"), "must not be below 0");
  item.frameWidth = FixedOr(value, where, "frameWidth", 0);
  item.verticalAlign = IntegerOr<std::int16_t>(value, where, "verticalAlign", 0, 0, 3);
  item.runaround = IntegerOr<std::int16_t>(value, where, "runaround", 0, 0, 0x7FFF);
  item.suppressOutput = BoolOr(value, where, "suppressOutput", false);
  // Constraints are bounded by the value of kPositionLocked and kSizeLocked joined.
  item.constraints = IntegerOr<std::uint32_t>(value, where, "constraints", 0, 0, kPositionLocked | kSizeLocked);
  item.story = IntegerOr<std::int32_t>(value, where, "story", 0, 0);
  item.next = IntegerOr<std::int32_t>(value, where, "next", 0, 0);
  if (const Json* const members = Find(value, "members")) {
    item.members = IdList(*members, [&] { return At(where, "members"); });
  }
  if (const Json* const data = Find(value, "data")) {
    const auto dataAt = [&] { return At(where, "data"); };
    if (!data->is_object()) Fail(dataAt(), "must be an object of tags");
    // Each key is a tag in HexTag's form and each value the hex of its bytes; the map keeps the
    // tags ascending.
    for (const auto& [tagKey, bytes] : data->items()) {
      const std::string& key = tagKey;
      const auto tagAt = [&] { return dataAt() + "." + Excerpt(key); };
      item.itemData[HexTag(key, tagAt)] = HexBytes(bytes, tagAt);
    }
  }
  return item;
}

// A layout has a spread to every page or two: a spread names its places
// only for a message, `where` making its own.
template <typename Where>
Spread ReadSpread(const Json& value, const Where& where, bool master) {
  if (!value.is_object()) Fail(where(), "must be an object");
  for (const auto& member : value.items()) {
    const std::string& key = member.key();
    // Only "pages", "items" and, on a master spread, "name" are allowed; a name is required on a
    // master spread.
    if (key != "pages" && key != "items" && !(master && key == "name")) {
      Fail(where(), "unknown key " + QuotedExcerpt(key));
    }
  }
  Spread spread;
  if (master) {
    const std::string at = where();
    spread.name = Text(Require(value, at, "name"), At(at, "name"));
  }
  const Json* const pages = Find(value, "pages");
  if (!pages) Fail(where(), "needs \"pages\"");
  const auto pagesAt = [&] { return At(where(), "pages"); };
  if (!pages->is_array()) Array(*pages, pagesAt());  // fails
  // A spread needs a page or more; each page is a number from 0 to 0xFFFF that WriteSpread writes
  // from the page's master.
  if (pages->empty()) Fail(pagesAt(), "a spread has at least one page");
  for (std::size_t i = 0; i < pages->size(); ++i) {
    spread.pages.push_back(
        {static_cast<std::int32_t>(IntegerAt((*pages)[i], [&] { return At(pagesAt(), i); }, 0, 0xFFFF))});
  }
  if (const Json* const items = Find(value, "items")) spread.items = IdList(*items, [&] { return At(where(), "items"); });
  return spread;
}

Layout ReadLayout(const Json& value, const std::string& where) {
  OnlyKeys(value, where, {"name", "kind", "number", "pageSize", "layers", "masterSpreads", "spreads"});
  Layout layout;
  layout.name = Text(Require(value, where, "name"), At(where, "name"));
  layout.kind = NamedValue(kLayoutKindNames, Require(value, where, "kind"), At(where, "kind"));
  // The layout number runs from 1 to 0xFFFF, and both page sides must be above 0.
  layout.number = static_cast<std::int32_t>(Integer(Require(value, where, "number"), At(where, "number"), 1, 0xFFFF));
  const std::string sizeAt = At(where, "pageSize");
  const Json& size = Array(Require(value, where, "pageSize"), sizeAt);
  if (size.size() != 2) Fail(sizeAt, "a page size is [width, height]");
  layout.pageWidth = FixedValue(size[0], At(sizeAt, 0));
  layout.pageHeight = FixedValue(size[1], At(sizeAt, 1));
  if (layout.pageWidth <= 0 || layout.pageHeight <= 0) Fail(sizeAt, "must be above 0");
  // The file's list replaces whatever layers a new Layout starts with.
  layout.layers.clear();
  const std::string layersAt = At(where, "layers");
  const Json& layers = Array(Require(value, where, "layers"), layersAt);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const std::string layerAt = At(layersAt, i);
    OnlyKeys(layers[i], layerAt, {"name", "visible", "locked"});
    // Layers are visible and unlocked unless the file says otherwise, which is what WriteLayout
    // leaves out.
    layout.layers.push_back({Text(Require(layers[i], layerAt, "name"), At(layerAt, "name")),
                             BoolOr(layers[i], layerAt, "visible", true), BoolOr(layers[i], layerAt, "locked", false)});
  }
  // Master spreads, then spreads, both lists required; only master spreads read a name.
  for (const auto& [key, master] : {std::pair{"masterSpreads", true}, std::pair{"spreads", false}}) {
    const std::string spreadsAt = At(where, key);
    const Json& spreads = Array(Require(value, where, key), spreadsAt);
    auto& target = master ? layout.masterSpreads : layout.spreads;
    for (std::size_t i = 0; i < spreads.size(); ++i) {
      target.push_back(ReadSpread(spreads[i], [&] { return At(spreadsAt, i); }, master));
    }
  }
  return layout;
}

template <typename Read>
void ForEach(const Json& root, const char* key, Read read) {
  // Each list is required at the root, and each entry is named by key and index, like colours[2].
  const Json& list = Array(Require(root, "", key), key);
  for (std::size_t i = 0; i < list.size(); ++i) read(list[i], At(key, i));
}

// A story read as soon as the parser finished it, with what its reading
// gave: the story, or the failure to report if no earlier check fails.
struct EarlyStory {
  std::int32_t id = 0;
  // Empty when reading failed; the failure then holds the whole message with its place.
  std::optional<Story> story;
  std::string failure;
};

// Reads each story of the root's list while the parser goes on, leaving a
// stand-in (a binary value whose subtype is its index here) in the document:
// the document so never holds the lists of every story at once. The checks
// are those of reading it later and fail the same way, but only when
// ReadRoot reaches the story, after everything it checks first.
class EarlyStories {
 public:
  explicit EarlyStories(StandIns& standIns) : standIns_(standIns) {}

  // Called by the parser as each story object ends. Failures are caught so the parse goes on and
  // thrown only when ReadRoot reaches the story, after format, fonts, colours, formats and style
  // sheets, so the message is the one reading in order would give.
  void Take(Json& object, std::size_t index) {
    EarlyStory early;
    try {
      auto [id, story] = ReadStory(object, At("stories", index), standIns_);
      early.id = id;
      early.story = std::move(story);
    } catch (const FileError& e) {
      early.failure = e.what();
    } catch (const Json::exception& e) {
      early.failure = std::string("not a project file: ") + e.what();
    }
    // The story's object becomes an empty binary value whose subtype is its index in stories_, so
    // its lists are freed while the parse goes on.
    object = Json::binary({}, stories_.size());
    stories_.push_back(std::move(early));
  }

  // The story a stand-in stands for, nothing for a value the parser left.
  EarlyStory* Find(const Json& value) {
    if (!value.is_binary() || !value.get_binary().has_subtype()) return nullptr;
    const auto index = static_cast<std::size_t>(value.get_binary().subtype());
    return index < stories_.size() ? &stories_[index] : nullptr;
  }

 private:
  StandIns& standIns_;
  std::vector<EarlyStory> stories_;
};

Project ReadRoot(const Json& root, StandIns& standIns, EarlyStories& early) {
  OnlyKeys(root, "project",
           {"format", "version", "platform", "fonts", "colours", "characterFormats", "paragraphFormats", "styleSheets",
            "stories", "items", "layouts"});
  // The format and version are read first so a file of another kind fails on them before anything
  // else.
  if (Text(Require(root, "project", "format"), "format") != kFormatName)
    Fail("format", std::string("must be \"") + kFormatName + "\"");
  Integer(Require(root, "project", "version"), "version", kFormatVersion, kFormatVersion);
  Project project;
  // A missing platform reads as not from a Mac, as "windows" does; WriteHead writes the key only
  // for Mac projects.
  if (const Json* const platform = Find(root, "platform")) {
    const std::string name = Text(*platform, "platform");
    if (name != "mac" && name != "windows") Fail("platform", "must be \"mac\" or \"windows\"");
    project.fromMac = name == "mac";
  }
  ForEach(root, "fonts", [&](const Json& value, const std::string& where) {
    const Font font = ReadFont(value, where);
    // A repeated id fails at its second entry.
    if (!project.fonts.emplace(font.id, font).second) Fail(where, "font id used twice");
  });
  ForEach(root, "colours", [&](const Json& value, const std::string& where) {
    const Colour colour = ReadColour(value, where);
    if (!project.colours.emplace(colour.id, colour).second) Fail(where, "colour id used twice");
  });
  ForEach(root, "characterFormats", [&](const Json& value, const std::string& where) {
    // A format equal to one already in the table is refused, so each format stands once.
    if (!project.charFormats.Add(ReadCharFormat(value, where))) Fail(where, "the same format is listed twice");
  });
  ForEach(root, "paragraphFormats", [&](const Json& value, const std::string& where) {
    if (!project.paraFormats.Add(ReadParaFormat(value, where))) Fail(where, "the same format is listed twice");
  });
  ForEach(root, "styleSheets", [&](const Json& value, const std::string& where) {
    project.styleSheets.push_back(ReadStyleSheet(value, where));
  });
  ForEach(root, "stories", [&](const Json& value, const std::string& where) {
    // A story the parser already read: its stored failure is thrown now, in list order, or the
    // story moved into the project.
    if (EarlyStory* const read = early.Find(value)) {
      if (!read->story) throw FileError(read->failure);
      if (!project.stories.emplace(read->id, std::move(*read->story)).second) Fail(where, "story id used twice");
      return;
    }
    // A story the parser did not hand over is read now from the tree.
    auto [id, story] = ReadStory(value, where, standIns);
    if (!project.stories.emplace(id, std::move(story)).second) Fail(where, "story id used twice");
  });
  ForEach(root, "items", [&](const Json& value, const std::string& where) {
    Item item = ReadItem(value, where);
    const std::int32_t id = item.id;
    if (!project.items.emplace(id, std::move(item)).second) Fail(where, "item id used twice");
  });
  ForEach(root, "layouts",
          [&](const Json& value, const std::string& where) { project.layouts.push_back(ReadLayout(value, where)); });
  // Checked before Check, so a project past the page limits fails as TooManyPages; Check is told
  // the stories were checked, all having come through Story::Make.
  if (const std::string problem = project.CheckPageLimits(); !problem.empty()) throw PageLimitError(problem);
  // Every story was made by Story::Make, which checked it.
  if (const std::string problem = project.Check(Project::StoriesChecked::Yes); !problem.empty())
    throw FileError(problem);
  return project;
}

std::optional<Project> ReadJson(std::string_view text, std::string& error, ReadFailure* failure) {
  // Every failure but a page limit leaves NoProject.
  if (failure) *failure = ReadFailure::NoProject;
  // A text of blanks alone gets its own message rather than a parse error.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    error = "not a project file: it is empty";
    return std::nullopt;
  }
  JsonError jsonError;
  StandIns standIns;
  EarlyStories early(standIns);
  // The numbers of a special run's record stand in the order of SpecialKey.
  const RecordList specialKeys{"specials", {"at", "length", "item", "opcode"}, "kind"};
  standIns.specialKeys = &specialKeys;
  // The parser hands each entry of the root's stories list to EarlyStories as it finishes, keeping
  // the listed number lists and the special records out of the tree in standIns.
  const ListReader stories{"stories",
                           [&](Json& object, std::size_t index) { early.Take(object, index); },
                           {{"styleRuns", 2}, {"paragraphs", 1}},
                           &standIns.flat,
                           {specialKeys},
                           &standIns.specials};
  // Texts the parser converts go into standIns.wide, the tree keeping binary values that index
  // them.
  const std::optional<Json> root = ParseStrictJson(text, jsonError, "text", &standIns.wide, stories);
  if (!root) {
    // Syntax failures are prefixed "not a project file"; other parser messages stand as they are.
    error = jsonError.syntax ? "not a project file: " + jsonError.message : jsonError.message;
    return std::nullopt;
  }
  try {
    return ReadRoot(*root, standIns, early);
  } catch (const PageLimitError& e) {
    error = e.what();
    if (failure) *failure = ReadFailure::TooManyPages;
  } catch (const FileError& e) {
    error = e.what();
  } catch (const Json::exception& e) {
    // A library error while walking the tree, such as a value of the wrong type, is reported as no
    // project file.
    error = std::string("not a project file: ") + e.what();
  }
  return std::nullopt;
}

// ---- writing ------------------------------------------------------------

class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whole points are written as integers, others as the shortest decimal.
OrderedJson FixedJson(Fixed value) {
  // Whole points become JSON integers: 36 points is written 36, not 36.0. Others go through
  // FixedText and stod, and read back through FixedFromPoints.
  if (value % kFixedOne == 0) return value / kFixedOne;
  return std::stod(FixedText(value));
}

// A value equal to its fallback is left out; the reader must fall back to that same value for the
// project to read back equal.
void PutFixed(OrderedJson& object, const char* key, Fixed value, Fixed fallback) {
  if (value != fallback) object[key] = FixedJson(value);
}

template <typename Int>
void PutInt(OrderedJson& object, const char* key, Int value, Int fallback) {
  if (value != fallback) object[key] = value;
}

std::string Utf8(std::u16string_view text, const std::string& where) {
  const std::optional<std::string> utf8 = Utf16ToUtf8(text);
  // A text with an unpaired surrogate has no UTF-8 form; the WriteError names its owner, and
  // WriteTo reports it.
  if (!utf8) throw WriteError(where + " holds an unpaired surrogate");
  return std::move(*utf8);
}

std::string HexText(const std::vector<std::uint8_t>& bytes) {
  // Two upper-case digits a byte, high half first: {0x0A, 0xFF} gives "0AFF", which HexBytes reads
  // back.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

std::string TagText(std::uint32_t tag) {
  char text[16];
  // 0x and eight upper-case digits, zero-padded: tag 0xABCD gives "0x0000ABCD", the ten characters
  // HexTag wants; the buffer holds them and the closing zero.
  std::snprintf(text, sizeof text, "0x%08X", tag);
  return text;
}

OrderedJson WriteCharFormat(const CharFormat& format) {
  const CharFormat defaults;
  OrderedJson out;
  // Font, size and colour are always written, as ReadCharFormat requires them.
  out["font"] = format.font;
  out["size"] = FixedJson(format.size);
  if (format.style != 0) {
    OrderedJson style = OrderedJson::array();
    // Names follow the table's order; style bits not in the table are not written.
    for (const auto& [bit, name] : kStyleNames) {
      if (format.style & bit) style.push_back(name);
    }
    out["style"] = std::move(style);
  }
  out["colour"] = format.colour;
  PutInt(out, "shade", format.shade, defaults.shade);
  PutFixed(out, "scale", format.horizontalScale, defaults.horizontalScale);
  PutFixed(out, "kerning", format.kerning, defaults.kerning);
  PutFixed(out, "tracking", format.tracking, defaults.tracking);
  PutFixed(out, "baselineShift", format.baselineShift, defaults.baselineShift);
  PutInt(out, "script", format.script, defaults.script);
  PutInt(out, "region", format.region, defaults.region);
  return out;
}

OrderedJson WriteParaFormat(const ParaFormat& format) {
  // Made an object at once so an all-default format is written as {} rather than null, which
  // OnlyKeys would refuse on reading.
  OrderedJson out = OrderedJson::object();
  PutInt<std::int16_t>(out, "styleSheet", format.styleSheet, 0);
  if (format.alignment != Alignment::Left) out["alignment"] = NameOf(kAlignmentNames, format.alignment);
  PutFixed(out, "leftIndent", format.leftIndent, 0);
  PutFixed(out, "firstIndent", format.firstIndent, 0);
  PutFixed(out, "rightIndent", format.rightIndent, 0);
  PutFixed(out, "leading", format.leading, 0);
  PutFixed(out, "spaceBefore", format.spaceBefore, 0);
  PutFixed(out, "spaceAfter", format.spaceAfter, 0);
  if (!format.tabs.empty()) {
    OrderedJson tabs = OrderedJson::array();
    for (const TabStop& stop : format.tabs) {
      OrderedJson tab;
      tab["position"] = FixedJson(stop.position);
      if (stop.alignment != Alignment::Left) tab["alignment"] = NameOf(kAlignmentNames, stop.alignment);
      if (stop.fill != u' ') tab["fill"] = Utf8(std::u16string(1, stop.fill), "a tab fill");
      tabs.push_back(std::move(tab));
    }
    out["tabs"] = std::move(tabs);
  }
  return out;
}

// A text of any length as a JSON string, converted and escaped as it is
// written.
void WriteLongText(PrettyJson& json, std::u16string_view text, const std::string& where) {
  // Converted and escaped piece by piece, so a long story is never held again as UTF-8.
  json.OpenString();
  if (!json.StringPiece(text)) throw WriteError(where + " holds an unpaired surrogate");
  json.CloseString();
}

// The bytes a special run's object ends with after its place, made once for
// each kind of run a project holds: all but its place is the same for runs
// of one kind, flags, length written or not (-1), item and opcode.
class SpecialTails {
 public:
  using Kind = std::array<std::int64_t, 5>;

  // The tail of runs of `kind`; nothing when the project holds runs of
  // more kinds than are kept.
  PrettyJson::Tail* Of(const Kind& kind) {
    // Runs of a kind mostly follow one another: the last one's is tried
    // first.
    if (last_ < entries_.size() && Same(entries_[last_].kind, kind)) return &entries_[last_].tail;
    // Else every kept kind is searched and a new one added while room is left. The item is part of
    // the kind, so object runs anchoring different items are different kinds.
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      if (Same(entries_[k].kind, kind)) {
        last_ = k;
        return &entries_[k].tail;
      }
    }
    if (entries_.size() == kMostKinds) return nullptr;
    last_ = entries_.size();
    // The new entry's tail is empty; the first run of the kind, written member by member, makes
    // it.
    return &entries_.emplace_back(Entry{kind, {}}).tail;
  }

 private:
  // At most this many kinds are kept; runs of any further kind are written member by member every
  // time.
  static constexpr std::size_t kMostKinds = 16;
  // Compared number by number, in line.
  static bool Same(const Kind& a, const Kind& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3] && a[4] == b[4];
  }
  struct Entry {
    Kind kind;
    PrettyJson::Tail tail;
  };
  std::vector<Entry> entries_;
  std::size_t last_ = 0;  // the entry last found
};

// Streamed: a story's runs and paragraphs grow with its text.
void WriteStory(PrettyJson& json, std::int32_t id, const Story& story, SpecialTails& tails) {
  // The keys go in the order ReadStory reads them: id, text, styleRuns, paragraphs, then specials
  // only when the story has a run that is not plain.
  const std::string where = "story " + std::to_string(id);
  json.OpenObject();
  json.Key("id");
  json.Number(id);
  json.Key("text");
  WriteLongText(json, story.Text(), where);
  json.Key("styleRuns");
  json.OpenArray();
  {
    const std::vector<StyleRun>& runs = story.StyleRuns();
    // Each number is written over: none is set first.
    const auto pairs = std::make_unique_for_overwrite<std::int64_t[]>(2 * runs.size());
    // Each run becomes its format and length, the pairs ReadStory reads back.
    for (std::size_t i = 0; i < runs.size(); ++i) {
      pairs[2 * i] = runs[i].format;
      pairs[2 * i + 1] = runs[i].length;
    }
    json.NumberPairs(std::span<const std::int64_t>(pairs.get(), 2 * runs.size()));
  }
  json.Close();
  json.Key("paragraphs");
  json.OpenArray();
  json.Numbers(story.Paragraphs());
  json.Close();
  // The special runs are read from the text runs where they stand, with
  // their places, without a list of them apart.
  const std::vector<TextRun>& runs = story.TextRuns();
  // From run `from`, which starts at text position `position`, the first run that is not plain
  // with its position, or the end. With runs plain of 5, object of 1, plain of 3: special(0, 0)
  // gives (1, 5) and special(2, 6) gives (3, 9).
  const auto special = [&runs](std::size_t from, std::int32_t position) {
    for (std::size_t r = from; r < runs.size(); position += runs[r++].length) {
      if (!runs[r].IsPlain()) return std::pair{r, position};
    }
    return std::pair{runs.size(), position};
  };
  auto [r, position] = special(0, 0);
  // With no special run the key is left out, which ReadStory reads as none.
  if (r < runs.size()) {
    json.Key("specials");
    json.OpenArray();
    // Written member by member: a story may hold a special run or more
    // to every paragraph. Each run's members are written over those of the
    // run before.
    std::array<PrettyJson::Member, PrettyJson::kMaxPlainMembers> members;
    // Each search starts after the run just written, at the position past its length.
    for (; r < runs.size(); std::tie(r, position) = special(r + 1, position + runs[r].length)) {
      const TextRun& run = runs[r];
      // An object run with an opcode and no item is written with kind opcode; one with an item is
      // written as an object run, its opcode with it if it has one, as ReadSpecial reads them.
      const bool opcodeRun = run.flags == kRunObject && run.opcode != 0 && run.item == 0;
      std::int64_t length = -1;  // none written
      if (opcodeRun) {
        // Length 1 is what reading gives when none is written.
        if (run.length != 1) length = run.length;
      } else if (run.flags == kRunHiddenStart) {
        // An opening marker's length stands in the file only where the
        // closing marker after it does not give it.
        const auto [n, nextPosition] = special(r + 1, position + run.length);
        const SpecialRun next{nextPosition, n < runs.size() ? runs[n] : TextRun{}};
        if (run.length != FencedLength(story.Text(), {position, run}, n < runs.size() ? &next : nullptr)) {
          length = run.length;
        }
      }
      const PrettyJson::Member place{"at", position};
      // Every value that shapes the members after the place is in the kind, so runs of one kind
      // share those bytes.
      PrettyJson::Tail* const tail = tails.Of({opcodeRun ? 1 : 0, length, run.flags, run.item, run.opcode});
      // When the kind's tail was made already, the object is the place and those bytes; else it is
      // written member by member below.
      if (tail && json.PlainObject(place, *tail)) continue;
      std::size_t count = 0;
      const auto number = [&](std::string_view key, std::int64_t value) { members[count++] = {key, value}; };
      const auto text = [&](std::string_view key, std::string_view value) { members[count++] = {key, 0, value, true}; };
      // The place comes first so the tail is all that follows it; then length, kind, item and
      // opcode, at most five members.
      members[count++] = place;
      if (length >= 0) number("length", length);
      if (opcodeRun) {
        text("kind", "opcode");
        number("opcode", run.opcode);
      } else {
        text("kind", NameOf(kSpecialNames, run.flags));
        if (run.item != 0) number("item", run.item);
        if (run.opcode != 0) number("opcode", run.opcode);
      }
      const std::span<const PrettyJson::Member> written(members.data(), count);
      // Written with the tail so that it is made for the next run of this kind; with no room for
      // the kind, written plainly.
      if (tail) {
        json.PlainObject(written, *tail);
      } else {
        json.PlainObject(written);
      }
    }
    json.Close();
  }
  json.Close();
}

// A number of points as FixedJson() gives it: whole points as integers.
void WriteFixed(PrettyJson& json, Fixed value) {
  // Whole points go to the stream as integers without a tree value, as FixedJson gives them.
  if (value % kFixedOne == 0) {
    json.Number(value / kFixedOne);
  } else {
    json.Value(FixedJson(value));
  }
}

// The members an object's tree would hold, written as they are made, in
// the order the tree would keep them.
void WriteFixedMember(PrettyJson& json, const char* key, Fixed value, Fixed fallback) {
  // Values equal to their fallback are left out, as PutFixed and PutInt do for the tree.
  if (value == fallback) return;
  json.Key(key);
  WriteFixed(json, value);
}

void WriteIntMember(PrettyJson& json, const char* key, std::int64_t value, std::int64_t fallback) {
  if (value == fallback) return;
  json.Key(key);
  json.Number(value);
}

void WriteTrueMember(PrettyJson& json, const char* key, bool value) {
  if (!value) return;
  json.Key(key);
  json.Value(true);
}

void WriteIds(PrettyJson& json, const char* key, const std::vector<std::int32_t>& ids) {
  json.Key(key);
  json.OpenArray();
  for (const std::int32_t id : ids) json.Number(id);
  json.Close();
}

void WriteItem(PrettyJson& json, const Item& item) {
  // Keys go in the order of kItemKeys; each value left out is the fallback ReadItem gives.
  json.OpenObject();
  json.Key("id");
  json.Number(item.id);
  json.Key("kind");
  json.String(NameOf(kItemKindNames, item.kind));
  if (item.shape != Shape::Rectangle) {
    json.Key("shape");
    json.String(NameOf(kShapeNames, item.shape));
  }
  if (!item.points.empty()) {
    json.Key("points");
    json.OpenArray();
    for (const Point& point : item.points) {
      json.OpenArray();
      WriteFixed(json, point.x);
      WriteFixed(json, point.y);
      json.Close();
    }
    json.Close();
  }
  json.Key("bounds");
  json.OpenArray();
  // Top, left, bottom, right: the order ReadItem reads.
  for (const Fixed edge : {item.bounds.top, item.bounds.left, item.bounds.bottom, item.bounds.right}) {
    WriteFixed(json, edge);
  }
  json.Close();
  WriteFixedMember(json, "angle", item.angle, 0);
  WriteIntMember(json, "layer", item.layer, 0);
  WriteIntMember(json, "masterItem", item.masterItem, 0);
  WriteIntMember(json, "flags", item.flags, 0);
  WriteTrueMember(json, "autotext", item.autotext);
  WriteFixedMember(json, "inset", item.inset, 0);
  WriteFixedMember(json, "frameWidth", item.frameWidth, 0);
  WriteIntMember(json, "verticalAlign", item.verticalAlign, 0);
  WriteIntMember(json, "runaround", item.runaround, 0);
  WriteTrueMember(json, "suppressOutput", item.suppressOutput);
  WriteIntMember(json, "constraints", item.constraints, 0);
  WriteIntMember(json, "story", item.story, 0);
  WriteIntMember(json, "next", item.next, 0);
  if (!item.members.empty()) WriteIds(json, "members", item.members);
  if (!item.itemData.empty()) {
    json.Key("data");
    json.OpenObject();
    // Tags come ascending, as the map keeps them.
    for (const auto& [tag, bytes] : item.itemData) {
      json.Key(TagText(tag));
      json.String(HexText(bytes));
    }
    json.Close();
  }
  json.Close();
}

void WriteSpread(PrettyJson& json, const Spread& spread, bool master) {
  json.OpenObject();
  // Only master spreads carry a name, as ReadSpread requires.
  if (master) {
    json.Key("name");
    json.String(spread.name);
  }
  json.Key("pages");
  json.OpenArray();
  // Each page is written as its master number, the number ReadSpread reads into a page.
  for (const Page& page : spread.pages) json.Number(page.master);
  json.Close();
  if (!spread.items.empty()) WriteIds(json, "items", spread.items);
  json.Close();
}

void WriteLayout(PrettyJson& json, const Layout& layout) {
  json.OpenObject();
  json.Key("name");
  json.String(layout.name);
  json.Key("kind");
  json.String(NameOf(kLayoutKindNames, layout.kind));
  json.Key("number");
  json.Number(layout.number);
  json.Key("pageSize");
  json.OpenArray();
  WriteFixed(json, layout.pageWidth);
  WriteFixed(json, layout.pageHeight);
  json.Close();
  json.Key("layers");
  json.OpenArray();
  for (const Layer& layer : layout.layers) {
    json.OpenObject();
    json.Key("name");
    json.String(layer.name);
    // Visible is written only when false and locked only when true, the opposites of the reader's
    // fallbacks.
    if (!layer.visible) {
      json.Key("visible");
      json.Value(false);
    }
    WriteTrueMember(json, "locked", layer.locked);
    json.Close();
  }
  json.Close();
  for (const auto& [key, master] : {std::pair{"masterSpreads", true}, std::pair{"spreads", false}}) {
    json.Key(key);
    json.OpenArray();
    for (const Spread& spread : master ? layout.masterSpreads : layout.spreads) WriteSpread(json, spread, master);
    json.Close();
  }
  json.Close();
}

// The root object up to the style sheets.
OrderedJson WriteHead(const Project& project) {
  // Built as a tree: these lists are short, while the stories, items and layouts after them are
  // streamed.
  OrderedJson root;
  root["format"] = kFormatName;
  root["version"] = kFormatVersion;
  // Only Mac projects name their platform; reading takes a missing one as not from a Mac.
  if (project.fromMac) root["platform"] = "mac";
  OrderedJson fonts = OrderedJson::array();
  // Fonts and colours come in ascending id order, as their maps hold them; style sheets keep their
  // list order.
  for (const auto& [id, font] : project.fonts) {
    OrderedJson entry;
    entry["id"] = id;
    entry["name"] = Utf8(font.name, "font " + std::to_string(id));
    // Script and code page 0 are left out, the reader's fallbacks.
    PutInt<std::int16_t>(entry, "script", font.script, 0);
    PutInt<std::uint32_t>(entry, "codePage", font.codePage, 0);
    fonts.push_back(std::move(entry));
  }
  root["fonts"] = std::move(fonts);
  OrderedJson colours = OrderedJson::array();
  for (const auto& [id, colour] : project.colours) {
    OrderedJson entry;
    entry["id"] = id;
    entry["name"] = colour.name;
    entry["model"] = NameOf(kColourModelNames, colour.model);
    entry["values"] = colour.values;
    colours.push_back(std::move(entry));
  }
  root["colours"] = std::move(colours);
  OrderedJson charFormats = OrderedJson::array();
  for (const CharFormat& format : project.charFormats.Values()) charFormats.push_back(WriteCharFormat(format));
  root["characterFormats"] = std::move(charFormats);
  OrderedJson paraFormats = OrderedJson::array();
  for (const ParaFormat& format : project.paraFormats.Values()) paraFormats.push_back(WriteParaFormat(format));
  root["paragraphFormats"] = std::move(paraFormats);
  OrderedJson sheets = OrderedJson::array();
  for (const StyleSheet& sheet : project.styleSheets) {
    OrderedJson entry;
    entry["id"] = sheet.id;
    entry["name"] = Utf8(sheet.name, "style sheet " + std::to_string(sheet.id));
    entry["kind"] = NameOf(kSheetKindNames, sheet.kind);
    entry["characterFormat"] = sheet.charFormat;
    // Only paragraph sheets carry a paragraph format, as ReadStyleSheet requires.
    if (sheet.kind == StyleSheetKind::Paragraph) entry["paragraphFormat"] = sheet.paraFormat;
    sheets.push_back(std::move(entry));
  }
  root["styleSheets"] = std::move(sheets);
  return root;
}

// The project as dump(2) would show the whole tree, written as it is
// walked: the stories, items and layouts grow with the document.
void WriteText(const Project& project, std::ostream& out) {
  PrettyJson json(out);
  json.OpenObject();
  const OrderedJson head = WriteHead(project);
  // The head's members are copied key by key so the root object stays open for the streamed lists.
  for (const auto& [key, value] : head.items()) {
    json.Key(key);
    json.Value(value);
  }
  json.Key("stories");
  json.OpenArray();
  // One set of tails serves every story, so a kind made in one story is copied in the next.
  SpecialTails tails;
  // Stories and items come in ascending id order, as their maps hold them.
  for (const auto& [id, story] : project.stories) WriteStory(json, id, story, tails);
  json.Close();
  json.Key("items");
  json.OpenArray();
  for (const auto& [id, item] : project.items) WriteItem(json, item);
  json.Close();
  json.Key("layouts");
  json.OpenArray();
  for (const Layout& layout : project.layouts) WriteLayout(json, layout);
  json.Close();
  json.Close();
  json.Flush();
  // The text ends with a newline after the root object.
  out.put('\n');
}

}  // namespace

namespace {

// The project in `in`, whose size is about `expected` bytes when known (0
// when not): that much is read in one piece straight into a buffer made for
// it, then whatever else there is (a file that grew since) in chunks.
std::optional<Project> ReadProjectSized(std::istream& in, std::uintmax_t expected, std::string& error,
                                        ReadFailure* failure) {
  // The failure kind stays NoProject unless ReadJson sets another.
  if (failure) *failure = ReadFailure::NoProject;
  std::unique_ptr<char[]> whole;
  std::size_t read = 0;
  // A size is used only when it is known and fits a read count and a string.
  if (expected > 0 && expected < static_cast<std::uintmax_t>(std::numeric_limits<std::streamsize>::max()) &&
      expected < std::string().max_size()) {
    whole = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(expected));
    in.read(whole.get(), static_cast<std::streamsize>(expected));
    read = static_cast<std::size_t>(in.gcount());
    // Whether the file ends where its size said.
    if (in.good()) in.peek();
  }
  std::string text;
  // Still good after the peek only when text followed the expected size, or when no size was used:
  // the piece read is then copied into `text` and the rest appended in 64 KiB chunks. With 1000
  // bytes expected, a file of 1000 bytes leaves the stream at its end and is parsed from the
  // buffer; one of 1200 gives 1000 copied and 200 from a chunk.
  if (in.good()) {
    if (whole) text.assign(whole.get(), read);
    whole.reset();
    std::array<char, 1 << 16> chunk;
    while (in.read(chunk.data(), chunk.size()), in.gcount() > 0) {
      text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  // Reaching the end sets only eof and fail; bad means the read itself failed.
  if (in.bad()) {
    error = "cannot read the project file";
    return std::nullopt;
  }
  // The buffer survives only when no chunk was read, so one of the two holds all the text.
  return ReadJson(whole ? std::string_view(whole.get(), read) : std::string_view(text), error, failure);
}

}  // namespace

std::optional<Project> ReadProject(std::istream& in, std::string& error) {
  // With no size known the text is read in chunks, and the failure kind is not asked for.
  return ReadProjectSized(in, 0, error, nullptr);
}

std::optional<Project> ReadProjectText(const std::string& text, std::string& error) {
  return ReadJson(text, error, nullptr);
}

namespace {

// Writes the project's text to `out`; false with the reason when the
// project cannot be written (what went to `out` then is no project).
bool WriteTo(const Project& project, std::ostream& out, std::string& error) {
  // Only WriteError and the JSON library's errors become a message; what was written before the
  // throw stays in `out`.
  try {
    WriteText(project, out);
    return true;
  } catch (const WriteError& e) {
    error = e.what();
  } catch (const OrderedJson::exception& e) {
    error = e.what();
  }
  return false;
}

}  // namespace

std::optional<std::string> WriteProject(const Project& project, std::string& error) {
  std::ostringstream text;
  if (!WriteTo(project, text, error)) return std::nullopt;
  // Moving out of the stream hands over its text without a copy.
  return std::move(text).str();
}

std::optional<Project> LoadProjectFile(const std::filesystem::path& file, std::string& error, ReadFailure* failure) {
  if (failure) *failure = ReadFailure::NoProject;
  std::error_code ignored;
  // A folder is refused by name before the file is opened.
  if (std::filesystem::is_directory(file, ignored)) {
    error = file.string() + " is a folder";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file.string();
    return std::nullopt;
  }
  std::error_code unknown;
  // A size that cannot be read gives 0, and the file is then read in chunks.
  const std::uintmax_t size = std::filesystem::file_size(file, unknown);
  std::optional<Project> project = ReadProjectSized(in, unknown ? 0 : size, error, failure);
  // A failed read gets a message naming the file in place of the general one.
  if (!project && in.bad()) error = "cannot read " + file.string();
  return project;
}

bool SaveProjectFile(const std::filesystem::path& file, const Project& project, std::string& error) {
  xtplatform::ReplacingFile out = xtplatform::ReplacingFile::AtNativePath(file.string());
  // When writing fails the ReplacingFile is abandoned, so nothing is committed; a failed commit
  // reports its own error.
  if (!WriteTo(project, out.Stream(), error)) {
    out.Abandon();
    return false;
  }
  if (!out.Commit()) {
    error = out.Error();
    return false;
  }
  return true;
}

}  // namespace xthost::model
