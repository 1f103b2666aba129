#include "CnvTools/SetAsideFile.h"

#include <utility>

#include "CnvTools/PathFunctions.h"
#include "platform/win_files.h"

namespace {

// Names left by a run that never finished are skipped; this many taken
// names means something else is wrong with the folder.
constexpr int kMaxNameTries = 100;
// A file kept open elsewhere for a moment may refuse its removal.
constexpr int kRemoveRetries = 2;

}  // namespace

SetAsideFile::SetAsideFile(std::string path) : path_(std::move(path)) {
  bool isFolder = false;
  if (path_.empty() || !pathExists(path_, &isFolder) || isFolder) {
    // Nothing to keep: a folder at the path refuses the result on its own,
    // and a path that names nothing takes none.
    ready_ = true;
    return;
  }
  for (int tries = 1; tries <= kMaxNameTries; ++tries) {
    std::string candidate = path_ + ".kept-" + std::to_string(tries);
    // Never over another file: whatever has that name is someone else's.
    if (MoveFileExA(path_.c_str(), candidate.c_str(), 0)) {
      aside_ = std::move(candidate);
      ready_ = true;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

SetAsideFile::~SetAsideFile() {
  if (!settled_) RollBack();
}

bool SetAsideFile::Commit() {
  settled_ = true;
  return aside_.empty() || removeFile(aside_, kRemoveRetries);
}

bool SetAsideFile::RollBack() {
  settled_ = true;
  if (!ready_) return true;
  if (aside_.empty()) {
    // No old file: nothing may stay where the failed result was written.
    bool isFolder = false;
    return !pathExists(path_, &isFolder) || isFolder || removeFile(path_, kRemoveRetries);
  }
  // Over what the failed result left there, in one step.
  if (!MoveFileExA(aside_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
  aside_.clear();
  return true;
}
