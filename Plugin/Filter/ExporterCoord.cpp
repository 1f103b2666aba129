/*
 * Writes one coord line for each paragraph of each numbered story. Run walks the stories, and
 * ExportStory splits each story's runs into paragraphs at carriage returns and takes each
 * paragraph's id. WriteCoords turns the paragraph's placed lines into page, angle, position and
 * size attributes. Placed lines come from LinesOf, which keeps one story's lines until the box or
 * the text change counter changes. WriteCoords reads the walked story through mStory, so
 * ExportStory sets it first, and a paragraph without placed lines repeats the values last written,
 * which are kept in mCoordinates.
 */
#include "Filter/ExporterCoord.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Mixer/HostQueries.h"
#include "QAPI/HostCall.h"
#include "QAPI/TextChangeCounter.h"
#include "xtapi/text.h"

namespace {

constexpr char16_t kParagraphEnd = 13;
// The turn of a box and half of it, as the coordinates have always used.
constexpr double kRadiansPerDegree = 0.01745;
constexpr double kHalfTurnFactor = 0.5 * 0.017453292;

// Host values are 16.16 fixed point: 98304 (0x18000) gives 1.5 points.
double Points(std::int32_t fixed) { return fixed / 65536.0; }
// Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2.
std::int32_t Whole(double points) { return static_cast<std::int32_t>(std::trunc(points)); }

}  // namespace

ExporterCoord::ExporterCoord(Ref<QuarkDoc> project, std::ostream* out, ParagraphIds* ids)
    : Exporter(std::move(project), Ref<DN_KVL::Export::IDoc>(), ids), mOut(out) {}

ExporterCoord::~ExporterCoord() = default;

