/*
 * Wraps the poppler command-line tools for tests. Each query builds a shell command with the PDF
 * path single-quoted by Quote, runs it through Run, and parses what it prints, treating a failure
 * as an empty or absent result. InkedPixels parses the grey PGM that pdftoppm writes and counts
 * its dark pixels for the two ink queries. PdfTextStreams instead reads the file's bytes directly
 * and inflates its streams with zlib.
 */
#include "pdf_reader.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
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
  // A nonzero exit status discards everything read, so a tool that prints and then fails gives
  // nothing.
  if (pclose(pipe) != 0) return std::nullopt;
  return output;
}

std::string Quote(const std::filesystem::path& path) {
  std::string quoted = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen), so a'b turns into 'a'\''b' and
  // the shell passes the path as one word.
  for (const char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// command -v exits nonzero when a tool is missing, and the && chain carries that into Run's
// nullopt.
bool HavePdfTools() { return Run("command -v pdfinfo && command -v pdftotext && command -v pdftoppm").has_value(); }

std::optional<std::string> PdfInfoField(const std::filesystem::path& pdf, const std::string& field) {
  const auto output = Run("pdfinfo " + Quote(pdf) + " 2>/dev/null");
  if (!output) return std::nullopt;
  std::istringstream lines(*output);
  std::string line;
  while (std::getline(lines, line)) {
    // A prefix test on "field:", so that "Pages" cannot match the "Page size" line.
    if (line.rfind(field + ":", 0) != 0) continue;
    // Spaces after the colon are skipped; a field with nothing after them yields an empty string
    // rather than nothing.
    const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return std::nullopt;
}

int PdfPageCount(const std::filesystem::path& pdf) {
  const auto pages = PdfInfoField(pdf, "Pages");
  return pages ? std::atoi(pages->c_str()) : 0;
}

std::string PdfText(const std::filesystem::path& pdf, int page, TextOrder order) {
  // Without -f and -l, pdftotext takes every page; -raw keeps content-stream order, and "-" sends
  // the text to standard output.
  const std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  const std::string mode = order == TextOrder::Content ? " -raw" : "";
  return Run("pdftotext -enc UTF-8" + mode + range + " " + Quote(pdf) + " - 2>/dev/null").value_or("");
}

namespace {

// Dark pixels of a page rendered in grey by pdftoppm with `options`; -1
// when it cannot be rendered.
long InkedPixels(const std::filesystem::path& pdf, int page, const std::string& options) {
  const std::string p = std::to_string(page);
  const auto image = Run("pdftoppm -gray " + options + " -f " + p + " -l " + p + " " + Quote(pdf) + " 2>/dev/null");
  // A binary PGM: "P5", width, height, maximum, one blank, then the pixels.
  if (!image || image->rfind("P5", 0) != 0) return -1;
  std::istringstream header(*image);
  std::string magic;
  long width = 0, height = 0, maximum = 0;
  header >> magic >> width >> height >> maximum;
  // tellg stands on the single blank after the maximum, so one byte further is the first pixel.
  const auto start = static_cast<std::size_t>(header.tellg()) + 1;
  // Only 8-bit images of positive size, with all their pixel bytes present, are counted.
  if (!header || maximum != 255 || width <= 0 || height <= 0 ||
      image->size() < start + static_cast<std::size_t>(width * height))
    return -1;
  long inked = 0;
  for (std::size_t i = start; i < start + static_cast<std::size_t>(width * height); ++i) {
    // Grey values below 200 out of 255 count as ink.
    if (static_cast<unsigned char>((*image)[i]) < 200) ++inked;
  }
  return inked;
}

}  // namespace

// Low resolution keeps the rendered image small; the count depends on this resolution.
long PdfInkedPixels(const std::filesystem::path& pdf, int page) { return InkedPixels(pdf, page, "-r 30"); }

long PdfInkedPixelsIn(const std::filesystem::path& pdf, int page, int x, int y, int width, int height) {
  // At 72 dpi one pixel is one point, so the crop options -x, -y, -W and -H take the rectangle in
  // points unchanged.
  return InkedPixels(pdf, page,
                     "-r 72 -x " + std::to_string(x) + " -y " + std::to_string(y) + " -W " + std::to_string(width) +
                         " -H " + std::to_string(height));
}

std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf, int page) {
  const std::string p = std::to_string(page);
  const std::string html =
      Run("pdftotext -enc UTF-8 -bbox -f " + p + " -l " + p + " " + Quote(pdf) + " - 2>/dev/null").value_or("");
  static const std::regex kWord(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::vector<PdfWord> words;
  // Words come from the -bbox HTML in the order pdftotext writes them, with their coordinates
  // parsed by std::stod.
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kWord); it != std::sregex_iterator(); ++it) {
    PdfWord word{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), {}};
    const std::string text = (*it)[5];
    for (std::size_t k = 0; k < text.size(); ++k) {
      bool replaced = false;
      for (const auto& [entity, c] : kEntities) {
        const std::size_t length = std::char_traits<char>::length(entity);
        if (text.compare(k, length, entity) == 0) {
          word.text += c;
          // Skips the rest of the entity, with the loop's ++k covering its last character.
          // Entities other than these five, numeric ones included, are copied as they are.
          k += length - 1;
          replaced = true;
          break;
        }
      }
      if (!replaced) word.text += text[k];
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<PdfFont> PdfFonts(const std::filesystem::path& pdf) {
  const auto output = Run("pdffonts " + Quote(pdf) + " 2>/dev/null");
  std::vector<PdfFont> fonts;
  if (!output) return fonts;
  std::istringstream lines(*output);
  std::string line;
  // A name, a type of one or more words, an encoding, then emb, sub, uni
  // (yes or no), the object number and generation.
  static const std::regex kFont(R"re(^(\S+)\s+(.+?)\s+(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)re");
  while (std::getline(lines, line)) {
    std::smatch m;
    // Header and separator lines fail the pattern and are skipped. The lazy type group lets a type
    // of several words, such as "CID TrueType", stand before the one-word encoding.
    if (!std::regex_match(line, m, kFont)) continue;
    PdfFont font;
    font.name = m[1];
    // A subset font's name carries a six-character tag and "+", as in ABCDEF+DejaVuSans, and the
    // tag is cut off.
    if (font.name.size() > 7 && font.name[6] == '+') font.name = font.name.substr(7);
    font.type = m[2];
    font.embedded = m[4] == "yes";
    font.subset = m[5] == "yes";
    font.unicode = m[6] == "yes";
    fonts.push_back(std::move(font));
  }
  return fonts;
}

std::string PdfToolWarnings(const std::filesystem::path& pdf) {
  const std::string file = Quote(pdf);
  std::string warnings;
  for (const std::string& command :
       {"pdfinfo " + file, "pdffonts " + file, "pdftotext -enc UTF-8 " + file + " -",
        "pdftotext -enc UTF-8 -bbox " + file + " -", "pdftoppm -r 10 " + file}) {
    // 2>&1 points standard error at the pipe before >/dev/null moves standard output away, so only
    // the warnings are captured. A failing command adds a "failed" line instead.
    const auto error = Run(command + " 2>&1 >/dev/null");
    warnings += error ? *error : command + ": failed\n";
  }
  return warnings;
}

std::vector<std::string> PdfTextStreams(const std::filesystem::path& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> streams;
  // Only streams whose keyword ends in CR LF are found. The "stream\r\n" inside "endstream\r\n"
  // also matches, and the next test skips it.
  for (std::size_t at = bytes.find("stream\r\n"); at != std::string::npos; at = bytes.find("stream\r\n", at + 1)) {
    if (at >= 3 && bytes.compare(at - 3, 3, "end") == 0) continue;
    const std::size_t start = at + 8;
    const std::size_t end = bytes.find("endstream", start);
    if (end == std::string::npos) break;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) break;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + start));
    // Everything up to "endstream" is offered, including the line end before it; inflate stops at
    // the end of the zlib data and leaves those bytes unread.
    z.avail_in = static_cast<uInt>(end - start);
    std::string out, chunk(1 << 16, '\0');
    int status = Z_OK;
    // inflate returns Z_OK while it can go on, so each pass drains one 64 KiB chunk; Z_STREAM_END
    // or any error ends the loop.
    while (status == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk.data());
      z.avail_out = static_cast<uInt>(chunk.size());
      status = inflate(&z, Z_NO_FLUSH);
      out.append(chunk.data(), chunk.size() - z.avail_out);
    }
    inflateEnd(&z);
    // Only complete zlib streams holding "BT" and a font selection " Tf" are kept, so streams that
    // fail to inflate or draw no text are dropped.
    if (status == Z_STREAM_END && out.find("BT\n") != std::string::npos && out.find(" Tf\n") != std::string::npos)
      streams.push_back(std::move(out));
  }
  return streams;
}

}  // namespace testing_support
