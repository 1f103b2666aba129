/*
 * Writes one layout, or one page of it, to a PDF file with the PDF library. The pages are drawn
 * twice with the same ChainLines: first onto a CharacterCollector, to learn which characters each
 * face shows, then, once PdfFonts has embedded a subset of each face holding just those
 * characters, onto a PdfCanvas per PDF page. Every failure, from the library or around it, is
 * gathered in PdfDoc, and the first one ends the output with its message. ToUnicodeMap builds the
 * character map that lets text be copied from the embedded subsets.
 */
#include "model/PdfWriter.h"

#include <hpdf.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <vector>

#include "model/FontSubset.h"
#include "model/Geometry.h"
#include "model/PageDrawing.h"
#include "model/TextEncoding.h"

namespace xthost::model {
namespace {

// The PDF library's limits: larger text is drawn at this size and scaled
// up by the text matrix; character spacing and line widths are kept in
// their range.
constexpr double kMaxFontSize = HPDF_MAX_FONTSIZE;
constexpr double kMinCharSpace = HPDF_MIN_CHARSPACE;
constexpr double kMaxCharSpace = HPDF_MAX_CHARSPACE;
constexpr double kMaxLineWidth = HPDF_MAX_LINEWIDTH;
// Outlined text is stroked this part of its size wide.
constexpr double kOutlineWidth = 1.0 / 40;

// The PDF library reports every failure through this handler and carries
// on; the first failure is kept and ends the output, nothing longjmps.
struct LibraryErrors {
  // Set by the first failure only; later reports are ignored so the error shown is the one that
  // started the trouble.
  bool failed = false;
  HPDF_STATUS error = 0;
  HPDF_STATUS detail = 0;
};

// Registered with HPDF_New; `data` is the PdfDoc's LibraryErrors.
void OnLibraryError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
  auto* const errors = static_cast<LibraryErrors*>(data);
  if (errors->failed) return;
  errors->failed = true;
  errors->error = error;
  errors->detail = detail;
}

// The low 16 bits of the status as four hex digits, e.g. 0x101B gives "0x101B".
std::string Hex(HPDF_STATUS value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return "0x" + text;
}

// Info texts go out as plain ASCII: the library writes them unencoded.
std::string InfoText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  }
  return out;
}

HPDF_REAL Real(double value) { return static_cast<HPDF_REAL>(value); }

// Owns the library document and the errors gathered for it; Failed is checked after each step that
// can fail.
class PdfDoc {
 public:
  // errors_ is declared before doc_, so it exists when its address is given to the library here.
  PdfDoc() : doc_(HPDF_New(&OnLibraryError, &errors_)) {}
  ~PdfDoc() {
    if (doc_) HPDF_Free(doc_);
  }
  PdfDoc(const PdfDoc&) = delete;
  PdfDoc& operator=(const PdfDoc&) = delete;

  HPDF_Doc Get() const { return doc_; }
  // A document that could not be created counts as failed, as does any library report or any
  // failure of our own.
  bool Failed() const { return !doc_ || errors_.failed || !error_.empty(); }
  std::string Error() const {
    if (!doc_) return "the PDF library could not start";
    if (!error_.empty()) return error_;
    return "PDF library error " + Hex(errors_.error) + " (detail " + std::to_string(errors_.detail) + ")";
  }
  // A failure of our own around the library.
  void Fail(std::string error) {
    // Only the first failure of our own is kept, as with the library's.
    if (error_.empty()) error_ = std::move(error);
  }

 private:
  LibraryErrors errors_;
  HPDF_Doc doc_;
  std::string error_;
};

// The characters each face shows, found by drawing the pages once before
// the PDF is written: the fonts embed just those.
class CharacterCollector : public Canvas {
 public:
  void Save() override {}
  void Restore() override {}
  void Rotate(double, double, double) override {}
  // Marks each UTF-16 unit of the piece under its face; a face gets 65536 flags on first use, one
  // per possible unit.
  void Text(const TextPiece& piece) override {
    std::vector<bool>& used = used_[piece.face];
    if (used.empty()) used.resize(0x10000);
    for (const char16_t c : piece.text) used[c] = true;
  }
  void FillRect(double, double, double, double, const Paint&) override {}
  void StrokeLines(const std::vector<double>&, bool, double, const Paint&) override {}
  void StrokeEllipse(double, double, double, double, double, const Paint&) override {}
  void ClipLines(const std::vector<double>&) override {}
  void ClipEllipse(double, double, double, double) override {}

