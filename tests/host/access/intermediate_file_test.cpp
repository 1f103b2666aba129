// The intermediate host document of a PDF job made from a container: which
// jobs have one, its path in the host's temporary folder, and its existence
// and removal, through the plug-in's host calls.
#include <cstdlib>
#include <filesystem>

#include "IntermediateFile.h"
#include "access_fixture.h"

namespace {

using host_access::HostAccessTest;

// Points TMPDIR at a sandbox folder before the host starts, so the intermediate path lands under
// "C:\Host Temp", and puts the variable back afterwards. The table test shows that only a source
// ending in .kvr (any case) with type 1 gives an active file. Its name is the target's stem with
// .qxp, and a QXP extension written by the caller keeps its case. Inactive files answer -1 to both
// Exists and Remove. The disk test shows that 1 means the document is absent and 0 that it is
// there.
class IntermediateFileTest : public HostAccessTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(sandbox().Native("C:\\Host Temp"));
    // The old value is kept only when one was set, so TearDown can tell restoring apart from
    // unsetting.
    if (const char* previous = std::getenv("TMPDIR")) saved_ = previous;
    setenv("TMPDIR", sandbox().Native("C:\\Host Temp").c_str(), 1);
    Start();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(IntermediateFileTest, OnlyAnExportPdfOfAContainerHasOne) {
  const struct {
    const char* source;
    const char* target;
    int type;
    const char* path;  // null: inactive
  } cases[] = {
      {"C:\\in\\book.kvr", "result", 1, "C:\\Host Temp\\result.qxp"},
      {"C:\\in\\book.KVR", "result.pdf", 1, "C:\\Host Temp\\result.qxp"},
      {"C:\\in\\book.Kvr", "result.QXP", 1, "C:\\Host Temp\\result.QXP"},
      {"C:\\in\\book.kvr", "result", 2, nullptr},
      {"C:\\in\\book.kvr", "result", 7, nullptr},
      {"C:\\in\\book.qxp", "result", 1, nullptr},
      {"C:\\in\\book", "result", 1, nullptr},
      {"C:\\in.kvr\\book", "result", 1, nullptr},
  };
  for (const auto& c : cases) {
    const IntermediateFile file(c.source, c.target, c.type);
    EXPECT_EQ(file.IsActive(), c.path != nullptr) << c.source << " " << c.type;
    EXPECT_EQ(file.Path(), c.path ? c.path : "") << c.source << " " << c.type;
    if (!c.path) {
      // An inactive file has no path to look at, so both queries give -1 rather than 0 or 1.
      EXPECT_EQ(file.Exists(), -1);
      EXPECT_EQ(file.Remove(), -1);
    }
  }
}

TEST_F(IntermediateFileTest, ExistsAndRemoveReportTheDocumentOnDisk) {
  const IntermediateFile file("C:\\in\\book.kvr", "result", 1);
  // No file has been written yet, so Exists answers 1 (absent) and Remove also answers 1.
  EXPECT_EQ(file.Exists(), 1);
  EXPECT_EQ(file.Remove(), 1);
  sandbox().WriteFile(file.Path(), "document");
  // Once the document is on disk, Exists and a successful Remove both answer 0, and afterwards
  // Exists is back to 1.
  EXPECT_EQ(file.Exists(), 0);
  EXPECT_EQ(file.Remove(), 0);
  EXPECT_EQ(file.Exists(), 1);
}

}  // namespace
