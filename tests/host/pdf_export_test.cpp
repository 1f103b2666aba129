// The host's PDF export of a layout: the file it asks the output callback
// for and names by its naming rule, the PDF a reader opens (pages, text in
// page order, a page that renders), the style named in its document
// information, the PDF log beside it, and an old file that only a complete
// output replaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "core/Host.h"
#include "model/HostState.h"
#include "model/OutputStyles.h"
#include "pdf_reader.h"
#include "sandbox.h"
#include "table_entry.h"
#include "xtapi/box_records.h"
#include "xtapi/documents.h"
#include "xtapi/files.h"
#include "xtapi/filespec.h"
#include "xtapi/strings.h"
#include "xtapi/output.h"
#include "xtapi/xtapi.h"

namespace {

using testing_support::PdfInkedPixels;
using testing_support::PdfPageCount;
using testing_support::PdfText;

// What the output callback answers: nothing, or a name it sets as naming
// the output.
std::optional<std::string> gAnswer;
// Counts how often the callback was asked the output-file question; the fixture resets it, so each
// test sees only its own exports.
int gQuestions = 0;

// Registered for the PDF output code, so it may get other messages on that code. Any whose word2
// is not the output-file question returns 0 and is not counted. When a test has set gAnswer, it
// writes the name into the host state instead of returning it, and the host names the output from
// that.
xtapi::XTStatus AnswerOutputFile(void* record) {
  const auto* const words = static_cast<const xtapi::XTVoidRec*>(record);
  if (words->word2 != xtapi::kOutputFileQuestion) return 0;
  ++gQuestions;
  if (gAnswer) {
    // The callback gets only the record, so it reaches the host's state through the current host.
    xthost::model::HostState& state = xthost::Host::Current()->State();
    state.pdfOutputNamed = 1;
    state.pdfOutputPath = *gAnswer;
  }
  return 0;
}

class PdfExport : public testing::Test {
 protected:
  // The sandbox is declared before the host, so it is built first and its root exists when the
  // host is constructed; swapping the two members would hand the host an unbuilt sandbox.
  PdfExport() : host({sandbox.Root() / "app", {}}) {
    // Both globals outlive a test, so they are cleared here; a leftover answer would name the next
    // test's file.
    gAnswer.reset();
    gQuestions = 0;
    host.AddCallback(xtapi::kPdfOutputCode, &AnswerOutputFile, xtapi::kDefaultPriority);
    // Only C:\out is created; the missing-folder case in AnOldFileIsReplacedOnlyByACompleteOutput
    // depends on C:\missing never being made.
    std::filesystem::create_directories(sandbox.Native("C:\\out"));
  }

  xthost::model::OpenProject& Open(const std::string& sample) { return host_tests::OpenSample(host, sandbox, sample); }

  // By default this exports every page of the first layout as medium PDF; pages is either one page
  // number or kAllPages, and the layout is chosen through the project's doc ids.
  xtapi::XTStatus Export(const xthost::model::OpenProject& open, std::uint32_t pages = xtapi::kAllPages,
                         std::uint32_t code = xtapi::kPdfMedium, std::size_t layout = 0) {
    const auto exportLayout = host_tests::TableEntryOf<xtapi::xpde::ExportLayout>(host);
    return exportLayout(open.ref, open.docIds.at(layout), code, pages);
  }

  // Journal details of one kind in journal order, so back() is the latest export.
  std::vector<std::string> Details(const char* kind) const { return host.GetJournal().Details(kind); }
  std::filesystem::path Native(const std::string& path) const { return sandbox.Native(path); }
  // Files of a folder that are left behind by an unfinished output.
  bool LeftOvers(const std::string& folder) const {
    for (const auto& entry : std::filesystem::directory_iterator(Native(folder))) {
      if (entry.path().filename().string().find(".saving-") != std::string::npos) return true;
    }
    return false;
  }

