// Box record table: records of the front project's boxes locked as copies,
// changed and written back; shapes as values; the box queries, type codes
// and layers.
#include <algorithm>

#include "model/TextEncoding.h"
#include "tables/BoxRecords.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Upper bound on the point count NewPolygonShape accepts: 1 << 16 = 65536.
constexpr std::int32_t kMaxShapePoints = 1 << 16;

// The host, the front project and one of its items, as FrontItem found them. The references hold
// only while that project and its items stay in place.
struct ItemAt {
  Host& host;
  model::OpenProject& open;
  model::Item& item;
};

// Searches only the front project, so a box id from any other open project yields nothing.
std::optional<ItemAt> FrontItem(std::int32_t box) {
  Host* const host = Host::Current();
  model::OpenProject* const open = host ? host->State().documents.Front() : nullptr;
  model::Item* const item = open ? open->project.FindItem(box) : nullptr;
  if (!item) return std::nullopt;
  return ItemAt{*host, *open, *item};
}

// True when the handle is the own shape of a locked box record. DisposeShape refuses such a shape,
// and UnlockBoxRecord removes it.
bool IsOwnedByRecord(Host& host, std::uint32_t shape) {
  return std::any_of(host.State().boxRecords.begin(), host.State().boxRecords.end(),
                     [shape](const model::LockedBoxRecord& locked) { return locked.record.shape == shape; });
}

// The first and third arguments are ignored. The record is a copy of the item's fields, with a new
// shape object holding its outline. It also keeps the project's ref, so WriteBoxRecord finds that
// project even after another one comes to the front.
XTStatus LockBoxRecord(std::int32_t, std::int32_t box, std::int32_t, xtapi::XTBoxRecord** record) {
  Host* const host = Host::Current();
  if (!host || !record) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "lock-box-record")) return *fault;
  const auto at = FrontItem(box);
  if (!at) return xtapi::kParamError;
  const std::uint32_t shape = host->State().objects.NewShape(ShapeValueOf(at->item));
  host->State().boxRecords.push_back({BoxRecordOf(at->open, at->item, shape), at->open.ref});
  *record = &host->State().boxRecords.back().record;
  return xtapi::kNoError;
}

// Matches the record by address, then removes its own shape before the entry. A pointer that
// LockBoxRecord did not hand out gives kParamError.
XTStatus UnlockBoxRecord(xtapi::XTBoxRecord* record, std::int32_t) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (const auto fault = InjectedFault(*host, "unlock-box-record")) return *fault;
  auto& records = host->State().boxRecords;
  const auto at = std::find_if(records.begin(), records.end(),
                               [record](const model::LockedBoxRecord& locked) { return &locked.record == record; });
  if (at == records.end()) return xtapi::kParamError;
  host->State().objects.shapes.Remove(at->record.shape);
  records.erase(at);
  return xtapi::kNoError;
}

// violation is zeroed first, so every return leaves it defined. answer journals each outcome with
// the box (0 when the record is not locked) and the current boxMode.
XTStatus WriteBoxRecord(xtapi::XTBoxRecord* record, std::int32_t* violation) {
  Host* const host = Host::Current();
  if (!host || !violation) return xtapi::kParamError;
  *violation = 0;
  model::LockedBoxRecord* const locked = FindLockedRecord(*host, record);
  const std::string call =
      std::to_string(locked ? locked->record.box : 0) + " mode=" + std::to_string(host->State().boxMode);
  const auto answer = [&](XTStatus status) {
    if (JournalOn(*host))
      host->GetJournal().Add("write-box-record",
                             call + " result=" + std::to_string(status) + " violation=" + std::to_string(*violation));
    return status;
  };
  if (const auto fault = InjectedFault(*host, "write-box-record")) return answer(*fault);
  // The record's own project ref is used here, not the front project.
  model::OpenProject* const open = locked ? host->State().documents.FindByRef(locked->project) : nullptr;
  const model::ShapeValue* const shape = locked ? host->State().objects.shapes.Find(locked->record.shape) : nullptr;
  if (!open || !shape) return answer(xtapi::kParamError);
  // ApplyBoxRecord validates the record and writes it back. violation becomes nonzero only when a
  // lock is broken.
  const WriteBack written = ApplyBoxRecord(*open, locked->record, *shape);
  *violation = written.violation;
  return answer(written.status);
}

// Each call makes a new shape object from the item's outline; the caller later gives it back
// through DisposeShape.
XTStatus GetBoxShape(std::int32_t box, std::uint32_t* shape) {
  const auto at = FrontItem(box);
  if (!at || !shape) return xtapi::kParamError;
  if (const auto fault = InjectedFault(at->host, "box-shape")) return *fault;
  *shape = at->host.State().objects.NewShape(ShapeValueOf(at->item));
  return xtapi::kNoError;
}

