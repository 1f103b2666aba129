// Frame growth after a translated story was written: the overflow test of
// the current box and the loop that enlarges it in 18-point steps within the
// page area of its spread until its text fits or 20 tries were made.
#pragma once

#include <cstdint>

// 18 points in 16.16 fixed point, and the tries.
inline constexpr std::int32_t kResizeStep = 0x120000;
inline constexpr int kResizeTries = 20;

// True when the current box's text needs more room than the box gives: its
// bounding box with the overflowing text passes its bounding box and its
// last line is not placed. A box whose text flows on into a next box never
// overflows here.
bool GetBoxBounds();

// Enlarges the current box: 18 points to the right on each try, and 18
// points down as well when the story's last written paragraph index is
// above 0; an edge that would pass the page area's limit stays.
void ResizeFrames(std::int32_t paragraphIndex);
