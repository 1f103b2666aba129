// Line table: the laid-out lines of the front project's text boxes, their
// bounding boxes with and without overflowing text, the geometry modes,
// paragraph and character attributes of story ranges, and fixed-point text.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "model/LineLayout.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/lines.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Holds references, not copies, into the current host and front project, for use within one entry
// call.
struct TextBoxAt {
  Host& host;
  model::OpenProject& open;
  const model::Item& item;
};

// Empty when there is no host, no front project, no item with that id, or the item is not a text
// box. Every caller turns that into a parameter error.
std::optional<TextBoxAt> FrontTextBox(std::int32_t box) {
  Host* const host = Host::Current();
  model::OpenProject* const open = host ? host->State().documents.Front() : nullptr;
  const model::Item* const item = open ? open->project.FindItem(box) : nullptr;
  if (!item || !item->IsTextBox()) return std::nullopt;
  return TextBoxAt{*host, *open, *item};
}

// The lines of one box, from the project's cache.
const model::BoxLines& LinesOf(model::OpenProject& open, std::int32_t box) {
  // A shared empty BoxLines, returned when the cache gives no lines, so callers always get
  // something they can iterate.
  static const model::BoxLines kNone;
  const model::BoxLines* const lines = open.cache.LinesOfBox(open.project, box, open.project.edits.value);
  return lines ? *lines : kNone;
}

// The line start is made relative to the box's text offset: a line at story offset 130 in a box
// whose text begins at 120 reports start 10. Lines not placed in the frame report kLineNotPlaced
// as top instead of their own top.
xtapi::XTLineRecord RecordOf(const model::LaidLine& line, std::int32_t textOffset) {
  xtapi::XTLineRecord record{};
  record.start = line.start - textOffset;
  record.length = line.length;
  record.top = line.placed ? line.top : xtapi::kLineNotPlaced;
  record.left = line.left;
  record.right = line.right;
  record.height = line.height;
  record.fontSize = line.size;
  record.paragraph = line.paragraph;
  // A line that both opens and closes a paragraph carries both bits.
  record.flags =
      (line.paragraphStart ? xtapi::kLineParagraphStart : 0) | (line.paragraphEnd ? xtapi::kLineParagraphEnd : 0);
  return record;
}

// Replaces the contents of an existing handle with one XTLineRecord per laid line, resized to fit,
// and returns the box's text offset separately. An unknown handle is refused before any layout is
// read.
XTStatus GetLineRecords(std::int32_t box, std::uint32_t handle, std::int32_t* textOffset) {
  const auto at = FrontTextBox(box);
  if (!at || !textOffset) return xtapi::kParamError;
  if (const auto fault = InjectedFault(at->host, "line-records")) return *fault;
  std::vector<std::uint8_t>* const bytes = at->host.State().objects.handles.Find(handle);
  if (!bytes) return xtapi::kParamError;
  const model::BoxLines& laid = LinesOf(at->open, box);
  std::vector<xtapi::XTLineRecord> records;
  // At least one slot, because an empty box still gets a record below.
  records.reserve(std::max<std::size_t>(laid.lines.size(), 1));
  for (const model::LaidLine& line : laid.lines) records.push_back(RecordOf(line, laid.textOffset));
  // A box with no lines gets one record with top set to kLineEmpty and every other field zero, so
  // the handle is never left empty.
  if (records.empty()) {
    xtapi::XTLineRecord empty{};
    empty.top = xtapi::kLineEmpty;
    records.push_back(empty);
  }
  bytes->resize(records.size() * sizeof(xtapi::XTLineRecord));
  std::memcpy(bytes->data(), records.data(), bytes->size());
  *textOffset = laid.textOffset;
  return xtapi::kNoError;
}

