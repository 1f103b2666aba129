// PDF files made unattended through the host's PDF output: the file name the
// host is given for each of its naming rules, the probe that learns the
// rule in a folder of its own, the output style named in the file, and the
// PDF of the demo project before and after its pseudo-translation, read
// back with poppler. The probe build's commands stand in for the folder
// conversion and the server, which run the same per-file conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "export_road.h"
#include "host_fixture.h"
#include "model/HostState.h"
#include "pdf_reader.h"

namespace {

using integration::HostFixture;
using integration::ReadAll;
using testing_support::HavePdfTools;
using testing_support::PdfInfoField;
using testing_support::PdfInkedPixels;
using testing_support::PdfPageCount;
using testing_support::PdfText;
namespace fs = std::filesystem;

constexpr char kUsers[] = "the user's own file";

// The host replacement with the probe build, its temporary folder inside
// the sandbox, C:\c.qxp to convert and the folders C:\out and C:\pdf.
class PdfCreation {
 public:
  explicit PdfCreation(int namingRule, const std::string& options = "")
      : fixture_({}, DURNO_ENGINE_PROBE_PATH),
        temp_((fs::create_directories(fixture_.sandbox().Native("C:\\Temp")), fixture_.sandbox().Native("C:\\Temp"))),
        tmpdir_("TMPDIR", temp_.string()) {
    integration::StartWithMenu(fixture_, options);
    fixture_.host().State().pdfNamingRule = namingRule;
    fs::create_directories(Native("C:\\out"));
    fs::create_directories(Native("C:\\pdf"));
    fs::copy_file(DURNO_FIXTURES_DIR "/coordinates.qxp", Native("C:\\c.qxp"));
  }
  ~PdfCreation() { fixture_.host().Shutdown(); }
  PdfCreation(const PdfCreation&) = delete;
  PdfCreation& operator=(const PdfCreation&) = delete;

  HostFixture& fixture() { return fixture_; }
  fs::path Native(const std::string& path) const { return fixture_.sandbox().Native(path); }
  std::string Probe(const std::string& command) { return integration::RunProbe(fixture_, command); }
  // The file the host's last PDF export wrote, from its journal line.
  std::string LastPdfFile() const {
    const auto lines = fixture_.Lines({"pdf-export"});
    if (lines.empty()) return {};
    const std::size_t at = lines.back().find(" file=");
    const std::size_t end = lines.back().find(" style=");
    return at == std::string::npos || end == std::string::npos ? std::string()
                                                               : lines.back().substr(at + 6, end - at - 6);
  }
  // What the temporary folder holds.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp_)) names.push_back(entry.path().filename().string());
    return names;
  }
  // The folders the probe made that are still there.
  std::vector<std::string> ProbeFolders() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp_)) {
      if (entry.path().filename().string().starts_with("DN_PdfProbe_")) left.push_back(entry.path().string());
    }
    return left;
  }

 private:
  HostFixture fixture_;
  fs::path temp_;
  integration::ScopedEnv tmpdir_;
};

// Each naming rule of the host against each naming mode: the file the host
// writes, and whether the conversion counts it as the target's PDF.
TEST(PdfCreationTest, EachHostRuleAndNamingModeGivesItsFileName) {
  struct Case {
    int rule;
    int mode;
    const char* written;
  };
  // Rule 0 names the file after the project and its layout, beside it.
  const Case cases[] = {
      {0, 0, "C:\\c-Print.pdf"},      {0, 1, "C:\\c-Print.pdf"},      {0, 2, "C:\\c-Print.pdf"},
      {0, 3, "C:\\c-Print.pdf"},      {1, 0, "C:\\out\\c.pdf.pdf"},   {1, 1, "C:\\out\\c.pdf"},
      {1, 2, "C:\\out\\c.pdf.pdf"},   {1, 3, "C:\\out\\c.pdf"},       {2, 0, "C:\\out\\c.pdf"},
      {2, 1, "C:\\out\\c"},           {2, 2, "C:\\out\\c.pdf"},       {2, 3, "C:\\out\\c"},
  };
  for (const int rule : {0, 1, 2}) {
    PdfCreation pdf(rule);
    for (const Case& c : cases) {
      if (c.rule != rule) continue;
      SCOPED_TRACE("rule " + std::to_string(c.rule) + ", mode " + std::to_string(c.mode));
      for (const char* old : {"C:\\c-Print.pdf", "C:\\out\\c.pdf.pdf", "C:\\out\\c.pdf", "C:\\out\\c"}) {
        fs::remove(pdf.Native(old));
      }
      ASSERT_EQ(pdf.Probe("pdf-mode " + std::to_string(c.mode)), std::to_string(c.mode));
      const std::string answer = pdf.Probe("convert-one 1 1 C:\\c.qxp C:\\out\\c.pdf");
      EXPECT_EQ(pdf.LastPdfFile(), c.written);
      EXPECT_EQ(ReadAll(pdf.Native(c.written)).substr(0, 5), "%PDF-");
      EXPECT_EQ(answer, std::string(c.written) == "C:\\out\\c.pdf" ? "converted" : "not converted");
      // The host's PDF log beside the target is removed, not the one beside
      // a file the host named otherwise.
      EXPECT_FALSE(fs::exists(pdf.Native("C:\\out\\c_pdf.log")));
    }
    // An old target that a wrongly named PDF passed by is no result.
    if (rule == 1) {
      std::ofstream(pdf.Native("C:\\out\\c.pdf"), std::ios::binary) << kUsers;
      pdf.Probe("pdf-mode 0");
      EXPECT_EQ(pdf.Probe("convert-one 1 1 C:\\c.qxp C:\\out\\c.pdf"), "not converted");
      EXPECT_EQ(ReadAll(pdf.Native("C:\\out\\c.pdf")), kUsers);
    }
  }
}

