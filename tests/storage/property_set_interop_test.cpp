// Property sets against independent readers: Debian's olefile (Python) reads
// the summary set a code file writes, and libgsf's tool parses our layout.
// A missing tool fails the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "code_file_test_support.h"
#include "kvl/property_set.h"
#include "sandbox.h"

namespace {

using namespace cf_test;
using testing_support::Sandbox;

constexpr const char* kPython = "/usr/bin/python3";

int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  return pclose(pipe);
}

bool Have(const std::string& probe) {
  std::string ignored;
  return RunCommand(probe + " >/dev/null 2>&1", ignored) == 0;
}

TEST(PropertySetInterop, OlefileReadsTheSummarySet) {
  ASSERT_TRUE(access(kPython, X_OK) == 0 && Have(std::string(kPython) + " -c 'import olefile'"))
      << "python3-olefile is missing for " << kPython << " (scripts/deps.sh installs it)";
  Sandbox box;
  WriteCodeFile(false, [](kvl::CF_OutStorage& file) { PutAll(*file.CreateStream("s", 0, kvl::CF_Raw), "data"); });
  const std::string script =
      "import olefile, sys\n"
      "f = olefile.OleFileIO(sys.argv[1])\n"
      "p = f.getproperties(['MorvaneTextAndCode', '\\x05MorvaneSummaryInformation'])\n"
      "print(sorted(p.items()))\n";
  std::string output;
  ASSERT_EQ(RunCommand(std::string(kPython) + " -c \"" + script + "\" '" + box.Native(kPath).string() + "'", output), 0);
  EXPECT_EQ(output, "[(3000, 1), (3001, 1)]\n");
}

TEST(PropertySetInterop, GsfParsesOurLayout) {
  ASSERT_TRUE(Have("command -v gsf")) << "gsf is missing (scripts/deps.sh installs libgsf-bin)";
  Sandbox box;
  WriteCodeFile(false, [](kvl::CF_OutStorage&) {});
  // gsf looks for the summary set under its standard name only.
  {
    const kvl::OLEStorage source(kPath, kvl::CD_OpenRead);
    const kvl::OLEStorage target("C:\\gsf.kvl", kvl::CD_OpenCreate);
    kvl::OLEStorage(source, kText, kvl::CD_OpenRead).CopyItem(kSummary, target, u"\u0005SummaryInformation", false);
  }
  std::string output;
  EXPECT_EQ(RunCommand("gsf listprops '" + box.Native("C:\\gsf.kvl").string() + "' 2>/dev/null", output), 0);
  // Our format id is zero, which gsf shows before it lists the section.
  EXPECT_NE(output.find("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), std::string::npos) << output;

  // With the standard format id gsf names what it knows: a title string
  // among our version properties.
  {
    kvl::PropertySet set(u"\u0005SummaryInformation");
    set.Stat().SetFormat({0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10, 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9});
    set += kvl::Property(3000, kvl::Variant(std::uint16_t{1}));
    set += kvl::Property(2, kvl::Variant("exported title"));
    set += kvl::Property(3001, kvl::Variant(std::uint16_t{1}));
    set.Put(kvl::OLEStorage("C:\\titled.kvl", kvl::CD_OpenCreate));
  }
  const std::string titled = "'" + box.Native("C:\\titled.kvl").string() + "'";
  EXPECT_EQ(RunCommand("gsf listprops " + titled + " 2>&1", output), 0);
  EXPECT_EQ(output, "dc:title\n");
  EXPECT_EQ(RunCommand("gsf props " + titled + " dc:title 2>&1", output), 0);
  EXPECT_EQ(output, "\t= \"exported title\"\n");
}

}  // namespace