// The upright rectangle around the frame turned by the item's angle about
// its centre.
model::Bounds Rotated(const model::Bounds& frame, model::Fixed angle) {
  // Multiples of 180 degrees, including negative ones such as -180, leave the upright rectangle as
  // it is and skip the floating-point path. A 90-degree turn goes through the trigonometry, which
  // swaps width and height.
  if (angle % (90 * model::kFixedOne) == 0 && (angle / (90 * model::kFixedOne)) % 2 == 0) return frame;
  const double radians = model::FixedToPoints(angle) * std::numbers::pi / 180.0;
  // The sums are done in double so that adding two large Fixed coordinates cannot overflow int32.
  const double cx = (static_cast<double>(frame.left) + frame.right) / 2;
  const double cy = (static_cast<double>(frame.top) + frame.bottom) / 2;
  const double hw = (static_cast<double>(frame.right) - frame.left) / 2;
  const double hh = (static_cast<double>(frame.bottom) - frame.top) / 2;
  // These are the half-sizes of the turned rectangle. A frame 100 wide and 50 tall (hw 50, hh 25)
  // at 90 degrees gives w 25 and h 50, so the result is 50 wide and 100 tall about the same
  // centre.
  const double w = std::abs(hw * std::cos(radians)) + std::abs(hh * std::sin(radians));
  const double h = std::abs(hw * std::sin(radians)) + std::abs(hh * std::cos(radians));
  // Each value is rounded to the nearest integer and pinned to the int32 range, since a turned
  // frame can reach past the coordinates the frame itself can hold.
  const auto clamp = [](double v) {
    return static_cast<model::Fixed>(
        std::clamp(std::llround(v), static_cast<long long>(INT32_MIN), static_cast<long long>(INT32_MAX)));
  };
  return {clamp(cy - h), clamp(cx - w), clamp(cy + h), clamp(cx + w)};
}

// The frame grown to hold the lines that overflow it.
model::Bounds Overflowing(model::OpenProject& open, const model::Item& item) {
  model::Bounds bounds = item.bounds;
  for (const model::LaidLine& line : LinesOf(open, item.id).lines) {
    // Placed lines are already inside the frame; only lines left out of it can grow it.
    if (line.placed) continue;
    // Line positions are relative to the frame's top-left plus the inset. For example, frame top
    // 100, line top 180, height 12 and inset 2 give bottom 294. The sum is done in 64 bits to
    // avoid overflow.
    const std::int64_t bottom = std::int64_t{item.bounds.top} + line.top + line.height + item.inset;
    const std::int64_t right = std::int64_t{item.bounds.left} + line.right + item.inset;
    // The lower clamp bound is the current edge, so the bounds only ever grow, and the upper bound
    // caps them at INT32_MAX.
    bounds.bottom = static_cast<model::Fixed>(std::clamp<std::int64_t>(bottom, bounds.bottom, INT32_MAX));
    bounds.right = static_cast<model::Fixed>(std::clamp<std::int64_t>(right, bounds.right, INT32_MAX));
  }
  return bounds;
}

// The mode chooses between the stored frame and its rotated bounding box; any other mode fails. In
// page coordinate mode the result is shifted so that its origin is the top-left of the page
// holding the item. In any other coordinate mode the frame is reported unshifted.
XTStatus BoundsIn(const TextBoxAt& at, std::int32_t mode, model::Bounds frame, xtapi::XTFixedRect* bounds) {
  if (mode != xtapi::kFrameBounds && mode != xtapi::kRotatedBounds) return xtapi::kParamError;
  // Rotation comes before the page shift, so the rotated box is reported in the same coordinates
  // as the plain frame.
  if (mode == xtapi::kRotatedBounds) frame = Rotated(frame, at.item.angle);
  if (at.host.State().coordinateMode == xtapi::kPageCoordinates) {
    const auto place = at.open.places.SpreadPlace(at.open.project, at.item.id);
    const auto page = at.open.places.PageInfoOf(at.open.project, at.item.id);
    // Only page mode needs the item's spread and page; an item without them fails here but still
    // succeeds in spread mode.
    if (!place || !page) return xtapi::kParamError;
    const model::Bounds origin =
        model::PageRect(at.open.project.layouts.at(place->layout), static_cast<std::size_t>(page->pageIndex));
    frame = {frame.top - origin.top, frame.left - origin.left, frame.bottom - origin.top, frame.right - origin.left};
  }
  *bounds = {frame.top, frame.left, frame.bottom, frame.right};
  return xtapi::kNoError;
}

