// Probe commands of the layout analysis, the working boxes, the story walker
// and the output callback. One analysis lives between commands, so that a
// test can analyse a layout, look at what it numbered and export stories
// through the walker, the way the export will.
#include <memory>
#include <string>
#include <vector>

#include "Filter/Attrib_DN.h"
#include "Filter/DurnoBox.h"
#include "Filter/Filter_DN.h"
#include "Filter/Mapper.h"
#include "Filter/StoryWalker.h"
#include "QAPI/HostCall.h"
#include "QAPI/QFontList.h"
#include "QAPI/QStory.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "engine_probe.h"
#include "xtapi/text.h"

namespace engine_probe {
namespace {

std::unique_ptr<Mapper>& Analysis() {
  static std::unique_ptr<Mapper> mapper;
  return mapper;
}

Mapper& CurrentAnalysis() {
  if (!Analysis()) Analysis() = std::make_unique<Mapper>();
  return *Analysis();
}

// "<result> | <box of story 0> <box of story 1> ... | <number>:<master
// spread> ... | <master page>:<used master items> | <anchored items kept>".
std::string Describe(Mapper& mapper, std::int32_t result) {
  std::string text = std::to_string(result) + " |";
  for (std::int32_t n = 0; n < result; ++n) text += " " + std::to_string(mapper.FindBox(n));
  text += " |";
  for (const auto& [number, spread] : mapper.mStoryMasterSpread) {
    text += " " + std::to_string(number) + ":" + std::to_string(spread);
  }
  text += " |";
  for (const auto& [page, bounds] : mapper.mUsedMasterItems) text += " " + std::to_string(page);
  text += " |";
  for (const std::int32_t item : mapper.mAnchoredItems) text += " " + std::to_string(item);
  return text;
}

std::u16string WideText(const StoryText& story) {
  std::u16string text(static_cast<std::size_t>(story.length), u'\0');
  if (story.length > 0) qapi::HostCall<xtapi::xtyg::ReadText>(story.story, 0, story.length, text.data());
  return text;
}

// The stories of the boxes into a new container at `path`, run by run as
// the export driver hands them to the walker: a container paragraph per
// host paragraph, its runs by the run's opcode, then its place.
void ExportStories(const std::vector<std::int32_t>& boxes, const std::string& path, Mapper& mapper) {
  Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook(path.c_str());
  Ref<DN_KVL::Export::IDoc> doc = book->CreateDoc(0);
  const auto fonts = std::make_shared<const QFontList>();
  ParagraphPlacement placement;
  for (const std::int32_t box : boxes) {
    StoryText story(box);
    const std::u16string text = WideText(story);
    Ref<DN_KVL::Export::IStory> container = doc->CreateStory(0);
    std::int32_t number = -1;
    GetStoryIndex(box, number);
    const std::int16_t masterIndex = StoryPageOfIndex(mapper, number);
    WriteLayerAttrs(box, container, false, false);
    placement.WriteParagraphAttrs(box, &story, *container, 0, 0, masterIndex, false, mapper);
    Ref<DN_KVL::Export::IPara> para;
    std::int32_t paragraph = 0;
    std::int32_t first = 0;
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
      const std::int32_t kind = cursor.Current();
      std::uint32_t opcode = static_cast<std::uint32_t>(kind);
      if (kind == 1) {
        std::uint32_t textRef = 0;
        qapi::HostCall<xtapi::xtyg::GetTextRef>(story.story, &textRef);
        qapi::HostCall<xtapi::xtyg::GetRunOpcode>(story.story, cursor.position, textRef, &opcode);
      }
      Attribs attribs(cursor, fonts, true, mapper.PrivateId(cursor.CurrentChar()));
      const std::int32_t end = cursor.RunEnd();
      if (opcode == 0) {
        ExportTextRun(para, cursor, attribs);
      } else if (opcode == 1) {
        WriteAnchoredObject(para, cursor, mapper);
      } else if (opcode >= 5 && opcode <= 7) {
        WritePageNumberRun(para, cursor, attribs);
      } else if (opcode != xtapi::kParagraphIdOpcode) {
        WriteRefPoints(para, cursor, attribs, mapper);
      }
      if (end > 0 && end <= static_cast<std::int32_t>(text.size()) && text[static_cast<std::size_t>(end) - 1] == 13) {
        finish(end);
      }
    }
    if (para) finish(story.length);
  }
  doc.Reset();
  book->Close();
}

}  // namespace

std::optional<std::string> RunAnalysisCommand(const std::string& command, std::istringstream& in) {
  if (command == "analyse") {
    Analysis() = std::make_unique<Mapper>();
    const std::int32_t result = Analysis()->Analyse();
    return Describe(*Analysis(), result);
  }
  if (command == "connect") {
    Analysis() = std::make_unique<Mapper>();
    const bool connected = Analysis()->Connect();
    return std::string(connected ? "connected " : "refused ") + Describe(*Analysis(), Analysis()->mResult);
  }
  if (command == "uninstall") {
    CurrentAnalysis().UnInstall();
    return "ok";
  }
  if (command == "private") {
    std::int32_t value = 0;
    in >> value;
    return std::to_string(CurrentAnalysis().PrivateId(static_cast<std::uint16_t>(value)));
  }
  if (command == "working") {
    const DurnoBox* const box = CurrentAnalysis().mPrivateBox.get();
    if (!box) return "none";
    std::string text = "box=" + std::to_string(box->Box()) + " units=" + std::to_string(box->UnitsPerSample());
    if (const auto* exp = dynamic_cast<const DurnoBoxExp*>(box)) {
      text += " export first=" + std::to_string(exp->FirstBox()) + " samples=" + std::to_string(exp->SampleCount());
    } else if (const auto* imp = dynamic_cast<const DurnoBoxImp*>(box)) {
      text += " import samples=" + std::to_string(imp->SampleCount());
    }
    return text;
  }
  if (command == "copy-probe") {
    std::int32_t sample = 0;
    std::int32_t box = 0;
    std::int32_t position = 0;
    in >> sample >> box >> position;
    DurnoBox* const working = CurrentAnalysis().mPrivateBox.get();
    return working ? std::to_string(working->CopyProbe(sample, box, position)) : "none";
  }
  if (command == "export-stories") {
    std::string path;
    in >> path;
    std::vector<std::int32_t> boxes;
    for (std::int32_t box = 0; in >> box;) boxes.push_back(box);
    ExportStories(boxes, path, CurrentAnalysis());
    return "ok";
  }
  if (command == "pdf-conversion") {
    // Whether a PDF conversion runs, and the source it converts.
    std::int32_t active = 0;
    std::string source;
    in >> active >> source;
    PdfCreationActive() = active != 0;
    return std::to_string(SetConversionFile(CurrentConversion().source, source));
  }
  return std::nullopt;
}

}  // namespace engine_probe
