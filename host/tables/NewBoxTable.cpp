// Box record table, the entries that make new boxes: a record for a box still
// to be made, its bounds converted from a page to that page's spread, and the
// text box made from it with an empty story of its own.
#include <algorithm>
#include <limits>

#include "tables/BoxRecords.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Accepts only the new-text-box class and kind pair. It builds a record from a blank text item
// with a fresh shape object, marks it new with box 0 and layer 1, stores it among the host's box
// records and returns a pointer to the stored record.
XTStatus NewBoxRecord(std::int32_t recordClass, std::int32_t kind, xtapi::XTBoxRecord** record) {
  Host* const host = Host::Current();
  if (!host || !record) return xtapi::kParamError;
  *record = nullptr;
  const std::string call = std::to_string(recordClass) + " " + std::to_string(kind);
  model::OpenProject* const front = host->State().documents.Front();
  if (!front || recordClass != xtapi::xbgl::kNewTextBoxClass || kind != xtapi::xbgl::kNewTextBoxKind) {
    return Journalled(*host, "new-box-record", call, xtapi::kParamError);
  }
  if (const auto fault = InjectedFault(*host, "new-box-record"))
    return Journalled(*host, "new-box-record", call, *fault);
  model::Item item;
  item.kind = model::ItemKind::Text;
  const std::uint32_t shape = host->State().objects.NewShape(ShapeValueOf(item));
  // The record is tied to the front project's ref, so the later calls can check that they are used
  // with that same project.
  model::LockedBoxRecord made{BoxRecordOf(*front, item, shape), front->ref};
  made.record.box = 0;
  made.record.layer = 1;
  made.isNew = true;
  host->State().boxRecords.push_back(made);
  *record = &host->State().boxRecords.back().record;
  return Journalled(*host, "new-box-record", call, xtapi::kNoError);
}

// Finds the spread, master or normal as the view's document shows, that holds the page number. It
// adds that page's origin to the record bounds, turning page coordinates into spread coordinates,
// and remembers the layout and spread for CreateBoxFromRecord.
XTStatus ConvertBoundsForPage(std::int32_t view, std::int16_t page, xtapi::XTBoxRecord* record) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::LockedBoxRecord* const locked = FindLockedRecord(*host, record);
  const auto docId = DocIdOfViewRef(view);
  const auto doc = docId ? ResolveDocRef(*host, DocRefOf(*docId)) : std::nullopt;
  const std::string call = std::to_string(view) + " page=" + std::to_string(page);
  if (!locked || !locked->isNew || !doc || doc->open.ref != locked->project) {
    return Journalled(*host, "convert-bounds", call, xtapi::kParamError);
  }
  const model::Layout& layout = doc->Layout();
  const bool master = doc->ShowsMasters();
  const std::vector<model::Spread>& spreads = master ? layout.masterSpreads : layout.spreads;
  for (std::size_t s = 0; s < spreads.size(); ++s) {
    const model::SpreadId id{master, s};
    const std::int32_t first = model::FirstPageNumber(layout, id);
    const auto count = static_cast<std::int32_t>(spreads[s].pages.size());
    // A spread's pages are numbered from FirstPageNumber for as many pages as it holds; a spread
    // starting at 3 with two pages covers 3 and 4.
    if (page < first || page >= first + count) continue;
    const model::Bounds rect = model::PageRect(layout, static_cast<std::size_t>(page - first));
    // The edges are summed in 64 bits. A record top of 72 on a page whose rect top is 36 becomes
    // 108.
    const std::int64_t top = std::int64_t{record->top} + rect.top;
    const std::int64_t left = std::int64_t{record->left} + rect.left;
    const std::int64_t bottom = std::int64_t{record->bottom} + rect.top;
    const std::int64_t right = std::int64_t{record->right} + rect.left;
    // A sum past int32 max ends the search. The record is left unchanged and the call fails below.
    if (std::max({top, left, bottom, right}) > std::numeric_limits<std::int32_t>::max()) break;
    record->top = static_cast<std::int32_t>(top);
    record->left = static_cast<std::int32_t>(left);
    record->bottom = static_cast<std::int32_t>(bottom);
    record->right = static_cast<std::int32_t>(right);
    locked->newOn = std::pair{doc->layout, id};
    return Journalled(*host, "convert-bounds", call, xtapi::kNoError);
  }
  // Reached when no spread holds the page.
  return Journalled(*host, "convert-bounds", call, xtapi::kParamError);
}

