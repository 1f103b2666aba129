/*
 * Builds per-box records from the host's query answers and page information, and classifies boxes
 * against two process-wide registries: master boxes keyed by box reference, each with the layout
 * boxes copied from it, and automatic text boxes. ClassifyBox looks a box up as a master first and
 * only then as a listed copy. Every classification is traced through LogTrace, whose detail
 * depends on the master-page log mode.
 */
#include "Mixer/BoxModel.h"

#include <cstring>
#include <ostream>

#include "Mixer/ApiFailureTrace.h"
#include "Mixer/HostQueries.h"
#include "Mixer/HostText.h"
#include "Mixer/ProjectOps.h"
#include "Mixer/StoryOps.h"
#include "PluginOptions.h"
#include "QAPI/HostCall.h"
#include "ReportLog.h"
#include "xtapi/pages.h"
#include "xtapi/strings.h"

MasterBoxMap gMasterBoxes;
std::map<std::int32_t, ct_Box> gAutotextBoxes;

namespace {

// Places of the failure traces of this file.
constexpr int kPageInfoLine = 214;
constexpr int kMasterNameLine = 262;

int TraceLevel() {
  static const int level = GlobalPluginOptions().GetMasterPageLogMode();
  return level;
}

const std::string& StorySeparator() {
  // Built on first use: a line of 80 '~' between newlines, which frames the story text in level-5
  // traces.
  static const std::string separator = "\n" + std::string(80, '~') + "\n";
  return separator;
}

}  // namespace

ct_Box::ct_Box(std::int32_t reference, bool master) : box(reference), isMaster(master) {
  // The query bits are taken even for box 0. The page information stays all zero when the box is 0
  // or the host query fails, so Spread and PageIndex then answer 0.
  flags = BoxQueryAnswers(box);
  if (box == 0) return;
  xtapi::XTPageInfo info{};
  if (qapi::HostCall<xtapi::xpgl::GetPageInfoOfBox>(box, 0, &info) != xtapi::kNoError) {
    ApiFailureTrace(ApiFailureKind::ReturnEmpty, ApiFailureTitle("Mixer", kPageInfoLine, "ct_Box::ct_Box"));
    return;
  }
  std::memcpy(pageInfo.data(), &info, pageInfo.size());
}

std::int16_t ct_Box::Spread() const {
  std::int16_t spread = 0;
  std::memcpy(&spread, pageInfo.data(), sizeof spread);
  return spread;
}

std::int16_t ct_Box::PageIndex() const {
  std::int16_t index = 0;
  std::memcpy(&index, pageInfo.data() + 4, sizeof index);
  return index;
}

ct_MBox::ct_MBox(std::int32_t reference, std::uint16_t number) : ct_Box(reference, true), masterPageNumber(number) {
  // Records made from box-copy notifications carry number 0 and get the placeholder name without
  // asking the host.
  if (box == 0 || masterPageNumber == 0) {
    name = "<INVALID>";
    return;
  }
  std::uint32_t hostName = 0;
  if (qapi::HostCall<xtapi::xpgl::GetMasterSpreadName>(GetDocRef(), Spread(), &hostName) != xtapi::kNoError) {
    ApiFailureTrace(ApiFailureKind::CheckOnly, ApiFailureTitle("Mixer", kMasterNameLine, "ct_MBox::ct_MBox"));
  }
  std::uint8_t converted = 0;
  std::string text;
  hostStringToStd(hostName, text, &converted);
  name = converted ? text : "<ERROR>";
  // The host string is disposed of after conversion, whatever the name query answered.
  qapi::HostCall<xtapi::hstr::DisposeHostString>(hostName);
}

const char* BoxClassText(BoxClass boxClass) {
  switch (boxClass) {
    case BoxClass::Layout:
      return "Layout box (NOT linked to any master)";
    case BoxClass::LinkedLayout:
      return "Layout box linked to master (NOT autotext)";
    case BoxClass::LinkedAutotext:
      return "Autotext box linked to master";
    case BoxClass::UnusedMaster:
      return "Masterpage box (NOT used)";
    case BoxClass::UsedMaster:
      return "Masterpage box (used)";
  }
  return "";
}

MasterBoxMap::iterator FindMasterOfLinkedBox(std::int32_t box) {
  for (auto entry = gMasterBoxes.begin(); entry != gMasterBoxes.end(); ++entry) {
    if (entry->second.linkedBoxes.count(box)) return entry;
  }
  return gMasterBoxes.end();
}

BoxClass ClassifyBox(const ct_Box& box, std::uint16_t* masterPageNumber) {
  BoxClass boxClass = BoxClass::Layout;
  // Master membership is tested first, so a box that is both a master key and a listed copy is
  // classed as a master. For example, a master with an empty copy map gives UnusedMaster and
  // writes its page number.
  if (const auto master = gMasterBoxes.find(box.box); master != gMasterBoxes.end()) {
    if (masterPageNumber) *masterPageNumber = master->second.masterPageNumber;
    boxClass = master->second.linkedBoxes.empty() ? BoxClass::UnusedMaster : BoxClass::UsedMaster;
  } else if (FindMasterOfLinkedBox(box.box) != gMasterBoxes.end()) {
    boxClass = gAutotextBoxes.count(box.box) ? BoxClass::LinkedAutotext : BoxClass::LinkedLayout;
  }
  // Number -1 keeps the trace to the class text and the box.
  LogTrace(box, BoxClassText(boxClass), -1);
  return boxClass;
}

void LogTrace(const ct_Box& box, const std::string& text, int number) {
  const int level = TraceLevel();
  if (level < 4) return;
  std::ostream& log = ReportLog();
  log << '\n';
  log.flush();
  log << text;
  if (number >= 0) log << ' ' << number;
  // The stream is put back to decimal so later numbers written to the shared log are not printed
  // in hexadecimal.
  log << ": " << std::hex << box.box << std::dec;
  if (level >= 5) log << StorySeparator() << StoryTextOrEmptyMark(box.box) << StorySeparator();
  log.flush();
}