  testing_support::Sandbox sandbox;
  xthost::Host host;
};

TEST_F(PdfExport, EveryPageWithItsTextInPageOrder) {
  if (!testing_support::HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  const auto& open = Open("master-pages.qxp");
  gAnswer = "C:\\out\\report";
  ASSERT_EQ(Export(open), 0);
  // Each export asks the question exactly once.
  EXPECT_EQ(gQuestions, 1);
  const auto pdf = Native("C:\\out\\report.pdf");
  ASSERT_EQ(PdfPageCount(pdf), 5);
  // The caption of page 1, the running text from page 2 on, its ending on
  // a later page. The caption is turned, which readers break into pieces
  // in reading order: it is read in the order the page draws it.
  const std::string text = PdfText(pdf, 0, testing_support::TextOrder::Content);
  const std::size_t caption = text.find("Rotated caption");
  const std::size_t heading = text.find("Working with master pages");
  const std::size_t last = text.find("marked as master-page text");
  ASSERT_NE(caption, std::string::npos) << text;
  ASSERT_NE(heading, std::string::npos) << text;
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_LT(caption, heading);
  EXPECT_LT(heading, last);
  // The heading is missing from the text of page 1 and present in the text of page 2; the
  // inked-pixel count shows that page 2 actually renders, not just holds text.
  EXPECT_EQ(PdfText(pdf, 1).find("Working with master pages"), std::string::npos);
  EXPECT_NE(PdfText(pdf, 2).find("Working with master pages"), std::string::npos);
  EXPECT_GT(PdfInkedPixels(pdf, 2), 50);

  // The callback is asked from inside the export, which is journalled after it.
  const auto& entries = host.GetJournal().Entries();
  // The first callback entry for the question, matched by its code prefix in the detail.
  const auto question = std::find_if(entries.begin(), entries.end(), [](const auto& e) {
    return e.kind == "callback" && e.detail.starts_with("code=0x2a9");
  });
  const auto exported = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.kind == "pdf-export"; });
  ASSERT_NE(question, entries.end());
  ASSERT_NE(exported, entries.end());
  // Journal iterators compare by position, so this checks that the question was journalled before
  // the export entry.
  EXPECT_LT(question, exported);
  EXPECT_NE(exported->detail.find("file=C:\\out\\report.pdf"), std::string::npos) << exported->detail;
  EXPECT_NE(exported->detail.find("written=5 result=0"), std::string::npos) << exported->detail;
  // The log sits beside the PDF, named after its stem plus "_pdf.log", and its lines end in CRLF.
  EXPECT_EQ(Details("pdf-log"), std::vector<std::string>{"C:\\out\\report_pdf.log"});
  const std::string log = sandbox.ReadFile("C:\\out\\report_pdf.log");
  EXPECT_NE(log.find("Output file: C:\\out\\report.pdf\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Pages: 5\r\nResult: done\r\n"), std::string::npos) << log;

  // One page of the selection only.
  gAnswer = "C:\\out\\page3";
  // A single page number exports only that page.
  ASSERT_EQ(Export(open, 3), 0);
  EXPECT_EQ(PdfPageCount(Native("C:\\out\\page3.pdf")), 1);
}

