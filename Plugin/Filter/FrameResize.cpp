/*
 * Grows the current box after its translated text has been written. GetBoxBounds tests for
 * overflow: it returns false for a box whose text flows on, for a host call that fails, and when
 * the bounding box with overflow matches the frame at bottom and right; otherwise the last line
 * record decides. ResizeFrames reads the page area of the box's spread once, then on each try
 * locks the box record, moves its right and bottom edges, writes and unlocks it, and asks
 * GetBoxBounds again. It stops when the text fits, no edge may move, or kResizeTries is reached.
 */
#include "Filter/FrameResize.h"

#include <cstring>

#include "Mixer/BoxRecordLock.h"
#include "Mixer/HostQueries.h"
#include "QAPI/HostCall.h"
#include "QAPI/QHandle.h"
#include "QAPI/QStory.h"
#include "QAPI/TextChangeCounter.h"
#include "xtapi/boxes.h"
#include "xtapi/lines.h"
#include "xtapi/text.h"

namespace {

std::int32_t CurrentBox() {
  std::int32_t box = 0;
  qapi::HostCall<xtapi::xbyl::GetCurrentBox>(&box);
  return box;
}

// Both callers compare rectangles with the spread's page area, so the mode is set to spread
// coordinates first; the host is called to change it only when it differs.
void UseSpreadCoordinates() {
  std::int32_t mode = -1;
  qapi::HostCall<xtapi::ltye::GetCoordinateMode>(&mode);
  if (mode != xtapi::kSpreadCoordinates) qapi::HostCall<xtapi::ltye::SetCoordinateMode>(xtapi::kSpreadCoordinates);
}

// The line records come back in a handle; their count is its size divided by one record's size. A
// failed call or zero records counts as placed.
bool LastLineNotPlaced(std::int32_t box) {
  HandleBuffer lines;
  lines.Allocate(0);
  std::int32_t textOffset = 0;
  if (qapi::HostCall<xtapi::ltye::GetLineRecords>(box, lines.Handle(), &textOffset) != xtapi::kNoError) return false;
  const std::int32_t count = lines.HandleInfo() / static_cast<std::int32_t>(sizeof(xtapi::XTLineRecord));
  if (count <= 0) return false;
  xtapi::XTLineRecord last{};
  std::memcpy(&last, static_cast<const std::uint8_t*>(lines.Data()) + (count - 1) * sizeof last, sizeof last);
  return last.top == xtapi::kLineNotPlaced;
}

}  // namespace

bool GetBoxBounds() {
  const std::int32_t box = CurrentBox();
  if (HostFlowsOn(box)) return false;
  UseSpreadCoordinates();
  xtapi::XTFixedRect frame{};
  xtapi::XTFixedRect outset{};
  if (qapi::HostCall<xtapi::ltye::GetBoxBBox>(box, xtapi::kRotatedBounds, &frame) != xtapi::kNoError ||
      qapi::HostCall<xtapi::ltye::GetBoxObsBBox>(box, xtapi::kRotatedBounds, &outset) != xtapi::kNoError) {
    return false;
  }
  // When the overflow bounds match the frame at bottom and right, no text lies past the box, and
  // the line records are not read.
  if (frame.bottom == outset.bottom && frame.right == outset.right) return false;
  return LastLineNotPlaced(box);
}

void ResizeFrames(std::int32_t paragraphIndex) {
  const std::int32_t box = CurrentBox();
  UseSpreadCoordinates();
  xtapi::XTFixedRect limits{};
  {
    // The spread lock lives only in this block, so it is released before the loop locks the box
    // record.
    const SpreadRecordLock spread(box);
    if (!spread) return;
    limits = spread->area;
  }
  const StoryText story(box);
  qapi::HostCall<xtapi::xtyg::UpdateText>(0, 0, 0);
  for (int tries = 0; tries < kResizeTries; ++tries) {
    BoxRecordLock record(box);
    if (!record) break;
    // Computed in 64 bits so that adding the step cannot overflow before the limit test: a right
    // edge at 100 pt (0x640000) becomes 0x760000, which is 118 pt.
    const std::int64_t right = std::int64_t{record->right} + kResizeStep;
    const std::int64_t bottom = std::int64_t{record->bottom} + (paragraphIndex > 0 ? kResizeStep : 0);
    // The loop stops only when the right edge cannot grow and top, left and bottom all fail their
    // limit tests.
    bool enlarge = limits.top <= record->top;
    enlarge = limits.left <= record->left || enlarge;
    if (bottom <= limits.bottom) {
      record->bottom = static_cast<std::int32_t>(bottom);
      enlarge = true;
    }
    const bool wider = right <= limits.right;
    if (wider) record->right = static_cast<std::int32_t>(right);
    if (!wider && !enlarge) break;
    qapi::HostCall<xtapi::ltye::SetBoxMode>(xtapi::kBoxModeGeometry);
    std::int32_t violation = 0;
    record.Write(&violation);
    record.Unlock();
    // The record is unlocked before this new overflow test reads the box.
    if (!GetBoxBounds()) break;
  }
  TextChangeCounter::Bump(0);
}
