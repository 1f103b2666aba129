// The host's PDF output of a layout: one PDF page per document page, with
// the page's boxes and the lines the host's line layout gives their text, in
// the sizes and styles of the text's formats. Text goes out in a TrueType
// font (DejaVu) so that every character the font has shows; without the
// font files the standard Helvetica family shows Latin-1 and '?' for the
// rest. Lines are placed where the line layout puts them: a run is drawn at
// its laid-out position and squeezed or widened to its laid-out width.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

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
  // Where the font files are; empty for the system's DejaVu folder.
  std::string fontFolder;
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

}  // namespace xthost::model