TEST_F(PdfExport, TextBeyondLatin1) {
  if (!testing_support::HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  const auto& open = Open("cyrillic.qxp");
  gAnswer = "C:\\out\\cyrillic";
  ASSERT_EQ(Export(open), 0);
  const std::string text = PdfText(Native("C:\\out\\cyrillic.pdf"));
  EXPECT_NE(text.find("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"), std::string::npos) << text;  // Привет
  EXPECT_NE(text.find("Latin text"), std::string::npos) << text;
}

// Each naming rule of the host against what the callback answers.
TEST_F(PdfExport, TheNamingRuleNamesTheFile) {
  const auto& open = Open("two-layouts.qxp");
  // What every rule produces without an answer, and rule 0 produces even with one.
  const std::string own = "C:\\two-layouts-Print.pdf";  // beside the project, after it and its layout
  const struct {
    int rule;
    std::optional<std::string> answer;
    std::string file;
  } cases[] = {
      {0, std::nullopt, own},          {0, "C:\\out\\a", own},
      {0, "C:\\out\\a.pdf", own},      {1, std::nullopt, own},
      {1, "C:\\out\\b", "C:\\out\\b.pdf"}, {1, "C:\\out\\c.pdf", "C:\\out\\c.pdf.pdf"},
      {2, std::nullopt, own},          {2, "C:\\out\\d", "C:\\out\\d"},
      {2, "C:\\out\\e.pdf", "C:\\out\\e.pdf"},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.rule) + " " + c.answer.value_or("(none)");
    // Removing the expected file first means the exists check can only pass if this export wrote
    // it.
    std::filesystem::remove(Native(c.file));
    host.State().pdfNamingRule = c.rule;
    gAnswer = c.answer;
    ASSERT_EQ(Export(open), 0) << what;
    EXPECT_TRUE(std::filesystem::exists(Native(c.file))) << what;
    // The trailing space keeps "file=C:\out\c.pdf" from matching inside a longer name such as
    // c.pdf.pdf.
    EXPECT_NE(Details("pdf-export").back().find("file=" + c.file + " "), std::string::npos) << what;
    // Only a final dot four characters from the end counts as an extension. "C:\out\c.pdf.pdf"
    // gives the stem "C:\out\c.pdf" and the log "C:\out\c.pdf_pdf.log"; "C:\out\d" has no dot and
    // keeps its whole name, giving "C:\out\d_pdf.log".
    const std::string stem = c.file.substr(0, c.file.rfind('.') == c.file.size() - 4 ? c.file.size() - 4 : c.file.size());
    EXPECT_EQ(Details("pdf-log").back(), stem + "_pdf.log") << what;
  }
  // A former answer is not kept for the next export.
  host.State().pdfNamingRule = 2;
  gAnswer.reset();
  ASSERT_EQ(Export(open), 0);
  EXPECT_NE(Details("pdf-export").back().find("file=" + own + " "), std::string::npos);
}

TEST_F(PdfExport, TheJobStyleIsNamedInTheDocumentInformation) {
  if (!testing_support::HavePdfTools()) GTEST_SKIP() << "poppler-utils missing";
  auto& open = Open("two-layouts.qxp");
  std::string error;
  // Parses an output style from XML text; on failure the result is empty and error says why.
  const auto styles = xthost::model::ReadOutputStyleText(
      "<OutputStyles><OutputStyle Name=\"Durno High\" OutputMedia=\"XPDF\"><OutputSettings XTid=\"XPDF\">"
      "<DocInfo Author=\"Someone\" Keywords=\"k1\" Title=\"Durno Output - better resolution\"/>"
      "</OutputSettings></OutputStyle></OutputStyles>",
      error);
  ASSERT_TRUE(styles) << error;
  gAnswer = "C:\\out\\plain";
  ASSERT_EQ(Export(open), 0);
  // Before a job style is set, the Subject names the default style.
  EXPECT_EQ(testing_support::PdfInfoField(Native("C:\\out\\plain.pdf"), "Subject"), "Output style: Default PDF Output Style");
  // Once the added style becomes the job style, its DocInfo fills Title and Author, and both the
  // Subject and the log name the style.
  host.State().pdfJobStyle = host.State().outputStyles.Add(styles->front());
  gAnswer = "C:\\out\\high";
  ASSERT_EQ(Export(open), 0);
  const auto pdf = Native("C:\\out\\high.pdf");
  EXPECT_EQ(testing_support::PdfInfoField(pdf, "Subject"), "Output style: Durno High");
  EXPECT_EQ(testing_support::PdfInfoField(pdf, "Title"), "Durno Output - better resolution");
  EXPECT_EQ(testing_support::PdfInfoField(pdf, "Author"), "Someone");
  EXPECT_NE(sandbox.ReadFile("C:\\out\\high_pdf.log").find("Output style: Durno High"), std::string::npos);
}

