#include "model/PdfWriter.h"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <vector>

#include "model/Geometry.h"
#include "model/LineLayout.h"
#include "model/TextEncoding.h"

namespace xthost::model {
namespace {

constexpr char kSystemFontFolder[] = "/usr/share/fonts/truetype/dejavu";
// The core DejaVu package has upright faces only; italics are drawn slanted.
constexpr double kItalicSlant = 0.21;
// The PDF library's limits of horizontal scaling, in percent.
constexpr double kMinScaling = 10;
constexpr double kMaxScaling = 300;
// A line's baseline stands this far (in units of its largest size) above
// its bottom: room for descenders in the 1.2 x size line height.
constexpr double kDescent = 0.2;

enum class Family : std::uint8_t { Sans, Serif, Mono };

// The PDF library reports every failure through this handler and carries
// on; the first failure is kept and ends the output, nothing longjmps.
struct LibraryErrors {
  bool failed = false;
  HPDF_STATUS error = 0;
  HPDF_STATUS detail = 0;
};

void OnLibraryError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
  auto* const errors = static_cast<LibraryErrors*>(data);
  if (errors->failed) return;
  errors->failed = true;
  errors->error = error;
  errors->detail = detail;
}

std::string Hex(HPDF_STATUS value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return "0x" + text;
}

Family FamilyOf(const std::u16string& fontName) {
  std::string name;
  for (const char16_t c : fontName) name += c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?';
  const auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
  if (has("mono") || has("courier") || has("consol")) return Family::Mono;
  if (has("sans") || has("helvet") || has("arial")) return Family::Sans;
  if (has("serif") || has("times") || has("roman") || has("georgia") || has("garamond")) return Family::Serif;
  return Family::Sans;
}

// Info texts go out as plain ASCII: the library writes them unencoded.
std::string InfoText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  return out;
}

class PdfDoc {
 public:
  PdfDoc() : doc_(HPDF_New(&OnLibraryError, &errors_)) {}
  ~PdfDoc() {
    if (doc_) HPDF_Free(doc_);
  }
  PdfDoc(const PdfDoc&) = delete;
  PdfDoc& operator=(const PdfDoc&) = delete;

  HPDF_Doc Get() const { return doc_; }
  bool Failed() const { return !doc_ || errors_.failed; }
  std::string Error() const {
    if (!doc_) return "the PDF library could not start";
    return "PDF library error " + Hex(errors_.error) + " (detail " + std::to_string(errors_.detail) + ")";
  }
  // Forgets a failure that the caller handles itself (a font that would
  // not load).
  void Forgive() {
    HPDF_ResetError(doc_);
    errors_ = {};
  }

 private:
  LibraryErrors errors_;
  HPDF_Doc doc_;
};

// The fonts of one output, loaded when first used.
class Fonts {
 public:
  Fonts(PdfDoc& doc, std::string folder) : doc_(doc), folder_(std::move(folder)) {
    unicode_ = std::filesystem::exists(folder_ + "/DejaVuSans.ttf");
    if (unicode_) {
      HPDF_UseUTFEncodings(doc_.Get());
      if (doc_.Failed()) {
        doc_.Forgive();
        unicode_ = false;
      }
    }
  }

  // The text as the font's encoding wants it.
  std::string Encode(std::u16string_view text) const {
    return unicode_ ? Utf16ToUtf8Lossy(text) : Utf16ToWindows1252(text);
  }

  HPDF_Font Get(Family family, bool bold) {
    const std::size_t key = static_cast<std::size_t>(family) * 2 + (bold ? 1 : 0);
    if (!loaded_[key]) {
      loaded_[key] = unicode_ ? LoadTrueType(family, bold) : nullptr;
      if (!loaded_[key]) loaded_[key] = HPDF_GetFont(doc_.Get(), Standard(family, bold), "WinAnsiEncoding");
    }
    return loaded_[key];
  }