  // By face (nullptr: the fallback), each face's characters in order.
  std::map<const TrueTypeFace*, std::vector<char16_t>> Used() const {
    // Walking the flags in index order gives each face's characters in ascending order, which lets
    // ToUnicodeMap join neighbours into ranges.
    std::map<const TrueTypeFace*, std::vector<char16_t>> used;
    for (const auto& [face, marks] : used_) {
      std::vector<char16_t>& chars = used[face];
      for (std::size_t c = 0; c < marks.size(); ++c) {
        if (marks[c]) chars.push_back(static_cast<char16_t>(c));
      }
    }
    return used;
  }

 private:
  std::map<const TrueTypeFace*, std::vector<bool>> used_;
};

// A file descriptor closed when it goes.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The PDF fonts of one output: a subset of each face with the characters it
// shows, handed to the library through an anonymous in-memory file (the
// library reads fonts from files only, and again when it saves).
class PdfFonts {
 public:
  // Makes one PDF font per face that the collector saw; nullptr becomes the built-in Courier in
  // WinAnsiEncoding. Stops at the first failure, leaving the remaining faces without a font.
  PdfFonts(PdfDoc& doc, const std::map<const TrueTypeFace*, std::vector<char16_t>>& used) : doc_(doc) {
    for (const auto& [face, characters] : used) {
      if (doc_.Failed()) return;
      fonts_[face] = face ? Embed(*face, characters) : HPDF_GetFont(doc_.Get(), "Courier", "WinAnsiEncoding");
    }
  }

  // nullptr for a face that has no font; PdfCanvas then draws nothing for its text.
  HPDF_Font Get(const TrueTypeFace* face) const {
    const auto found = fonts_.find(face);
    return found == fonts_.end() ? nullptr : found->second;
  }

 private:
  // Writes the subset to a memory file and loads it by its /proc/self/fd path as an embedded font
  // with the UTF-8 encoding, then gives the font a ToUnicode map built from the same characters.
  HPDF_Font Embed(const TrueTypeFace& face, const std::vector<char16_t>& characters) {
    const std::string subset = SubsetFace(face, characters);
    // MFD_CLOEXEC keeps the descriptor from passing to any program the process starts; OwnedFd
    // closes it when Embed returns.
    const OwnedFd file(memfd_create("xthost-font", MFD_CLOEXEC));
    if (file.Get() < 0) {
      doc_.Fail("no in-memory file for the font " + face.PostScriptName());
      return nullptr;
    }
    // write may store fewer bytes than asked for, so the loop continues from where it stopped; 0
    // or an error ends it as a failure.
    for (std::size_t written = 0; written < subset.size();) {
      const ssize_t wrote = write(file.Get(), subset.data() + written, subset.size() - written);
      if (wrote <= 0) {
        doc_.Fail("the font " + face.PostScriptName() + " could not be written to memory");
        return nullptr;
      }
      written += static_cast<std::size_t>(wrote);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file.Get());
    const char* const name = HPDF_LoadTTFontFromFile(doc_.Get(), path.c_str(), HPDF_TRUE);
    const HPDF_Font font = name && !doc_.Failed() ? HPDF_GetFont(doc_.Get(), name, "UTF-8") : nullptr;
    if (!font || doc_.Failed()) return nullptr;
    // The library's own ToUnicode map of such fonts is malformed (a code
    // to CID map under that name); its stream gets a map from each code (the
    // character itself) to the character.
    auto* const dict = reinterpret_cast<HPDF_Dict>(font);
    auto* map = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(dict, "ToUnicode", HPDF_OCLASS_DICT));
    // An existing map stream is emptied and stripped of its CMap entries so that only the new text
    // fills it; without one, a new stream is made and added under ToUnicode.
    if (map && map->stream) {
      HPDF_MemStream_FreeData(map->stream);
      for (const char* key : {"Type", "CMapName", "CIDSystemInfo", "WMode"}) HPDF_Dict_RemoveElement(map, key);
    } else {
      map = HPDF_DictStream_New(dict->mmgr, doc_.Get()->xref);
      if (!map || HPDF_Dict_Add(dict, "ToUnicode", map) != HPDF_OK) return nullptr;
    }
    // The map text is written uncompressed and flate-compressed by the library when the file is
    // saved.
    map->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
    HPDF_Stream_WriteStr(map->stream, ToUnicodeMap(characters).c_str());
    return doc_.Failed() ? nullptr : font;
  }

  PdfDoc& doc_;
  std::map<const TrueTypeFace*, HPDF_Font> fonts_;
};