// The probe learns each rule from a throwaway project of its own in a
// private folder it removes again; the files of the PDF folder that bear
// the throwaway's names stay untouched, and the conversion that follows
// puts the PDF under its target.
TEST(PdfCreationTest, TheProbeInfersEachRuleWithoutTouchingThePdfFolder) {
  const char* const kNames[] = {"dummy.pdf", "dummy", "dummy.qxp", "dummy_pdf.log"};
  for (const int rule : {0, 1, 2}) {
    SCOPED_TRACE("rule " + std::to_string(rule));
    PdfCreation pdf(rule);
    for (const char* name : kNames) std::ofstream(pdf.Native(std::string("C:\\pdf\\") + name)) << kUsers;
    const std::size_t mark = pdf.fixture().JournalSize();

    EXPECT_EQ(pdf.Probe("check-pdf-mode"), std::to_string(rule));
    for (const char* name : kNames) EXPECT_EQ(ReadAll(pdf.Native(std::string("C:\\pdf\\") + name)), kUsers) << name;
    for (const std::string& line : pdf.fixture().Lines({}, mark)) {
      EXPECT_EQ(line.find("C:\\pdf"), std::string::npos) << line;
    }
    EXPECT_EQ(pdf.ProbeFolders(), std::vector<std::string>{});
    EXPECT_EQ(pdf.fixture().host().State().documents.Projects().size(), 0u);
    // The throwaway project as the host got it: named, one print layout.
    const auto made = pdf.fixture().Lines({"new-project"}, mark);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0].find("\"Dummy Project\" layout=\"Dummy Print Layout\" type=PRNT page=792.000000x576.000000 "
                           "margins=36.000000,36.000000,36.000000,36.000000"),
              std::string::npos)
        << made[0];
    const auto boxes = pdf.fixture().Lines({"create-box"}, mark);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("result=0"), std::string::npos) << boxes[0];

    // The single-file conversion probes once and keeps the answer.
    const std::string answer = pdf.Probe("process 0 3 C:\\c.qxp C:\\pdf\\c.pdf");
    EXPECT_EQ(pdf.Probe("pdf-mode"), std::to_string(rule));
    EXPECT_EQ(answer, rule == 0 ? "not converted" : "converted");
    EXPECT_EQ(fs::exists(pdf.Native("C:\\pdf\\c.pdf")), rule != 0);
    EXPECT_EQ(pdf.ProbeFolders(), std::vector<std::string>{});
    const std::string log = pdf.fixture().ReportLog();
    EXPECT_EQ(integration::Count(log, "Starting PDF creation ...\n"), 1u) << log;
    EXPECT_EQ(integration::Count(log, rule == 0 ? "PDF creation failed!" : "... finished.\n"), 1u) << log;
  }
}

// A probe whose throwaway project cannot be made or saved falls back to
// the host's own naming and leaves nothing behind.
TEST(PdfCreationTest, AProbeThatCannotRunAnswersDefaultNaming) {
  for (const char* failing : {"new-project", "save-document-as"}) {
    SCOPED_TRACE(failing);
    PdfCreation pdf(2);
    pdf.fixture().host().GetFaults().failingOperations = {failing};
    EXPECT_EQ(pdf.Probe("check-pdf-mode"), "0");
    pdf.fixture().host().GetFaults().failingOperations.clear();
    EXPECT_EQ(pdf.ProbeFolders(), std::vector<std::string>{});
    EXPECT_EQ(pdf.fixture().host().State().documents.Projects().size(), 0u);
  }
}

// A source the user has open already is exported as it stands and stays
// open; one the conversion opened is closed again.
TEST(PdfCreationTest, AProjectTheUserHasOpenStaysOpen) {
  PdfCreation pdf(1);
  const auto opened = pdf.fixture().host().State().documents.Open("C:\\c.qxp");
  ASSERT_TRUE(opened.project) << opened.error;
  EXPECT_EQ(pdf.Probe("convert-one 1 1 C:\\c.qxp C:\\out\\c.pdf"), "converted");
  EXPECT_TRUE(ReadAll(pdf.Native("C:\\out\\c.pdf")).starts_with("%PDF-"));
  EXPECT_EQ(pdf.fixture().host().State().documents.Projects().size(), 1u);
  EXPECT_EQ(pdf.fixture().Lines({"close-project"}).size(), 0u);
}

