#include "pdf_reader.h"

#include <cstdio>
#include <sstream>

namespace testing_support {
namespace {

// Standard output of a shell command; nothing when it fails.
std::optional<std::string> Run(const std::string& command) {
  FILE* const pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  if (pclose(pipe) != 0) return std::nullopt;
  return output;
}

std::string Quote(const std::filesystem::path& path) {
  std::string quoted = "'";
  for (const char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool HavePdfTools() { return Run("command -v pdfinfo && command -v pdftotext && command -v pdftoppm").has_value(); }

std::optional<std::string> PdfInfoField(const std::filesystem::path& pdf, const std::string& field) {
  const auto output = Run("pdfinfo " + Quote(pdf) + " 2>/dev/null");
  if (!output) return std::nullopt;
  std::istringstream lines(*output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return std::nullopt;
}

int PdfPageCount(const std::filesystem::path& pdf) {
  const auto pages = PdfInfoField(pdf, "Pages");
  return pages ? std::atoi(pages->c_str()) : 0;
}

std::string PdfText(const std::filesystem::path& pdf, int page) {
  const std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return Run("pdftotext -enc UTF-8" + range + " " + Quote(pdf) + " - 2>/dev/null").value_or("");
}

long PdfInkedPixels(const std::filesystem::path& pdf, int page) {
  const std::string p = std::to_string(page);
  const auto image = Run("pdftoppm -gray -r 30 -f " + p + " -l " + p + " " + Quote(pdf) + " 2>/dev/null");
  // A binary PGM: "P5", width, height, maximum, one blank, then the pixels.
  if (!image || image->rfind("P5", 0) != 0) return -1;
  std::istringstream header(*image);
  std::string magic;
  long width = 0, height = 0, maximum = 0;
  header >> magic >> width >> height >> maximum;
  const auto start = static_cast<std::size_t>(header.tellg()) + 1;
  if (!header || maximum != 255 || width <= 0 || height <= 0 ||
      image->size() < start + static_cast<std::size_t>(width * height))
    return -1;
  long inked = 0;
  for (std::size_t i = start; i < start + static_cast<std::size_t>(width * height); ++i) {
    if (static_cast<unsigned char>((*image)[i]) < 200) ++inked;
  }
  return inked;
}

}  // namespace testing_support