// Draws onto one PDF page: page coordinates (y down) turn into PDF ones.
class PdfCanvas : public Canvas {
 public:
  // `height` is the page height in points, used to turn y-down page coordinates into the PDF's
  // y-up ones (y becomes height - y).
  PdfCanvas(HPDF_Page page, const PdfFonts& fonts, double height) : page_(page), fonts_(fonts), height_(height) {}

  void Save() override { HPDF_Page_GSave(page_); }
  void Restore() override { HPDF_Page_GRestore(page_); }
  // Concatenates a rotation about (x, y) after flipping y. At 90 degrees c is 0 and s is 1, giving
  // the translation (px + py, py - px), which leaves the point itself where it was.
  void Rotate(double x, double y, double degrees) override {
    const double radians = degrees * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    const double px = x, py = height_ - y;
    HPDF_Page_Concat(page_, Real(c), Real(s), Real(-s), Real(c), Real(px - c * px + s * py),
                     Real(py - s * px - c * py));
  }

  // Sets size, spacing, render mode and paint, places the text with the text matrix at x and the
  // flipped baseline, and restores spacing and render mode afterwards, since these stay in the
  // graphics state for later text.
  void Text(const TextPiece& piece) override {
    const HPDF_Font font = fonts_.Get(piece.face);
    if (!font || piece.size <= 0) return;
    // Embedded faces were loaded with UTF-8, Courier with WinAnsiEncoding, so each gets text in
    // its own encoding.
    const std::string text = piece.face ? Utf16ToUtf8Lossy(piece.text) : Utf16ToWindows1252(piece.text);
    // Text above the library's size limit is set at the limit and scaled by `grow` in the text
    // matrix: a piece twice the limit is set at the limit with grow 2.
    const double size = std::min(piece.size, kMaxFontSize);
    const double grow = piece.size / size;
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetFontAndSize(page_, font, Real(size));
    // The text matrix also scales character spacing, so the tracking is divided by grow to keep it
    // in points; the result is clamped to the library's range.
    const double space = std::clamp(piece.tracking / grow, kMinCharSpace, kMaxCharSpace);
    if (space != 0) HPDF_Page_SetCharSpace(page_, Real(space));
    if (piece.outline) {
      HPDF_Page_SetTextRenderingMode(page_, HPDF_STROKE);
      // Outlined text is stroked, not filled, at 1/40 of its full size: 0.5 points at size 20.
      HPDF_Page_SetLineWidth(page_, Real(std::min(piece.size * kOutlineWidth, kMaxLineWidth)));
      SetStroke(piece.paint);
    } else {
      SetFill(piece.paint);
    }
    // The matrix puts the horizontal scale and grow on x and only grow on y, so the scale makes
    // text wider or narrower without changing its height.
    HPDF_Page_SetTextMatrix(page_, Real(piece.scale * grow), 0, 0, Real(grow), Real(piece.x),
                            Real(height_ - piece.baseline));
    HPDF_Page_ShowText(page_, text.c_str());
    if (space != 0) HPDF_Page_SetCharSpace(page_, 0);
    if (piece.outline) HPDF_Page_SetTextRenderingMode(page_, HPDF_FILL);
    HPDF_Page_EndText(page_);
  }

  // The rectangle's lower PDF edge is height - y - h: on a 792-point page a 10-point-high
  // rectangle at y 100 spans PDF y 682..692.
  void FillRect(double x, double y, double width, double height, const Paint& paint) override {
    SetFill(paint);
    HPDF_Page_Rectangle(page_, Real(x), Real(height_ - y - height), Real(width), Real(height));
    HPDF_Page_Fill(page_);
  }

  void StrokeLines(const std::vector<double>& points, bool closed, double width, const Paint& paint) override {
    // Fewer than two points (four numbers) draw nothing; line widths are clamped to 0 and the
    // library's maximum.
    if (points.size() < 4) return;
    SetStroke(paint);
    HPDF_Page_SetLineWidth(page_, Real(std::clamp(width, 0.0, kMaxLineWidth)));
    HPDF_Page_MoveTo(page_, Real(points[0]), Real(height_ - points[1]));
    for (std::size_t k = 2; k + 1 < points.size(); k += 2) {
      HPDF_Page_LineTo(page_, Real(points[k]), Real(height_ - points[k + 1]));
    }
    if (closed) HPDF_Page_ClosePath(page_);
    HPDF_Page_Stroke(page_);
  }

