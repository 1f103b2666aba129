// The host's PDF read as a reviewer reads it: samples opened in xthost with
// the real plug-in, their paragraph coordinates (.coo) exported through its
// menu and their layouts printed by the host's PDF export, then read back
// with poppler: every word stands where the host's line layout and the
// paragraph coordinates put it; the faces are real and embedded with their
// character maps; nothing scales text horizontally; hidden text never
// prints, page numbers do; a box whose translation no longer fits carries
// the overflow mark; and no poppler tool warns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "model/Geometry.h"
#include "model/LineLayout.h"
#include "model/PageDrawing.h"
#include "model/ProjectFile.h"
#include "model/TextEncoding.h"
#include "pdf_reader.h"

namespace {

using integration::HostFixture;
using integration::RunXthost;
using testing_support::PdfWord;
namespace fs = std::filesystem;
namespace model = xthost::model;

constexpr char kOptions[] =
    "[Options]\nextendedInterface=True\naddMenuItemExportCoords=True\n[QUARK]\nSetUniqueID=True\n";
// How far a word may stand from where the layout put it, in points.
constexpr double kTolerance = 1;

bool Ready() { return std::getenv("DURNO_BUILD_DIR") != nullptr && testing_support::HavePdfTools(); }

// A word the layout shows: its text (UTF-8), where it begins and the
// baseline it stands on, in points from its page's top-left corner.
struct LaidWord {
  std::string text;
  double x = 0;
  double baseline = 0;
  bool opensParagraph = false;  // the first word of a paragraph
};

// The words of a text box's placed lines as the host's line layout sets
// them, on a page whose left edge stands at `pageLeft` on its spread.
std::vector<LaidWord> BoxWords(const model::Project& project, const model::Item& box, model::ChainLines& chains,
                               double pageLeft) {
  std::vector<LaidWord> words;
  const model::Story* const story = project.FindStory(box.story);
  if (!story) return words;
  const model::ChainLines::Box chain = chains.Of(box.id);
  model::LinePlacer placer(project, *story);
  placer.SetBox(box, chain.previous, chain.next);
  const double left = model::FixedToPoints(box.bounds.left) - pageLeft;
  for (const model::LaidLine& line : chain.lines->lines) {
    if (!line.placed) continue;
    const double baseline = model::FixedToPoints(box.bounds.top) + model::FixedToPoints(line.top + line.baseline);
    LaidWord word;
    bool first = line.paragraphStart;
    const auto end = [&] {
      if (!word.text.empty()) words.push_back(word);
      word = {};
    };
    for (const model::PlacedChar& placed : placer.Place(line)) {
      const bool glyph = placed.set.setting == model::Setting::Glyph;
      const bool number = placed.set.setting == model::Setting::PageNumber;
      if (!glyph && !number) {
        end();
        continue;
      }
      if (word.text.empty()) {
        word = {{}, left + model::FixedToPoints(placed.x), baseline, first};
        first = false;
      }
      word.text +=
          model::Utf16ToUtf8Lossy(glyph ? std::u16string(1, placed.set.shown) : std::u16string(placed.set.text));
    }
    end();
  }
  return words;
}

// The words of every upright text box of the layout, page by page.
std::vector<std::vector<LaidWord>> LaidWords(const model::Project& project, const model::Layout& layout) {
  std::vector<std::vector<LaidWord>> pages;
  model::ChainLines chains(project);
  for (const model::DocumentPage& page : model::DocumentPages(project, layout)) {
    std::vector<LaidWord>& words = pages.emplace_back();
    const double pageLeft = model::FixedToPoints(model::PageRect(layout, page.index).left);
    for (const std::int32_t id : page.items) {
      const model::Item* const box = project.FindItem(id);
      if (!box || !box->IsTextBox() || box->angle != 0 || box->suppressOutput) continue;
      const std::vector<LaidWord> own = BoxWords(project, *box, chains, pageLeft);
      words.insert(words.end(), own.begin(), own.end());
    }
  }
  return pages;
}

// A paragraph's rectangle from the coordinates file.
struct CooParagraph {
  int page = 0;
  double x = 0, y = 0, width = 0, height = 0;
  bool turned = false;
};

std::vector<CooParagraph> ReadCoordinates(const std::string& text) {
  std::vector<CooParagraph> paragraphs;
  static const std::regex kParagraph("<p [^>]*/>");
  const auto value = [](const std::string& p, const std::string& name) {
    const std::regex attribute(" " + name + "=\"([-0-9.]+)\"");
    std::smatch m;
    return std::regex_search(p, m, attribute) ? std::stod(m[1]) : 0.0;
  };
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kParagraph); it != std::sregex_iterator(); ++it) {
    const std::string p = it->str();
    paragraphs.push_back({static_cast<int>(value(p, "page")), value(p, "x_pos"), value(p, "y_pos"),
                          value(p, "width"), value(p, "height"), p.find(" angle=") != std::string::npos});
  }
  return paragraphs;
}