 private:
  HPDF_Font LoadTrueType(Family family, bool bold) {
    static constexpr const char* kFiles[3][2] = {{"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
                                                 {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"},
                                                 {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}};
    std::string file = folder_ + "/" + kFiles[static_cast<int>(family)][bold ? 1 : 0];
    if (!std::filesystem::exists(file)) file = folder_ + "/DejaVuSans.ttf";
    const char* const name = HPDF_LoadTTFontFromFile(doc_.Get(), file.c_str(), HPDF_TRUE);
    HPDF_Font font = name ? HPDF_GetFont(doc_.Get(), name, "UTF-8") : nullptr;
    if (!font || doc_.Failed()) {
      doc_.Forgive();
      font = nullptr;
    }
    return font;
  }

  static const char* Standard(Family family, bool bold) {
    switch (family) {
      case Family::Serif:
        return bold ? "Times-Bold" : "Times-Roman";
      case Family::Mono:
        return bold ? "Courier-Bold" : "Courier";
      case Family::Sans:
        break;
    }
    return bold ? "Helvetica-Bold" : "Helvetica";
  }

  PdfDoc& doc_;
  std::string folder_;
  bool unicode_ = false;
  std::array<HPDF_Font, 6> loaded_{};
};

// The laid-out lines of every text box, made a chain at a time when one of
// its boxes is first drawn.
class ChainLines {
 public:
  explicit ChainLines(const Project& project) : project_(project) {
    for (const auto& [id, item] : project.items) {
      if (item.IsTextBox() && item.next != 0) previous_[item.next] = id;
    }
  }

  const BoxLines* Of(std::int32_t box) {
    if (const auto found = lines_.find(box); found != lines_.end()) return &found->second;
    // Walk back to the chain's first box; a chain never holds more boxes
    // than the project has items, which also ends a walk round a loop.
    std::int32_t first = box;
    for (std::size_t steps = 0; steps <= project_.items.size(); ++steps) {
      const auto before = previous_.find(first);
      if (before == previous_.end() || before->second == box) break;
      first = before->second;
    }
    for (BoxLines& lines : LayOutChain(project_, first)) lines_[lines.box] = std::move(lines);
    const auto found = lines_.find(box);
    if (found != lines_.end()) return &found->second;
    lines_[box] = BoxLines{box, 0, {}};
    return &lines_[box];
  }

 private:
  const Project& project_;
  std::unordered_map<std::int32_t, std::int32_t> previous_;
  std::unordered_map<std::int32_t, BoxLines> lines_;
};

// Draws one page's items.
class PageWriter {
 public:
  PageWriter(const Project& project, PdfDoc& doc, Fonts& fonts, ChainLines& chains)
      : project_(project), doc_(doc), fonts_(fonts), chains_(chains) {}

  void Draw(HPDF_Page page, const Layout& layout, const Bounds& pageRect, const std::vector<std::int32_t>& items) {
    page_ = page;
    pageLeft_ = FixedToPoints(pageRect.left);
    pageHeight_ = FixedToPoints(layout.pageHeight);
    for (const std::int32_t id : items) {
      if (doc_.Failed()) return;
      const Item* const item = project_.FindItem(id);
      if (!item || item->suppressOutput) continue;
      if (item->frameWidth > 0) DrawFrame(*item);
      if (item->IsTextBox()) DrawText(*item);
    }
  }

 private:
  double X(double spreadX) const { return spreadX - pageLeft_; }
  double Y(double spreadY) const { return pageHeight_ - spreadY; }

  void DrawFrame(const Item& item) {
    const Bounds& b = item.bounds;
    HPDF_Page_SetLineWidth(page_, static_cast<HPDF_REAL>(FixedToPoints(item.frameWidth)));
    HPDF_Page_Rectangle(page_, static_cast<HPDF_REAL>(X(FixedToPoints(b.left))),
                        static_cast<HPDF_REAL>(Y(FixedToPoints(b.bottom))),
                        static_cast<HPDF_REAL>(FixedToPoints(b.right - b.left)),
                        static_cast<HPDF_REAL>(FixedToPoints(b.bottom - b.top)));
    HPDF_Page_Stroke(page_);
  }

  void DrawText(const Item& box) {
    const Story* const story = project_.FindStory(box.story);
    if (!story) return;
    const BoxLines* const lines = chains_.Of(box.id);
    for (const LaidLine& line : lines->lines) {
      if (!line.placed) continue;
      DrawLine(box, *story, line);
      if (doc_.Failed()) return;
    }
  }

  // A line in segments of one format; characters that show nothing (breaks,
  // tabs, markers and objects) only move the pen.
  void DrawLine(const Item& box, const Story& story, const LaidLine& line) {
    const std::u16string& text = story.Text();
    const double baseline = FixedToPoints(box.bounds.top) + FixedToPoints(line.top) + FixedToPoints(line.height) -
                            kDescent * FixedToPoints(line.size);
    double pen = FixedToPoints(box.bounds.left) + FixedToPoints(line.left);
    const std::int32_t end = std::min<std::int32_t>(line.start + line.length, story.Length());
    std::int32_t position = std::max<std::int32_t>(line.start, 0);
    while (position < end) {
      const char16_t c = text[static_cast<std::size_t>(position)];
      const std::uint16_t value = story.StyleValueAt(position);
      const CharFormat format = project_.charFormats.Has(value) ? project_.charFormats.At(value) : CharFormat{};
      const double advance = 0.5 * FixedToPoints(format.size);
      if (IsLineBreak(c)) break;
      if (!Shows(story, position, c)) {
        pen += advance;
        ++position;
        continue;
      }
      const std::int32_t first = position;
      while (position < end && story.StyleValueAt(position) == value &&
             Shows(story, position, text[static_cast<std::size_t>(position)]))
        ++position;
      const std::u16string_view piece(text.data() + first, static_cast<std::size_t>(position - first));
      const double width = advance * static_cast<double>(piece.size());
      DrawSegment(piece, format, pen, baseline, width);
      pen += width;
    }
  }

  static bool Shows(const Story& story, std::int32_t position, char16_t c) {
    if (c < 32) return false;
    const std::size_t run = story.TextRunAt(position);
    if (run >= story.TextRuns().size()) return false;
    const TextRun& kind = story.TextRuns()[run];
    return kind.IsPlain() || kind.IsMarkedText();
  }

  void DrawSegment(std::u16string_view piece, const CharFormat& format, double x, double y, double width) {
    const double size = FixedToPoints(format.size);
    if (size <= 0 || size > 1000) return;
    const Font* const font = project_.fonts.count(format.font) ? &project_.fonts.at(format.font) : nullptr;
    const HPDF_Font pdfFont = fonts_.Get(font ? FamilyOf(font->name) : Family::Sans, (format.style & kBold) != 0);
    if (!pdfFont) return;
    const std::string encoded = fonts_.Encode(piece);
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetFontAndSize(page_, pdfFont, static_cast<HPDF_REAL>(size));
    const double natural = HPDF_Page_TextWidth(page_, encoded.c_str());
    const double scaling = natural > 0 ? std::clamp(width / natural * 100, kMinScaling, kMaxScaling) : 100;
    HPDF_Page_SetHorizontalScalling(page_, static_cast<HPDF_REAL>(scaling));
    SetColour(format);
    const double slant = (format.style & kItalic) ? kItalicSlant : 0;
    HPDF_Page_SetTextMatrix(page_, 1, 0, static_cast<HPDF_REAL>(slant), 1, static_cast<HPDF_REAL>(X(x)),
                            static_cast<HPDF_REAL>(Y(y - FixedToPoints(format.baselineShift))));
    HPDF_Page_ShowText(page_, encoded.c_str());
    HPDF_Page_EndText(page_);
  }

  void SetColour(const CharFormat& format) {
    double r = 0, g = 0, b = 0;
    if (const auto found = project_.colours.find(format.colour); found != project_.colours.end()) {
      const Colour& colour = found->second;
      const auto value = [&colour](std::size_t i) { return i < colour.values.size() ? colour.values[i] : 0; };
      if (colour.model == ColourModel::Rgb) {
        r = value(0) / 255.0, g = value(1) / 255.0, b = value(2) / 255.0;
      } else {
        const double k = 1 - value(3) / 100.0;
        r = (1 - value(0) / 100.0) * k, g = (1 - value(1) / 100.0) * k, b = (1 - value(2) / 100.0) * k;
      }
    }
    // A shade mixes the colour with white.
    const double shade = std::clamp(format.shade, std::int16_t{0}, std::int16_t{100}) / 100.0;
    const auto mix = [shade](double c) { return static_cast<HPDF_REAL>(std::clamp(1 - shade * (1 - c), 0.0, 1.0)); };
    HPDF_Page_SetRGBFill(page_, mix(r), mix(g), mix(b));
  }

  const Project& project_;
  PdfDoc& doc_;
  Fonts& fonts_;
  ChainLines& chains_;
  HPDF_Page page_ = nullptr;
  double pageLeft_ = 0;
  double pageHeight_ = 0;
};

void AddItems(const Project& project, std::int32_t id, std::vector<std::int32_t>& out, std::size_t depth) {
  const Item* const item = project.FindItem(id);
  if (!item || depth > project.items.size()) return;
  if (item->kind == ItemKind::Group) {
    for (const std::int32_t member : item->members) AddItems(project, member, out, depth + 1);
  } else {
    out.push_back(id);
  }
}

// The items of a spread by the page that holds each one's centre.
std::vector<std::vector<std::int32_t>> ItemsByPage(const Project& project, const Layout& layout,
                                                   const Spread& spread) {
  std::vector<std::vector<std::int32_t>> pages(spread.pages.size());
  const double width = FixedToPoints(layout.pageWidth);
  for (const std::int32_t id : spread.items) {
    const Item* const item = project.FindItem(id);
    if (!item || pages.empty()) continue;
    const double centre = (FixedToPoints(item->bounds.left) + FixedToPoints(item->bounds.right)) / 2;
    const double index = width > 0 ? centre / width : 0;
    const auto page = static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(pages.size() - 1)));
    AddItems(project, id, pages[page], 0);
  }
  return pages;
}

}  // namespace

