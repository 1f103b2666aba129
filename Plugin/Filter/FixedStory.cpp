#include "Filter/FixedStory.h"

#include <algorithm>
#include <string>

#include "Filter/Mapper.h"
#include "QAPI/HostCall.h"
#include "QAPI/QStory.h"
#include "XTension/DebugReport.h"
#include "xtapi/text.h"

namespace {

constexpr int kPendingBeyondRunLine = 61;
constexpr int kEmptyRunLine = 62;
constexpr int kMarkerEndLine = 85;

bool IsBreak(char16_t c) { return c == 11 || c == 12 || c == 13; }

// Where the fixed item that begins at `first` ends: the end of its own text
// run (one character for an anchored item or a marker, the whole run of an
// opcode stored in the text). The text that follows an item is free text,
// written into the container as text by the export. `known` is the host's
// answer as the analysis had it (-1 when it has none).
std::int32_t MarkerEnd(const StoryText& text, std::int32_t first, std::int32_t stepEnd, std::int32_t known) {
  std::int32_t end = known;
  if ((known < 0 && qapi::HostCall<xtapi::xtyg::NextTextBoundary>(text.story, first, xtapi::kSearchForward,
                                                                  xtapi::kTextRunBoundary, &end) != xtapi::kNoError) ||
      end <= first || end > text.snapshotLength) {
    ReportInternalError("FixedStory", kMarkerEndLine);
    return stepEnd;
  }
  return end;
}

// The answer kept for the object run that begins at `start`, null for
// none; asked in text order, from `next` on.
const ObjectRunAnswer* AnswerAt(std::span<const ObjectRunAnswer> answers, std::size_t& next, std::int32_t start) {
  while (next < answers.size() && answers[next].start < start) ++next;
  return next < answers.size() && answers[next].start == start ? &answers[next] : nullptr;
}

// The opcode runs of paragraph ids in the story, whole (whatever style
// runs cut them into pieces), in text order. What the analysis read of a
// run, or a walk over the loaded story asked, is not asked again.
std::vector<FixedRange> ParagraphIdRuns(StoryText& loaded, const HiddenRegister& hidden,
                                        std::span<const ObjectRunAnswer> answers) {
  std::vector<FixedRange> runs;
  const std::uint32_t story = loaded.story;
  const std::uint32_t text = loaded.TextRef();
  const RunTable& table = loaded.TextRuns();
  std::int32_t position = 0;
  std::size_t next = 0;
  for (std::uint32_t i = 0; i < table.Count(); ++i) {
    const xtapi::XTRunEntry entry = table.Entry(i);
    const std::int32_t start = position;
    position += entry.length;
    if ((entry.value >> 16) != xtapi::kRunFlagObject || (!runs.empty() && start < runs.back().end)) continue;
    std::uint32_t opcode = 0;
    std::int32_t known = -1;
    if (const ObjectRunAnswer* const answer = entry.length > 0 ? AnswerAt(answers, next, start) : nullptr) {
      if (answer->source == ObjectRunAnswer::kRefused) continue;
      opcode = answer->opcode;
      if (answer->source == ObjectRunAnswer::kKept) known = answer->runEnd;
    } else {
      const bool kept = loaded.RunFlags(entry.value) == static_cast<std::int32_t>(xtapi::kRunFlagObject) &&
                        hidden.KnownRun(loaded, start, xtapi::kRunFlagObject, opcode, known);
      if (!kept && qapi::HostCall<xtapi::xtyg::GetRunOpcode>(story, start, text, &opcode) != xtapi::kNoError) {
        continue;
      }
    }
    if (opcode != xtapi::kParagraphIdOpcode) continue;
    std::int32_t end = known >= 0 ? known : position;
    if (known < 0) {
      qapi::HostCall<xtapi::xtyg::NextTextBoundary>(story, start, xtapi::kSearchForward, xtapi::kTextRunBoundary,
                                                    &end);
    }
    runs.push_back({start, std::max(end, position)});
  }
  return runs;
}

}  // namespace

