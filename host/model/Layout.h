// Layouts of a project: print layouts and web layouts (type code 'XWEB'),
// each with its host number, page size, layers, master spreads and spreads.
// A spread lists its pages and the items on it in the host's order; its
// pages stand side by side from its top-left corner (model/Geometry.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Fixed.h"

namespace xthost::model {

// The host's limits: pages on one spread, and pages (or master spreads) in
// one layout. Page numbers above the second tell a box that lies off the
// pages.
inline constexpr std::size_t kMaxSpreadPages = 32;
inline constexpr std::size_t kMaxLayoutPages = 2000;

enum class LayoutKind : std::uint32_t {
  Print = 0x544E5250,  // "PRNT"
  Web = 0x42455758,    // "XWEB"
};

struct Page {
  std::int32_t master = 0;  // the master spread it is based on (1-based), 0 for none
  bool operator==(const Page&) const = default;
};

struct Spread {
  std::string name;  // master spreads only ("A-Master A")
  std::vector<Page> pages;
  std::vector<std::int32_t> items;
  bool operator==(const Spread&) const = default;
};

struct Layer {
  std::string name;
  bool visible = true;
  bool locked = false;
  bool operator==(const Layer&) const = default;
};

struct Layout {
  std::string name;
  LayoutKind kind = LayoutKind::Print;
  std::int32_t number = 1;  // the host's number of the layout in its project
  Fixed pageWidth = FixedFromInt(612);
  Fixed pageHeight = FixedFromInt(792);
  std::vector<Layer> layers = {Layer{"Default"}};
  std::vector<Spread> masterSpreads;
  std::vector<Spread> spreads;

  bool operator==(const Layout&) const = default;
};

}  // namespace xthost::model
