// Internal to the host's tables: box records made from items and given back
// to them, and shapes as values. Plug-ins never include this.
#pragma once

#include <cstdint>
#include <optional>

#include "core/Host.h"
#include "model/HostState.h"
#include "xtapi/box_records.h"

namespace xthost {

std::uint8_t ShapeCodeOf(model::Shape shape);
// The model's shape of a shape code; nothing for the codes no item has.
std::optional<model::Shape> ShapeOfCode(std::uint8_t code);
std::int16_t BoxTypeCodeOf(model::ItemKind kind);
model::ShapeValue ShapeValueOf(const model::Item& item);

// The record of an item of an open project; `shape` is the record's own
// shape object.
xtapi::XTBoxRecord BoxRecordOf(model::OpenProject& open, const model::Item& item, std::uint32_t shape);

struct WriteBack {
  xtapi::XTStatus status = xtapi::kNoError;
  std::int32_t violation = 0;
};
// Gives an item what its record says (see xtapi::xbgl::WriteBoxRecord);
// nothing changes unless the result is kNoError.
WriteBack ApplyBoxRecord(model::OpenProject& open, const xtapi::XTBoxRecord& record, const model::ShapeValue& shape);

// A record the host handed out, or null.
model::LockedBoxRecord* FindLockedRecord(Host& host, const xtapi::XTBoxRecord* record);

}  // namespace xthost
