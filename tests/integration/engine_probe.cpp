// The plug-in with entries into its box model, master pages, box bounds and
// frame growth, which no menu reaches yet, so that tests drive them through
// the loaded library exactly as the export and import will.
#include <map>
#include <memory>

#include "Filter/FrameResize.h"
#include "Filter/Mapper.h"
#include "Mixer/BoxBounds.h"
#include "Mixer/BoxModel.h"
#include "Mixer/MasterPages.h"
#include "Mixer/StoryOps.h"

#define PROBE extern "C" __attribute__((visibility("default")))

namespace {

Mapper& TheMapper() {
  static Mapper mapper;
  return mapper;
}

// What the first step of a temporary enlargement keeps for the second.
struct Enlarged {
  std::int32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  std::uint32_t savedField = 0;
  HostShape savedShape;
};
std::map<std::int32_t, std::unique_ptr<Enlarged>>& Enlargements() {
  static std::map<std::int32_t, std::unique_ptr<Enlarged>> enlarged;
  return enlarged;
}

}  // namespace

// Tags a box as the first box of story `number`; a box of an unused master
// spread names it.
PROBE void DurnoProbeLinkBox(int box, int number, int masterSpread) {
  if (masterSpread != 0) TheMapper().mStoryMasterSpread[number] = static_cast<std::int16_t>(masterSpread);
  TheMapper().LinkBox(box, number);
  TheMapper().mResult = std::max(TheMapper().mResult, number + 1);
}

PROBE int DurnoProbePrepareMasterPages() { return PrepareMasterPages(TheMapper()); }

PROBE int DurnoProbeClassify(int box, int* masterPage) {
  std::uint16_t number = 0xFFFF;
  const BoxClass boxClass = ClassifyBox(ct_Box(box, false), &number);
  *masterPage = static_cast<std::int16_t>(number);
  return static_cast<int>(boxClass);
}

PROBE void DurnoProbeTrace(int box, const char* text, int number) { LogTrace(ct_Box(box, false), text, number); }

// Makes the box current and grows it when its text overflows; whether it
// overflowed.
PROBE int DurnoProbeGrow(int box, int paragraphIndex) {
  SetCurrentBox(box);
  if (!GetBoxBounds()) return 0;
  ResizeFrames(paragraphIndex);
  return 1;
}

// The first step gives the box the bounds of its page, the second gives it
// back its own; the workaround's result.
PROBE int DurnoProbeEnlarge(int box, int restore) {
  auto& kept = Enlargements()[box];
  if (!restore) {
    kept = std::make_unique<Enlarged>();
    std::int32_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
    GetBoxBounds(box, &kept->c1, &kept->c2, &kept->c3, &kept->c4);
    GetPageBounds(box, &p1, &p2, &p3, &p4);
    return ApplyComplexShapeWorkaround(box, p1, p2, p3, p4, &kept->savedField, &kept->savedShape, false);
  }
  if (!kept) return -1;
  const int result = ApplyComplexShapeWorkaround(box, kept->c1, kept->c2, kept->c3, kept->c4, &kept->savedField,
                                                 &kept->savedShape, true);
  Enlargements().erase(box);
  return result;
}