TEST_F(PdfExport, AnOldFileIsReplacedOnlyByACompleteOutput) {
  const auto& open = Open("two-layouts.qxp");
  sandbox.WriteFile("C:\\out\\kept.pdf", "old");
  gAnswer = "C:\\out\\kept";
  // Only the write step is made to fail, so the export gets as far as writing and must then leave
  // the old file untouched.
  host.GetFaults().scriptedResults["pdf-write"] = {xtapi::kDiskFull};
  EXPECT_EQ(Export(open), xtapi::kDiskFull);
  EXPECT_EQ(sandbox.ReadFile("C:\\out\\kept.pdf"), "old");
  // A failed write leaves no temporary ".saving-" file behind.
  EXPECT_FALSE(LeftOvers("C:\\out"));
  EXPECT_NE(sandbox.ReadFile("C:\\out\\kept_pdf.log").find("Result: failed (injected failure)"), std::string::npos);
  EXPECT_NE(Details("pdf-export").back().find("written=0 error=injected failure result=-34"), std::string::npos)
      << Details("pdf-export").back();

  // A folder that does not exist: nothing is written, the export fails.
  gAnswer = "C:\\missing\\x";
  EXPECT_EQ(Export(open), xtapi::kIoError);

  gAnswer = "C:\\out\\kept";
  // The scripted failure no longer applies, and a complete output replaces the old content with a
  // real PDF.
  ASSERT_EQ(Export(open), 0);
  EXPECT_TRUE(sandbox.ReadFile("C:\\out\\kept.pdf").starts_with("%PDF-"));
  EXPECT_FALSE(LeftOvers("C:\\out"));
}

TEST_F(PdfExport, WhatCannotBeExportedIsRefused) {
  const auto& open = Open("two-layouts.qxp");
  gAnswer = "C:\\out\\x";
  // A medium code that is not PDF is refused.
  EXPECT_EQ(Export(open, xtapi::kAllPages, xtapi::FourCC("XEPS")), xtapi::kParamError);
  EXPECT_EQ(Export(open, 0), xtapi::kParamError);
  // Page 3 is refused because this layout has two pages; page 0 is refused on the line above.
  EXPECT_EQ(Export(open, 3), xtapi::kParamError);  // two pages
  const auto exportLayout = host_tests::TableEntryOf<xtapi::xpde::ExportLayout>(host);
  EXPECT_EQ(exportLayout(open.ref + 100, open.docIds.at(0), xtapi::kPdfMedium, xtapi::kAllPages), xtapi::kParamError);
  EXPECT_EQ(exportLayout(open.ref, 0x7000, xtapi::kPdfMedium, xtapi::kAllPages), xtapi::kParamError);
  // None of the refused calls reached the output-file question.
  EXPECT_EQ(gQuestions, 0);
  // A failure injected at the export step itself means no file is created.
  host.GetFaults().scriptedResults["pdf-export"] = {xtapi::kIoError};
  EXPECT_EQ(Export(open), xtapi::kIoError);
  EXPECT_FALSE(std::filesystem::exists(Native("C:\\out\\x.pdf")));
  // The injected failure does not carry over: page 2 exports successfully.
  EXPECT_EQ(Export(open, 2), 0);
}

