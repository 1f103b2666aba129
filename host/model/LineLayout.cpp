#include "model/LineLayout.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xthost::model {
namespace {

// One story laid out box after box.
class Flow {
 public:
  // Font sizes are kept per style run, not per character: a story of many
  // megabytes would otherwise cost four bytes a character for each layout.
  Flow(const Project& project, const Story& story) : project_(project), story_(story), text_(story.Text()) {
    const std::vector<StyleRun>& runs = story.StyleRuns();
    sizes_.reserve(runs.size());
    runEnds_.reserve(runs.size());
    std::int64_t end = 0;
    for (const StyleRun& run : runs) {
      sizes_.push_back(project.charFormats.Has(run.format) ? project.charFormats.At(run.format).size : 0);
      runEnds_.push_back(end += run.length);
    }
  }

  BoxLines LayOut(const Item& box, bool last) {
    BoxLines laid{box.id, position_, {}};
    const Fixed width = box.bounds.right - box.bounds.left;
    const Fixed innerBottom = box.bounds.bottom - box.bounds.top - box.inset;
    Fixed y = box.inset;
    const auto length = static_cast<std::int32_t>(text_.size());
    while (position_ < length) {
      const ParaFormat& format = Format();
      const bool start = position_ == 0 || text_[static_cast<std::size_t>(position_) - 1] == 13;
      LaidLine line;
      line.start = position_;
      line.paragraph = paragraph_;
      line.paragraphStart = start;
      line.left = box.inset + format.leftIndent + (start ? format.firstIndent : 0);
      const Fixed right = width - box.inset - format.rightIndent;
      const std::int32_t end = Wrap(line.start, std::max<std::int64_t>(0, std::int64_t{right} - line.left));
      line.length = end - line.start;
      Measure(line);
      const Fixed top = y + (start && !laid.lines.empty() ? format.spaceBefore : 0);
      line.placed = placing_ && std::int64_t{top} + line.height <= innerBottom;
      if (!line.placed && !last) break;  // the next box takes it
      if (!line.placed) placing_ = false;
      line.top = top;
      y = top + line.height + (line.paragraphEnd ? format.spaceAfter : 0);
      laid.lines.push_back(line);
      position_ = end;
      if (line.paragraphEnd) ++paragraph_;
    }
    return laid;
  }

 private:
  const ParaFormat& Format() const {
    static const ParaFormat kPlain;
    const auto& paragraphs = story_.Paragraphs();
    const std::uint16_t index = static_cast<std::size_t>(paragraph_) < paragraphs.size() ? paragraphs[paragraph_] : 0;
    return project_.paraFormats.Has(index) ? project_.paraFormats.At(index) : kPlain;
  }

  // The font size of the character at `at` (0 past the style runs). The
  // layout reads characters near the last one read, so the run is found by
  // stepping from the last run found.
  Fixed SizeAt(std::int32_t at) const {
    while (run_ > 0 && at < runEnds_[run_ - 1]) --run_;
    while (run_ < runEnds_.size() && at >= runEnds_[run_]) ++run_;
    return run_ < runEnds_.size() ? sizes_[run_] : 0;
  }
  Fixed Advance(std::int32_t at) const { return SizeAt(at) / 2; }

  // Where the line from `start` ends within `room`.
  std::int32_t Wrap(std::int32_t start, std::int64_t room) const {
    const auto length = static_cast<std::int32_t>(text_.size());
    std::int64_t used = 0;
    std::int32_t afterSpace = -1;
    for (std::int32_t at = start; at < length; ++at) {
      const char16_t c = text_[static_cast<std::size_t>(at)];
      if (IsLineBreak(c)) return at + 1;
      if (at > start && used + Advance(at) > room) {
        if (c == u' ') return at + 1;
        return afterSpace > start ? afterSpace : at;
      }
      used += Advance(at);
      if (c == u' ') afterSpace = at + 1;
    }
    return length;
  }

  void Measure(LaidLine& line) const {
    std::int32_t inked = line.start + line.length;
    for (std::int32_t at = line.start; at < line.start + line.length; ++at) {
      line.size = std::max(line.size, SizeAt(at));
    }
    const char16_t last = line.length > 0 ? text_[static_cast<std::size_t>(inked) - 1] : 0;
    line.paragraphEnd = last == 13;
    if (IsLineBreak(last)) --inked;
    while (inked > line.start && text_[static_cast<std::size_t>(inked) - 1] == u' ') --inked;
    std::int64_t extent = 0;
    for (std::int32_t at = line.start; at < inked; ++at) extent += Advance(at);
    line.right = static_cast<Fixed>(line.left + extent);
    const Fixed automatic = static_cast<Fixed>(std::int64_t{line.size} * 6 / 5);
    line.height = std::max(Format().leading, automatic);
  }

  const Project& project_;
  const Story& story_;
  const std::u16string& text_;
  std::vector<Fixed> sizes_;           // by style run
  std::vector<std::int64_t> runEnds_;  // where each style run ends
  mutable std::size_t run_ = 0;        // the run the last size came from
  std::int32_t position_ = 0;
  std::int32_t paragraph_ = 0;
  bool placing_ = true;
};

}  // namespace

std::unordered_map<std::int32_t, std::int32_t> PreviousBoxes(const Project& project) {
  std::unordered_map<std::int32_t, std::int32_t> previous;
  for (const auto& [id, item] : project.items) {
    // A damaged project could name one box as the next of two; the first
    // in id order counts, as a search in id order finds it.
    if (item.IsTextBox() && item.next != 0) previous.emplace(item.next, id);
  }
  return previous;
}

std::vector<std::int32_t> ChainOf(const Project& project, std::int32_t box,
                                  const std::unordered_map<std::int32_t, std::int32_t>& previous) {
  std::unordered_set<std::int32_t> seen{box};
  std::int32_t first = box;
  for (auto before = previous.find(first); before != previous.end(); before = previous.find(first)) {
    if (!seen.insert(before->second).second) break;
    first = before->second;
  }
  std::vector<std::int32_t> chain;
  seen.clear();
  for (std::int32_t at = first; at != 0 && seen.insert(at).second;) {
    const Item* const item = project.FindItem(at);
    if (!item || !item->IsTextBox()) break;
    chain.push_back(at);
    at = item->next;
  }
  return chain;
}

std::vector<BoxLines> LayOutChain(const Project& project, std::int32_t box) {
  const Item* const item = project.FindItem(box);
  if (!item || !item->IsTextBox()) return {};
  return LayOutChain(project, ChainOf(project, box, PreviousBoxes(project)));
}

std::vector<BoxLines> LayOutChain(const Project& project, const std::vector<std::int32_t>& chain) {
  if (chain.empty()) return {};
  const Item* const item = project.FindItem(chain.front());
  if (!item || !item->IsTextBox()) return {};
  const Story* const story = project.FindStory(item->story);
  if (!story) return {};
  Flow flow(project, *story);
  std::vector<BoxLines> boxes;
  boxes.reserve(chain.size());
  for (std::size_t k = 0; k < chain.size(); ++k) {
    boxes.push_back(flow.LayOut(*project.FindItem(chain[k]), k + 1 == chain.size()));
  }
  return boxes;
}

BoxLines LayOutBox(const Project& project, std::int32_t box) {
  for (BoxLines& lines : LayOutChain(project, box)) {
    if (lines.box == box) return std::move(lines);
  }
  return {box, 0, {}};
}

}  // namespace xthost::model