  void StrokeEllipse(double x, double y, double radiusX, double radiusY, double width, const Paint& paint) override {
    if (radiusX <= 0 || radiusY <= 0) return;
    SetStroke(paint);
    HPDF_Page_SetLineWidth(page_, Real(std::clamp(width, 0.0, kMaxLineWidth)));
    HPDF_Page_Ellipse(page_, Real(x), Real(height_ - y), Real(radiusX), Real(radiusY));
    HPDF_Page_Stroke(page_);
  }

  void ClipLines(const std::vector<double>& points) override {
    // A clip needs at least three points; fewer leave the clip as it was.
    if (points.size() < 6) return;
    HPDF_Page_MoveTo(page_, Real(points[0]), Real(height_ - points[1]));
    for (std::size_t k = 2; k + 1 < points.size(); k += 2) {
      HPDF_Page_LineTo(page_, Real(points[k]), Real(height_ - points[k + 1]));
    }
    // The path is made the clip and ended without painting, so nothing is drawn by it.
    HPDF_Page_ClosePath(page_);
    HPDF_Page_Clip(page_);
    HPDF_Page_EndPath(page_);
  }

  void ClipEllipse(double x, double y, double radiusX, double radiusY) override {
    if (radiusX <= 0 || radiusY <= 0) return;
    HPDF_Page_Ellipse(page_, Real(x), Real(height_ - y), Real(radiusX), Real(radiusY));
    HPDF_Page_Clip(page_);
    HPDF_Page_EndPath(page_);
  }

 private:
  // Paint values are clamped to 0..1 before they reach the library.
  static double Unit(double value) { return std::clamp(value, 0.0, 1.0); }
  void SetFill(const Paint& paint) {
    const auto& v = paint.values;
    switch (paint.model) {
      case Paint::Model::Gray:
        HPDF_Page_SetGrayFill(page_, Real(Unit(v[0])));
        break;
      case Paint::Model::Rgb:
        HPDF_Page_SetRGBFill(page_, Real(Unit(v[0])), Real(Unit(v[1])), Real(Unit(v[2])));
        break;
      case Paint::Model::Cmyk:
        HPDF_Page_SetCMYKFill(page_, Real(Unit(v[0])), Real(Unit(v[1])), Real(Unit(v[2])), Real(Unit(v[3])));
        break;
    }
  }
  void SetStroke(const Paint& paint) {
    const auto& v = paint.values;
    switch (paint.model) {
      case Paint::Model::Gray:
        HPDF_Page_SetGrayStroke(page_, Real(Unit(v[0])));
        break;
      case Paint::Model::Rgb:
        HPDF_Page_SetRGBStroke(page_, Real(Unit(v[0])), Real(Unit(v[1])), Real(Unit(v[2])));
        break;
      case Paint::Model::Cmyk:
        HPDF_Page_SetCMYKStroke(page_, Real(Unit(v[0])), Real(Unit(v[1])), Real(Unit(v[2])), Real(Unit(v[3])));
        break;
    }
  }

  HPDF_Page page_;
  const PdfFonts& fonts_;
  double height_;
};

// A UTF-16 unit as a four-digit CMap code, e.g. 'A' gives "<0041>".
std::string HexCode(char16_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "<";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(c >> shift) & 0xF];
  return text + ">";
}

}  // namespace

