/*
 * Wraps the host replacement for each test. The constructor points XT_REGISTRY into the sandbox
 * and builds the host over the sandbox's app folder. Start loads the linked plug-in, and the
 * destructor shuts the host down only if Start got that far, then puts the variable back. The
 * remaining members read the host's journal and object tables, or copy and write files through the
 * sandbox. ReportLogCapture swaps the report log's stream buffer for a string stream for as long
 * as it lives.
 */
#include "access_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ReportLog.h"
#include "XTension/Activation.h"
#include "XTension/HostTables.h"

namespace host_access {

// The old value of XT_REGISTRY is saved before it is overwritten, so the destructor can restore
// it, or unset it if there was none.
HostAccessTest::HostAccessTest() {
  // The batch-run marker's registry stays inside the sandbox.
  if (const char* registry = std::getenv("XT_REGISTRY")) previousRegistry_ = registry;
  setenv("XT_REGISTRY", (sandbox_.Root() / "registry").c_str(), 1);
  std::filesystem::create_directories(sandbox_.Root() / "app" / "XTensions");
  host_ = std::make_unique<xthost::Host>(xthost::Host::Options{sandbox_.Root() / "app", {}});
}

HostAccessTest::~HostAccessTest() {
  // ASSERT_TRUE in Start returns before started_ is set, so a failed activation skips Shutdown
  // here. The host is still destroyed on the next line.
  if (started_) host_->Shutdown();
  host_.reset();
  // The environment is restored only after the host is gone, so the host never sees the outside
  // registry while it lives.
  if (previousRegistry_) {
    setenv("XT_REGISTRY", previousRegistry_->c_str(), 1);
  } else {
    unsetenv("XT_REGISTRY");
  }
}

void HostAccessTest::Start() {
  ASSERT_TRUE(host_->LoadLinkedPlugin("Durno.xnt", &XTActivateCallback, &host_tables::Unbind)) << host_->LastError();
  started_ = true;
}

std::vector<std::string> HostAccessTest::Lines(const std::vector<std::string>& kinds) const {
  std::vector<std::string> lines;
  for (const auto& entry : host_->GetJournal().Entries()) {
    // Entries come in journal order and kinds not asked for are skipped. An entry with an empty
    // detail gives just its kind, with no trailing space.
    if (std::find(kinds.begin(), kinds.end(), entry.kind) == kinds.end()) continue;
    lines.push_back(entry.detail.empty() ? entry.kind : entry.kind + " " + entry.detail);
  }
  return lines;
}

void HostAccessTest::CopySample(const std::string& sample, const std::string& windowsPath) const {
  const std::filesystem::path target = sandbox_.Native(windowsPath);
  std::filesystem::create_directories(target.parent_path());
  // overwrite_existing lets a test copy a sample onto a path that already holds a file.
  std::filesystem::copy_file(std::filesystem::path(DURNO_SAMPLES_DIR) / sample, target,
                             std::filesystem::copy_options::overwrite_existing);
}

xthost::model::OpenProject& HostAccessTest::OpenInHost(const std::string& windowsPath) {
  const auto opened = state().documents.Open(windowsPath);
  // The EXPECT only records a non-zero status. The throw is still needed, because without a
  // project there is nothing to return a reference to.
  EXPECT_EQ(opened.status, 0) << opened.error;
  if (!opened.project) throw std::runtime_error("cannot open " + windowsPath + ": " + opened.error);
  return *opened.project;
}

void HostAccessTest::ExpectNoHostObjectsLeft() {
  const xthost::model::HostObjects& objects = state().objects;
  EXPECT_EQ(objects.strings.Count(), 0u) << "host strings left";
  EXPECT_EQ(objects.files.Count(), 0u) << "file objects left";
  EXPECT_EQ(objects.fileRefs.Count(), 0u) << "file references left";
  EXPECT_EQ(objects.converters.Count(), 0u) << "text converters left";
}

void HostAccessTest::WriteProject(const std::string& windowsPath, const std::string& json) const {
  sandbox_.WriteFile(windowsPath, json);
}

// rdbuf returns the buffer it replaces, which the destructor puts back. Nested captures must
// therefore end in the reverse order they began.
ReportLogCapture::ReportLogCapture() : previous_(ReportLog().rdbuf(text_.rdbuf())) {}
ReportLogCapture::~ReportLogCapture() { ReportLog().rdbuf(previous_); }

std::string CodeBytes(std::uint32_t code) {
  std::string bytes(4, '\0');
  // The four bytes are copied in the machine's memory order of `code`. They are not built from its
  // value one byte at a time.
  std::memcpy(bytes.data(), &code, 4);
  return bytes;
}

}  // namespace host_access
