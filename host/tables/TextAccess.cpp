#include "tables/TextAccess.h"

#include <algorithm>

#include "model/CharAttributes.h"

namespace xthost {

std::optional<StoryAt> ResolveStory(std::uint32_t ref) {
  Host* const host = Host::Current();
  if (!host || ref == 0 || (ref & kTextRefBit)) return std::nullopt;
  const auto address = host->State().documents.ResolveStory(ref);
  if (!address) return std::nullopt;
  return StoryAt{*host, *address->project, address->story, *address->found};
}

std::optional<StoryAt> ResolveText(std::uint32_t text) {
  if (!(text & kTextRefBit)) return std::nullopt;
  return ResolveStory(text & ~kTextRefBit);
}

std::optional<StoryAt> CurrentBoxStory() {
  Host* const host = Host::Current();
  model::OpenProject* const open = host ? host->State().documents.Front() : nullptr;
  if (!open) return std::nullopt;
  const model::Item* const box = open->project.FindItem(open->CurrentView().currentBox);
  if (!box || !box->IsTextBox()) return std::nullopt;
  return StoryAt{*host, *open, box->story, *open->project.FindStory(box->story)};
}

void Grown(StoryAt& at) {
  at.open.changed = true;
  at.open.project.edits.Step();
}

void Edited(StoryAt& at) {
  Grown(at);
  const auto selection = at.open.selections.find(at.id);
  if (selection != at.open.selections.end()) {
    selection->second.end = std::min(selection->second.end, at.story.Length());
    selection->second.start = std::min(selection->second.start, selection->second.end);
  }
}

namespace {

// The word of the record's host part that keeps the baseline shift itself.
constexpr std::size_t kExactShiftWord = 0;

std::int32_t ShiftFraction(model::Fixed shift, model::Fixed size) {
  return size > 0 ? static_cast<std::int32_t>(-(std::int64_t{shift} * 0x10000) / size) : 0;
}

}  // namespace

xtapi::XTCharAttrRec CharAttrRecOf(const model::CharFormat& format) {
  xtapi::XTCharAttrRec record{};
  record.fontId = static_cast<std::uint16_t>(format.font);
  record.style = format.style;
  record.size = format.size;
  record.colour = format.colour;
  record.shade = format.shade;
  record.scale = format.horizontalScale;
  record.kerning = format.kerning;
  record.tracking = format.tracking;
  // Downwards as a fraction of the size, the way the host keeps it.
  record.shiftFraction = ShiftFraction(format.baselineShift, format.size);
  // The fraction cannot hold every shift exactly (2 points of 12 is a
  // sixth): the host's own part of the record keeps the shift itself.
  record.reserved[kExactShiftWord] = static_cast<std::uint32_t>(format.baselineShift);
  record.script = format.script;
  record.region = format.region;
  return record;
}

model::CharFormat CharFormatOf(const xtapi::XTCharAttrRec& record) {
  model::CharFormat format;
  format.font = static_cast<std::int16_t>(record.fontId);
  format.style = record.style;
  format.size = record.size;
  format.colour = record.colour;
  format.shade = record.shade;
  format.horizontalScale = record.scale;
  format.kerning = record.kerning;
  format.tracking = record.tracking;
  // Upwards in points, rounded to the nearest; the record's exact shift as
  // long as its fraction still says the same (a plug-in that set another
  // fraction or size asks for another shift).
  const auto exact = static_cast<model::Fixed>(record.reserved[kExactShiftWord]);
  if (ShiftFraction(exact, record.size) == record.shiftFraction) {
    format.baselineShift = exact;
  } else {
    const std::int64_t product = -std::int64_t{record.shiftFraction} * record.size;
    format.baselineShift = static_cast<model::Fixed>((product + (product < 0 ? -0x8000 : 0x8000)) / 0x10000);
  }
  format.script = record.script;
  format.region = record.region;
  return format;
}

void ApplyInsertionAttributes(StoryAt& at, std::int32_t position, std::int32_t count) {
  const auto pending = at.open.insertionAttributes.find(at.id);
  if (pending == at.open.insertionAttributes.end()) return;
  const model::InsertionAttributes attributes = pending->second;
  at.open.insertionAttributes.erase(pending);
  if (attributes.position != position || count <= 0) return;
  std::string why;
  for (const auto& [selector, value] : attributes.changes) {
    model::SetCharAttribute(at.open.project, at.id, position, position + count, selector, value, why);
  }
}

}  // namespace xthost