// Reports the frame as stored, ignoring any text that overflows it.
XTStatus GetBoxBBox(std::int32_t box, std::int32_t mode, xtapi::XTFixedRect* bounds) {
  const auto at = FrontTextBox(box);
  if (!at || !bounds) return xtapi::kParamError;
  if (const auto fault = InjectedFault(at->host, "fgetbbox")) return *fault;
  return BoundsIn(*at, mode, at->item.bounds, bounds);
}

// Reports the frame grown to cover the lines that overflow it. Both entries share BoundsIn and
// differ only in the frame they pass.
XTStatus GetBoxObsBBox(std::int32_t box, std::int32_t mode, xtapi::XTFixedRect* bounds) {
  const auto at = FrontTextBox(box);
  if (!at || !bounds) return xtapi::kParamError;
  if (const auto fault = InjectedFault(at->host, "fgetobsbbox")) return *fault;
  return BoundsIn(*at, mode, Overflowing(at->open, at->item), bounds);
}

// The member pointer picks which HostState field to read, so one body serves both the coordinate
// mode and the box mode getters.
XTStatus GetMode(std::int32_t model::HostState::*which, std::int32_t* mode) {
  Host* const host = Host::Current();
  if (!host || !mode) return xtapi::kParamError;
  *mode = host->State().*which;
  return xtapi::kNoError;
}

// The request is added to the journal before fault injection, so a set that fails still appears
// there. The field changes only when no fault is injected.
XTStatus SetMode(std::int32_t model::HostState::*which, const char* kind, std::int32_t mode) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (JournalOn(*host)) host->GetJournal().Add(kind, std::to_string(mode));
  if (const auto fault = InjectedFault(*host, kind)) return *fault;
  host->State().*which = mode;
  return xtapi::kNoError;
}

XTStatus GetCoordinateMode(std::int32_t* mode) { return GetMode(&model::HostState::coordinateMode, mode); }
XTStatus SetCoordinateMode(std::int32_t mode) {
  // Values other than the two coordinate modes are refused before anything is journalled.
  if (mode != xtapi::kPageCoordinates && mode != xtapi::kSpreadCoordinates) return xtapi::kParamError;
  return SetMode(&model::HostState::coordinateMode, "set-coordinate-mode", mode);
}
XTStatus GetBoxMode(std::int32_t* mode) { return GetMode(&model::HostState::boxMode, mode); }
XTStatus SetBoxMode(std::int32_t mode) { return SetMode(&model::HostState::boxMode, "set-box-mode", mode); }

struct RangeAt {
  const model::Project& project;
  const model::Story& story;
};

// Resolves the story handle through the open documents and requires 0 <= start <= end <= length. A
// 10-character story accepts 10..10 but refuses 4..11.
std::optional<RangeAt> StoryRange(std::uint32_t story, std::int32_t start, std::int32_t end) {
  Host* const host = Host::Current();
  const auto address = host ? host->State().documents.ResolveStory(story) : std::nullopt;
  if (!address) return std::nullopt;
  const model::Project& project = address->project->project;
  const model::Story& text = *project.FindStory(address->story);
  if (start < 0 || end < start || end > text.Length()) return std::nullopt;
  return RangeAt{project, text};
}

std::size_t ParagraphAt(const model::Story& story, std::int32_t position) { return story.ParagraphAt(position); }

