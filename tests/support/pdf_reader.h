// Reads PDF files the way a user's reader would, through poppler-utils
// (pdfinfo, pdftotext, pdftoppm): page count, document information, the
// text of a page and whether a rendered page shows anything.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// True when the poppler tools are installed.
bool HavePdfTools();
// A field of `pdfinfo` ("Pages", "Subject", ...); nothing when the file
// does not open or lacks the field.
std::optional<std::string> PdfInfoField(const std::filesystem::path& pdf, const std::string& field);
// The page count; 0 when the file does not open as a PDF.
int PdfPageCount(const std::filesystem::path& pdf);
// The text of one page (1-based) or, for page 0, of every page in order.
std::string PdfText(const std::filesystem::path& pdf, int page = 0);
// How many pixels of the page (1-based), rendered in grey at low
// resolution, are darker than light grey; -1 when it cannot be rendered.
long PdfInkedPixels(const std::filesystem::path& pdf, int page);

}  // namespace testing_support
