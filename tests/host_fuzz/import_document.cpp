// The import of a translated container into a document, under hostile input:
// a container comes from outside (the translation application), and its
// bytes go the whole import road of the real plug-in in the host
// replacement (" Import Morvane file", the stored project written out and
// opened, every story's runs and attributes written into its boxes, the
// project saved). Beyond surviving any input, the road keeps its promises:
// no project is left open, and a project saved at the target reads back
// consistent.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "core/Host.h"
#include "host_fuzz.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"
#include "sandbox.h"
#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"

namespace host_fuzz {
namespace {

[[noreturn]] void Broken() { std::abort(); }

// The current folder; empty when there is none (it was removed).
std::filesystem::path CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : folder;
}

constexpr char kContainer[] = "C:\\in.kvr";
constexpr char kTarget[] = "C:\\out.qxp";

// The current folder, changed for a scope (and given back only where there
// was one that still exists).
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) {
    previous_ = CurrentFolder();
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (error) Broken();
  }
  ~InFolder() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// The host with the plug-in loaded, in a folder of its own, for the whole
// process: loading the plug-in for every input would cost more than the
// import. The road works in that folder (the plug-in writes its report log
// to the current one) only while it runs: between inputs the process is
// back in the folder it started in, where the fuzzer names its files.
class ImportRoad {
 public:
  static ImportRoad& Get() {
    static ImportRoad road;
    return road;
  }

  void Import(const std::uint8_t* data, std::size_t size) {
    const InFolder inside(sandbox_.Root());
    sandbox_.WriteFile(kContainer, std::string(reinterpret_cast<const char*>(data), size));
    std::error_code ignored;
    std::filesystem::remove(sandbox_.Native(kTarget), ignored);
    host_->Ui().QueueFiles({kContainer});
    host_->Ui().QueueFiles({kTarget});
    xthost::PickMenuItem(*host_, " Import Morvane file");
    if (host_->State().documents.Front() != nullptr) Broken();
    if (std::filesystem::exists(sandbox_.Native(kTarget))) {
      std::string error;
      const std::optional<xthost::model::Project> saved =
          xthost::model::LoadProjectFile(sandbox_.Native(kTarget), error);
      if (!saved || !saved->Check().empty()) Broken();
    }
    Settle();
  }

  // The container the export makes of a project file.
  std::string Export(const std::filesystem::path& project) {
    const InFolder inside(sandbox_.Root());
    std::error_code ignored;
    std::filesystem::remove(sandbox_.Native("C:\\source.kvr"), ignored);
    std::filesystem::copy_file(project, sandbox_.Native("C:\\source.qxp"),
                               std::filesystem::copy_options::overwrite_existing);
    if (host_->State().documents.Open("C:\\source.qxp").status != 0) return {};
    host_->Ui().QueueFiles({"C:\\source.kvr"});
    xthost::PickMenuItem(*host_, " Export current document");
    Settle();
    return sandbox_.ReadFile("C:\\source.kvr");
  }

 private:
  ImportRoad() {
    const auto plugins = sandbox_.Root() / "app" / "XTensions";
    std::filesystem::create_directories(plugins);
    std::filesystem::create_symlink(DURNO_PLUGIN_PATH, plugins / "Durno.xnt");
    setenv("XT_REGISTRY", (sandbox_.Root() / "registry").c_str(), 1);
    host_ = std::make_unique<xthost::Host>(xthost::Host::Options{sandbox_.Root() / "app", {}});
    if (!host_->LoadPlugins()) Broken();
    xthost::SendMenuAdd(*host_);
    std::error_code ignored;
    if (!start_.empty()) std::filesystem::current_path(start_, ignored);
  }
  // At the process's end the folder may be gone with the test's temporary
  // folder: the host shuts down wherever it is then.
  ~ImportRoad() {
    std::error_code ignored;
    std::filesystem::current_path(sandbox_.Root(), ignored);
    host_->Shutdown();
  }

  // What one input leaves is not kept for the next: the journal, the
  // answers not taken, the report log.
  void Settle() {
    while (host_->Ui().TakeFiles()) {
    }
    host_->GetJournal().Clear();
    std::error_code ignored;
    std::filesystem::resize_file(sandbox_.Root() / "DurnoLogfile.txt", 0, ignored);
  }

  const std::filesystem::path start_ = CurrentFolder();
  testing_support::Sandbox sandbox_;  // makes its folder the current one
  std::unique_ptr<xthost::Host> host_;
};

}  // namespace

void FuzzImportDocument(const std::uint8_t* data, std::size_t size) { ImportRoad::Get().Import(data, size); }

std::vector<std::string> ContainerSeeds() {
  std::vector<std::filesystem::path> projects;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(DURNO_FIXTURES_DIR) /
                                                               "round-trip")) {
    if (entry.path().extension() == ".qxp") projects.push_back(entry.path());
  }
  std::sort(projects.begin(), projects.end());
  std::vector<std::string> seeds;
  for (const auto& project : projects) {
    std::string container = ImportRoad::Get().Export(project);
    if (!container.empty()) seeds.push_back(std::move(container));
  }
  return seeds;
}

}  // namespace host_fuzz