char16_t FixedStory::BreakCharacter(std::size_t index) const {
  const auto other = std::lower_bound(otherBreaks_.begin(), otherBreaks_.end(), index,
                                      [](const auto& entry, std::size_t at) { return entry.first < at; });
  return other != otherBreaks_.end() && other->first == index ? other->second : u'\r';
}

FixedStory::FixedStory(std::int32_t box, const Mapper& mapper) : box_(box) {
  // One read of the text gives the characters as the host keeps them (a
  // break is told from a letter whose low byte is 13) and the loaded text
  // the hidden-content register reads its markers from.
  StoryText text(box);
  Take(text, mapper, nullptr);
}

FixedStory::FixedStory(StoryText& text, const Mapper& mapper, const StoryAnswers* answers) : box_(text.box) {
  Take(text, mapper, answers);
}

void FixedStory::Take(StoryText& text, const Mapper& mapper, const StoryAnswers* answers) {
  story_ = text.story;
  length_ = text.snapshotLength;
  const StoryAnswers none;
  const StoryAnswers& asked = answers ? *answers : none;
  paragraphIds_ = ParagraphIdRuns(text, *mapper.mHidden, asked.objectRuns);
  const std::span<const HiddenRegister::KeptPlace> places = asked.places;
  std::size_t nextPlace = 0;
  const std::u16string_view wide = text.WideText();
  const auto charAt = [&](std::int32_t position) {
    return position >= 0 && static_cast<std::size_t>(position) < wide.size() ? wide[static_cast<std::size_t>(position)]
                                                                             : u'\0';
  };
  // About a segment for every text run: the item or the text up to the break
  // that ends the run.
  segments_.reserve(std::size_t{text.TextRuns().Count()} + 1);
  std::int32_t pending = 0;
  const auto appendText = [&](std::int32_t upTo) {
    if (pending < upTo) segments_.push_back({kFixedText, 0, pending, upTo});
  };

  StoryText::RunCursor cursor;
  for (cursor.BeginRuns(text); cursor.HasMore();) {
    const std::int32_t first = cursor.position;
    const std::int32_t end = cursor.RunEnd();
    if (pending > first) ReportInternalError("FixedStory", kPendingBeyondRunLine);
    if (first >= end) ReportInternalError("FixedStory", kEmptyRunLine);

    std::int32_t next = end;
    const auto flags = static_cast<std::uint32_t>(cursor.Current());
    if (flags == xtapi::kRunFlagText) {
      // Text runs end after every break, so a break is the last character of
      // its step.
      if (end > first && IsBreak(charAt(end - 1))) {
        appendText(end - 1);
        if (const char16_t character = charAt(end - 1); character != u'\r') {
          otherBreaks_.emplace_back(segments_.size(), character);
        }
        segments_.push_back({kFixedBreak, 0, end - 1, end});
        pending = end;
      }
    } else if (flags != xtapi::kRunFlagPageLast && flags != xtapi::kRunFlagPageCurrent &&
               flags != xtapi::kRunFlagPageNext) {
      // A place the register keeps was looked up already; elsewhere the
      // register reads the marker.
      const HiddenRegister::KeptPlace* const kept = HiddenRegister::KeptAt(places, nextPlace, first);
      const HiddenRegister::Place answer =
          kept && kept->flags == flags ? kept->place : mapper.mHidden->PlaceAt(cursor);
      if (answer.number != -1) {
        next = MarkerEnd(text, first, end, answer.runEnd);
        appendText(first);
        segments_.push_back({answer.number, HiddenMarkerKind(answer.flags), first, next});
        pending = next;
      }
    }

    // A step that fixes nothing beyond itself ends where the next begins.
    if (next == end && first < end) {
      cursor.Next();
      continue;
    }
    // Step to the run at `next`; a cursor that cannot step any further has
    // run out of runs.
    while (cursor.HasMore() && cursor.position < next) {
      const std::int32_t before = cursor.position;
      const std::uint32_t textIndex = cursor.text.index;
      const std::uint32_t styleIndex = cursor.style.index;
      cursor.Next();
      if (cursor.position == before && cursor.text.index == textIndex && cursor.style.index == styleIndex) break;
    }
    if (cursor.position < next) break;
  }
  appendText(length_);
}
