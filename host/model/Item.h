// Page items: boxes, lines and groups. An item has a host reference (its id),
// a record (16.16 bounds, angle, shape, type code, layer, the master item it
// was derived from, flags, frame and text settings), for text boxes a story
// and the next box of the text chain, for groups their members, and item data
// kept under 32-bit tags. Bounds are spread coordinates: the spread's pages
// stand side by side from its top-left corner.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "model/Fixed.h"

namespace xthost::model {

// Item type codes (four characters, first at the lowest address).
enum class ItemKind : std::uint32_t {
  Text = 0x54584554,     // "TEXT"
  Picture = 0x54434950,  // "PICT"
  Line = 0x454E494C,     // "LINE"
  Empty = 0x454E4F4E,    // "NONE": a box with no content
  Group = 0x50524747,    // "GGRP"
};

// Box shapes. Polygons, splines and free shapes are complex: their outline is
// a list of points, which a box can trade for a plain rectangle and back.
enum class Shape : std::uint8_t {
  Rectangle,
  RoundedRectangle,
  Oval,
  Beveled,
  Concave,
  Polygon,
  Line,
  Spline,
  Freehand
};

constexpr bool IsComplexShape(Shape shape) {
  return shape == Shape::Polygon || shape == Shape::Spline || shape == Shape::Freehand;
}

// Bits of Item::constraints.
inline constexpr std::uint32_t kPositionLocked = 0x1;
inline constexpr std::uint32_t kSizeLocked = 0x2;

struct Point {
  Fixed x = 0;
  Fixed y = 0;
  bool operator==(const Point&) const = default;
};

struct Bounds {
  Fixed top = 0;
  Fixed left = 0;
  Fixed bottom = 0;
  Fixed right = 0;
  bool operator==(const Bounds&) const = default;
};

struct Item {
  std::int32_t id = 0;
  ItemKind kind = ItemKind::Text;
  Shape shape = Shape::Rectangle;
  Bounds bounds;
  std::vector<Point> points;  // complex shapes: the outline, in page coordinates
  Fixed angle = 0;
  std::int32_t layer = 0;       // index into the layout's layers
  std::int32_t masterItem = 0;  // the master-page item this one was derived from, 0 for none
  std::uint32_t flags = 0;      // the host's item flags, kept as they are
  // Master text boxes: the page's automatic text box. Its copies on the
  // document pages show the document's running text, chained page by page.
  bool autotext = false;
  Fixed inset = 0;  // text boxes: the text keeps this distance from every edge
  Fixed frameWidth = 0;
  std::int16_t verticalAlign = 0;  // 0 top, 1 centre, 2 bottom, 3 justified (kept, not laid out)
  std::int16_t runaround = 0;      // the runaround kind, kept as it is
  bool suppressOutput = false;     // not printed
  // Locks that refuse geometry changes: bit 0 the position, bit 1 the size.
  std::uint32_t constraints = 0;
  std::int32_t story = 0;             // text boxes: the story shown
  std::int32_t next = 0;              // text boxes: the next box of the chain, 0 at its end
  std::vector<std::int32_t> members;  // groups: the grouped items, in order
  std::map<std::uint32_t, std::vector<std::uint8_t>> itemData;

  bool IsTextBox() const { return kind == ItemKind::Text; }
  bool operator==(const Item&) const = default;
};

}  // namespace xthost::model
