/*
 * Implements the folder node for both string types. A folder registers child files and folders by
 * name in two maps it does not own. Remove works through them depth first, removing each child and
 * then the folder itself, and SetKeep spreads the keep flag down the same maps.
 * CreateMissingFolders climbs the parent chain to the nearest folder that exists, then creates the
 * registered folders between it and this one. Problems are logged under ct_Folder titles and
 * answered with false.
 */
#include "CnvTools/CnvToolsText.h"
#include "CnvTools/NodeFS.h"
#include "CnvTools/PathFunctions.h"
#include "WriteLog.h"

namespace {

constexpr int kWarning = 5;
constexpr int kError = 6;
// Removal of a folder waits for another process that may still hold it.
constexpr int kRemoveRetries = 3;

template <class TStr>
void LogFolder(int line, const char* method, const char* text, int level) {
  WriteLog(cnvtools::MemberTitle<TStr>(line, "ct_Folder", method), text, level);
}

}  // namespace

template <class TStr>
ct_Folder<TStr>::ct_Folder(const TStr& name, ct_Folder* parent, bool create) : NodeFSBase<TStr>(name, parent) {
  if (create) {
    // Only the first failing check is logged; an existing folder counts as usable and is not
    // recreated.
    if (ct_Folder::Exists(true)) {
      LogFolder<TStr>(885, "ct_Folder", "Warning: folder already exists!", kWarning);
    } else if (parent && !parent->Exists(true)) {
      LogFolder<TStr>(891, "ct_Folder", "Error: parent folder doesn't exist!", kError);
    } else if (!ct_Folder::Create()) {
      LogFolder<TStr>(897, "ct_Folder", "Error: create failed!", kError);
    }
  }
  // The folder enters the parent's map whether or not it was created; a name already taken leaves
  // it out.
  if (parent) parent->AddFolder(this);
}

template <class TStr>
ct_Folder<TStr>::ct_Folder(const TStr& name, const TStr& folderPath, bool create, bool keep)
    : NodeFSBase<TStr>(name, folderPath, keep) {
  // There is no parent check here: the ancestors are the folder objects the base constructor built
  // from the path.
  if (!create) return;
  if (ct_Folder::Exists(true)) {
    LogFolder<TStr>(932, "ct_Folder", "Warning: folder already exists!", kWarning);
  } else if (!ct_Folder::Create()) {
    LogFolder<TStr>(938, "ct_Folder", "Error: create failed!", kError);
  }
}

template <class TStr>
bool ct_Folder<TStr>::Create() {
  if (!this->HasDiskPath() || this->GetName().empty()) return false;
  return createDirectory(this->GetPath());
}

template <class TStr>
bool ct_Folder<TStr>::Remove() {
  if (this->IsKept() || !this->HasDiskPath()) return false;
  bool childrenRemoved = true;
  // The child's Remove is evaluated before the &&, so every child is tried even after an earlier
  // failure; any failure makes the result false.
  for (auto& [name, folder] : folders_) childrenRemoved = folder->Remove() && childrenRemoved;
  for (auto& [name, file] : files_) childrenRemoved = file->Remove() && childrenRemoved;
  // The maps are emptied even when some removal failed; the child objects themselves are not
  // deleted.
  folders_.clear();
  files_.clear();
  // The folder goes last, after its contents, because a directory that still has entries cannot be
  // removed.
  const bool removed = removeDirectory(this->GetPath(), kRemoveRetries);
  return removed && childrenRemoved;
}

template <class TStr>
bool ct_Folder<TStr>::SetKeep(bool keep) {
  for (auto& [name, folder] : folders_) folder->SetKeep(keep);
  for (auto& [name, file] : files_) file->SetKeep(keep);
  // Answers the value set, as the base does.
  return NodeFSBase<TStr>::SetKeep(keep);
}

template <class TStr>
bool ct_Folder<TStr>::Exists(bool typeCheck) const {
  if (!this->HasDiskPath()) return false;
  bool isFolder = false;
  // With typeCheck, a file at the path counts as absent.
  return pathExists(this->GetPath(), &isFolder) && (!typeCheck || isFolder);
}

template <class TStr>
bool ct_Folder<TStr>::AddFile(NodeFSBase<TStr>* file) {
  // emplace keeps the first node under a name; a later one is logged and rejected, and its parent
  // pointer is left unchanged.
  if (!files_.emplace(file->GetName(), file).second) {
    LogFolder<TStr>(1109, "AddFile", "Warning: duplicate file!", kWarning);
    return false;
  }
  file->SetParent(this);
  return true;
}

template <class TStr>
bool ct_Folder<TStr>::AddFolder(ct_Folder* folder) {
  if (!folders_.emplace(folder->GetName(), folder).second) {
    LogFolder<TStr>(1148, "AddFolder", "Warning: duplicate folder!", kWarning);
    return false;
  }
  folder->SetParent(this);
  return true;
}

template <class TStr>
ct_Folder<TStr>* ct_Folder<TStr>::FindFolder(const TStr& name) const {
  const auto found = folders_.find(name);
  // Null when no folder of that name is registered.
  return found == folders_.end() ? nullptr : found->second;
}

template <class TStr>
bool ct_Folder<TStr>::CreateMissingFolders() {
  if (this->GetName().empty()) return false;
  std::size_t missing = 0;
  ct_Folder* existing = this;
  // The top node has no parent, so Exists answers false for it and the walk passes it; existing
  // becomes null when no ancestor below the top exists.
  while (existing && !existing->Exists(true)) {
    existing = existing->GetParent();
    ++missing;
  }
  if (!existing) return false;

  // The steps strictly between the existing folder and this one.
  const std::vector<TStr> components = this->GetPathComponents();
  ct_Folder* reached = existing;
  // Example: this folder c has components [C:, a, b, c], a exists and b, c do not. missing is 2,
  // so i starts at 2 and creates a->FindFolder("b"). At i=3 the loop stops, and c is made by the
  // final Create.
  for (std::size_t i = components.size() - missing; i + 1 < components.size(); ++i) {
    reached = reached->FindFolder(components[i]);
    if (!reached) return false;
    // The result of each intermediate Create is not used; the answer is that of this folder's own
    // Create.
    reached->Create();
  }
  return Create();
}

// Folders are made over both narrow and unsigned-char strings.
template class ct_Folder<std::string>;
template class ct_Folder<cnvtools::ByteString>;