// Copies the given shape into the record's own shape, so the record keeps a single owned handle
// and the caller's shape stays the caller's. For a shape with points, the bounds become the
// points' extremes: points (x, y) = (10, 5), (40, 5), (25, 30) give top 5, bottom 30, left 10,
// right 40. A shape without points leaves the bounds unchanged.
XTStatus SetRecordShape(xtapi::XTBoxRecord* record, std::uint32_t shape) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::LockedBoxRecord* const locked = FindLockedRecord(*host, record);
  const model::ShapeValue* const value = host->State().objects.shapes.Find(shape);
  model::ShapeValue* const own = locked ? host->State().objects.shapes.Find(locked->record.shape) : nullptr;
  if (!value || !own) return xtapi::kParamError;
  // Passing the record's own handle needs no copy.
  if (value != own) *own = *value;
  locked->record.shapeCode = own->code;
  if (!own->points.empty()) {
    const auto [top, bottom] = std::minmax_element(own->points.begin(), own->points.end(),
                                                   [](const auto& a, const auto& b) { return a.y < b.y; });
    const auto [left, right] = std::minmax_element(own->points.begin(), own->points.end(),
                                                   [](const auto& a, const auto& b) { return a.x < b.x; });
    locked->record.top = top->y;
    locked->record.bottom = bottom->y;
    locked->record.left = left->x;
    locked->record.right = right->x;
  }
  return xtapi::kNoError;
}

// Needs 3 to 65536 points. Each point's h is stored as x and its v as y, and the result is always
// a polygon.
XTStatus NewPolygonShape(const xtapi::XTShapePoint* points, std::int32_t count, std::uint32_t* shape) {
  Host* const host = Host::Current();
  if (!host || !points || !shape || count < 3 || count > kMaxShapePoints) return xtapi::kParamError;
  model::ShapeValue value{xtapi::kShapePolygon, {}};
  for (std::int32_t k = 0; k < count; ++k) value.points.push_back({points[k].h, points[k].v});
  *shape = host->State().objects.NewShape(std::move(value));
  return xtapi::kNoError;
}

XTStatus DisposeShape(std::uint32_t shape) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  // A record's own shape goes with the record.
  const bool refused = IsOwnedByRecord(*host, shape) || !host->State().objects.shapes.Remove(shape);
  if (JournalOn(*host)) host->GetJournal().Add("dispose-shape", std::to_string(shape) + (refused ? " refused" : ""));
  return refused ? xtapi::kParamError : xtapi::kNoError;
}

XTStatus GetShapeInfo(std::uint32_t shape, std::uint8_t* code, xtapi::XTShapePoint* points, std::int32_t capacity,
                      std::int32_t* count) {
  Host* const host = Host::Current();
  const model::ShapeValue* const value = host ? host->State().objects.shapes.Find(shape) : nullptr;
  // capacity 0 with null points is allowed, which lets a caller ask for the count first.
  if (!value || !code || !count || capacity < 0 || (capacity > 0 && !points)) return xtapi::kParamError;
  *code = value->code;
  *count = static_cast<std::int32_t>(value->points.size());
  const auto copied = std::min<std::size_t>(value->points.size(), static_cast<std::size_t>(capacity));
  // Written as {y, x} in XTShapePoint's field order.
  for (std::size_t k = 0; k < copied; ++k) points[k] = {value->points[k].y, value->points[k].x};
  return xtapi::kNoError;
}

XTStatus GetBoxTypeCode(std::int32_t box, std::int16_t* code) {
  const auto at = FrontItem(box);
  if (!at || !code) return xtapi::kParamError;
  if (const auto fault = InjectedFault(at->host, "box-type-code")) return *fault;
  *code = BoxTypeCodeOf(at->item.kind);
  return xtapi::kNoError;
}

// Gives 0 both for a false test and for a box missing from the front project, so callers cannot
// tell the two apart.
template <typename Test>
std::uint8_t Ask(std::int32_t box, Test test) {
  const auto at = FrontItem(box);
  return at && test(*at) ? 1 : 0;
}

std::uint8_t IsPictureBox(std::int32_t box) {
  return Ask(box, [](const ItemAt& at) { return at.item.kind == model::ItemKind::Picture; });
}
std::uint8_t IsLine(std::int32_t box) {
  return Ask(box, [](const ItemAt& at) { return at.item.kind == model::ItemKind::Line; });
}
std::uint8_t IsGroup(std::int32_t box) {
  return Ask(box, [](const ItemAt& at) { return at.item.kind == model::ItemKind::Group; });
}
std::uint8_t IsContentless(std::int32_t box) {
  return Ask(box, [](const ItemAt& at) { return at.item.kind == model::ItemKind::Empty; });
}
std::uint8_t IsOnMasterPage(std::int32_t box) {
  return Ask(box, [](const ItemAt& at) {
    // True only for an item placed in a spread that is a master spread.
    const auto place = at.open.places.SpreadPlace(at.open.project, at.item.id);
    return place && place->spread.master;
  });
}
std::uint8_t FlowsOn(std::int32_t box) {
  // A text box whose next link is set.
  return Ask(box, [](const ItemAt& at) { return at.item.IsTextBox() && at.item.next != 0; });
}
std::uint8_t IsAnchored(std::int32_t box) {
  return Ask(box, [](const ItemAt& at) {
    const auto place = at.open.places.Find(at.open.project, at.item.id);
    return place && place->kind == model::ItemPlace::Kind::Anchor;
  });
}
// The second argument is ignored; the answer is the same as IsOnMasterPage.
std::uint8_t IsMasterItem(std::int32_t box, std::int32_t) { return IsOnMasterPage(box); }

