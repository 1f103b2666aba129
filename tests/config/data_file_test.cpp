#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CDataFile.h"
#include "platform/hooks.h"
#include "sandbox.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testing_support::Sandbox;

// Blanks around '=', a ':' split, a drive letter value, ignored lines with a
// comment above them, comments above a section, and a section heading seen twice.
constexpr const char* kFixture =
    "Loose = top\r\n"
    "; first\n"
    "# second\n"
    "[General]\n"
    "Mode = Export\n"
    "Drive=C:\n"
    "Ratio:3=4\n"
    "Trail=x==\n"
    "; orphan\n"
    "NoValue=\n"
    "JustText\n"
    "\n"
    "Count=5\n"
    "[Paths]\n"
    "Source=C:\\Books\n"
    "[general]\n"
    "Extra=1\n"
    "; dropped at the end\n";

constexpr const char* kFixtureSaved =
    "Loose= top\n"
    "\n"
    "; first\n"
    "# second\n"
    "[General]\n"
    "Mode= Export\n"
    "Drive=C\n"
    "Ratio=3=4\n"
    "Trail=x\n"
    "\n"
    "; orphan\n"
    "Count=5\n"
    "Extra=1\n"
    "\n"
    "[Paths]\n"
    "Source=C:\\Books\n";

TEST(CDataFile, LoadsKeyLinesAsWritten) {
  Sandbox box;
  box.WriteFile("C:\\a.ini", kFixture);
  CDataFile data;
  CaptureStdout();
  ASSERT_TRUE(data.Load("C:\\a.ini"));
  EXPECT_EQ(GetCapturedStdout(), "<info> [CDataFile::CreateSection] Section <general> allready exists. Aborting.\n");

  struct Case {
    const char* section;
    const char* key;
    bool present;
    const char* value;
  };
  const Case cases[] = {
      {"", "Loose", true, " top"},  // key trimmed, the value keeps its blank
      {"General", "Mode", true, " Export"},
      {"General", "Drive", true, "C"},    // a trailing ':' belongs to the trim set
      {"General", "Ratio", true, "3=4"},  // split at the first ':' or '='
      {"General", "Trail", true, "x"},
      {"General", "NoValue", false, ""},   // no value: ignored
      {"General", "JustText", false, ""},  // no '=' or ':': ignored
      {"General", "Count", true, "5"},
      {"General", "Extra", true, "1"},  // the second [general] heading adds to General
      {"Paths", "Source", true, "C:\\Books"},
      {"Missing", "Source", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data.HasKey(c.key, c.section), c.present) << c.section << "/" << c.key;
    EXPECT_EQ(data.GetValue(c.key, c.section), c.value) << c.section << "/" << c.key;
  }
  // Look-ups ignore case; values do not change case.
  EXPECT_EQ(data.GetValue("MODE", "general"), " Export");
  ASSERT_NE(data.FindSection("GENERAL"), nullptr);
  EXPECT_EQ(data.FindSection("GENERAL")->comment, "\n; first\n# second");
  // The comment above the ignored lines waits for the next key.
  EXPECT_EQ(data.FindKey("Count", "General")->comment, "\n; orphan");
  EXPECT_EQ(data.GetFileName(), "C:\\a.ini");
}

TEST(CDataFile, SaveWritesItsOwnLayout) {
  Sandbox box;
  box.WriteFile("C:\\a.ini", kFixture);
  {
    CDataFile data;
    CaptureStdout();
    ASSERT_TRUE(data.Load("C:\\a.ini"));
    data.SetFileName("C:\\b.ini");
    EXPECT_TRUE(data.Save());
    EXPECT_EQ(GetCapturedStdout(),
              "<info> [CDataFile::CreateSection] Section <general> allready exists. Aborting.\n"
              "<warn> [CDataFile::SetFileName] The filename has changed from <C:\\a.ini> to <C:\\b.ini>.\n");
  }
  EXPECT_EQ(box.ReadFile("C:\\b.ini"), kFixtureSaved);
  // Saved, so not written again when destroyed.
  EXPECT_EQ(box.ReadFile("C:\\a.ini"), kFixture);

  // The saved layout reads back to the same layout.
  CDataFile again;
  ASSERT_TRUE(again.Load("C:\\b.ini"));
  ASSERT_TRUE(again.Save());
  EXPECT_EQ(box.ReadFile("C:\\b.ini"), kFixtureSaved);
}

