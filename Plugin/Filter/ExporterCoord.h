// The paragraph-coordinate export of one layout: for every paragraph of
// every numbered story, one "coord" line with the paragraph's id, its page
// and where its text stands on that page, in whole points. It keeps the
// analysis, the layout kind and index and the paragraph-id bookkeeping of
// the container export, and writes to a narrow text stream instead.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "Filter/Exporter.h"
#include "Filter/StoryWalker.h"
#include "xtapi/lines.h"

class ExporterCoord : public Exporter {
 public:
  // Analyses the current layout; null when memory runs out. Neither the
  // stream nor the id set is owned.
  static std::unique_ptr<ExporterCoord> Create(Ref<QuarkDoc> project, std::ostream* out, ParagraphIds* ids);
  ~ExporterCoord() override;

  // Every numbered story of the layout, in story-number order.
  void Run();
  // One line per paragraph of the story that has at least one run.
  void ExportStory(std::int32_t number, std::int32_t box);
  // The attributes of one paragraph [first, end) of the box's story.
  void WriteCoords(std::int32_t box, std::int16_t masterPageIndex, std::int32_t id, std::int32_t first,
                   std::int32_t end, bool lineFlag);
  // ` name="value"`.
  void WriteAttr(const char* name, std::int32_t value);

 private:
  ExporterCoord(Ref<QuarkDoc> project, std::ostream* out, ParagraphIds* ids);

  // The placed lines of the story through every box of its chain from `box`
  // on (records of lines the host marks as not laid out left out), read once
  // per story and text state; positions are story positions.
  const std::vector<ChainLine>& LinesOf(std::int32_t box);

  std::ostream* mOut;
  StoryText* mStory = nullptr;  // the story being walked
  std::int32_t mLinesBox = 0;
  std::uint32_t mLinesStamp = 0;
  std::vector<ChainLine> mLines;
  std::size_t mLineCursor = 0;
};
