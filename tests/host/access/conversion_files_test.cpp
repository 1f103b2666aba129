// Conversion entries against the host: paths in the host's form, file types,
// the PDF target name, creating and opening an entry's file, and the fixed
// 256-byte path buffer that a long path must not overrun.
#include <cstring>
#include <fstream>

#include "QAPI/HostObjects.h"
#include "XTension/ConversionActions.h"
#include "XTension/ConversionHostFiles.h"
#include "access_fixture.h"
#include "xtapi/host_state.h"

namespace {

using host_access::HostAccessTest;

// The consistency cases pick extensions by index. For example, sourceType 7 gives "C:\\s.zzz" and
// targetType 2 gives "C:\\t.kvr".
constexpr const char* kExtensions[] = {"qxp", "qxd", "kvr", "pdf", "log", "coo", "tgx", "zzz"};

// Both SetUp and TearDown reset the current conversion and set PdfMode to 3, so no test inherits
// another's state. TearDown also requires every host object a test made to be released by then.
class ConversionFiles : public HostAccessTest {
 protected:
  void SetUp() override {
    Start();
    CurrentConversion().Reset();
    PdfMode() = 3;
  }
  void TearDown() override {
    CurrentConversion().Reset();
    PdfMode() = 3;
    ExpectNoHostObjectsLeft();
  }

