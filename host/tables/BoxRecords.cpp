/*
 * Converts between the model's items and the XTBoxRecord plug-ins see. It maps shapes to interface
 * codes and back through one table, maps item kinds to box type codes, and fills a record from an
 * item. ApplyBoxRecord works on a changed copy of the item and checks shape, bounds, locks, master
 * item, autotext, layer and value ranges in turn. Only when every check passes and the copy
 * differs does it replace the item, mark the project changed and step its edit count; any failed
 * check leaves the item untouched.
 */
#include "tables/BoxRecords.h"

#include <algorithm>
#include <array>

#include "xtapi/filespec.h"

namespace xthost {
namespace {

struct ShapeCode {
  model::Shape shape;
  std::uint8_t code;
};
// One table serves both directions. A shape not listed maps to code 0, and a code not listed maps
// to no shape.
constexpr std::array<ShapeCode, 9> kShapeCodes = {{
    {model::Shape::Line, xtapi::kShapeLine},
    {model::Shape::Rectangle, xtapi::kShapeRectangle},
    {model::Shape::RoundedRectangle, xtapi::kShapeRounded},
    {model::Shape::Concave, xtapi::kShapeConcave},
    {model::Shape::Beveled, xtapi::kShapeBevelled},
    {model::Shape::Oval, xtapi::kShapeOval},
    {model::Shape::Polygon, xtapi::kShapePolygon},
    {model::Shape::Spline, xtapi::kShapeSpline},
    {model::Shape::Freehand, xtapi::kShapeFreehand},
}};

// points must not be empty, because front() seeds the bounds. For example, (x, y) points (3, 8)
// and (9, 2) give top 2, left 3, bottom 8, right 9.
model::Bounds OutlineBounds(const std::vector<model::Point>& points) {
  model::Bounds bounds{points.front().y, points.front().x, points.front().y, points.front().x};
  for (const model::Point& point : points) {
    bounds.top = std::min(bounds.top, point.y);
    bounds.bottom = std::max(bounds.bottom, point.y);
    bounds.left = std::min(bounds.left, point.x);
    bounds.right = std::max(bounds.right, point.x);
  }
  return bounds;
}

bool OnMasterPage(model::OpenProject& open, std::int32_t item) {
  const auto place = open.places.SpreadPlace(open.project, item);
  return place && place->spread.master;
}

}  // namespace

std::uint8_t ShapeCodeOf(model::Shape shape) {
  for (const ShapeCode& entry : kShapeCodes) {
    if (entry.shape == shape) return entry.code;
  }
  return 0;
}

std::optional<model::Shape> ShapeOfCode(std::uint8_t code) {
  for (const ShapeCode& entry : kShapeCodes) {
    if (entry.code == code) return entry.shape;
  }
  return std::nullopt;
}

// Any kind outside the switch gives 0.
std::int16_t BoxTypeCodeOf(model::ItemKind kind) {
  switch (kind) {
    case model::ItemKind::Text:
      return xtapi::kBoxTypeText;
    case model::ItemKind::Picture:
      return xtapi::kBoxTypePicture;
    case model::ItemKind::Empty:
      return xtapi::kBoxTypeEmpty;
    case model::ItemKind::Line:
      return xtapi::kBoxTypeLine;
    case model::ItemKind::Group:
      return xtapi::kBoxTypeGroup;
  }
  return 0;
}

model::ShapeValue ShapeValueOf(const model::Item& item) { return {ShapeCodeOf(item.shape), item.points}; }

// The shape handle is supplied by the caller, and the record's layer is 1-based.
xtapi::XTBoxRecord BoxRecordOf(model::OpenProject& open, const model::Item& item, std::uint32_t shape) {
  xtapi::XTBoxRecord record{};
  record.box = item.id;
  record.itemKind = static_cast<std::uint32_t>(item.kind);
  record.typeCode = BoxTypeCodeOf(item.kind);
  record.onMasterPage = OnMasterPage(open, item.id) ? 1 : 0;
  record.autotext = item.autotext ? 1 : 0;
  record.masterItem = item.masterItem;
  record.layer = item.layer + 1;
  record.angle = item.angle;
  record.textInset = item.inset;
  record.verticalAlign = item.verticalAlign;
  record.frameWidth = item.frameWidth;
  record.runaround = item.runaround;
  record.constraints = item.constraints;
  record.suppressOutput = item.suppressOutput ? 1 : 0;
  record.shapeCode = ShapeCodeOf(item.shape);
  record.shape = shape;
  record.top = item.bounds.top;
  record.left = item.bounds.left;
  record.bottom = item.bounds.bottom;
  record.right = item.bounds.right;
  return record;
}

WriteBack ApplyBoxRecord(model::OpenProject& open, const xtapi::XTBoxRecord& record, const model::ShapeValue& shape) {
  model::Item* const item = open.project.FindItem(record.box);
  if (!item) return {xtapi::kParamError, 0};
  model::Item changed = *item;
  // A shape value without points lets the record's shapeCode choose the shape; with points, the
  // value's own code decides. A complex shape must come with points and a simple one without.
  // Complex shapes also need at least 3 points, so a Rectangle with points is refused.
  const std::optional<model::Shape> kind = ShapeOfCode(shape.points.empty() ? record.shapeCode : shape.code);
  if (!kind || model::IsComplexShape(*kind) != !shape.points.empty() ||
      (model::IsComplexShape(*kind) && shape.points.size() < 3)) {
    return {xtapi::kParamError, 0};
  }
  changed.shape = *kind;
  changed.points = shape.points;
  // Simple shapes take their bounds from the record's four edges. Complex ones take them from
  // their points, and the record's edges are ignored.
  changed.bounds = shape.points.empty() ? model::Bounds{record.top, record.left, record.bottom, record.right}
                                        : OutlineBounds(shape.points);
  if (changed.bounds.bottom < changed.bounds.top || changed.bounds.right < changed.bounds.left) {
    return {xtapi::kParamError, 0};
  }
  const model::Bounds& was = item->bounds;
  const model::Bounds& now = changed.bounds;
  // A lock holds when the write-back keeps it; one that lifts or sets a lock
  // may also move the box.
  const std::uint32_t locks = record.constraints & item->constraints;
  if ((locks & xtapi::kLockPosition) && (now.top != was.top || now.left != was.left)) {
    return {xtapi::kConstraintViolation, xtapi::kViolationPosition};
  }
  // Differences are taken in 64 bits so that extreme edges cannot overflow.
  if ((locks & xtapi::kLockSize) && (std::int64_t{now.bottom} - now.top != std::int64_t{was.bottom} - was.top ||
                                     std::int64_t{now.right} - now.left != std::int64_t{was.right} - was.left)) {
    return {xtapi::kConstraintViolation, xtapi::kViolationSize};
  }
  const auto place = open.places.SpreadPlace(open.project, item->id);
  const bool onMaster = place && place->spread.master;
  // A nonzero masterItem must name an item on a master page.
  if (record.masterItem != 0 && !OnMasterPage(open, record.masterItem)) return {xtapi::kParamError, 0};
  if (record.autotext && (!item->IsTextBox() || !onMaster)) return {xtapi::kParamError, 0};
  // The layer is checked, and later changed, only for an item with a spread place; for any other
  // item the layer is kept.
  if (place && (record.layer < 1 ||
                static_cast<std::size_t>(record.layer) > open.project.layouts.at(place->layout).layers.size())) {
    return {xtapi::kParamError, 0};
  }
  // verticalAlign must lie in 0..3, and inset and runaround must not be negative.
  if (record.textInset < 0 || record.verticalAlign < 0 || record.verticalAlign > 3 || record.runaround < 0) {
    return {xtapi::kParamError, 0};
  }
  changed.masterItem = record.masterItem;
  changed.autotext = record.autotext != 0;
  if (place) changed.layer = record.layer - 1;
  changed.angle = record.angle;
  changed.inset = record.textInset;
  changed.verticalAlign = record.verticalAlign;
  changed.frameWidth = record.frameWidth;
  changed.runaround = record.runaround;
  // Only the position and size lock bits are kept.
  changed.constraints = record.constraints & (xtapi::kLockPosition | xtapi::kLockSize);
  changed.suppressOutput = record.suppressOutput != 0;
  // An unchanged write-back leaves the project's changed flag and edit count alone.
  if (changed != *item) {
    *item = std::move(changed);
    open.changed = true;
    open.project.edits.Step();
  }
  return {};
}

// Finds the locked entry by the record's address; any other pointer gives null.
model::LockedBoxRecord* FindLockedRecord(Host& host, const xtapi::XTBoxRecord* record) {
  for (model::LockedBoxRecord& locked : host.State().boxRecords) {
    if (&locked.record == record) return &locked;
  }
  return nullptr;
}

}  // namespace xthost
