// The faces the host measures and draws text with: the widths our reader
// takes from each DejaVu face against those the PDF library gives for the
// same file, damaged font files refused with their reason, subsets that keep
// what their characters need (and nothing else) and load in the PDF library,
// and the ToUnicode map of a font's characters.
#include <gtest/gtest.h>
#include <hpdf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/FontFaces.h"
#include "model/FontSubset.h"
#include "model/PdfWriter.h"
#include "sandbox.h"

namespace {

using xthost::model::FaceFileName;
using xthost::model::FaceFor;
using xthost::model::FaceKey;
using xthost::model::FontFamily;
using xthost::model::FontFolder;
using xthost::model::TrueTypeFace;

// Characters of several scripts, and one no DejaVu face has.
const std::u16string kSample =
    u"Aa Zz09.,;!?()&@ \u00E9\u00DF\u00C6\u0142\u0160\u0416\u043B\u03A9\u03B2\u2014\u20AC\u4E00";

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The PDF library's widths (thousandths of the em) of a TrueType file.
class LibraryWidths {
 public:
  explicit LibraryWidths(const std::string& path) : doc_(HPDF_New(nullptr, nullptr)) {
    HPDF_UseUTFEncodings(doc_);
    const char* const name = HPDF_LoadTTFontFromFile(doc_, path.c_str(), HPDF_FALSE);
    font_ = name ? HPDF_GetFont(doc_, name, "UTF-8") : nullptr;
  }
  ~LibraryWidths() { HPDF_Free(doc_); }
  bool Loaded() const { return font_ != nullptr; }
  std::int32_t Width(char16_t c) const { return HPDF_Font_GetUnicodeWidth(font_, c); }

