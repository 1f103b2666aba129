// The README and the user's guide, read as a newcomer reads them: the
// commands of each document's ```sh blocks are run in order in one shell,
// from a folder that holds what they expect of the repository folder
// (samples/ and the demo's build, which is this build), and must all
// succeed and make the files the documents say they make. Every link of
// the documents names a file that is there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "socket_peer.h"

namespace fs = std::filesystem;

namespace {

fs::path SourceDir() { return DURNO_SAMPLES_DIR "/.."; }

// The lines of the document's ```sh blocks, in order.
std::string ShellBlocks(const std::string& document) {
  std::istringstream in(document);
  std::string script;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside && line == "```sh") {
      inside = true;
    } else if (inside && line.starts_with("```")) {
      inside = false;
    } else if (inside) {
      script += line + '\n';
    }
  }
  return script;
}

// A folder standing for the repository folder: samples/ and build-demo/ (this
// build). Removed with the test.
class RepositoryStandIn {
 public:
  RepositoryStandIn() {
    std::string pattern = (fs::temp_directory_path() / "docs-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
    fs::create_directory_symlink(fs::canonical(DURNO_SAMPLES_DIR), root_ / "samples");
    fs::create_directory_symlink(fs::canonical(std::getenv("DURNO_BUILD_DIR")), root_ / "build-demo");
  }
  ~RepositoryStandIn() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  RepositoryStandIn(const RepositoryStandIn&) = delete;
  RepositoryStandIn& operator=(const RepositoryStandIn&) = delete;
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

// Runs the document's commands in `folder` with bash, as `set -euo
// pipefail` would stop a reader at the first that fails; the server's port
// is a free one, so that runs beside each other do not meet. The shell's
// exit status; both its streams in `output`.
int RunCommands(const std::string& document, const fs::path& folder, const fs::path& repository,
                std::string& output) {
  std::string script = ShellBlocks(document);
  const std::string port = std::to_string(testing_support::FreeLoopbackPort());
  for (std::size_t at = script.find("8226"); at != std::string::npos; at = script.find("8226", at)) {
    script.replace(at, 4, port);
  }
  // A server left running by a failed step goes with the shell.
  script = "set -euo pipefail\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\nrepo='" + repository.string() +
           "'\n" + script;
  const fs::path file = folder / "commands.sh";
  std::ofstream(file) << script;
  const fs::path log = folder / "commands.log";
  const int status = std::system(("cd '" + folder.string() + "' && timeout -k 10 600 bash '" + file.string() +
                                  "' >'" + log.string() + "' 2>&1")
                                     .c_str());
  output = integration::ReadAll(log);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UserDocuments, TheReadmeTourRunsAndMakesWhatItSays) {
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  const RepositoryStandIn repository;
  std::string output;
  ASSERT_EQ(RunCommands(integration::ReadAll(SourceDir() / "README.md"), repository.Root(), repository.Root(), output), 0)
      << output;
  // The files "Where outputs go" names.
  const fs::path tour = repository.Root() / "tour";
  for (const char* made : {"leaflet.kvr", "leaflet-x.kvr", "leaflet-x.qxp", "leaflet-x.tgx", "leaflet-x.coo",
                           "leaflet-x-Leaflet.pdf", "out/leaflet.kvr", "pdf/leaflet.pdf", "DurnoLogfile.txt"}) {
    EXPECT_GT(fs::exists(tour / made) ? fs::file_size(tour / made) : 0, 0u) << made << '\n' << output;
  }
  EXPECT_NE(output.find("Result: Import done\n"), std::string::npos) << output;
  EXPECT_NE(output.find("server alive v2\nhalt server\n"), std::string::npos) << output;
  // The batch run left the application folder as it was.
  EXPECT_EQ(integration::ReadAll(tour / "app" / "XTensions" / "durno.ini").find("BatchFilePath"), std::string::npos);
}

TEST(UserDocuments, TheGuidesExamplesRun) {
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  const RepositoryStandIn repository;
  const fs::path work = repository.Root() / "work";
  fs::create_directory(work);
  std::string output;
  ASSERT_EQ(RunCommands(integration::ReadAll(SourceDir() / "docs" / "guide.md"), work, repository.Root(), output), 0)
      << output;
  for (const char* made : {"kvr/leaflet.kvr", "imported/leaflet.qxp", "out/two-layouts.kvr", "pdf/cyrillic.pdf",
                           "back/master-pages.qxp", "by-hand/leaflet.kvr", "results/leaflet.kvr"}) {
    EXPECT_TRUE(fs::exists(work / made)) << made << '\n' << output;
  }
}

// Links to files of the repository name files that are there.
TEST(UserDocuments, EveryLinkNamesAFileThatIsThere) {
  const std::regex link(R"(\]\(([^)#]+)(#[^)]*)?\))");
  for (const char* name :
       {"README.md", "docs/guide.md", "docs/architecture.md", "docs/benchmarks.md", "docs/layout-and-pdf.md"}) {
    const fs::path document = SourceDir() / name;
    ASSERT_TRUE(fs::exists(document)) << name;
    const std::string text = integration::ReadAll(document);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), link); match != std::sregex_iterator(); ++match) {
      const std::string target = (*match)[1];
      if (target.find("://") != std::string::npos) continue;
      EXPECT_TRUE(fs::exists(document.parent_path() / target)) << name << " links to " << target;
    }
  }
}

}  // namespace