// The constructor is private, so this is the way to get an exporter; a failed allocation gives
// null instead of throwing.
std::unique_ptr<ExporterCoord> ExporterCoord::Create(Ref<QuarkDoc> project, std::ostream* out,
                                                     ParagraphIds* ids) {
  try {
    return std::unique_ptr<ExporterCoord>(new ExporterCoord(std::move(project), out, ids));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ExporterCoord::Run() {
  ForEachStory([this](std::int32_t number, std::int32_t box) { ExportStory(number, box); });
}

void ExporterCoord::ExportStory(std::int32_t number, std::int32_t box) {
  StoryText story(box);
  // mStory points at this local and is cleared before returning, so WriteCoords is not left
  // reading a story that has gone out of scope.
  mStory = &story;
  std::int16_t masterIndex = 0;
  // The master index is looked up only for a box on a master page while the mapper is on the
  // masters; otherwise 0 stands for a document page.
  if (HostIsOnMasterPage(box) && mMapper.mOnMasterPage) masterIndex = StoryPageOfIndex(mMapper, number);

  const std::u16string text = ReadWideText(story);
  bool open = false;
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t id = -1;
  // Writes the open paragraph [first, last) and resets, so the next run opens a new paragraph
  // whose id is -1 until an id run is met.
  const auto finish = [&] {
    *mOut << "<coord><p";
    WriteCoords(box, masterIndex, id, first, last, true);
    *mOut << "/></coord>\r\n";
    mOut->flush();
    open = false;
    id = -1;
  };
  StoryText::RunCursor cursor;
  for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
    if (!open) {
      open = true;
      first = cursor.position;
    }
    const auto kind = static_cast<std::uint32_t>(cursor.Current());
    const std::uint32_t opcode = RunOpcode(story, cursor, kind);
    const std::int32_t end = cursor.RunEnd();
    if (kind == xtapi::kRunFlagObject && opcode == xtapi::kAnchoredItemOpcode) {
      CheckAnchor(story, cursor, box);
    } else if (opcode == xtapi::kParagraphIdOpcode) {
      // Every paragraph names its own id, seen before or not.
      TakeParagraphId(story, cursor.position, id);
    }
    last = end;
    // The bound check keeps the test inside the text read; a run whose last character is a
    // carriage return (13) ends its paragraph.
    if (end > 0 && end <= static_cast<std::int32_t>(text.size()) &&
        text[static_cast<std::size_t>(end) - 1] == kParagraphEnd) {
      finish();
    }
  }
  // A last paragraph with no closing break is still written.
  if (open) finish();
  mStory = nullptr;
}

const std::vector<ChainLine>& ExporterCoord::LinesOf(std::int32_t box) {
  const std::uint32_t stamp = TextChangeCounter::Value();
  // Lines are read again only when another box is asked for or the host text has changed since the
  // last read; a new read also sets the line cursor back to 0.
  if (box == mLinesBox && stamp == mLinesStamp) return mLines;
  mLinesBox = box;
  mLinesStamp = stamp;
  mLineCursor = 0;
  // A paragraph that begins in a later box of the chain stands on that
  // box's page.
  mLines = PlacedChainLines(box);
  return mLines;
}

void ExporterCoord::WriteAttr(const char* name, std::int32_t value) { *mOut << ' ' << name << "=\"" << value << '"'; }

void ExporterCoord::WriteCoords(std::int32_t box, std::int16_t masterPageIndex, std::int32_t id, std::int32_t first,
                                std::int32_t end, bool) {
  const std::span<const ChainLine> lines = ParagraphLines(LinesOf(box), mLineCursor, first, end);
  const bool found = !lines.empty();
  const std::int32_t shownIn = found ? lines.front().box : box;

  const BoxOnPage place = LocateBox(shownIn, masterPageIndex);
  double degrees = Points(place.angle);
  // Angles are brought into [0, 360): -90 becomes 270.
  if (degrees < 0) degrees += 360;
  const std::int32_t wholeDegrees = Whole(degrees);
  std::int32_t page = place.page;
  // On a master page the page number is lowered by 3 plus the master spread count: with 2 master
  // spreads, host page 7 becomes 2.
  if (masterPageIndex != 0) page -= 3 + mMapper.mMasterSpreadCount;
  WriteAttr("uid", id);
  WriteAttr("page", page);

  // The box's top-left corner on its page; a turned box turns about its
  // centre, and its corner with it.
  double cornerX = Points(place.left) - Points(place.pageBounds.left);
  double cornerY = Points(place.top) - Points(place.pageBounds.top);
  if (wholeDegrees != 0) {
    const double turn = degrees * kRadiansPerDegree;
    const double halfWidth = (Points(place.right) - Points(place.left)) / 2;
    const double halfHeight = (Points(place.bottom) - Points(place.top)) / 2;
    const double centreX = cornerX + halfWidth;
    const double centreY = cornerY + halfHeight;
    // The corner turns about the centre: at 90 degrees, cos 0 and sin 1 give cornerX = centreX -
    // halfHeight and cornerY = centreY + halfWidth.
    cornerX = centreX - halfWidth * std::cos(turn) - halfHeight * std::sin(turn);
    cornerY = centreY + halfWidth * std::sin(turn) - halfHeight * std::cos(turn);
    WriteAttr("angle", wholeDegrees);
  }
  const std::int32_t offsetX = Whole(cornerX);
  const std::int32_t offsetY = Whole(cornerY);

  // With no placed lines for the paragraph, the previous paragraph's position and size are written
  // again.
  if (!found) {
    WriteAttr("x_pos", mCoordinates[1]);
    WriteAttr("y_pos", mCoordinates[2]);
    WriteAttr("width", mCoordinates[3]);
    WriteAttr("height", mCoordinates[4]);
    return;
  }

  std::int32_t leading = 0;
  std::int32_t fontSize = 0;
  if (mStory) {
    mStory->RefreshIfStale();
    qapi::HostCall<xtapi::ltye::GetParagraphAttribute>(mStory->story, first, end, xtapi::kParaLeading, &leading);
    qapi::HostCall<xtapi::ltye::GetCharacterAttribute>(mStory->story, first, end, xtapi::kCharFontSize, &fontSize);
  }
  const xtapi::XTLineRecord& firstLine = lines.front().record;
  const double h = Points(firstLine.top);
  double dx = 0;
  double dy = 0;
  if (wholeDegrees != 0) {
    // a is half the angle in radians, so dy = h(1 - cos angle) and dx = h sin angle; at 90 degrees
    // both equal h, so y is the corner's y and x lies h to its right.
    const double a = degrees * kHalfTurnFactor;
    dy = 2 * h * std::sin(a) * std::sin(a);
    dx = 2 * h * std::sin(a) * std::cos(a);
  }
  const std::int32_t y = Whole(offsetY + h - dy);
  const std::int32_t x = Whole(offsetX + Points(firstLine.left) + dx);

  const std::int32_t boxWidth = std::abs(Whole(Points(place.right) - Points(place.left)));
  std::int32_t width = 0;
  double height = 0;
  for (const ChainLine& chainLine : lines) {
    const xtapi::XTLineRecord& line = chainLine.record;
    width = std::max(width, std::abs(Whole(Points(line.right) - Points(line.left))));
    // Each line counts at least the leading: two lines of height 10 with leading 12 give 24.
    height += std::max(std::abs(Points(line.height)), std::abs(Points(leading)));
  }
  width = std::min(width, boxWidth);
  // A line the host gave no height still shows its text.
  if (std::lround(height) != 0 && height < Points(fontSize)) height = Points(fontSize);
  const std::int32_t wholeHeight = std::abs(Whole(height));

  WriteAttr("y_pos", y);
  WriteAttr("x_pos", x);
  WriteAttr("width", width);
  WriteAttr("height", wholeHeight);
  mCoordinates[1] = x;
  mCoordinates[2] = y;
  mCoordinates[3] = width;
  mCoordinates[4] = wholeHeight;
}
