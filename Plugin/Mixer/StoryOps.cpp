/*
 * Box and story helpers over the host's text calls. SetCurrentBox forces text mode 1, switches the
 * box only when it differs, settles a pending box and reports any state that did not take.
 * FindHiddenPartner pairs hidden-content markers through FindPartner, which first searches
 * directly and otherwise passes over nested pairs of the opposite kind by recursion. HostTextCall4
 * is the one marker search all of these use.
 */
#include "Mixer/StoryOps.h"

#include "Filter/CodePage_DN.h"
#include "QAPI/HostCall.h"
#include "QAPI/QStory.h"
#include "XTension/DebugReport.h"
#include "xtapi/boxes.h"
#include "xtapi/host_state.h"
#include "xtapi/text.h"

namespace {

// Both marker kinds at once; XOR with this mask at the nested search turns a search for one kind
// into a search for the other, provided `flags` holds exactly one of them.
constexpr std::uint32_t kMarkerKinds = xtapi::kRunFlagHiddenStart | xtapi::kRunFlagHiddenEnd;

std::int32_t TextMode() {
  std::int32_t mode = 0;
  qapi::HostCall<xtapi::xaqf::GetTextMode>(&mode);
  return mode;
}

std::int32_t CurrentBox() {
  std::int32_t box = 0;
  qapi::HostCall<xtapi::xbyl::GetCurrentBox>(&box);
  return box;
}

bool FindPartner(std::uint32_t story, std::int32_t& position, std::int32_t direction, std::uint32_t flags,
                 std::int32_t argument, std::int32_t limit, int depth) {
  if (HostTextCall4(story, &position, direction, flags, argument, limit)) return true;
  const std::uint32_t kind = flags & kMarkerKinds;
  const bool forward = direction == xtapi::kSearchForward;
  // Only a closing marker searched forward or an opening one searched backward goes on to nested
  // handling; any other combination ends with the failed direct search.
  if (!(kind == xtapi::kRunFlagHiddenEnd && forward) && !(kind == xtapi::kRunFlagHiddenStart && !forward)) {
    return false;
  }
  // Markers that nest deeper than this are taken for damage, not passed over
  // by ever deeper calls.
  if (depth >= kMaxHiddenNesting) {
    ReportInternalError("Mixer", 1893);
    position = -1;
    return false;
  }
  // Forward, the search resumes one unit past a found marker; backward it resumes at the marker's
  // own position.
  const std::int32_t step = forward ? 1 : 0;
  std::int32_t nested = position;
  // Each pass passes over one nested pair; pairs that follow one another
  // are passed one after the other.
  for (bool passed = false;; passed = true) {
    // The opposite kind opens a nested pair, for example an opening marker met while looking
    // forward for a closing one. If none is found, position becomes -1 only after a nested pair
    // was passed; on the first pass it keeps what the direct search left.
    if (!HostTextCall4(story, &nested, direction, flags ^ kMarkerKinds, argument, limit)) {
      if (passed) position = -1;
      return false;
    }
    position = -1;
    if (nested == limit || (nested += step) == limit) return false;
    // The nested pair's own partner is found one level deeper, which the kMaxHiddenNesting check
    // bounds.
    if (!FindPartner(story, nested, direction, flags, argument, limit, depth + 1)) return false;
    if (nested == limit || (nested += step) == limit) return false;
    position = nested;
    // The search resumes after the nested pair; if another nested pair comes before a partner, the
    // loop passes over it too.
    if (HostTextCall4(story, &position, direction, flags, argument, limit)) return true;
  }
}

}  // namespace

xtapi::XTStatus HostTextNotify(std::int32_t value) {
  qapi::HostCall<xtapi::xtyg::TextChanged>(value);
  return xtapi::kNoError;
}

std::int32_t SetCurrentBox(std::int32_t box) {
  // Text mode 1 is set before the box changes; the checks at the end report a box or mode that did
  // not take, yet the previous box is returned either way.
  if (TextMode() != 1) qapi::HostCall<xtapi::xaqf::SetTextMode>(1);
  const std::int32_t previous = CurrentBox();
  if (previous != box) DebugCheck(qapi::HostCall<xtapi::xbyl::SetCurrentBox>(box));
  std::uint8_t pending = 0;
  qapi::HostCall<xtapi::xbyl::GetBoxPending>(box, &pending);
  // A pending box is settled once and then checked again; if it is still pending, that is reported
  // and no further attempt is made.
  if (pending) {
    qapi::HostCall<xtapi::xbyl::SettleBox>(box);
    pending = 0;
    qapi::HostCall<xtapi::xbyl::GetBoxPending>(box, &pending);
    if (pending) ReportInternalError("Mixer", 1658);
  }
  if (CurrentBox() != box) ReportInternalError("Mixer", 1659);
  if (TextMode() != 1) ReportInternalError("Mixer", 1661);
  return previous;
}

std::string StoryTextOrEmptyMark(std::int32_t box) {
  const StoryText story(box);
  // A story with no text returns the warning mark, so an empty story cannot pass unnoticed as an
  // empty string.
  if (story.snapshotLength > 0) return story.LoadedBytes(0, story.snapshotLength);
  return kEmptyStoryMark;
}

bool HostTextCall4(std::uint32_t story, std::int32_t* position, std::int32_t direction, std::uint32_t flags,
                   std::int32_t argument, std::int32_t limit) {
  // `found` starts at 0, so a host call that fails or is unbound reads as "not found".
  std::uint8_t found = 0;
  qapi::HostCall<xtapi::xtyg::FindMarker>(story, position, limit, flags, argument, direction, 0, &found);
  return found != 0;
}

bool FindHiddenPartner(std::uint32_t story, std::int32_t& position, std::int32_t direction, std::uint32_t flags,
                       std::int32_t argument, std::int32_t limit) {
  return FindPartner(story, position, direction, flags, argument, limit, 0);
}
