// Reads PDF files the way a user's reader would, through poppler-utils
// (pdfinfo, pdffonts, pdftotext, pdftoppm): page count, document
// information, the text of a page and where its words stand, the fonts,
// whether a rendered page shows anything and what the tools warn of; and
// the page content streams themselves, inflated.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// True when the poppler tools are installed.
bool HavePdfTools();
// A field of `pdfinfo` ("Pages", "Subject", ...); nothing when the file
// does not open or lacks the field.
std::optional<std::string> PdfInfoField(const std::filesystem::path& pdf, const std::string& field);
// The page count; 0 when the file does not open as a PDF.
int PdfPageCount(const std::filesystem::path& pdf);
// The text of one page (1-based) or, for page 0, of every page in order: in
// reading order, or in the order the content streams draw it (which keeps
// turned text whole).
enum class TextOrder { Reading, Content };
std::string PdfText(const std::filesystem::path& pdf, int page = 0, TextOrder order = TextOrder::Reading);

// A word of a page and the box around it, in points from the page's
// top-left corner (y down), as pdftotext -bbox gives them.
struct PdfWord {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string text;  // UTF-8
};
std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf, int page);

// The fonts pdffonts lists.
struct PdfFont {
  std::string name;  // without a subset's prefix: "DejaVuSans-Bold,Bold"
  std::string type;
  bool embedded = false;
  bool subset = false;
  bool unicode = false;  // carries a ToUnicode map
};
std::vector<PdfFont> PdfFonts(const std::filesystem::path& pdf);

// What pdfinfo, pdffonts, pdftotext (also with -bbox) and pdftoppm write to
// standard error while they read the whole file: empty when none warns.
std::string PdfToolWarnings(const std::filesystem::path& pdf);

// The inflated streams of the file that draw text (content streams).
std::vector<std::string> PdfTextStreams(const std::filesystem::path& pdf);
// How many pixels of the page (1-based), rendered in grey at low
// resolution, are darker than light grey; -1 when it cannot be rendered.
long PdfInkedPixels(const std::filesystem::path& pdf, int page);
// The same within a rectangle of the page (points from its top-left
// corner), rendered at one pixel a point.
long PdfInkedPixelsIn(const std::filesystem::path& pdf, int page, int x, int y, int width, int height);

}  // namespace testing_support