XTStatus GetParagraphAttribute(std::uint32_t story, std::int32_t start, std::int32_t end, std::int32_t selector,
                               std::int32_t* value) {
  const auto at = StoryRange(story, start, end);
  if (!at || !value) return xtapi::kParamError;
  const auto& paragraphs = at->story.Paragraphs();
  const std::size_t first = ParagraphAt(at->story, start);
  // Maps a paragraph index to its format through the story's paragraph list; .at throws on an
  // index past the list.
  const auto format = [&](std::size_t paragraph) -> const model::ParaFormat& {
    return at->project.paraFormats.At(paragraphs.at(paragraph));
  };
  switch (selector) {
    // Leading and the two spacings are read from the first paragraph of the range only.
    case xtapi::kParaLeading:
      *value = format(first).leading;
      return xtapi::kNoError;
    case xtapi::kParaSpaceBefore:
      *value = format(first).spaceBefore;
      return xtapi::kNoError;
    case xtapi::kParaSpaceAfter:
      *value = format(first).spaceAfter;
      return xtapi::kNoError;
    case xtapi::kParaStyleSheet: {
      // The last paragraph is the one holding the final character, end - 1; an empty range looks
      // at the first paragraph alone.
      const std::size_t last = end > start ? ParagraphAt(at->story, end - 1) : first;
      *value = format(first).styleSheet;
      for (std::size_t k = first + 1; k <= last; ++k) {
        // Once the value is the mixed marker it stays mixed, because later paragraphs are compared
        // against the marker. Style sheets 5, 5 and 7 over three paragraphs end as
        // kMixedStyleSheets.
        if (format(k).styleSheet != *value) *value = xtapi::kMixedStyleSheets;
      }
      return xtapi::kNoError;
    }
    default:
      return xtapi::kParamError;
  }
}

XTStatus GetCharacterAttribute(std::uint32_t story, std::int32_t start, std::int32_t end, std::int32_t selector,
                               std::int32_t* value) {
  const auto at = StoryRange(story, start, end);
  // Font size is the only character attribute answered.
  if (!at || !value || selector != xtapi::kCharFontSize) return xtapi::kParamError;
  // The size comes from the style in force at start alone, whatever the rest of the range holds.
  const std::uint16_t format = at->story.StyleValueAt(start);
  // An index with no character format is refused rather than read.
  if (!at->project.charFormats.Has(format)) return xtapi::kParamError;
  *value = at->project.charFormats.At(format).size;
  return xtapi::kNoError;
}

// Writes the fixed-point value as text with a comma as the decimal separator. Capacity counts the
// terminating null, so "12,5" needs a capacity of at least 5. On refusal the buffer is left
// untouched.
XTStatus FixedToText(std::int32_t value, char* text, std::int32_t capacity) {
  std::string written = model::FixedText(value);
  std::replace(written.begin(), written.end(), '.', ',');
  if (!text || capacity < 0 || written.size() >= static_cast<std::size_t>(capacity)) return xtapi::kParamError;
  std::memcpy(text, written.c_str(), written.size() + 1);
  return xtapi::kNoError;
}

}  // namespace

void InstallLineTable(TableRegistry& tables) {
  namespace l = xtapi::ltye;
  DefineEntry<l::GetLineRecords>(tables, &GetLineRecords);
  DefineEntry<l::GetBoxBBox>(tables, &GetBoxBBox);
  DefineEntry<l::GetBoxObsBBox>(tables, &GetBoxObsBBox);
  DefineEntry<l::GetCoordinateMode>(tables, &GetCoordinateMode);
  DefineEntry<l::SetCoordinateMode>(tables, &SetCoordinateMode);
  DefineEntry<l::GetBoxMode>(tables, &GetBoxMode);
  DefineEntry<l::SetBoxMode>(tables, &SetBoxMode);
  DefineEntry<l::GetParagraphAttribute>(tables, &GetParagraphAttribute);
  DefineEntry<l::GetCharacterAttribute>(tables, &GetCharacterAttribute);
  DefineEntry<l::FixedToText>(tables, &FixedToText);
}

}  // namespace xthost
