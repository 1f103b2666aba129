/*
 * Builds a sandboxed host around the plug-in and offers helpers for integration tests. The
 * constructor links the plug-in into the application folder's XTensions directory, points
 * XT_REGISTRY at the sandbox registry, and only then creates the host. The destructor destroys the
 * host before it clears that variable. Journal lines, the options file and the report log are read
 * back from the host and the sandbox. Free helpers run the built xthost through a shell pipe, call
 * the probe entry of the plug-in the host has already loaded, scope an environment variable, count
 * substrings and read whole files.
 */
#include "host_fixture.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace integration {

HostFixture::HostFixture(xthost::Faults faults, const std::filesystem::path& plugin) {
  const auto plugins = AppFolder() / "XTensions";
  std::filesystem::create_directories(plugins);
  std::filesystem::create_symlink(plugin, plugins / "Durno.xnt");
  // The variable is set before the host exists, so it is already visible when the host starts.
  setenv("XT_REGISTRY", RegistryFolder().c_str(), 1);
  host_ = std::make_unique<xthost::Host>(xthost::Host::Options{AppFolder(), std::move(faults)});
}

HostFixture::~HostFixture() {
  // The host is torn down first, so it still sees XT_REGISTRY while it shuts down.
  host_.reset();
  unsetenv("XT_REGISTRY");
}

std::vector<std::string> HostFixture::Lines(const std::vector<std::string>& kinds, std::size_t from) const {
  std::vector<std::string> lines;
  const auto& entries = journal().Entries();
  for (std::size_t i = from; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    // An empty kinds list keeps every entry.
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), entry.kind) == kinds.end()) continue;
    // An entry without detail yields its kind alone, e.g. "quit-requested".
    lines.push_back(entry.detail.empty() ? entry.kind : entry.kind + " " + entry.detail);
  }
  return lines;
}

void HostFixture::WriteOptions(const std::string& text) const {
  std::ofstream(AppFolder() / "XTensions" / "durno.ini", std::ios::binary) << text;
}

std::string HostFixture::Options() const { return ReadAll(AppFolder() / "XTensions" / "durno.ini"); }

std::string HostFixture::ReportLog() const { return ReadAll(sandbox_.Root() / "DurnoLogfile.txt"); }

int RunXthost(const std::string& arguments, std::string& output, std::string* errors) {
  const char* const build = std::getenv("DURNO_BUILD_DIR");
  if (!build) return -1;
  std::filesystem::path errorFile;
  std::string command = "'" + std::string(build) + "/bin/xthost' " + arguments;
  if (errors) {
    // The file name carries the process id, so test processes running side by side write to
    // separate files.
    errorFile = std::filesystem::temp_directory_path() / ("xthost-errors-" + std::to_string(::getpid()));
    command += " 2>'" + errorFile.string() + "'";
  } else {
    command += " 2>&1";
  }
  FILE* const pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char chunk[4096];
  while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, read);
  const int status = pclose(pipe);
  if (errors) {
    *errors = ReadAll(errorFile);
    std::error_code ignored;
    std::filesystem::remove(errorFile, ignored);
  }
  // pclose gives a wait status, so a run ended by a signal answers -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunProbe(HostFixture& fixture, const std::string& command) {
  // RTLD_NOLOAD only finds a library the host already loaded and never loads it anew.
  void* const library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return {};
  const auto probe = reinterpret_cast<int (*)(const char*, char*, int)>(dlsym(library, "DurnoProbeRun"));
  // Closing drops just this handle's reference; the host's own load keeps the library mapped, so
  // probe stays callable.
  dlclose(library);
  if (!probe) return {};
  // The buffer is zeroed so the reply is terminated even if the probe writes nothing.
  char reply[1024] = {};
  probe(command.c_str(), reply, sizeof reply);
  return reply;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_, old_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes past each match, so overlaps are not counted: "aaa" with "aa" gives 1.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace integration
