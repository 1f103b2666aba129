// A private temporary folder for one test: mapped as drive C: (XT_DRIVES) and
// made the current folder, so Windows paths in tests reach a real disk.
// Platform hooks are reset when it goes.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // Native path of a Windows path below C:\ ("C:\Temp" -> <root>/Temp).
  std::filesystem::path Native(const std::string& windowsPath) const;
  void WriteFile(const std::string& windowsPath, const std::string& bytes) const;
  std::string ReadFile(const std::string& windowsPath) const;

 private:
  std::filesystem::path root_;
  std::filesystem::path previousFolder_;
  std::string previousDrives_;
  bool hadDrives_ = false;
};

}  // namespace testing_support
