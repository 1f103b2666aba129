/*
 * Implements the file node over narrow strings. The constructor can create the file and always
 * registers it with its parent; Create writes one time-stamp line; Remove deletes with retries;
 * Exists with typeCheck rejects a folder. Problems are logged under ct_File titles and answered
 * with false.
 */
#include <string_view>

#include "CnvTools/CnvToolsText.h"
#include "CnvTools/NodeFS.h"
#include "CnvTools/PathFunctions.h"
#include "DateTime.h"
#include "WriteLog.h"
#include "platform/win_streams.h"

namespace {

constexpr int kWarning = 5;
constexpr int kError = 6;
// Deletion waits for another process that may still hold the file.
constexpr int kRemoveRetries = 3;

template <class TStr>
void LogFileProblem(int line, const char* method, const char* text, int level) {
  WriteLog(cnvtools::MemberTitle<TStr>(line, "ct_File", method), text, level);
}

}  // namespace

template <class TStr>
ct_File<TStr>::ct_File(const TStr& name, ct_Folder<TStr>* parent, bool create) : NodeFSBase<TStr>(name, parent) {
  if (create) {
    // Only the first failing check is logged, and an existing file is left as it is rather than
    // recreated.
    if (ct_File::Exists(true)) {
      LogFileProblem<TStr>(1236, "ct_File", "Warning: file already exists!", kWarning);
    } else if (parent && !parent->Exists(true)) {
      LogFileProblem<TStr>(1242, "ct_File", "Error: parent folder doesn't exist!", kError);
    } else if (!ct_File::Create()) {
      LogFileProblem<TStr>(1248, "ct_File", "Error: create failed!", kError);
    }
  }
  // Registration runs even when creation was skipped or failed; a name already taken keeps the
  // file out of the parent's map.
  if (parent) parent->AddFile(this);
}

template <class TStr>
bool ct_File<TStr>::Create() {
  if (!this->HasDiskPath() || this->GetName().empty()) return false;
  const TStr path = this->GetPath();
  // Any existing entry, file or folder, makes creation fail, so an existing file is never
  // truncated.
  if (pathExists(path)) return false;
  std::ofstream out =
      xtplatform::OpenOutputStream(std::string_view(reinterpret_cast<const char*>(path.data()), path.size()));
  if (!out) {
    LogFileProblem<TStr>(1293, "Create", "Error: output file stream invalid", kError);
    return false;
  }
  DateTime now;
  GetDateTime(now);
  FormatDateTime(out, now) << '\n';
  out.flush();
  return true;
}

template <class TStr>
bool ct_File<TStr>::Remove() {
  // Kept nodes and nodes without parent are never deleted from disk.
  if (this->IsKept() || !this->HasDiskPath()) return false;
  return removeFile(this->GetPath(), kRemoveRetries);
}

template <class TStr>
bool ct_File<TStr>::Exists(bool typeCheck) const {
  if (!this->HasDiskPath()) return false;
  bool isFolder = false;
  // With typeCheck, a folder at the path counts as absent.
  return pathExists(this->GetPath(), &isFolder) && (!typeCheck || !isFolder);
}

// Files are only made over narrow strings.
template class ct_File<std::string>;
