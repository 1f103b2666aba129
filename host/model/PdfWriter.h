// The host's PDF output of a layout: one PDF page of the layout's page size
// per document page, showing what model/PageDrawing.h draws. Text goes out
// in the DejaVu faces the line layout measures with, each face embedded as a
// subset of the glyphs the file shows, with a character map (ToUnicode) so
// that readers extract the text; every run is drawn at its natural width.
// Without any DejaVu file text goes out in Courier, as the layout then
// measures it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/Project.h"

namespace xthost::model {

// What the PDF's document information says.
struct PdfInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;
  std::string creator;
};

struct PdfRequest {
  std::size_t layout = 0;
  // The one page to write (0-based in the layout's page order); all pages
  // when empty.
  std::optional<std::size_t> page;
  PdfInfo info;
};

struct PdfOutcome {
  bool written = false;
  std::size_t pages = 0;
  std::string error;  // why nothing was written
};

// The layout's document pages in order: how many there are.
std::size_t DocumentPageCount(const Layout& layout);

// Writes the PDF to the native path (creating or truncating the file). A
// failure of the PDF library is reported, never thrown or aborted on.
PdfOutcome WriteLayoutPdf(const Project& project, const PdfRequest& request, const std::string& nativePath);

// The ToUnicode character map of a font whose codes are the characters
// themselves, for the characters it shows.
std::string ToUnicodeMap(const std::vector<char16_t>& characters);

}  // namespace xthost::model
