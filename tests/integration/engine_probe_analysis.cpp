// Probe commands of the layout analysis, the working boxes, the story walker,
// the output callback and the PDF output-style files. One analysis lives between commands, so that a
// test can analyse a layout, look at what it numbered and export stories
// through the walker, the way the export will.
#include <memory>
#include <string>
#include <vector>

#include "Filter/DurnoBox.h"
#include "Filter/Mapper.h"
#include "Mixer/PdfStyleFiles.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "engine_probe.h"
#include "walk_stories.h"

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
    testing_support::WalkStories(boxes, path, CurrentAnalysis());
    return "ok";
  }
  if (command == "pdf-conversion") {
    // Whether a PDF conversion runs, and the target it makes.
    std::int32_t active = 0;
    std::string target;
    in >> active >> target;
    PdfCreationActive() = active != 0;
    return std::to_string(SetConversionFile(CurrentConversion().target, target));
  }
  if (command == "write-pdf-style") {
    std::int32_t index = 0;
    in >> index;
    return WritePdfStyle(index) ? "written" : "refused";
  }
  return std::nullopt;
}

}  // namespace engine_probe