class PdfProof : public testing::Test {
 protected:
  void SetUp() override {
    if (!Ready()) GTEST_SKIP() << "needs the built xthost (run through ctest) and poppler-utils";
    fixture.WriteOptions(kOptions);
  }

  fs::path Root() const { return fixture.sandbox().Root(); }
  // Runs xthost in the sandbox; its exit status must be 0.
  void Host(const std::string& arguments) {
    std::string output, errors;
    ASSERT_EQ(RunXthost("--app app " + arguments + " --idle 1", output, &errors), 0) << arguments << "\n" << errors;
  }
  // The sample's paragraph coordinates and the PDF of its first layout.
  void Print(const std::string& sample, const std::string& name) {
    fs::copy_file(fs::path(DURNO_SAMPLES_DIR) / sample, Root() / (name + ".qxp"));
    Host("--open " + name + ".qxp --export-pdf");
    Host("--open " + name + ".qxp --file " + name + ".coo --pick \"Export PDF coordinates\"");
  }
  model::Project Load(const fs::path& file) {
    std::string error;
    std::optional<model::Project> project = model::LoadProjectFile(file, error);
    EXPECT_TRUE(project) << error;
    return project ? std::move(*project) : model::Project{};
  }

  HostFixture fixture;
};

bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance; }

TEST_F(PdfProof, EveryWordStandsWhereTheLineLayoutAndTheCoordinatesPutIt) {
  for (const auto& [sample, name, layoutName] :
       {std::tuple{"two-layouts.qxp", "two", "Print"}, std::tuple{"leaflet.qxp", "leaflet", "Leaflet"},
        std::tuple{"master-pages.qxp", "master", "Report"}}) {
    SCOPED_TRACE(sample);
    Print(sample, name);
    // The project as it was printed (the coordinates' export adds its
    // working boxes to it).
    const model::Project project = Load(fs::path(DURNO_SAMPLES_DIR) / sample);
    ASSERT_FALSE(project.layouts.empty());
    const fs::path pdf = Root() / (std::string(name) + "-" + layoutName + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    EXPECT_EQ(testing_support::PdfToolWarnings(pdf), "");

    const std::vector<std::vector<LaidWord>> laid = LaidWords(project, project.layouts[0]);
    ASSERT_EQ(testing_support::PdfPageCount(pdf), static_cast<int>(laid.size()));
    const std::vector<CooParagraph> paragraphs = ReadCoordinates(integration::ReadAll(Root() / (std::string(name) + ".coo")));
    ASSERT_FALSE(paragraphs.empty());
    std::size_t checked = 0;
    for (std::size_t page = 0; page < laid.size(); ++page) {
      const std::vector<PdfWord> words = testing_support::PdfWords(pdf, static_cast<int>(page) + 1);
      for (const LaidWord& want : laid[page]) {
        // The reader's word begins where the layout put the word and holds
        // its baseline. Readers join what the layout sets apart by a tab or
        // an anchored item and part what changes its size in a word.
        bool found = false;
        for (const PdfWord& word : words) {
          found = found || (Near(word.xMin, want.x) && word.yMin < want.baseline && word.yMax > want.baseline &&
                            (word.text.starts_with(want.text) || want.text.starts_with(word.text)));
        }
        EXPECT_TRUE(found) << "page " << page + 1 << ": \"" << want.text << "\" at " << want.x << ", baseline "
                           << want.baseline;
        ++checked;
        // A paragraph's first word stands at the top left of one of the
        // page's paragraph rectangles.
        if (!want.opensParagraph) continue;
        bool placed = false;
        for (const CooParagraph& p : paragraphs) {
          placed = placed || (p.page == static_cast<int>(page) + 1 && !p.turned && Near(p.x, want.x) &&
                              want.baseline > p.y && want.baseline <= p.y + p.height + kTolerance);
        }
        EXPECT_TRUE(placed) << "page " << page + 1 << ": the paragraph of \"" << want.text << "\" at " << want.x
                            << ", baseline " << want.baseline;
      }
    }
    EXPECT_GT(checked, 20u);
  }
}

}  // namespace

