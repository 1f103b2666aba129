// The engine's model of the boxes of the current layout: a record per box,
// a record per master box with the layout boxes the host copied from it, the
// two process-wide registries of master boxes and automatic text boxes, and
// the classifier that tells master boxes, boxes derived from them and
// automatic text boxes apart. The registries are emptied by each analysis in
// the master-page handling "Consider autotext" and filled by the master-page
// passes and the host's box-link callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

// One box: the host's answers to the eight box queries (bit 0: a text box)
// and its page information (the spread number at byte 0, the page index at
// byte 4).
struct ct_Box {
  ct_Box() = default;
  ct_Box(std::int32_t box, bool isMaster);

  std::int16_t Spread() const;
  std::int16_t PageIndex() const;

  std::int32_t box = 0;
  std::uint32_t flags = 0;
  bool isMaster = false;
  std::array<std::uint8_t, 10> pageInfo{};
  std::int32_t storyId = -1;
};

// A master box, with the layout boxes the host reported as its copies.
struct ct_MBox : ct_Box {
  ct_MBox() = default;
  // `masterPageNumber` as ViewGotoMaster takes it; 0 for a record made from
  // a box-copy notification.
  ct_MBox(std::int32_t box, std::uint16_t masterPageNumber);

  std::string Name() const { return name; }
  std::map<std::int32_t, ct_Box> LinkedBoxes() const { return linkedBoxes; }

  std::map<std::int32_t, ct_Box> linkedBoxes;
  std::uint16_t masterPageNumber = 0;
  std::string name;
};

enum class BoxClass : int {
  Layout = 1,
  LinkedLayout = 2,
  LinkedAutotext = 3,
  UnusedMaster = 4,
  UsedMaster = 5,
};

// "Layout box (NOT linked to any master)", ...
const char* BoxClassText(BoxClass boxClass);

using MasterBoxMap = std::map<std::int32_t, ct_MBox>;
extern MasterBoxMap gMasterBoxes;
extern std::map<std::int32_t, ct_Box> gAutotextBoxes;

// The class of a box (and its trace). For a master box the master page
// number goes through `masterPageNumber` when it is given; other classes
// leave it untouched.
BoxClass ClassifyBox(const ct_Box& box, std::uint16_t* masterPageNumber);
// The first master entry, in key order, that lists the box as its copy.
MasterBoxMap::iterator FindMasterOfLinkedBox(std::int32_t box);
// The master-page trace from masterPageLogMode 4 on: the text, the number
// when it is 0 or above, and the box in hexadecimal; from 5 on also the
// box's story text. The level is read once per process.
void LogTrace(const ct_Box& box, const std::string& text, int number);