// The probe offers the plug-in's output styles to the host before its PDF,
// their files written in its own folder, which goes with it: no file under
// a fixed name stays in the temporary folder. The style the options name is
// the one the document information names.
TEST(PdfCreationTest, TheOptionsOutputStyleMakesThePdf) {
  if (!HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  const std::map<int, std::string> titles = {
      {1, "Durno Output - better resolution"}, {2, "Durno Output - normal resolution"},
      {3, "Durno Output - lower resolution"}};
  for (const auto& [style, title] : titles) {
    SCOPED_TRACE(style);
    PdfCreation pdf(1, "[Options]\npdfOutputStyle=" + std::to_string(style) + "\n");
    ASSERT_EQ(pdf.Probe("process 0 3 C:\\c.qxp C:\\pdf\\c.pdf"), "converted");
    EXPECT_EQ(pdf.fixture().Lines({"add-output-style"}).size(), 3u);
    EXPECT_EQ(pdf.TemporaryFiles(), std::vector<std::string>{});
    const fs::path file = pdf.Native("C:\\pdf\\c.pdf");
    EXPECT_EQ(PdfInfoField(file, "Title"), title);
    const char* const names[] = {"", "Durno High", "Durno Medium", "Durno Low"};
    EXPECT_EQ(PdfInfoField(file, "Subject"), std::string("Output style: ") + names[style]);
  }
}

// The demo project as a PDF: its print layout's pages in order with the
// stories' text, rendered with ink on every page; then the same project
// through a container, `kvl pseudo` and an import, whose PDF shows the
// translated text in place of the source's.
TEST(PdfCreationTest, TheDemoProjectAndItsPseudoTranslationAsPdf) {
  if (!HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  PdfCreation pdf(1, "[Options]\nextendedInterface=True\n[QUARK]\nSetUniqueID=True\n");
  fs::copy_file(DURNO_SAMPLES_DIR "/two-layouts.qxp", pdf.Native("C:\\source.qxp"));
  ASSERT_EQ(pdf.Probe("process 0 3 C:\\source.qxp C:\\pdf\\source.pdf"), "converted");
  const fs::path source = pdf.Native("C:\\pdf\\source.pdf");
  ASSERT_EQ(PdfPageCount(source), 2);
  EXPECT_GT(PdfInkedPixels(source, 1), 100);
  EXPECT_GT(PdfInkedPixels(source, 2), 0);
  const std::string first = PdfText(source, 1);
  const std::string second = PdfText(source, 2);
  // The story, whole in its first box, in its order, above the footer of
  // page 1; page 2 shows only its footer.
  const std::size_t heading = first.find("Durno sample");
  // Nothing stands before it: the working boxes the conversion's export
  // added to the page do not print.
  EXPECT_EQ(first.find_first_not_of(" \n\f"), heading) << first;
  // Tab stops set the columns apart, which readers take as separate blocks.
  const std::size_t tabs = first.find("separated", first.find("Tab"));
  const std::size_t end = first.find("where the story ends");
  ASSERT_NE(end, std::string::npos) << first;
  EXPECT_LT(heading, tabs) << first;
  EXPECT_LT(tabs, end) << first;
  EXPECT_NE(first.find("Page", end), std::string::npos) << first;
  EXPECT_EQ(second.find("Durno sample"), std::string::npos) << second;
  EXPECT_NE(second.find("Page"), std::string::npos) << second;

  ASSERT_EQ(pdf.Probe("process 0 2 C:\\source.qxp C:\\out\\source.kvr"), "converted");
  const std::string command = std::string(DURNO_KVL_PATH) + " pseudo '" + pdf.Native("C:\\out\\source.kvr").string() +
                              "' '" + pdf.Native("C:\\out\\translated.kvr").string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_EQ(pdf.Probe("process 2 0 C:\\out\\translated.kvr C:\\out\\translated.qxp"), "converted");
  ASSERT_EQ(pdf.Probe("process 0 3 C:\\out\\translated.qxp C:\\pdf\\translated.pdf"), "converted");
  const fs::path translated = pdf.Native("C:\\pdf\\translated.pdf");
  ASSERT_EQ(PdfPageCount(translated), 2);
  EXPECT_GT(PdfInkedPixels(translated, 1), 100);
  const std::string text = PdfText(translated);
  // kvl pseudo turns the letters by 13 places.
  EXPECT_EQ(text.find("Durno sample"), std::string::npos) << text;
  EXPECT_LT(text.find("Qheab fnzcyr"), text.find("Obyq naq vgnyvp erq")) << text;
  EXPECT_EQ(text.find_first_not_of(" \n\f"), text.find("Qheab fnzcyr")) << text;
}

}  // namespace
