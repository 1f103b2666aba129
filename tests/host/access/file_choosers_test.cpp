// The file choosers in the host: the filter they offer, their prompts and
// default names, and what a cancelled or a confirmed choice leaves in the
// current conversion and the caller's file specification.
#include <cstring>

#include "XTension/ConversionSpec.h"
#include "XTension/DurnoInterface.h"
#include "XTension/FileChoosers.h"
#include "access_fixture.h"
#include "ui/UiRecorder.h"

namespace {

using host_access::HostAccessTest;
using JournalLines = std::vector<std::string>;

// Copies the filter's description into a u16string so that EXPECT_EQ can compare it.
std::u16string Description(const xtapi::XTFileFilterSelector& selector) { return selector.description; }

class FileChoosers : public HostAccessTest {
 protected:
  void SetUp() override {
    Start();
    // CurrentConversion is shared global state. Resetting it keeps the sources and targets of
    // other tests out of this one.
    CurrentConversion().Reset();
  }
  void TearDown() override {
    DurnoInterface::Instance().SetMultiDocMode(false);
    CurrentConversion().Reset();
    ExpectNoHostObjectsLeft();
  }

  // A specification no chooser would make, to see that it stays.
  static xtapi::XTFileSpec Untouched() {
    xtapi::XTFileSpec spec{};
    spec.volume = -9;
    spec.parentId = 99;
    std::strcpy(spec.name, "untouched");
    return spec;
  }
  static bool IsUntouched(const xtapi::XTFileSpec& spec) {
    const xtapi::XTFileSpec untouched = Untouched();
    return std::memcmp(&spec, &untouched, sizeof spec) == 0;
  }
  // Asks the host state which path a specification names, with "?" when it names none.
  std::string PathOf(const xtapi::XTFileSpec& spec) { return state().specs.PathOf(spec).value_or("?"); }
};

TEST_F(FileChoosers, TheFilterFollowsTheFirstFlagInTheOrderTgxCoordinatesContainer) {
  const struct {
    bool container, coordinates, tgx;
    const char16_t* description;
  } cases[] = {
      {false, false, false, u"Quark Files"},     {true, false, false, u"Morvane Files"},
      {false, true, false, u"Coordinate Files"}, {true, true, false, u"Coordinate Files"},
      {false, false, true, u"TGX Files"},        {true, false, true, u"TGX Files"},
      {false, true, true, u"TGX Files"},         {true, true, true, u"TGX Files"},
  };
  // The TGX flag wins over coordinates, and coordinates wins over container. With no flag set, the
  // host document filter is offered.
  for (const auto& c : cases) {
    const xtapi::XTFileFilterSelector selector = SetFileDialogFilter(c.container, c.coordinates, c.tgx);
    EXPECT_EQ(Description(selector), c.description) << c.container << c.coordinates << c.tgx;
    EXPECT_EQ(selector.reserved, 0u);
  }
  const struct {
    FileDialogFilterEntry entry;
    std::uint32_t length, flag;
    const char* extension;
  } entries[] = {{kContainerFilter, 14, 1, "kvr"},
                 {kCoordinatesFilter, 17, 0, "coo"},
                 {kTgxFilter, 10, 0, "tgx"},
                 {kHostDocumentFilter, 12, 0, "QXP"}};
  // Each filter's length counts its description plus the terminating zero, for example 14 for a
  // 13-character description. Only the container filter has flag 1.
  for (const auto& e : entries) {
    const xtapi::XTFileTypeFilter& filter = FileDialogFilter(e.entry);
    EXPECT_EQ(filter.length, e.length);
    EXPECT_EQ(filter.flag, e.flag);
    EXPECT_STREQ(filter.extension, e.extension);
    EXPECT_EQ(std::u16string(filter.description).size() + 1, e.length);
  }
}

TEST_F(FileChoosers, OpenChoosersAskByModeAndMultiDocumentFlag) {
  const struct {
    bool multiDoc;
    int mode;
    const char* shown;
  } cases[] = {
      {false, 1, "\"Choose Quark document to export:\" filter=\"Quark Files\" (QXP, flag 0)"},
      {false, 0, "\"Choose Morvane file to import:\" filter=\"Morvane Files\" (kvr, flag 1)"},
      {true, 1, "\"Choose Quark book to export:\" filter=\"Quark Files\" (QXP, flag 0)"},
      {true, 0, "\"Import Morvane Files\" filter=\"Morvane Files\" (kvr, flag 1)"},
  };
  JournalLines expected;
  for (const auto& c : cases) {
    // Mode 1 asks for a document or a book to export and mode 0 for a file to import. The
    // multi-document flag picks which of the two texts is shown.
    DurnoInterface::Instance().SetMultiDocMode(c.multiDoc);
    xtapi::XTFileSpec spec = Untouched();
    EXPECT_FALSE(ChooseOpenFile(spec, c.mode));  // nothing scripted: cancelled
    EXPECT_TRUE(IsUntouched(spec));
    expected.push_back(std::string("open-file-dialog ") + c.shown + " -> cancel");
  }
  EXPECT_EQ(Lines({"open-file-dialog"}), expected);
  // A cancelled choice never sets the conversion's source.
  EXPECT_EQ(CurrentConversion().source.PathAsGiven(), "");
}

TEST_F(FileChoosers, AConfirmedOpenChoiceBecomesTheSource) {
  sandbox().WriteFile("C:\\in\\book.kvr", "x");
  sandbox().WriteFile("C:\\in\\other.kvr", "x");
  xtapi::XTFileSpec spec = Untouched();
  host().Ui().QueueFiles({"C:\\in\\book.kvr"});
  // A single existing file confirmed fills the specification and becomes the source, with its type
  // taken from the extension.
  ASSERT_TRUE(ChooseImportFile(spec));
  EXPECT_EQ(PathOf(spec), "C:\\in\\book.kvr");
  EXPECT_EQ(CurrentConversion().source.Path(), "C:\\in\\book.kvr");
  EXPECT_EQ(CurrentConversion().source.FileType(), kFileKvr);

  // More than one file, a file that is not there: nothing changes.
  spec = Untouched();
  // Two files, or a file that is not there, are refused without touching the specification or the
  // earlier source.
  host().Ui().QueueFiles({"C:\\in\\book.kvr", "C:\\in\\other.kvr"});
  EXPECT_FALSE(ChooseImportFile(spec));
  host().Ui().QueueFiles({"C:\\in\\gone.kvr"});
  EXPECT_FALSE(ChooseExportDocument(spec));
  EXPECT_TRUE(IsUntouched(spec));
  EXPECT_EQ(CurrentConversion().source.Path(), "C:\\in\\book.kvr");
}

TEST_F(FileChoosers, SaveChoosersPromptAndNameByTheirFileType) {
  sandbox().WriteFile("C:\\in.v2\\doc.qxp", "x");
  const struct {
    bool (*choose)(xtapi::XTFileSpec&);
    const char* prompt;
    const char* name;
    const char* filter;
  } cases[] = {
      {&ChooseKvrOutputFile, "Morvane output file name:", "C:\\in.v2\\.\\doc.kvr", "\"Morvane Files\" (kvr, flag 1)"},
      {&ChooseCoordsOutputFile, "Coordinates output file name:", "C:\\in.v2\\.\\doc.coo",
       "\"Coordinate Files\" (coo, flag 0)"},
      {&ChooseTgxOutputFile, "TGX output file name:", "C:\\in.v2\\.\\doc.tgx", "\"TGX Files\" (tgx, flag 0)"},
      {&ChooseOutputDocument, "Output document name:", "C:\\in.v2\\.\\doc.qxp", "\"Quark Files\" (QXP, flag 0)"},
  };
  // The source exactly as it was given, whatever the host made of it.
  ASSERT_EQ(SetConversionFile(CurrentConversion().source, "C:\\in.v2\\.\\doc.qxp"), 0);
  JournalLines expected;
  for (const auto& c : cases) {
    xtapi::XTFileSpec spec = Untouched();
    host().Ui().QueueFiles({});  // cancelled
    EXPECT_FALSE(c.choose(spec));
    EXPECT_TRUE(IsUntouched(spec));
    // Every save chooser journals the same creator code, and a cancel leaves the specification and
    // the target untouched.
    expected.push_back(std::string("save-file-dialog \"") + c.prompt + "\" name=\"" + c.name +
                       "\" creator=XPR3 filter=" + c.filter + " -> cancel");
  }
  EXPECT_EQ(Lines({"save-file-dialog"}), expected);
  EXPECT_EQ(CurrentConversion().target.PathAsGiven(), "");

  // A source without an extension gets one; without a source there is no name.
  ASSERT_EQ(SetConversionFile(CurrentConversion().source, "C:\\in.v2\\doc"), 0);
  xtapi::XTFileSpec spec = Untouched();
  host().Ui().QueueFiles({});
  EXPECT_FALSE(ChooseKvrOutputFile(spec));
  CurrentConversion().Reset();
  EXPECT_FALSE(ChooseKvrOutputFile(spec));
  const JournalLines lines = Lines({"save-file-dialog"});
  // Entries 4 and 5 come from the two calls after the four made in the loop.
  EXPECT_NE(lines[4].find(" name=\"C:\\in.v2\\doc.kvr\" "), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find(" name=\"\" "), std::string::npos) << lines[5];
}

TEST_F(FileChoosers, AConfirmedSaveChoiceBecomesTheTargetAndKeepsAnOldFile) {
  sandbox().WriteFile("C:\\out\\doc.kvr", "an old container");
  ASSERT_EQ(SetConversionFile(CurrentConversion().source, "C:\\in\\doc.qxp"), 0);
  xtapi::XTFileSpec spec = Untouched();
  host().Ui().QueueFiles({"C:\\out\\doc.kvr"});
  // Confirming an existing file makes it the target, with its type taken from the extension.
  ASSERT_TRUE(ChooseKvrOutputFile(spec));
  EXPECT_EQ(PathOf(spec), "C:\\out\\doc.kvr");
  EXPECT_EQ(CurrentConversion().target.Path(), "C:\\out\\doc.kvr");
  EXPECT_EQ(CurrentConversion().target.FileType(), kFileKvr);
  // The old file stays until an output replaces it whole.
  EXPECT_EQ(sandbox().ReadFile("C:\\out\\doc.kvr"), "an old container");
  EXPECT_EQ(Lines({"delete-file", "create-file"}), JournalLines{});

  // The default name confirmed: a new file in the source's folder.
  std::filesystem::create_directories(sandbox().Native("C:\\in"));
  spec = Untouched();
  // With no answer queued, the save chooser confirms its default name. A new file is created there
  // at once, as the exists check shows.
  ASSERT_TRUE(ChooseTgxOutputFile(spec));
  EXPECT_EQ(PathOf(spec), "C:\\in\\doc.tgx");
  EXPECT_TRUE(std::filesystem::exists(sandbox().Native("C:\\in\\doc.tgx")));

  // A folder that is not there: refused, nothing changes.
  spec = Untouched();
  host().Ui().QueueFiles({"C:\\nowhere\\doc.coo"});
  EXPECT_FALSE(ChooseCoordsOutputFile(spec));
  EXPECT_TRUE(IsUntouched(spec));
  // The target is still the .tgx file confirmed above.
  EXPECT_EQ(CurrentConversion().target.Path(), "C:\\in\\doc.tgx");
}

}  // namespace