  // Fails the test if SetConversionFile refuses the path, but still returns the entry.
  ConversionFile Entry(const std::string& path) {
    ConversionFile entry;
    EXPECT_EQ(SetConversionFile(entry, path), 0) << path;
    return entry;
  }
};

// A relative path is resolved onto C:, and ".." is collapsed. The file type follows the extension
// regardless of case, as "QXP" shows. A name with no extension gets kFileNone.
TEST_F(ConversionFiles, EntriesTakeTheHostsPathAndTheirFileType) {
  const ConversionFile relative = Entry("work\\doc.QXP");
  EXPECT_EQ(relative.PathAsGiven(), "work\\doc.QXP");
  EXPECT_EQ(relative.Path(), "C:\\work\\doc.QXP");
  EXPECT_EQ(relative.FileType(), kFileQxp);
  EXPECT_EQ(Entry("C:\\a\\..\\b\\c.tgx").Path(), "C:\\b\\c.tgx");
  EXPECT_EQ(Entry("C:\\b\\c.tgx").FileType(), kFileTgx);
  EXPECT_EQ(Entry("C:\\b\\c").FileType(), kFileNone);
}

// A refused path is still kept as given, but Path and FileType keep the values from the last path
// that fit.
TEST_F(ConversionFiles, APathLongerThanTheBufferFailsCleanly) {
  ConversionFile entry = Entry("C:\\short.qxp");
  const std::string longPath = "C:\\" + std::string(296, 'n') + ".qxp";  // 303 characters
  EXPECT_EQ(SetConversionFile(entry, longPath), xtapi::kOutputBufferFull);
  EXPECT_EQ(entry.PathAsGiven(), longPath);
  EXPECT_EQ(entry.Path(), "C:\\short.qxp");  // unchanged
  EXPECT_EQ(entry.FileType(), kFileQxp);

  // The 256-byte buffer: 255 characters fit with the terminator, 256 do not,
  // and a refused path leaves every byte of the buffer as it was.
  for (const std::size_t length : {std::size_t{255}, std::size_t{256}, std::size_t{300}}) {
    // The length covers the whole path: "C:\\" takes three characters, so a length of 255 adds 252
    // 'p's.
    const std::string path = "C:\\" + std::string(length - 3, 'p');
    xtapi::XTStatus status = 0;
    const qapi::HostFileObject file = qapi::MakeFileObject(path, xtapi::kHostCreator, &status);
    ASSERT_TRUE(file);
    // One byte more than the size handed over, so a write just past the stated 256 would also show
    // up as a changed '#'.
    char buffer[257];
    std::memset(buffer, '#', sizeof buffer);
    const xtapi::XTStatus answer = HostFilePathText(file.Value(), buffer, 256);
    if (length < 256) {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(std::string(buffer), path);
    } else {
      EXPECT_EQ(answer, xtapi::kOutputBufferFull) << length;
      EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << length;
    }
  }
}

// A null buffer gives 5 and a zero size gives 6, and the host's lastError holds the same value
// each time.
TEST_F(ConversionFiles, PathTextArgumentErrorsGoToTheHostsErrorCall) {
  xtapi::XTStatus status = 0;
  const qapi::HostFileObject file = qapi::MakeFileObject("C:\\a.qxp", xtapi::kHostCreator, &status);
  char buffer[8];
  EXPECT_EQ(HostFilePathText(file.Value(), nullptr, 8), 5);
  EXPECT_EQ(state().lastError, 5);
  EXPECT_EQ(HostFilePathText(file.Value(), buffer, 0), 6);
  EXPECT_EQ(state().lastError, 6);
}

// In these cases, modes 1 and 3 leave the name without ".pdf" and modes 0 and 2 end it in ".pdf".
// For example, mode 1 turns C:\\a\\b.pdf into C:\\a\\b, and mode 2 turns C:\\v1.2\\report into
// C:\\v1.2\\report.pdf.
TEST_F(ConversionFiles, PdfTargetNameForEachNamingMode) {
  struct Case {
    std::int32_t mode;
    const char* given;  // the conversion's target
    const char* named;
  };
  const Case cases[] = {
      {0, "C:\\a\\b.pdf", "C:\\a\\b.pdf"},
      {1, "C:\\a\\b.pdf", "C:\\a\\b"},
      {2, "C:\\a\\b.pdf", "C:\\a\\b.pdf"},
      {3, "C:\\a\\b.pdf", "C:\\a\\b"},
      {2, "C:\\a\\b.qxpx", "C:\\a\\b.qxpx.pdf"},  // only a three-letter extension goes
      // A dot in a folder name is no extension.
      {2, "C:\\v1.2\\report", "C:\\v1.2\\report.pdf"},
      {3, "C:\\v1.2\\b", "C:\\v1.2\\b"},
      {3, "C:\\x.abc\\b", "C:\\x.abc\\b"},
  };
  for (const Case& c : cases) {
    PdfMode() = c.mode;
    // The source, elsewhere, does not name the PDF.
    SetConversionFile(CurrentConversion().source, "C:\\src\\x.qxp");
    SetConversionFile(CurrentConversion().target, c.given);
    // The placeholder shows whether SetPdfTargetName actually wrote the name.
    std::string target = "unchanged";
    EXPECT_EQ(SetPdfTargetName(target), 0) << c.given;
    EXPECT_EQ(target, c.named) << c.mode << " " << c.given;
    // Besides returning the name, the call also rewrites the current conversion's target entry.
    EXPECT_EQ(CurrentConversion().target.Path(), c.named);
  }
}

// Each case gives a kind, source and target indexes into kExtensions, whether a host source is
// required, and the expected answer. For example, a .zzz source to a .kvr target under kind 0 is
// consistent only when a host source is not required. Kinds 2, 6 and -1 are inconsistent in every
// listed case.
TEST_F(ConversionFiles, ConsistencyFollowsTheEntriesFileTypes) {
  struct Case {
    std::int32_t kind, sourceType, targetType;
    bool requireHostSource, consistent;
  };
  const Case cases[] = {
      {0, 0, 2, true, true},   {0, 7, 2, false, true}, {0, 7, 2, true, false},  {0, 1, 2, true, true},
      {0, 0, 3, false, false}, {1, 0, 3, true, true},  {3, 0, 5, true, true},   {4, 0, 6, true, true},
      {4, 2, 6, true, false},  {5, 2, 0, true, true},  {5, 2, 1, false, true},  {5, 0, 0, false, false},
      {2, 0, 2, false, false}, {2, 0, 2, true, false}, {6, 0, 2, false, false}, {-1, 0, 2, false, false},
  };
  for (const Case& c : cases) {
    ConversionSpec spec;
    spec.kind = c.kind;
    spec.source = Entry(std::string("C:\\s.") + kExtensions[c.sourceType]);
    spec.target = Entry(std::string("C:\\t.") + kExtensions[c.targetType]);
    EXPECT_EQ(spec.IsConsistent(c.requireHostSource), c.consistent)
        << c.kind << " " << c.sourceType << " " << c.targetType;
  }
}

// A default spec has no kind, no file type, creator XPR3 and no type code. CopyFrom carries over
// the kind, path and codes. Copy writes the source entry into its argument. Reset empties both the
// kind and the paths.
TEST_F(ConversionFiles, RecordsCopyAndReset) {
  const ConversionSpec fresh;
  EXPECT_EQ(fresh.kind, kConvertNone);
  EXPECT_EQ(fresh.source.FileType(), kFileNone);
  EXPECT_EQ(fresh.source.CreatorCode(), xtapi::TypeCode("XPR3"));
  EXPECT_EQ(fresh.target.TypeCode(), kNoFileTypeCode);

  ConversionSpec spec;
  spec.kind = kConvertImport;
  spec.source = Entry("C:\\in.kvr");
  spec.target = Entry("C:\\out.qxp");
  spec.target.SetCodes(xtapi::TypeCode("CARO"), 7);
  ConversionSpec copy;
  copy.CopyFrom(spec);
  EXPECT_EQ(copy.kind, kConvertImport);
  EXPECT_EQ(copy.Target().PathAsGiven(), "C:\\out.qxp");
  EXPECT_EQ(copy.Target().CreatorCode(), xtapi::TypeCode("CARO"));
  ConversionFile entry;
  copy.source.Copy(entry);
  EXPECT_EQ(entry.Path(), "C:\\in.kvr");
  EXPECT_EQ(entry.FileType(), kFileKvr);
  copy.Reset();
  EXPECT_EQ(copy.kind, kConvertNone);
  EXPECT_TRUE(copy.source.PathAsGiven().empty());
}

TEST_F(ConversionFiles, CheckHostFileSpecGivesTheNameTheExtension) {
  sandbox().WriteFile("C:\\out\\doc.kvr", "kvr");
  xtapi::XTFileSpec spec{};
  // The missing file gives kFileNotFound, yet the spec is filled all the same and serves as the
  // base for the checks below.
  ASSERT_EQ(Entry("C:\\out\\doc.qxp").GetFileSpec(spec), xtapi::kFileNotFound);  // filled all the same
  xtapi::XTFileSpec checked = spec;
  // The extension is accepted with or without its dot. A same-length extension renames the spec
  // even when no such file exists yet. A different length gives kNoRecord and leaves the name
  // alone.
  EXPECT_EQ(CheckHostFileSpec(checked, ".kvr"), 0);
  EXPECT_STREQ(checked.name, "doc.kvr");
  // Copying into int32 values first keeps EXPECT_EQ from taking references to a member of a packed
  // record.
  EXPECT_EQ(std::int32_t{checked.parentId}, std::int32_t{spec.parentId});  // copies: the record is packed
  checked = spec;
  EXPECT_EQ(CheckHostFileSpec(checked, "pdf"), xtapi::kFileNotFound);  // named, not there yet
  EXPECT_STREQ(checked.name, "doc.pdf");
  checked = spec;
  EXPECT_EQ(CheckHostFileSpec(checked, "pdfx"), xtapi::kNoRecord);  // lengths differ
  EXPECT_STREQ(checked.name, "doc.qxp");
}

// The first call creates the file, and the journal shows the file type being set before the file
// is created. Without overwrite an existing file keeps its contents; with overwrite it is
// recreated empty. A missing folder gives kFolderNotFound.
TEST_F(ConversionFiles, OpenHostFileSpecCreatesOrOpensWithTypeAndCreator) {
  ConversionFile target = Entry("C:\\out\\doc.kvr");
  target.SetCodes(xtapi::TypeCode("XPR3"), FileTypeForKind(kConvertToContainer, false));
  std::filesystem::create_directories(sandbox().Native("C:\\out"));
  xtapi::XTFileSpec spec{};
  EXPECT_EQ(OpenHostFileSpec(target, spec, false, xtapi::kHostCreator, kNoFileTypeCode), 0);
  EXPECT_STREQ(spec.name, "doc.kvr");
  EXPECT_TRUE(std::filesystem::exists(sandbox().Native("C:\\out\\doc.kvr")));
  EXPECT_EQ(Lines({"set-file-type", "create-file"}),
            (std::vector<std::string>{"set-file-type C:\\out\\doc.kvr type=KVRX",
                                      "create-file C:\\out\\doc.kvr creator=XPR3 result=0"}));

  sandbox().WriteFile("C:\\out\\doc.kvr", "earlier result");
  EXPECT_EQ(OpenHostFileSpec(target, spec, false, xtapi::TypeCode("CARO"), xtapi::TypeCode("PDF ")), 0);
  EXPECT_EQ(sandbox().ReadFile("C:\\out\\doc.kvr"), "earlier result");  // kept without overwrite
  EXPECT_EQ(OpenHostFileSpec(target, spec, true, xtapi::TypeCode("CARO"), kNoFileTypeCode), 0);
  EXPECT_EQ(sandbox().ReadFile("C:\\out\\doc.kvr"), "");  // replaced
  // Only the last create or delete line is checked: the one made by the overwriting call.
  EXPECT_EQ(Lines({"create-file", "delete-file"}).back(), "create-file C:\\out\\doc.kvr creator=CARO result=0");

  ConversionFile nowhere = Entry("C:\\missing\\doc.kvr");
  EXPECT_EQ(OpenHostFileSpec(nowhere, spec, true, xtapi::kHostCreator, kNoFileTypeCode), xtapi::kFolderNotFound);
}

TEST_F(ConversionFiles, FileInfoGoesToTheHostSecondValueFirst) {
  // The host receives the two values in reverse order, 22 before 11.
  EXPECT_EQ(Entry("C:\\doc.qxp").SetFileInfo(11, 22), 0);
  EXPECT_EQ(Lines({"set-file-info"}), std::vector<std::string>{"set-file-info C:\\doc.qxp 22 11"});
}

TEST_F(ConversionFiles, HostDocFileCallWithoutSpecificationReportsError4) {
  // Without a specification the call fails with 4, sets lastError to 4, and never reaches the
  // host's open-document entry.
  EXPECT_EQ(HostDocFileCall(nullptr, xtapi::kOpenNormal), 4);
  EXPECT_EQ(state().lastError, 4);
  EXPECT_TRUE(Lines({"open-document"}).empty());
}

TEST_F(ConversionFiles, ResetConversionProgressClearsProgressAndAlertTexts) {
  state().alertParams = {u"a", u"b", u"c", u"d"};
  CurrentConversionProgress() = {7, 100, 42, "file.qxp", kConvertToPdf};
  // Besides zeroing the progress record, the reset sends four empty alert texts to the host, as
  // the journal line shows.
  ResetConversionProgress();
  const ConversionProgress& progress = CurrentConversionProgress();
  EXPECT_EQ(progress.handle, 0);
  EXPECT_EQ(progress.total, 0);
  EXPECT_EQ(progress.index, 0);
  EXPECT_TRUE(progress.text.empty());
  EXPECT_EQ(progress.state, kConvertNone);
  EXPECT_EQ(state().alertParams, (std::array<std::u16string, 4>{}));
  EXPECT_EQ(Lines({"alert-params"}), std::vector<std::string>{"alert-params \"\" \"\" \"\" \"\""});
}

TEST_F(ConversionFiles, ActionEntryPointsFireTheirActions) {
  XTVoidRec record{};
  // The actions' stderr output is captured and thrown away, so only the journal is checked.
  testing::internal::CaptureStderr();
  InvokeCoordinatesAction(&record);
  InvokeTgxAction(&record);
  FireExportButton(&record);
  InvokeImportAction(&record);
  testing::internal::GetCapturedStderr();
  // Without a current document each of the three exports fails at once; the
  // import asks for its container, and without one reports its failure.
  EXPECT_EQ(Lines({"open-dialog"}).size(), 4u);
  // Only the import reaches the file dialog, looking for its container.
  EXPECT_EQ(Lines({"open-file-dialog"}).size(), 1u);
}

}  // namespace