 private:
  HPDF_Doc doc_;
  HPDF_Font font_ = nullptr;
};

TEST(FontFaces, EachFaceMeasuresAsThePdfLibraryReadsIt) {
  for (const FontFamily family : {FontFamily::Sans, FontFamily::Serif, FontFamily::Mono}) {
    for (const bool bold : {false, true}) {
      for (const bool italic : {false, true}) {
        const FaceKey key{family, bold, italic};
        const TrueTypeFace* const face = FaceFor(key);
        ASSERT_NE(face, nullptr) << FaceFileName(key);
        // Every face has a file of its own (fonts-dejavu-core and -extra).
        EXPECT_EQ(face->PostScriptName() + ".ttf", FaceFileName(key));
        const LibraryWidths library(FontFolder() + "/" + FaceFileName(key));
        ASSERT_TRUE(library.Loaded()) << FaceFileName(key);
        for (const char16_t c : kSample)
          EXPECT_EQ(face->Width(c), library.Width(c)) << FaceFileName(key) << " " << static_cast<int>(c);
        EXPECT_GT(face->Ascent(), 0);
        EXPECT_LT(face->Descent(), 0);
        EXPECT_GT(face->CapHeight(), 600);
        EXPECT_LT(face->UnderlinePosition(), 0);
        EXPECT_GT(face->StrikeoutPosition(), 0);
      }
    }
  }
  // Widths by hand from DejaVu Sans: 'a' 1255 units of 2048, cut to 612.
  EXPECT_EQ(FaceFor({})->Width(u'a'), 612);
  EXPECT_EQ(FaceFor({FontFamily::Mono})->Width(u'W'), 602);
  EXPECT_EQ(FaceFor({})->GlyphOf(u'\u4E00'), 0);
}

TEST(FontFaces, FamiliesByFontName) {
  const std::pair<std::u16string, FontFamily> cases[] = {{u"Arial", FontFamily::Sans},
                                                         {u"Helvetica Neue", FontFamily::Sans},
                                                         {u"Times New Roman", FontFamily::Serif},
                                                         {u"Georgia", FontFamily::Serif},
                                                         {u"Courier New", FontFamily::Mono},
                                                         {u"Consolas", FontFamily::Mono},
                                                         {u"DejaVu Sans Mono", FontFamily::Mono},
                                                         {u"Zapf Dingbats", FontFamily::Sans}};
  for (const auto& [name, family] : cases) {
    EXPECT_EQ(xthost::model::FamilyOfFontName(name), family) << std::string(name.begin(), name.end());
  }
}

TEST(FontFaces, DamagedFilesAreRefusedWithTheirReason) {
  const std::string whole = ReadAll(FontFolder() + "/DejaVuSansMono.ttf");
  ASSERT_GT(whole.size(), 1000u);
  // The table directory's record of a table (its tag at 12 + 16 k).
  const auto record = [&whole](const char* tag) {
    for (std::size_t at = 12; at + 16 <= whole.size(); at += 16) {
      if (whole.compare(at, 4, tag) == 0) return at;
    }
    return std::string::npos;
  };
  const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(value >> (24 - 8 * k));
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"not a font", "hello, world", "not a TrueType font"});
  cases.push_back({"cut inside its directory", whole.substr(0, 20), "directory is cut short"});
  std::string outside = whole;
  put32(outside, record("hmtx") + 8, static_cast<std::uint32_t>(whole.size()));
  cases.push_back({"a table past the end", outside, "lies outside the file"});
  std::string noMap = whole;
  std::memcpy(noMap.data() + record("cmap"), "xmap", 4);
  cases.push_back({"no character map", noMap, "no 'cmap' table"});
  std::string shortMetrics = whole;
  put32(shortMetrics, record("hmtx") + 12, 8);
  cases.push_back({"metrics cut short", shortMetrics, "horizontal metrics are cut short"});
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(TrueTypeFace::Read(c.bytes, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(TrueTypeFace::ReadFile("/nonexistent/font.ttf", error));
  EXPECT_NE(error.find("cannot open /nonexistent/font.ttf"), std::string::npos) << error;
}

TEST(FontFaces, ASubsetKeepsItsCharactersGlyphsAndWidths) {
  const TrueTypeFace& face = *FaceFor({});
  // U+00E9 is composed of 'e' and the acute accent, neither of them asked for.
  const std::u16string characters = u"H\u00E9-\u043B\u4E00";
  const std::string bytes = SubsetFace(face, {characters.begin(), characters.end()});
  EXPECT_LT(bytes.size(), 8000u);
  std::string error;
  const auto subset = TrueTypeFace::Read(bytes, error);
  ASSERT_TRUE(subset) << error;
  EXPECT_EQ(subset->PostScriptName(), "DejaVuSans");
  // The missing glyph, four characters' glyphs, and the accented letter's parts.
  EXPECT_EQ(subset->GlyphCount(), 7);
  for (const char16_t c : characters) EXPECT_EQ(subset->Width(c), face.Width(c)) << static_cast<int>(c);
  EXPECT_EQ(subset->GlyphOf(u'\u4E00'), 0);
  EXPECT_EQ(subset->GlyphOf(u'e'), 0);  // a part, not a character of the subset
  EXPECT_EQ(subset->Width(u'x'), face.GlyphWidth(0));
  // The composite glyph names its parts by their new numbers.
  const std::string_view composite = subset->GlyphData(subset->GlyphOf(u'\u00E9'));
  ASSERT_GE(composite.size(), 14u);
  EXPECT_LT(static_cast<std::int16_t>(static_cast<unsigned char>(composite[0]) << 8 |
                                      static_cast<unsigned char>(composite[1])),
            0);
  const unsigned part = static_cast<unsigned char>(composite[12]) << 8 | static_cast<unsigned char>(composite[13]);
  EXPECT_GE(part, 5u);
  EXPECT_LT(part, 7u);
  EXPECT_FALSE(subset->GlyphData(static_cast<std::uint16_t>(part)).empty());
  EXPECT_EQ(subset->Ascent(), face.Ascent());
  EXPECT_EQ(subset->UnderlinePosition(), face.UnderlinePosition());

  // The PDF library loads it and measures it alike.
  testing_support::Sandbox sandbox;
  const std::filesystem::path file = sandbox.Root() / "subset.ttf";
  std::ofstream(file, std::ios::binary) << bytes;
  const LibraryWidths library(file.string());
  ASSERT_TRUE(library.Loaded());
  for (const char16_t c : characters) EXPECT_EQ(library.Width(c), face.Width(c)) << static_cast<int>(c);
}

TEST(FontFaces, TheToUnicodeMapNamesEachCharacterByItsCode) {
  const std::string small = xthost::model::ToUnicodeMap({u'A', u'B', u'C', u'a', 0x1FF, 0x200});
  // Runs break where the high byte changes.
  EXPECT_NE(small.find("4 beginbfrange\n<0041> <0043> <0041>\n<0061> <0061> <0061>\n<01FF> <01FF> <01FF>\n"
                       "<0200> <0200> <0200>\nendbfrange\n"),
            std::string::npos)
      << small;
  EXPECT_NE(small.find("1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"), std::string::npos);
  std::vector<char16_t> scattered;
  for (char16_t c = 0x20; scattered.size() < 250; c = static_cast<char16_t>(c + 2)) scattered.push_back(c);
  const std::string large = xthost::model::ToUnicodeMap(scattered);
  EXPECT_NE(large.find("100 beginbfrange"), std::string::npos);
  EXPECT_NE(large.find("50 beginbfrange"), std::string::npos);
  EXPECT_EQ(large.find("150 beginbfrange"), std::string::npos);
}

}  // namespace