// Maps each code to the same character, because the embedded fonts use the character itself as the
// code. Characters 0x41, 0x42, 0x43, 0x61 give the ranges <0041> <0043> <0041> and <0061> <0061>
// <0061>. The characters must come in ascending order for neighbours to be joined.
std::string ToUnicodeMap(const std::vector<char16_t>& characters) {
  // Runs of consecutive characters that share their high byte are one
  // range each; a block holds at most 100 ranges.
  std::vector<std::pair<char16_t, char16_t>> ranges;
  for (const char16_t c : characters) {
    // A CMap range may vary only in its last byte, so a run breaks at each high-byte boundary:
    // 0x00FF and 0x0100 become two ranges.
    if (!ranges.empty() && ranges.back().second + 1 == c && (c & 0xFF00) == (ranges.back().first & 0xFF00)) {
      ranges.back().second = c;
    } else {
      ranges.emplace_back(c, c);
    }
  }
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // The ranges go out in blocks of at most 100 (250 ranges become 100, 100 and 50); an empty list
  // writes no block.
  for (std::size_t first = 0; first < ranges.size(); first += 100) {
    const std::size_t count = std::min<std::size_t>(100, ranges.size() - first);
    map += std::to_string(count) + " beginbfrange\n";
    for (std::size_t k = first; k < first + count; ++k) {
      map += HexCode(ranges[k].first) + " " + HexCode(ranges[k].second) + " " + HexCode(ranges[k].first) + "\n";
    }
    map += "endbfrange\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The layout's page count summed over its spreads, the same number of pages that DocumentPages
// returns.
std::size_t DocumentPageCount(const Layout& layout) {
  std::size_t count = 0;
  for (const Spread& spread : layout.spreads) count += spread.pages.size();
  return count;
}

// Fails before any PDF work for a layout, layout page or requested page that does not exist.
// `outcome.pages` counts the pages fully drawn, and `written` becomes true only once the file has
// been saved without any failure.
PdfOutcome WriteLayoutPdf(const Project& project, const PdfRequest& request, const std::string& nativePath) {
  PdfOutcome outcome;
  if (request.layout >= project.layouts.size()) return outcome.error = "no such layout", outcome;
  const Layout& layout = project.layouts[request.layout];
  std::vector<DocumentPage> pages = DocumentPages(project, layout);
  if (pages.empty()) return outcome.error = "the layout has no pages", outcome;
  if (request.page) {
    if (*request.page >= pages.size()) return outcome.error = "no such page", outcome;
    // A single requested page is drawn alone; both passes then see only that page.
    pages = {pages[*request.page]};
  }

  // The collecting pass and the writing pass share these chains, so each chain is laid out once.
  ChainLines chains(project);
  CharacterCollector collector;
  for (const DocumentPage& page : pages) DrawPage(project, layout, page, chains, collector);

  PdfDoc doc;
  if (doc.Failed()) return outcome.error = doc.Error(), outcome;
  HPDF_SetCompressionMode(doc.Get(), HPDF_COMP_ALL);
  // This makes the "UTF-8" encoding available, which the embedded fonts are loaded with, so it has
  // to come before the fonts are made.
  HPDF_UseUTFEncodings(doc.Get());
  const std::pair<HPDF_InfoType, const std::string*> info[] = {{HPDF_INFO_TITLE, &request.info.title},
                                                               {HPDF_INFO_AUTHOR, &request.info.author},
                                                               {HPDF_INFO_SUBJECT, &request.info.subject},
                                                               {HPDF_INFO_KEYWORDS, &request.info.keywords},
                                                               {HPDF_INFO_CREATOR, &request.info.creator}};
  for (const auto& [type, text] : info) {
    if (!text->empty()) HPDF_SetInfoAttr(doc.Get(), type, InfoText(*text).c_str());
  }
  // The fonts are built only from the characters the first pass collected; a character drawn only
  // in the second pass would have no glyph in its subset.
  const PdfFonts fonts(doc, collector.Used());
  if (doc.Failed()) return outcome.error = doc.Error(), outcome;
  // Every PDF page takes the layout's page size in points.
  const double width = FixedToPoints(layout.pageWidth), height = FixedToPoints(layout.pageHeight);
  for (const DocumentPage& page : pages) {
    const HPDF_Page pdfPage = HPDF_AddPage(doc.Get());
    if (!pdfPage || doc.Failed()) return outcome.error = doc.Error(), outcome;
    HPDF_Page_SetWidth(pdfPage, Real(width));
    HPDF_Page_SetHeight(pdfPage, Real(height));
    PdfCanvas canvas(pdfPage, fonts, height);
    DrawPage(project, layout, page, chains, canvas);
    if (doc.Failed()) return outcome.error = doc.Error(), outcome;
    ++outcome.pages;
  }
  // A failure reported while saving also ends the output, even if the save call itself returns OK.
  if (HPDF_SaveToFile(doc.Get(), nativePath.c_str()) != HPDF_OK || doc.Failed())
    return outcome.error = doc.Error(), outcome;
  outcome.written = true;
  return outcome;
}

}  // namespace xthost::model
