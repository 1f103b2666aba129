// The sample book as independent readers see it: olefile and gsf find the
// container's storages and streams and nothing else, and the big stored
// project, taken out by either and inflated by Python's zlib, is exactly the
// project stored. A missing tool fails the test.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interop_tools.h"
#include "sample_book.h"
#include "sandbox.h"

namespace {

using namespace interop;

constexpr const char* kBook = "C:\\book.kvl";
constexpr std::uint32_t kBigProjectBytes = 1 << 20;
const std::string kBigProjectStream = "MorvanePluginPrivateData/DurnoExportTemplates/2";

// "d <path>" for a storage, "f <path>" for a stream.
std::set<std::string> ExpectedElements() {
  return {"d MorvaneTextAndCode",
          "f MorvaneTextAndCode/MorvaneCodeFile",
          "f MorvaneTextAndCode/\x05MorvaneSummaryInformation",
          "d MorvanePluginPrivateData",
          "d MorvanePluginPrivateData/DurnoExportTemplates",
          "f MorvanePluginPrivateData/DurnoExportTemplates/1",
          "f " + kBigProjectStream};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class BookInterop : public testing::Test {
 protected:
  void SetUp() override { sample_book::Write(kBook, kBigProjectBytes); }

  std::string File() const { return Quote(m_box.Native(kBook)); }

  // What `extract` writes, inflated by Python's zlib, must be the project.
  static void ExpectBigProject(const std::string& extract) {
    std::string project;
    ASSERT_EQ(RunCommand(extract + " | " + kPython + " " + Quote(ZLIB_INFLATE), project), 0) << extract;
    const auto expected = sample_book::ProjectBytes(sample_book::kBigProjectId, kBigProjectBytes);
    ASSERT_EQ(project.size(), expected.size()) << extract;
    EXPECT_TRUE(project == std::string(expected.begin(), expected.end())) << extract;
  }

 private:
  testing_support::Sandbox m_box;
};

TEST_F(BookInterop, OlefileSeesTheContainerAndItsProject) {
  ASSERT_TRUE(HaveOlefile()) << "python3-olefile is missing for " << kPython << " (scripts/deps.sh installs it)";
  std::string listing;
  ASSERT_EQ(RunCommand(std::string(kPython) + " " + Quote(OLEFILE_DUMP) + " " + File(), listing), 0) << listing;
  // "d<TAB>path" or "f<TAB>path<TAB>size<TAB>crc32".
  std::set<std::string> elements;
  for (const std::string& line : Lines(listing)) {
    const std::size_t kind = line.find('\t');
    const std::size_t path = line.find('\t', kind + 1);
    elements.insert(line.substr(0, kind) + " " + line.substr(kind + 1, path - kind - 1));
  }
  EXPECT_EQ(elements, ExpectedElements());
  ExpectBigProject(std::string(kPython) + " " + Quote(OLEFILE_CAT) + " " + File() + " '" + kBigProjectStream + "'");
}

TEST_F(BookInterop, GsfSeesTheContainerAndItsProject) {
  ASSERT_TRUE(HaveGsf()) << "gsf is missing (scripts/deps.sh installs libgsf-bin)";
  std::string listing;
  ASSERT_EQ(RunCommand("gsf list " + File(), listing), 0) << listing;
  // "<kind> [<date>] <size> <path>" under a line naming the file.
  std::set<std::string> elements;
  for (const std::string& line : Lines(listing)) {
    std::istringstream in(line);
    const std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    if (words.size() < 3 || (words[0] != "f" && words[0] != "d") || words.back() == "*root*") continue;
    elements.insert(words[0] + " " + words.back());
  }
  EXPECT_EQ(elements, ExpectedElements());
  ExpectBigProject("gsf cat " + File() + " '" + kBigProjectStream + "'");
}

}  // namespace