// The layout of an item: the one it stands in, else the current one.
const model::Layout* LayoutOf(const ItemAt& at) {
  const auto place = at.open.places.SpreadPlace(at.open.project, at.item.id);
  // An item with no spread place falls back to the current layout. An index past the layouts gives
  // null.
  const std::size_t layout = place ? place->layout : at.open.currentLayout;
  return layout < at.open.project.layouts.size() ? &at.open.project.layouts[layout] : nullptr;
}

XTStatus GetBoxLayerId(std::int32_t box, std::int32_t* layer) {
  const auto at = FrontItem(box);
  if (!at || !layer) return xtapi::kParamError;
  if (const auto fault = InjectedFault(at->host, "box-layer")) return *fault;
  *layer = at->item.layer + 1;
  return xtapi::kNoError;
}

XTStatus GetLayerName(std::int32_t layer, std::uint32_t* name) {
  Host* const host = Host::Current();
  model::OpenProject* const open = host ? host->State().documents.Front() : nullptr;
  if (!open || !name || open->currentLayout >= open->project.layouts.size()) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "layer-name")) return *fault;
  const auto& layers = open->CurrentLayout().layers;
  // Ids run from 1 to the number of layers of the front project's current layout. For example,
  // with 3 layers, id 3 names layers[2].
  if (layer < 1 || static_cast<std::size_t>(layer) > layers.size()) return xtapi::kParamError;
  *name = host->State().objects.NewString(
      model::Utf8ToUtf16(layers[static_cast<std::size_t>(layer) - 1].name).value_or(u""));
  return xtapi::kNoError;
}

XTStatus IsBoxOnVisibleLayer(std::int32_t box, std::uint8_t* visible) {
  const auto at = FrontItem(box);
  if (!at || !visible) return xtapi::kParamError;
  if (const auto fault = InjectedFault(at->host, "layer-visible")) return *fault;
  const model::Layout* const layout = LayoutOf(*at);
  // Here the item's 0-based layer indexes the layers of the layout that LayoutOf picked, not
  // necessarily the current one.
  if (!layout || static_cast<std::size_t>(at->item.layer) >= layout->layers.size()) return xtapi::kParamError;
  *visible = layout->layers[static_cast<std::size_t>(at->item.layer)].visible ? 1 : 0;
  return xtapi::kNoError;
}

}  // namespace

// Each function is registered under its xbgl entry, whose signature DefineEntry matches.
void InstallBoxRecordTable(TableRegistry& tables) {
  namespace b = xtapi::xbgl;
  DefineEntry<b::LockBoxRecord>(tables, &LockBoxRecord);
  DefineEntry<b::UnlockBoxRecord>(tables, &UnlockBoxRecord);
  DefineEntry<b::WriteBoxRecord>(tables, &WriteBoxRecord);
  DefineEntry<b::GetBoxShape>(tables, &GetBoxShape);
  DefineEntry<b::SetRecordShape>(tables, &SetRecordShape);
  DefineEntry<b::NewPolygonShape>(tables, &NewPolygonShape);
  DefineEntry<b::DisposeShape>(tables, &DisposeShape);
  DefineEntry<b::GetShapeInfo>(tables, &GetShapeInfo);
  DefineEntry<b::GetBoxTypeCode>(tables, &GetBoxTypeCode);
  DefineEntry<b::IsPictureBox>(tables, &IsPictureBox);
  DefineEntry<b::IsLine>(tables, &IsLine);
  DefineEntry<b::IsGroup>(tables, &IsGroup);
  DefineEntry<b::IsContentless>(tables, &IsContentless);
  DefineEntry<b::IsOnMasterPage>(tables, &IsOnMasterPage);
  DefineEntry<b::FlowsOn>(tables, &FlowsOn);
  DefineEntry<b::IsAnchored>(tables, &IsAnchored);
  DefineEntry<b::IsMasterItem>(tables, &IsMasterItem);
  DefineEntry<b::GetBoxLayerId>(tables, &GetBoxLayerId);
  DefineEntry<b::GetLayerName>(tables, &GetLayerName);
  DefineEntry<b::IsBoxOnVisibleLayer>(tables, &IsBoxOnVisibleLayer);
}

}  // namespace xthost
