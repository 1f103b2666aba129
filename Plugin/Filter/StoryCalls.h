// Host text calls of the import made on a box's story or a story's text: the
// story of a text box, or the text reference of a story, taken just before
// the call.
#pragma once

#include <cstdint>

#include "Mixer/HostQueries.h"
#include "QAPI/HostCall.h"
#include "QAPI/QStory.h"
#include "xtapi/filespec.h"
#include "xtapi/text.h"

// The host text call `E` on the story of `box` with two arguments; the
// host's kParamError (-50) without a call when the host says the box is no
// text box.
template <typename E, typename A, typename B>
xtapi::XTStatus BoxStoryCall(std::int32_t box, A a, B b) {
  if (!HostIsTextBox(box)) return xtapi::kParamError;
  const StoryInfo info(box);
  return qapi::HostCall<E>(info.story, a, b);
}

// The host text call `E` on the text of `story` with four arguments.
template <typename E, typename A, typename B, typename C, typename D>
xtapi::XTStatus StoryTextCall(std::uint32_t story, A a, B b, C c, D d) {
  std::uint32_t text = 0;
  const xtapi::XTStatus status = qapi::HostCall<xtapi::xtyg::GetTextRef>(story, &text);
  if (status != xtapi::kNoError) return status;
  return qapi::HostCall<E>(text, a, b, c, d);
}
