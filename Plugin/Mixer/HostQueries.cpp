/*
 * Answers the host's box questions through its entry table; a missing entry or a zero reply counts
 * as no.
 */
#include "Mixer/HostQueries.h"

#include "QAPI/HostCall.h"
#include "xtapi/box_records.h"
#include "xtapi/boxes.h"

namespace {

template <typename E, typename... Args>
bool Ask(Args... args) {
  const typename E::Fn entry = qapi::HostEntry<E>();
  return entry && entry(args...) != 0;
}

}  // namespace

std::uint32_t BoxQueryAnswers(std::int32_t box) {
  namespace b = xtapi::xbgl;
  const bool answers[] = {
      Ask<xtapi::xbyl::IsTextBox>(box), Ask<b::IsPictureBox>(box),   Ask<b::IsLine>(box),  Ask<b::IsGroup>(box),
      Ask<b::IsContentless>(box),       Ask<b::IsOnMasterPage>(box), Ask<b::FlowsOn>(box), Ask<b::IsAnchored>(box)};
  std::uint32_t flags = 0;
  // Bit i holds answer i. For example, a text box whose text flows on gives bits 0 and 6, which is
  // 0x41.
  for (std::uint32_t bit = 0; bit < 8; ++bit) flags |= answers[bit] ? 1u << bit : 0u;
  return flags;
}

bool HostIsTextBox(std::int32_t box) { return Ask<xtapi::xbyl::IsTextBox>(box); }

bool HostIsGroup(std::int32_t box) { return Ask<xtapi::xbgl::IsGroup>(box); }

bool HostIsOnMasterPage(std::int32_t box) { return Ask<xtapi::xbgl::IsOnMasterPage>(box); }

// Asked with a second argument of 0, unlike the other questions.
bool HostIsMasterItem(std::int32_t box) { return Ask<xtapi::xbgl::IsMasterItem>(box, 0); }

bool HostFlowsOn(std::int32_t box) { return Ask<xtapi::xbgl::FlowsOn>(box); }
