/*
 * Exports the stories of the given boxes into a new container book at `path`, with one container
 * story per box. Each story's text is walked run by run. A paragraph is opened at the first run
 * after a break, and each run is written according to its opcode. A run whose last unit is a
 * carriage return closes the paragraph and writes that paragraph's attributes. The document
 * reference is released before the book is closed.
 */
#include "walk_stories.h"

#include <memory>

#include "Filter/Attrib_DN.h"
#include "Filter/Exporter.h"
#include "Filter/Filter_DN.h"
#include "Filter/Mapper.h"
#include "Filter/StoryWalker.h"
#include "QAPI/QFontList.h"
#include "QAPI/QStory.h"
#include "xtapi/text.h"

namespace testing_support {

void WalkStories(const std::vector<std::int32_t>& boxes, const std::string& path, Mapper& mapper) {
  Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook(path.c_str());
  Ref<DN_KVL::Export::IDoc> doc = book->CreateDoc(0);
  // One default-built font list, shared by the Attribs of every run in every box.
  const auto fonts = std::make_shared<const QFontList>();
  ParagraphPlacement placement;
  for (const std::int32_t box : boxes) {
    StoryText story(box);
    const std::u16string text = ReadWideText(story);
    Ref<DN_KVL::Export::IStory> container = doc->CreateStory(0);
    std::int32_t number = -1;
    GetStoryIndex(box, number);
    const std::int16_t masterIndex = StoryPageOfIndex(mapper, number);
    // Story-level attributes go to the container story once, with the last flag false. Each
    // paragraph later gets the same call with true and its own range.
    WriteLayerAttrs(box, container, false, false);
    placement.WriteParagraphAttrs(box, &story, *container, 0, 0, masterIndex, false, mapper);
    Ref<DN_KVL::Export::IPara> para;
    std::int32_t paragraph = 0;
    std::int32_t first = 0;
    // Writes the open paragraph's attributes from `first` to `end`. It then clears `para`, so the
    // next run opens a new paragraph, and advances the index passed to CreatePara.
    const auto finish = [&](std::int32_t end) {
      placement.WriteParagraphAttrs(box, &story, *para, first, end, masterIndex, true, mapper);
      para.Reset();
      ++paragraph;
    };
    StoryText::RunCursor cursor;
    for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
      if (!para) {
        para = container->CreatePara(paragraph, -1);
        first = cursor.position;
      }
      const std::uint32_t opcode = RunOpcode(story, cursor, static_cast<std::uint32_t>(cursor.Current()));
      Attribs attribs(cursor, fonts, true, mapper.PrivateId(cursor.CurrentChar()));
      const std::int32_t end = cursor.RunEnd();
      if (opcode == xtapi::kRunFlagText) {
        ExportTextRun(para, cursor, attribs);
      } else if (opcode == xtapi::kAnchoredItemOpcode) {
        WriteAnchoredObject(para, cursor, mapper);
      } else if (opcode >= xtapi::kRunFlagPageLast && opcode <= xtapi::kRunFlagPageNext) {
        WritePageNumberRun(para, cursor, attribs);
      } else if (opcode != xtapi::kParagraphIdOpcode) {
        WriteRefPoints(para, cursor, attribs, mapper);
      }
      // The bounds check keeps the index in range: an `end` of 0, or one past the text, never
      // closes a paragraph. Unit 13 is a carriage return.
      if (end > 0 && end <= static_cast<std::int32_t>(text.size()) && text[static_cast<std::size_t>(end) - 1] == 13) {
        finish(end);
      }
    }
    // A last paragraph with no closing return is finished at the story's length.
    if (para) finish(story.length);
  }
  doc.Reset();
  book->Close();
}

}  // namespace testing_support