// What a throwaway project for a PDF needs: a new project with a named
// print layout, a text box on its master page, saved and exported.
TEST_F(PdfExport, ANewProjectWithABoxOnItsMasterPage) {
  using namespace host_tests;
  // Makes a host string and returns its id; a failed call is reported by the EXPECT and returns 0.
  const auto string = [this](const std::string& text) {
    std::uint32_t made = 0;
    EXPECT_EQ(TableEntryOf<xtapi::hstr::NewHostString>(host)(text.data(), 0, static_cast<std::int32_t>(text.size()),
                                                             &made),
              0);
    return made;
  };
  const auto newProject = TableEntryOf<xtapi::xpsj::NewProject>(host);
  // Converts whole points to 16.16 fixed point, e.g. 36 becomes 36 * 65536.
  const auto pts = [](int value) { return value * 0x10000; };
  // Names, a print layout, dimensions 792 and 576 (later read back as "792 x 576 pts"), and four
  // 36-point margins.
  xtapi::xpsj::XTNewProjectRec settings{string("Dummy Project"), string("Dummy Print Layout"),
                                        xtapi::xpsj::kPrintLayoutType, pts(792), pts(576), pts(36), pts(36),
                                        pts(36), pts(36)};
  std::int32_t project = 0;
  // Refused: no name, a web layout, margins that leave no room.
  for (const auto& bad : {xtapi::xpsj::XTNewProjectRec{0, settings.layoutName, settings.layoutType, pts(792), pts(576),
                                                       0, 0, 0, 0},
                          xtapi::xpsj::XTNewProjectRec{settings.projectName, settings.layoutName,
                                                       xtapi::xpsj::kWebLayoutType, pts(792), pts(576), 0, 0, 0, 0},
                          xtapi::xpsj::XTNewProjectRec{settings.projectName, settings.layoutName, settings.layoutType,
                                                       pts(792), pts(576), pts(300), 0, pts(276), 0}}) {
    EXPECT_EQ(newProject(&bad, &project), xtapi::kParamError);
    // After a refusal the out value is kNoProject, not stale output.
    EXPECT_EQ(project, xtapi::kNoProject);
  }
  ASSERT_EQ(newProject(&settings, &project), 0);
  xthost::model::OpenProject* const open = host.State().documents.Front();
  ASSERT_TRUE(open && open->ref == project);
  EXPECT_EQ(open->project.Check(), "");
  EXPECT_EQ(open->project.layouts.at(0).name, "Dummy Print Layout");

  std::int32_t docRef = 0, view = 0;
  ASSERT_EQ(TableEntryOf<xtapi::xddl::GetDocRef>(host)(open->docIds.at(0), &docRef), 0);
  ASSERT_EQ(TableEntryOf<xtapi::xddl::GetDocViewRef>(host)(docRef, &view), 0);
  ASSERT_EQ(TableEntryOf<xtapi::xddl::ViewGotoMaster>(host)(view, 1), 0);
  xtapi::XTBoxRecord* record = nullptr;
  ASSERT_EQ(TableEntryOf<xtapi::xbgl::NewBoxRecord>(host)(xtapi::xbgl::kNewTextBoxClass,
                                                          xtapi::xbgl::kNewTextBoxKind, &record),
            0);
  record->top = pts(36), record->left = pts(36), record->bottom = pts(200), record->right = pts(400);
  ASSERT_EQ(TableEntryOf<xtapi::xbgl::ConvertBoundsForPage>(host)(view, 7, record), 0);  // the master page
  std::int32_t box = 0;
  ASSERT_EQ(TableEntryOf<xtapi::xbgl::CreateBoxFromRecord>(host)(docRef, record, &box), 0);
  // The box record is unlocked only after the box has been created from it.
  TableEntryOf<xtapi::xbgl::UnlockBoxRecord>(host)(record, 0);
  ASSERT_EQ(TableEntryOf<xtapi::xddl::ViewGotoMaster>(host)(view, 0), 0);
  // The box is the only item on the first master spread.
  EXPECT_EQ(open->project.layouts.at(0).masterSpreads.at(0).items, std::vector<std::int32_t>{box});

  std::uint32_t file = 0;
  ASSERT_EQ(TableEntryOf<xtapi::xfjo::NewFileObject>(host)(string("C:\\out\\dummy.qxp"), xtapi::kHostCreator, &file),
            0);
  ASSERT_EQ(TableEntryOf<xtapi::xddl::SaveDocumentAs>(host)(file), 0);
  TableEntryOf<xtapi::xfjo::DisposeFileObject>(host)(file);
  EXPECT_TRUE(std::filesystem::exists(Native("C:\\out\\dummy.qxp")));
  gAnswer = "C:\\out\\dummy";
  ASSERT_EQ(Export(*open), 0);
  // The export itself is always checked; reading the PDF needs the PDF tools, so those checks only
  // run when they are available.
  if (testing_support::HavePdfTools()) {
    const auto pdf = Native("C:\\out\\dummy.pdf");
    EXPECT_EQ(PdfPageCount(pdf), 1);
    EXPECT_EQ(testing_support::PdfInfoField(pdf, "Page size"), "792 x 576 pts");
  }
}

}  // namespace
