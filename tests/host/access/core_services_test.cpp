// The plug-in core's services the engine calls: file names and extensions of
// paths, host files opened for writing and reading, type and creator codes,
// the folder chooser and the line on the host's memory.
#include "QAPI/QHandle.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/FileChoosers.h"
#include "access_fixture.h"
#include "ui/UiRecorder.h"
#include "xtapi/files.h"

namespace {

using host_access::HostAccessTest;

TEST(PathNames, FileNamesAndExtensions) {
  struct Name {
    const char* path;
    bool keep;
    const char* name;
  };
  // The name is the text after the last backslash. Without keep it is cut at the extension's dot,
  // but a leading dot as in ".hidden" is part of the name, and a trailing backslash leaves it
  // empty.
  const Name names[] = {
      {"C:\\x\\report.pdf", false, "report"},
      {"C:\\x\\report.pdf", true, "report.pdf"},
      {"report.pdf", false, "report"},  // no backslash: the whole path is the name
      {"report", true, "report"},
      {"C:\\a.b\\file", false, "file"},
      {"C:\\x\\.hidden", false, ".hidden"},
      {"C:\\x\\", false, ""},
  };
  for (const Name& n : names) EXPECT_EQ(FileNameFromPath(n.path, n.keep), n.name) << n.path << " " << n.keep;

  struct Extension {
    const char* path;
    bool dot;
    const char* extension;
  };
  // The extension comes only from the file name. A name that starts with a dot has none, "a..b"
  // gives none, and forward slashes also split the path, so the dot in "a.b" is skipped.
  const Extension extensions[] = {
      {"C:\\dir\\name.txt", true, ".txt"},
      {"C:\\dir\\name.txt", false, "txt"},
      {"C:\\a.b\\file", false, ""},
      {".profile", false, ""},
      {"C:\\x\\.profile", false, ""},
      {"C:\\x\\a..b", false, ""},
      {"name", false, ""},
      {"C:/dir/a.b/c", false, ""},
  };
  for (const Extension& e : extensions) EXPECT_EQ(SplitExtension(e.path, e.dot), e.extension) << e.path;

  struct Replace {
    const char* path;
    const char* extension;
    bool sameLength;
    bool append;
    bool result;
    const char* after;
  };
  // hasExtension takes the extension with or without a dot. It compares without regard to case. It
  // rewrites the path only when the extension differs, and it returns false for a path without one
  // unless append is set. With sameLength the old extension must be as long as the new one, so
  // ".html" is refused and ".htm" becomes ".pdf".
  const Replace replaces[] = {
      {"a.TXT", "txt", false, false, true, "a.TXT"},  // differs only in case: stays
      {"a.doc", ".pdf", false, false, true, "a.pdf"}, {"a", ".pdf", false, true, true, "a.pdf"},
      {"a", "pdf", false, false, false, "a"},         {"a.html", "pdf", true, false, false, "a.html"},
      {"a.htm", "pdf", true, false, true, "a.pdf"},
  };
  for (const Replace& r : replaces) {
    std::string path = r.path;
    EXPECT_EQ(hasExtension(path, r.extension, r.sameLength, r.append), r.result) << r.path;
    EXPECT_EQ(path, r.after) << r.path;
  }
}

class CoreServices : public HostAccessTest {
 protected:
  void SetUp() override { Start(); }
  // Builds a conversion entry from a path and fails the test when SetConversionFile rejects the
  // path.
  ConversionFile Entry(const std::string& path) {
    ConversionFile entry;
    EXPECT_EQ(SetConversionFile(entry, path), 0) << path;
    return entry;
  }
};

TEST_F(CoreServices, HostFilesAreWrittenAndReadThroughTheFileSuite) {
  const ConversionFile entry = Entry("C:\\out\\project.qxp");
  std::int32_t file = -1;
  // Before the folder exists, the write-open fails and the out handle is reset to 0.
  EXPECT_EQ(CreateHostFile(entry, file, xtapi::xfjo::kWritePermission), xtapi::kFolderNotFound);
  EXPECT_EQ(file, 0);
  std::filesystem::create_directories(sandbox().Native("C:\\out"));
  // The older, longer content shows that opening for writing truncates: after five bytes are
  // written, the file end is 5 and the file holds only "bytes".
  sandbox().WriteFile("C:\\out\\project.qxp", "old and longer content");
  ASSERT_EQ(CreateHostFile(entry, file, xtapi::xfjo::kWritePermission), 0);
  std::int32_t count = 5;
  ASSERT_EQ(HostEntryOf<xtapi::xfjo::WriteFile>()(file, &count, "bytes"), 0);
  std::int32_t size = 0;
  EXPECT_EQ(HostEntryOf<xtapi::xfjo::GetFileEnd>()(file, &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(CloseHostFile(file), 0);
  EXPECT_EQ(sandbox().ReadFile("C:\\out\\project.qxp"), "bytes");

  ASSERT_EQ(CreateHostFile(entry, file, xtapi::xfjo::kReadPermission), 0);
  char buffer[8] = {};
  count = 8;
  // Asking for 8 bytes of a 5-byte file answers kEndOfFile, yet count comes back as the 5 bytes
  // read.
  EXPECT_EQ(HostEntryOf<xtapi::xfjo::ReadFile>()(file, &count, buffer), xtapi::kEndOfFile);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "bytes");
  count = 1;
  EXPECT_EQ(HostEntryOf<xtapi::xfjo::WriteFile>()(file, &count, "x"), xtapi::kParamError);  // read only
  // With the close scripted to fail, CloseHostFile reports the error but still releases the
  // handle, so a second close of it is a parameter error.
  faults().failingOperations.insert("close-file");
  EXPECT_NE(CloseHostFile(file), 0);
  EXPECT_EQ(CloseHostFile(file), xtapi::kParamError);  // closed all the same
  EXPECT_EQ(CreateHostFile(Entry("C:\\out\\none.qxp"), file, xtapi::xfjo::kReadPermission), xtapi::kFileNotFound);
  EXPECT_EQ(state().objects.openFiles.Count(), 0u);
  // The first open-file entry is the failed write-open from the start of the test. It records the
  // permission and the creator passed to the host.
  EXPECT_EQ(Lines({"open-file"}).front(), "open-file C:\\out\\project.qxp permission=2 creator=XPR3 result=-120");
  ExpectNoHostObjectsLeft();
}

TEST_F(CoreServices, TypeAndCreatorCodesTheFolderChooserAndHostMemory) {
  ConversionFile entry = Entry("C:\\result.kvr");
  // The file is not created, so SetFileTypeAndCreator fails. It still fills spec.name with the
  // file name, and the journal records the second code given to SetCodes as the type.
  entry.SetCodes(xtapi::TypeCode("KVRX"), static_cast<std::int32_t>(xtapi::TypeCode("KVRT")));
  xtapi::XTFileSpec spec{};
  EXPECT_EQ(SetFileTypeAndCreator(entry, spec), xtapi::kFileNotFound);  // the file is still to be made
  EXPECT_STREQ(spec.name, "result.kvr");
  EXPECT_EQ(Lines({"set-file-type"}), std::vector<std::string>{"set-file-type C:\\result.kvr type=KVRT"});

  std::filesystem::create_directories(sandbox().Native("C:\\books"));
  // ShowAlert opens the folder chooser at the given path. A null title falls back to "Select
  // folder", and a chosen folder replaces path.
  std::string path = "C:\\";
  host().Ui().QueueFolder("C:\\books");
  EXPECT_EQ(ShowAlert(nullptr, path), 0);
  EXPECT_EQ(path, "C:\\books");
  host().Ui().QueueFolder(std::nullopt);
  // A cancelled choice answers nonzero and leaves the path as it was.
  EXPECT_NE(ShowAlert("Target folder", path), 0);
  EXPECT_EQ(path, "C:\\books");
  EXPECT_EQ(Lines({"browse-folder"}),
            (std::vector<std::string>{"browse-folder \"Select folder\" initial=\"C:\\\" -> C:\\books",
                                      "browse-folder \"Target folder\" initial=\"C:\\books\" -> cancel"}));

  std::string text;
  // A single 2000-byte handle is reported as one handle of 2 KB. It is removed afterwards so that
  // no host object is left.
  const std::uint32_t handle = state().objects.NewHandle(2000);
  LogHostMemory(text, 0);
  EXPECT_EQ(text, "Host memory: 1 handles, 2 KB");
  state().objects.handles.Remove(handle);
  ExpectNoHostObjectsLeft();
}

}  // namespace