TEST_F(PdfProof, FacesStylesAndPageFurnitureAsTheSampleAsksForThem) {
  Print("two-layouts.qxp", "two");
  const fs::path pdf = Root() / "two-Print.pdf";
  EXPECT_EQ(testing_support::PdfToolWarnings(pdf), "");

  // Arial, Arial bold, Times italic and bold, Courier New: each face is
  // embedded as a subset with its character map.
  std::set<std::string> names;
  for (const testing_support::PdfFont& font : testing_support::PdfFonts(pdf)) {
    names.insert(font.name.substr(0, font.name.find(',')));
    EXPECT_TRUE(font.embedded && font.subset && font.unicode) << font.name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSerif-Italic", "DejaVuSerif-Bold",
                                          "DejaVuSansMono"}));
  // The pages have the layout's size; subsets keep two pages in five faces
  // small (the whole faces would be well over a megabyte).
  EXPECT_EQ(testing_support::PdfInfoField(pdf, "Page size"), "612 x 792 pts (letter)");
  EXPECT_LT(fs::file_size(pdf), 64u * 1024);

  // No run of the sample has a horizontal scale: no text is scaled.
  static const std::regex kMatrix(R"(([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) [-0-9.]+ [-0-9.]+ Tm)");
  std::size_t matrices = 0;
  for (const std::string& stream : testing_support::PdfTextStreams(pdf)) {
    EXPECT_EQ(stream.find(" Tz"), std::string::npos);
    for (auto it = std::sregex_iterator(stream.begin(), stream.end(), kMatrix); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ((*it)[1], (*it)[4]) << it->str();
      EXPECT_EQ(std::stod((*it)[2]), 0) << it->str();
      ++matrices;
    }
  }
  EXPECT_GT(matrices, 10u);

  // Hidden text never prints; the anchored box's text does, and each
  // footer shows its page's number.
  const std::string first = testing_support::PdfText(pdf, 1), second = testing_support::PdfText(pdf, 2);
  EXPECT_EQ((first + second).find("note for the editor"), std::string::npos) << first;
  EXPECT_NE(first.find("hidden text:"), std::string::npos) << first;
  EXPECT_NE(first.find("Anchored text"), std::string::npos) << first;
  EXPECT_NE(first.find("Page 1"), std::string::npos) << first;
  EXPECT_NE(second.find("Page 2"), std::string::npos) << second;

  // The underlined words carry a rule below their baseline, where the
  // plain words beside them (none with descenders) show nothing.
  const auto ruled = [&](const std::string& text) -> long {
    for (const PdfWord& word : testing_support::PdfWords(pdf, 1)) {
      if (word.text != text) continue;
      // The lower half of the word's descent.
      const double descent = (word.yMax - word.yMin) * 0.19;
      return testing_support::PdfInkedPixelsIn(pdf, 1, static_cast<int>(std::ceil(word.xMin)),
                                               static_cast<int>(std::round(word.yMax - descent)),
                                               static_cast<int>(word.xMax - word.xMin) - 1,
                                               static_cast<int>(std::floor(descent)));
    }
    ADD_FAILURE() << "no word " << text;
    return -1;
  };
  EXPECT_GT(ruled("underlined"), 10);
  EXPECT_EQ(ruled("and"), 0);
  EXPECT_EQ(ruled("Bold"), 0);
}

