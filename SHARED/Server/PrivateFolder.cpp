#include "PrivateFolder.h"

#include "CnvTools/PathFunctions.h"
#include "PluginOptions.h"
#include "platform/paths.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace {

constexpr std::size_t kNameLetters = 16;
// A name taken already is tried again with other letters; 26^16 names per
// stamp make a second clash all but impossible, so few tries suffice.
constexpr int kNameTries = 16;

// A capital drawn evenly from the system's random source.
bool RandomLetter(char& letter) {
  // The largest multiple of 26 that 32 bits hold: values above it would
  // favour the first letters.
  constexpr unsigned int kEvenLimit = 0xFFFFFFFFu - 0xFFFFFFFFu % 26u;
  for (;;) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return false;
    if (value < kEvenLimit) {
      letter = static_cast<char>('A' + value % 26u);
      return true;
    }
  }
}

}  // namespace

std::string TemporaryBaseFolder() {
  const PluginOptions& options = GlobalPluginOptions();
  std::string base = options.GetPath(PluginOptions::kTemporaryPath);
  if (base.empty() || options.IsDefault(PluginOptions::kTemporaryPath)) base = getTempFolder<std::string>();
  // A folder named from the root without a drive ("\srv\tmp", "/srv/tmp")
  // gets the drive it lies on: the job's nodes take a path's first part for
  // its drive.
  const bool rooted = !base.empty() && (base[0] == '\\' || base[0] == '/');
  const bool unc = base.size() > 1 && (base[1] == '\\' || base[1] == '/');
  if (rooted && !unc) {
    if (const auto native = xtplatform::ToNativePath(base)) base = xtplatform::ToWindowsPath(*native);
  }
  trimTrailing(base, '\\');
  return base;
}

std::string CreateUniquePrivateFolder(const std::string& base, const std::string& prefix, const std::string& stamp) {
  if (base.empty()) return {};
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name = prefix + stamp + "_";
    for (std::size_t i = 0; i < kNameLetters; ++i) {
      char letter = 0;
      if (!RandomLetter(letter)) return {};
      name.push_back(letter);
    }
    // Made afresh, never taken over: whatever stands at the name already
    // belongs to someone else.
    if (xtplatform::CreatePrivateDirectory((base + "\\" + name).c_str())) return name;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}