// The record must be new, not yet turned into a box, and from the same project as docRef. The
// target is the spread chosen by ConvertBoundsForPage, or else the first spread of the kind the
// document shows.
XTStatus CreateBoxFromRecord(std::int32_t docRef, xtapi::XTBoxRecord* record, std::int32_t* box) {
  Host* const host = Host::Current();
  if (!host || !box) return xtapi::kParamError;
  *box = 0;
  model::LockedBoxRecord* const locked = FindLockedRecord(*host, record);
  const auto doc = ResolveDocRef(*host, docRef);
  std::string call = "doc=" + std::to_string(docRef);
  const auto refuse = [&] { return Journalled(*host, "create-box", call, xtapi::kParamError); };
  if (!locked || !locked->isNew || record->box != 0 || !doc || doc->open.ref != locked->project) return refuse();
  if (const auto fault = InjectedFault(*host, "create-box")) return Journalled(*host, "create-box", call, *fault);
  model::Project& project = doc->open.project;
  const std::size_t layoutIndex = locked->newOn ? locked->newOn->first : doc->layout;
  const model::SpreadId spreadId = locked->newOn ? locked->newOn->second : model::SpreadId{doc->ShowsMasters(), 0};
  model::Layout& layout = project.layouts.at(layoutIndex);
  std::vector<model::Spread>& spreads = spreadId.master ? layout.masterSpreads : layout.spreads;
  // Refused unless the spread exists, the project has at least one character and one paragraph
  // format, the bounds are not inverted, the inset and runaround are not negative, vertical align
  // is 0 to 3 and the 1-based layer lies within the layout's layers.
  if (spreadId.index >= spreads.size() || project.charFormats.Size() == 0 || project.paraFormats.Size() == 0 ||
      record->bottom < record->top || record->right < record->left || record->textInset < 0 ||
      record->verticalAlign < 0 || record->verticalAlign > 3 || record->runaround < 0 || record->layer < 1 ||
      static_cast<std::size_t>(record->layer) > layout.layers.size()) {
    return refuse();
  }
  // The new ids are one more than the largest key, since these maps iterate in key order. The
  // arithmetic is 64-bit so that a next id past INT32_MAX is caught and refused.
  const std::int64_t itemId = project.items.empty() ? 1 : std::int64_t{project.items.rbegin()->first} + 1;
  const std::int64_t storyId = project.stories.empty() ? 1 : std::int64_t{project.stories.rbegin()->first} + 1;
  if (itemId > std::numeric_limits<std::int32_t>::max() || storyId > std::numeric_limits<std::int32_t>::max()) {
    return refuse();
  }
  std::string problem;
  std::optional<model::Story> story = model::Story::Make(u"", {{0, 0}}, {}, {0}, problem);
  model::Item item;
  item.id = static_cast<std::int32_t>(itemId);
  item.kind = model::ItemKind::Text;
  item.bounds = {record->top, record->left, record->bottom, record->right};
  item.angle = record->angle;
  // The record counts layers from 1 and the item from 0: record layer 1 becomes item layer 0.
  item.layer = record->layer - 1;
  item.inset = record->textInset;
  item.verticalAlign = record->verticalAlign;
  item.frameWidth = record->frameWidth;
  item.runaround = record->runaround;
  item.suppressOutput = record->suppressOutput != 0;
  item.story = static_cast<std::int32_t>(storyId);
  // The box gets an empty story of its own, stored under the new story id.
  project.stories.emplace(item.story, std::move(*story));
  project.items.emplace(item.id, item);
  // The box is listed on its spread after the items already there.
  spreads[spreadId.index].items.push_back(item.id);
  doc->open.changed = true;
  // Both the edit counter and the structure counter are stepped.
  doc->open.project.edits.Step();
  doc->open.project.structure.Step();
  // The box id is written back to the record, so the check on record->box refuses a second box
  // from the same record.
  record->box = item.id;
  *box = item.id;
  call += " -> " + std::to_string(item.id) + " story=" + std::to_string(item.story) + " on " +
          (spreadId.master ? "master spread " : "spread ") + std::to_string(spreadId.index + 1);
  return Journalled(*host, "create-box", call, xtapi::kNoError);
}

}  // namespace

void InstallNewBoxEntries(TableRegistry& tables) {
  namespace b = xtapi::xbgl;
  DefineEntry<b::NewBoxRecord>(tables, &NewBoxRecord);
  DefineEntry<b::ConvertBoundsForPage>(tables, &ConvertBoundsForPage);
  DefineEntry<b::CreateBoxFromRecord>(tables, &CreateBoxFromRecord);
}

}  // namespace xthost
