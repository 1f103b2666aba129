/*
 * Each test gets a fresh folder made by mkdtemp, with XT_DRIVES mapping C to it and Z to the
 * native root. The destructor undoes the steps in reverse. Native, WriteFile and ReadFile take
 * Windows paths and go through the platform's path mapping.
 */
#include "sandbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/hooks.h"
#include "platform/paths.h"

namespace testing_support {

Sandbox::Sandbox() {
  // mkdtemp replaces the trailing XXXXXX in place, hence the writable copy.
  std::string pattern = (std::filesystem::temp_directory_path() / "durno-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  previousFolder_ = std::filesystem::current_path();
  // The old value is kept only if one was set, so the destructor can either restore it or remove
  // the variable.
  if (const char* drives = std::getenv("XT_DRIVES")) {
    hadDrives_ = true;
    previousDrives_ = drives;
  }
  // With root /tmp/durno-test-ab12Cd the value is "C=/tmp/durno-test-ab12Cd;Z=/".
  setenv("XT_DRIVES", ("C=" + root_.string() + ";Z=/").c_str(), 1);
  std::filesystem::current_path(root_);
  xtplatform::GetHooks().Reset();
}

Sandbox::~Sandbox() {
  xtplatform::GetHooks().Reset();
  std::error_code ignored;
  // error_code overloads, so the destructor does not throw even when the old folder is gone.
  std::filesystem::current_path(previousFolder_, ignored);
  if (hadDrives_) {
    setenv("XT_DRIVES", previousDrives_.c_str(), 1);
  } else {
    unsetenv("XT_DRIVES");
  }
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path Sandbox::Native(const std::string& windowsPath) const {
  const auto native = xtplatform::ToNativePath(windowsPath);
  if (!native) throw std::runtime_error("unmapped path " + windowsPath);
  return *native;
}

void Sandbox::WriteFile(const std::string& windowsPath, const std::string& bytes) const {
  const auto path = Native(windowsPath);
  // Missing parent folders are made first; the file is replaced if it exists.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Sandbox::ReadFile(const std::string& windowsPath) const {
  std::ifstream in(Native(windowsPath), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace testing_support
