/*
 * Sets one character attribute on a range of a story. SetCharAttribute checks the range, then the
 * value with CheckValue, and sends marks to Story::SetMark. For any other attribute it scans the
 * range's style spans twice: once to decide whether style bits go on or off, and once to collect
 * the formats WithAttribute would produce that the table lacks. Only when all of them fit does it
 * rewrite each span through Project::SetCharFormat.
 */
#include "model/CharAttributes.h"

#include <set>
#include <vector>

#include "xtapi/text.h"

namespace xthost::model {
namespace {

// The largest size the host sets: 4000 points.
constexpr Fixed kMaxSize = FixedFromInt(4000);
// The horizontal scales the host sets: 25 to 400 percent.
constexpr Fixed kMinScale = FixedFromInt(25);
constexpr Fixed kMaxScale = FixedFromInt(400);

// Why the value does not suit the attribute, or "".
std::string CheckValue(const Project& project, std::int32_t selector, std::int32_t value) {
  // Colour and font ids must fit 16 bits and name an entry of the project's tables. Baseline
  // shift, kerning and tracking take any value. A style value of 0, or one with a bit outside
  // kAllStyleBits such as 0x2000, is refused.
  switch (selector) {
    case xtapi::kAttrColour:
      return value >= -32768 && value <= 32767 && project.colours.count(static_cast<std::int16_t>(value))
                 ? ""
                 : "no colour " + std::to_string(value);
    case xtapi::kAttrFont:
      return value >= -32768 && value <= 32767 && project.fonts.count(static_cast<std::int16_t>(value))
                 ? ""
                 : "no font " + std::to_string(value);
    case xtapi::kAttrStyle:
      return value > 0 && (value & ~kAllStyleBits) == 0 ? "" : "style bits out of range";
    case xtapi::kAttrSize:
      return value > 0 && value <= kMaxSize ? "" : "size out of range";
    case xtapi::kAttrShade:
      return value >= 0 && value <= 100 ? "" : "shade out of range";
    case xtapi::kAttrScale:
      return value >= kMinScale && value <= kMaxScale ? "" : "horizontal scale out of range";
    case xtapi::kAttrBaselineShift:
    case xtapi::kAttrKerning:
    case xtapi::kAttrTracking:
      return "";
    case xtapi::kAttrMark:
      // 0 is allowed here because it clears the mark rather than setting one.
      return value >= 0 && value <= 0xFFFFFF ? "" : "a mark is a 24-bit identifier";
    default:
      return "unknown attribute " + std::to_string(selector);
  }
}

}  // namespace

// A mark or unknown selector returns the format unchanged. Style example: style 0x0003 with bits
// 0x0001 gives 0x0002 when styleOff is set, and stays 0x0003 otherwise.
CharFormat WithAttribute(CharFormat format, std::int32_t selector, std::int32_t value, bool styleOff) {
  switch (selector) {
    case xtapi::kAttrColour:
      format.colour = static_cast<std::int16_t>(value);
      break;
    case xtapi::kAttrFont:
      format.font = static_cast<std::int16_t>(value);
      break;
    case xtapi::kAttrStyle: {
      const auto bits = static_cast<std::uint16_t>(value);
      format.style =
          styleOff ? static_cast<std::uint16_t>(format.style & ~bits) : static_cast<std::uint16_t>(format.style | bits);
      break;
    }
    case xtapi::kAttrSize:
      format.size = value;
      break;
    case xtapi::kAttrBaselineShift:
      format.baselineShift = value;
      break;
    case xtapi::kAttrKerning:
      format.kerning = value;
      break;
    case xtapi::kAttrTracking:
      format.tracking = value;
      break;
    case xtapi::kAttrShade:
      format.shade = static_cast<std::int16_t>(value);
      break;
    case xtapi::kAttrScale:
      format.horizontalScale = value;
      break;
  }
  return format;
}

bool SetCharAttribute(Project& project, std::int32_t story, std::int32_t start, std::int32_t end, std::int32_t selector,
                      std::int32_t value, std::string& why) {
  Story* const target = project.FindStory(story);
  if (!target || start < 0 || end < start || end > target->Length()) {
    why = "no such range";
    return false;
  }
  why = CheckValue(project, selector, value);
  if (!why.empty()) return false;
  if (selector == xtapi::kAttrMark) {
    // Marks bypass the format table, since the mark lives in the text as an opcode. For example,
    // identifier 0x414B42 becomes opcode 0x424B4100.
    return target->SetMark(start, end, value == 0 ? 0 : xtapi::MarkOpcode(static_cast<std::uint32_t>(value)));
  }
  const auto bits = static_cast<std::uint16_t>(value);
  // One span lacking any of the bits makes the change turn the bits on. The result is worked out
  // for every selector, but WithAttribute reads it only for style.
  bool allHaveBits = true;
  target->ForEachStyleSpan(start, end, [&](const Story::StyleSpan& span) {
    allHaveBits = allHaveBits && (project.charFormats.At(span.format).style & bits) == bits;
  });
  // Every new format is worked out first, so that a full format table
  // refuses the change whole.
  std::set<CharFormat> added;
  target->ForEachStyleSpan(start, end, [&](const Story::StyleSpan& span) {
    const CharFormat format = WithAttribute(project.charFormats.At(span.format), selector, value, allHaveBits);
    if (!project.charFormats.Find(format)) added.insert(format);
  });
  if (project.charFormats.Size() + added.size() > FormatTable<CharFormat>::kMaxFormats) {
    why = "the format table is full";
    return false;
  }
  // Span by span from the front: a change leaves the formats and the places
  // of the spans after it as they were.
  for (std::int32_t at = start; at < end;) {
    // WithAttribute recomputes the format that the first pass counted. Each step moves `at` to the
    // span's end, so the loop stops once it reaches `end`.
    const Story::StyleSpan span = target->StyleSpanAt(at, end);
    const CharFormat format = WithAttribute(project.charFormats.At(span.format), selector, value, allHaveBits);
    project.SetCharFormat(story, span.start, span.end, format);
    at = span.end;
  }
  return true;
}

}  // namespace xthost::model
