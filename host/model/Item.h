// Page items: boxes, lines and groups. An item has a host reference (its id),
// a record (16.16 bounds, angle, shape, type code, layer, the master item it
// was derived from, flags), for text boxes a story and the next box of the
// text chain, for groups their members, and item data kept under 32-bit tags.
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
  std::int32_t layer = 0;             // index into the layout's layers
  std::int32_t masterItem = 0;        // the master-page item this one was derived from, 0 for none
  std::uint32_t flags = 0;            // the host's item flags, kept as they are
  std::int32_t story = 0;             // text boxes: the story shown
  std::int32_t next = 0;              // text boxes: the next box of the chain, 0 at its end
  std::vector<std::int32_t> members;  // groups: the grouped items, in order
  std::map<std::uint32_t, std::vector<std::uint8_t>> itemData;

  bool IsTextBox() const { return kind == ItemKind::Text; }
  bool operator==(const Item&) const = default;
};

}  // namespace xthost::model