std::size_t DocumentPageCount(const Layout& layout) {
  std::size_t count = 0;
  for (const Spread& spread : layout.spreads) count += spread.pages.size();
  return count;
}

PdfOutcome WriteLayoutPdf(const Project& project, const PdfRequest& request, const std::string& nativePath) {
  PdfOutcome outcome;
  if (request.layout >= project.layouts.size()) return outcome.error = "no such layout", outcome;
  const Layout& layout = project.layouts[request.layout];
  const std::size_t total = DocumentPageCount(layout);
  if (total == 0) return outcome.error = "the layout has no pages", outcome;
  if (request.page && *request.page >= total) return outcome.error = "no such page", outcome;

  PdfDoc doc;
  if (doc.Failed()) return outcome.error = doc.Error(), outcome;
  HPDF_SetCompressionMode(doc.Get(), HPDF_COMP_ALL);
  const std::pair<HPDF_InfoType, const std::string*> info[] = {{HPDF_INFO_TITLE, &request.info.title},
                                                               {HPDF_INFO_AUTHOR, &request.info.author},
                                                               {HPDF_INFO_SUBJECT, &request.info.subject},
                                                               {HPDF_INFO_KEYWORDS, &request.info.keywords},
                                                               {HPDF_INFO_CREATOR, &request.info.creator}};
  for (const auto& [type, text] : info) {
    if (!text->empty()) HPDF_SetInfoAttr(doc.Get(), type, InfoText(*text).c_str());
  }
  Fonts fonts(doc, request.fontFolder.empty() ? std::string(kSystemFontFolder) : request.fontFolder);
  ChainLines chains(project);
  PageWriter writer(project, doc, fonts, chains);
  std::size_t number = 0;
  for (const Spread& spread : layout.spreads) {
    const auto items = ItemsByPage(project, layout, spread);
    for (std::size_t p = 0; p < spread.pages.size(); ++p, ++number) {
      if (request.page && *request.page != number) continue;
      const HPDF_Page page = HPDF_AddPage(doc.Get());
      if (!page || doc.Failed()) return outcome.error = doc.Error(), outcome;
      HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(FixedToPoints(layout.pageWidth)));
      HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(FixedToPoints(layout.pageHeight)));
      writer.Draw(page, layout, PageRect(layout, p), items[p]);
      if (doc.Failed()) return outcome.error = doc.Error(), outcome;
      ++outcome.pages;
    }
  }
  if (HPDF_SaveToFile(doc.Get(), nativePath.c_str()) != HPDF_OK || doc.Failed())
    return outcome.error = doc.Error(), outcome;
  outcome.written = true;
  return outcome;
}

}  // namespace xthost::model
