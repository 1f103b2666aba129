/*
 * Numbers a box story's hidden runs in the mapper's hidden table, starting at first, and returns
 * the next unused number. Object runs that anchor an item are numbered in a first pass, before any
 * other kind of run.
 */
#include "story_markers.h"

#include "Filter/Hidden.h"
#include "QAPI/HostCall.h"
#include "QAPI/QStory.h"
#include "xtapi/text.h"

namespace engine_tests {

std::int32_t RegisterStoryMarkers(Mapper& mapper, std::int32_t box, std::int32_t first) {
  StoryText story(box);
  std::uint32_t text = 0;
  qapi::HostCall<xtapi::xtyg::GetTextRef>(story.story, &text);
  std::int32_t counter = first;
  StoryText::RunCursor cursor;
  for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
    if (cursor.Current() == static_cast<std::int32_t>(xtapi::kRunFlagObject) &&
        qapi::HostCall<xtapi::xtyg::AnchoredItemAt>(text, cursor.position, 0) != 0 &&
        mapper.mHidden->Add(cursor, counter)) {
      ++counter;
    }
  }
  // In the second pass, object runs are handed to Add again but never advance the counter; text
  // and page-number runs are skipped.
  for (cursor.Begin(story); cursor.HasMore(); SkipTextRun(cursor)) {
    const auto flags = static_cast<std::uint32_t>(cursor.Current());
    if (flags == xtapi::kRunFlagText || (flags >= xtapi::kRunFlagPageLast && flags <= xtapi::kRunFlagPageNext))
      continue;
    if (flags == xtapi::kRunFlagObject) {
      mapper.mHidden->Add(cursor, counter);
    } else if (mapper.mHidden->Add(cursor, counter)) {
      ++counter;
    }
  }
  return counter;
}

}  // namespace engine_tests