// The leaflet, whose boxes fit their text closely, exported, translated a
// third longer and imported without frames growing: each box whose text no
// longer fits shows what fits and carries the overflow mark, a crossed
// square in its bottom right corner; the others carry none.
TEST_F(PdfProof, ABoxWhoseTranslationDoesNotFitCarriesTheOverflowMark) {
  fs::copy_file(fs::path(DURNO_SAMPLES_DIR) / "leaflet.qxp", Root() / "source.qxp");
  Host("--open source.qxp --file source.kvr --pick \"Export current document\"");
  const std::string pseudo = std::string(DURNO_KVL_PATH) + " pseudo --expand 30 '" + (Root() / "source.kvr").string() +
                             "' '" + (Root() / "translated.kvr").string() + "' >/dev/null";
  ASSERT_EQ(std::system(pseudo.c_str()), 0) << pseudo;
  Host("--file translated.kvr --file imported.qxp --pick \"Import Morvane file\" --open imported.qxp --export-pdf");
  const fs::path pdf = Root() / "imported-Leaflet.pdf";
  EXPECT_EQ(testing_support::PdfToolWarnings(pdf), "");

  const model::Project project = Load(Root() / "imported.qxp");
  ASSERT_FALSE(project.layouts.empty());
  const model::Layout& layout = project.layouts[0];
  const std::vector<model::DocumentPage> pages = model::DocumentPages(project, layout);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<PdfWord> words = testing_support::PdfWords(pdf, 1);
  model::ChainLines chains(project);
  std::size_t overflowing = 0;
  for (const std::int32_t id : pages[0].items) {
    const model::Item* const box = project.FindItem(id);
    if (!box || !box->IsTextBox() || box->suppressOutput) continue;
    const std::vector<model::BoxLines> chain = model::LayOutChain(project, id);
    if (chain.empty() || chain.back().box != id || chain.back().lines.empty()) continue;
    const std::vector<model::LaidLine>& lines = chain.back().lines;
    const bool overflows = !lines.back().placed;
    // The mark's square, 8 points wide, a point in from the corner.
    const int right = static_cast<int>(std::floor(model::FixedToPoints(box->bounds.right))) - 1;
    const int bottom = static_cast<int>(std::floor(model::FixedToPoints(box->bounds.bottom))) - 1;
    const long ink = testing_support::PdfInkedPixelsIn(pdf, 1, right - 8, bottom - 8, 8, 8);
    SCOPED_TRACE("box " + std::to_string(id));
    if (overflows) {
      ++overflowing;
      EXPECT_GT(ink, 12);
      // What did not fit is not printed: the box shows the words of its
      // placed lines, no more.
      std::size_t shown = 0;
      for (const PdfWord& word : words) {
        const double x = (word.xMin + word.xMax) / 2, y = (word.yMin + word.yMax) / 2;
        shown += x > model::FixedToPoints(box->bounds.left) && x < model::FixedToPoints(box->bounds.right) &&
                 y > model::FixedToPoints(box->bounds.top) && y < model::FixedToPoints(box->bounds.bottom);
      }
      EXPECT_EQ(shown, BoxWords(project, *box, chains, 0).size());
    } else if (model::FixedToPoints(lines.back().top + lines.back().height) <
               model::FixedToPoints(box->bounds.bottom - box->bounds.top) - 12) {
      EXPECT_EQ(ink, 0);
    }
  }
  EXPECT_GT(overflowing, 0u);
}