TEST(CDataFile, LoadedFileIsWrittenBackWhenDestroyed) {
  Sandbox box;
  box.WriteFile("C:\\a.ini", "[S]\nk = v\n");
  {
    CDataFile data;
    EXPECT_TRUE(data.Load("C:\\a.ini"));
  }
  EXPECT_EQ(box.ReadFile("C:\\a.ini"), "\n[S]\nk= v\n");

  // An object that was never loaded or changed writes nothing and says nothing.
  CaptureStdout();
  { CDataFile empty; }
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(CDataFile, LongLinesLoadAndSaveWhole) {
  Sandbox box;
  const std::string longValue(595, 'v');
  box.WriteFile("C:\\long.ini", "[S]\nLong=" + longValue + "\nAfter=1\n[T]\nLast=2\n");
  {
    CDataFile data;
    ASSERT_TRUE(data.Load("C:\\long.ini"));
    EXPECT_EQ(data.GetValue("Long", "S"), longValue);
    EXPECT_EQ(data.GetValue("After", "S"), "1");
    EXPECT_EQ(data.GetValue("Last", "T"), "2");
  }
  EXPECT_EQ(box.ReadFile("C:\\long.ini"), "\n[S]\nLong=" + longValue + "\nAfter=1\n\n[T]\nLast=2\n");
}

TEST(CDataFile, SectionHeadings) {
  Sandbox box;
  box.WriteFile("C:\\a.ini", "[Open\nk=1\n[a]b]\nk=2\n[]\nk=3\n");
  CDataFile data;
  CaptureStdout();
  ASSERT_TRUE(data.Load("C:\\a.ini"));
  // "[]" names the unnamed section, which exists from the start.
  EXPECT_EQ(GetCapturedStdout(), "<info> [CDataFile::CreateSection] Section <> allready exists. Aborting.\n");
  EXPECT_EQ(data.GetValue("k", "Open"), "1");  // no ']': the rest is the name
  EXPECT_EQ(data.GetValue("k", "a]b"), "2");   // only the last ']' goes
  EXPECT_EQ(data.GetValue("k", ""), "3");
}

TEST(CDataFile, GetBool) {
  CDataFile data;
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{"1", true},   {"10", true}, {"TRUE", true},   {"Yes", true},   {"true", true},
               {"on", false}, {"", false},  {"False", false}, {"yes!", false}, {"0", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(data.SetValue("k", c.value, "", "S"));
    EXPECT_EQ(data.GetBool("k", "S"), c.expected) << '"' << c.value << '"';
  }
  EXPECT_FALSE(data.GetBool("missing", "S"));
}

TEST(CDataFile, SetValueObeysTheAutoCreateFlags) {
  CDataFile data;
  EXPECT_TRUE(data.SetValue("k", "v", "; note", "S"));
  EXPECT_FALSE(data.SetValue("", "v", "", "S"));

  data.SetFlag(CDataFile::AutoCreateSections, false);
  EXPECT_FALSE(data.SetValue("k", "v", "", "Other"));
  EXPECT_EQ(data.FindSection("Other"), nullptr);

  data.SetFlag(CDataFile::AutoCreateKeys, false);
  EXPECT_FALSE(data.SetValue("new", "v", "", "S"));
  // An existing key is replaced, its comment too (also by an empty one).
  EXPECT_TRUE(data.SetValue("K", "w", "", "s"));
  EXPECT_EQ(data.GetValue("k", "S"), "w");
  EXPECT_EQ(data.FindKey("k", "S")->comment, "");
  EXPECT_EQ(data.FindKey("k", "S")->key, "k");
}

TEST(CDataFile, LoadMergesIntoWhatIsThere) {
  Sandbox box;
  box.WriteFile("C:\\a.ini", "[S]\nk=file\n");
  CDataFile data;
  ASSERT_TRUE(data.SetValue("k", "mine", "; old comment", "S"));
  ASSERT_TRUE(data.SetValue("other", "kept", "", "S"));
  data.SetFlag(CDataFile::AutoCreateKeys, false);
  ASSERT_TRUE(data.Load("C:\\a.ini"));
  EXPECT_EQ(data.GetValue("k", "S"), "file");
  EXPECT_EQ(data.FindKey("k", "S")->comment, "");
  EXPECT_EQ(data.GetValue("other", "S"), "kept");
  // The flags the caller cleared stay cleared after the load.
  EXPECT_FALSE(data.SetValue("brandnew", "v", "", "S"));
}

TEST(CDataFile, FailureMessages) {
  Sandbox box;
  CDataFile data;
  CaptureStdout();
  EXPECT_FALSE(data.Load("C:\\missing.ini"));
  EXPECT_FALSE(data.Save());
  data.SetValue("k", "v", "", "S");
  data.SetFileName("Q:\\unmapped.ini");
  EXPECT_FALSE(data.Save());
  data.Clear();
  EXPECT_FALSE(data.Save());
  EXPECT_EQ(GetCapturedStdout(),
            "<info> [CDataFile::Load] Unable to open file. Does it exist?\n"
            "<error> [CDataFile::Save] No filename has been set.\n"
            "<error> [CDataFile::Save] Unable to save file.\n"
            "<info> [CDataFile::Save] Nothing to save.\n");
}

TEST(CDataFile, AFolderIsNoFileToLoad) {
  Sandbox box;
  box.WriteFile("C:\\XTensions\\durno.ini\\inside.txt", "x");
  CDataFile data;
  CaptureStdout();
  EXPECT_FALSE(data.Load("C:\\XTensions\\durno.ini"));
  EXPECT_EQ(GetCapturedStdout(), "<info> [CDataFile::Load] Unable to open file. Does it exist?\n");
  EXPECT_EQ(data.GetFileName(), "");
}

// A file that opens but fails while it is read (here the process's own
// memory, whose first page is not mapped) is not taken for a shorter one.
TEST(CDataFile, AFileThatCannotBeReadToItsEndIsNoLoad) {
  if (!std::ifstream("/proc/self/mem").is_open()) GTEST_SKIP() << "needs /proc/self/mem";
  Sandbox box;  // maps Z: to the root
  CDataFile data;
  CaptureStdout();
  EXPECT_FALSE(data.Load("Z:\\proc\\self\\mem"));
  EXPECT_EQ(GetCapturedStdout(), "<error> [CDataFile::Load] Unable to read the whole file.\n");
  EXPECT_EQ(data.GetFileName(), "");
}

// A save that cannot complete (a full disk, a failed rename) leaves the old
// file whole and nothing beside it; the object stays changed, so the
// destructor tries once more.
TEST(CDataFile, AFailedSaveKeepsTheOldFile) {
  Sandbox box;
  constexpr const char* kOld = "[S]\nk=old\n";
  box.WriteFile("C:\\a.ini", kOld);
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(box.Native("C:\\")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  CaptureStdout();
  {
    CDataFile data;
    ASSERT_TRUE(data.Load("C:\\a.ini"));
    ASSERT_TRUE(data.SetValue("k", "new", "", "S"));
    xtplatform::GetHooks().FailNext(xtplatform::FileOp::ReplaceFile, 1, ERROR_DISK_FULL);
    EXPECT_FALSE(data.Save());
    EXPECT_EQ(box.ReadFile("C:\\a.ini"), kOld);
    EXPECT_EQ(listing(), before);
  }
  EXPECT_EQ(GetCapturedStdout(), "<error> [CDataFile::Save] Unable to save file.\n");
  EXPECT_EQ(box.ReadFile("C:\\a.ini"), "\n[S]\nk=new\n");
  xtplatform::GetHooks().Reset();
}

TEST(CDataFile, CommentsAndTrimming) {
  EXPECT_EQ(CDataFile::FormatComment("  note  "), "; note");
  EXPECT_EQ(CDataFile::FormatComment("\n; read\n# back"), "; read\n# back");
  EXPECT_EQ(CDataFile::FormatComment(" \t\n"), "");

  std::string text = " =:key=: \r\n";
  CDataFile::TrimWhiteSpace(text);
  EXPECT_EQ(text, "key");
  EXPECT_FALSE(CDataFile::CompareNoCase("Mode", "mODE"));
  EXPECT_TRUE(CDataFile::CompareNoCase("Mode", "Modes"));
}

TEST(CDataFile, ReportTags) {
  CaptureStdout();
  for (int level = 0; level <= 6; ++level) CDataFile::Report(level, "m");
  CDataFile::Report(1, "ends\r");
  CDataFile::Report(1, "%s %d");
  EXPECT_EQ(GetCapturedStdout(),
            "<debug> m\n<info> m\n<warn> m\n<error> m\n<fatal> m\n<critical> m\nm\n<info> ends\r<info> %s %d\n");
}

}  // namespace
