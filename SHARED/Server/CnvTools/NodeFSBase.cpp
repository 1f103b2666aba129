/*
 * Implements the node base: the name, keep flag and parent pointer, paths built from the parent
 * chain, and a second constructor that turns a folder path into a chain of folder objects it owns.
 * Each owned folder is made without parent or disk access and is linked to its child through
 * AddFolder. It is recorded in the AllocationTracker with memory reports around it, and the
 * destructor undoes the tracking and deletes it. Paths and comparisons are worked out on each call
 * by following parent pointers up to the top node.
 */
#include <algorithm>

#include "AllocationTracker.h"
#include "CnvTools/CnvToolsText.h"
#include "CnvTools/NodeFS.h"
#include "CnvTools/PathFunctions.h"
#include "LogMemoryReport.h"

namespace {

// The tracker's type name of the folder objects a node makes from a path.
constexpr const char* kFolderTypeName = "t_Folder<TStr>";

// Log lines of one folder made from a path: before, tracker detail, after.
struct MadeFolderLines {
  int before;
  int detail;
  int after;
};
constexpr MadeFolderLines kDeepestFolderLines = {610, 612, 613};
constexpr MadeFolderLines kInnerFolderLines = {628, 630, 631};
constexpr MadeFolderLines kTopFolderLines = {656, 658, 659};
constexpr int kDeleteBeforeLine = 705;
constexpr int kDeleteAfterLine = 707;

template <class TStr>
std::string ConstructorTitle(int line) {
  return cnvtools::MemberTitle<TStr>(line, "NodeFSBase", "NodeFSBase");
}

template <class TStr>
std::string DestructorTitle(int line) {
  return cnvtools::MemberTitle<TStr>(line, "NodeFSBase", "~NodeFSBase");
}

// Makes the folder object of one step of a path, accounted for in the tracker.
template <class TStr>
std::unique_ptr<ct_Folder<TStr>> MakePathFolder(const TStr& name, const MadeFolderLines& lines) {
  // The memory reports before and after let the log show what each folder object made costs.
  LogMemoryReport(ConstructorTitle<TStr>(lines.before));
  // No parent and create false means no disk access and no map entry; the caller does the linking.
  auto folder = std::make_unique<ct_Folder<TStr>>(name, nullptr, false);
  AllocationTracker::Instance().Add(kFolderTypeName, folder.get(), ConstructorTitle<TStr>(lines.detail));
  LogMemoryReport(ConstructorTitle<TStr>(lines.after));
  return folder;
}

}  // namespace

template <class TStr>
NodeFSBase<TStr>::NodeFSBase(const TStr& name, ct_Folder<TStr>* parent)
    : name_(name), keep_(parent ? parent->IsKept() : false), parent_(parent) {}

template <class TStr>
NodeFSBase<TStr>::NodeFSBase(const TStr& name, const TStr& folderPath, bool keep) : name_(name), keep_(keep) {
  // An empty path means the temporary folder; if that is not found either, the work string is
  // empty and never splits.
  TStr work = folderPath.empty() ? getTempFolder<TStr>() : folderPath;
  TStr folder;
  TStr step;
  ct_Folder<TStr>* current = nullptr;
  // Example: "C:\tmp\x" first splits into "x", which becomes this node's parent, then into "tmp",
  // which holds x. "C:" no longer splits and becomes the top, holding tmp. ownedAncestors_ ends as
  // x, tmp, C:.
  while (splitPath(work, folder, step, nullptr, true)) {
    auto made = MakePathFolder(step, current ? kInnerFolderLines : kDeepestFolderLines);
    if (current) {
      // AddFolder also sets current's parent to the new folder, linking the chain upward.
      made->AddFolder(current);
    } else {
      SetParent(made.get());
    }
    current = made.get();
    ownedAncestors_.push_back(std::move(made));
    work = folder;
  }
  // What is left above the last backslash is the top of the chain (the drive);
  // a path that never split leaves the node without parent.
  auto top = MakePathFolder(folder, kTopFolderLines);
  // When nothing split, the top is still made and owned but holds nothing.
  if (current) top->AddFolder(current);
  ownedAncestors_.push_back(std::move(top));
}

template <class TStr>
NodeFSBase<TStr>::~NodeFSBase() {
  // Deletion follows storage order, deepest first, and never touches the disk.
  for (auto& folder : ownedAncestors_) {
    LogMemoryReport(DestructorTitle<TStr>(kDeleteBeforeLine));
    AllocationTracker::Instance().Remove(kFolderTypeName, folder.get());
    LogMemoryReport(DestructorTitle<TStr>(kDeleteAfterLine));
    folder.reset();
  }
}

template <class TStr>
bool NodeFSBase<TStr>::SetKeep(bool keep) {
  keep_ = keep;
  // Answers the value just set.
  return keep_;
}

template <class TStr>
std::vector<TStr> NodeFSBase<TStr>::GetPathComponents() const {
  std::vector<TStr> components;
  // Follows parent pointers up and then reverses, so the top name comes first: node y under
  // C:\tmp\x gives C:, tmp, x, y.
  for (const NodeFSBase* node = this; node; node = node->parent_) components.push_back(node->name_);
  std::reverse(components.begin(), components.end());
  return components;
}

template <class TStr>
TStr NodeFSBase<TStr>::GetParentPath() const {
  const std::vector<TStr> components = GetPathComponents();
  TStr path;
  // Joins every component but the last: C:, tmp, x, y gives "C:\tmp\x".
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (i > 0) path += static_cast<typename TStr::value_type>('\\');
    path += components[i];
  }
  return path;
}

template <class TStr>
TStr NodeFSBase<TStr>::GetPath() const {
  // A node without parent answers its bare name.
  if (!parent_) return name_;
  TStr path = GetParentPath();
  path += static_cast<typename TStr::value_type>('\\');
  path += name_;
  return path;
}

template <class TStr>
bool NodeFSBase<TStr>::operator==(const NodeFSBase& other) const {
  // Two nodes are equal when their chains of names match, even when they are different objects.
  return GetPathComponents() == other.GetPathComponents();
}

template <class TStr>
bool NodeFSBase<TStr>::operator<(const NodeFSBase& other) const {
  // Vector comparison is lexicographic over the components, each compared as a byte string.
  return GetPathComponents() < other.GetPathComponents();
}

template <class TStr>
bool NodeFSBase<TStr>::operator>(const NodeFSBase& other) const {
  return other < *this;
}

template class NodeFSBase<std::string>;
template class NodeFSBase<cnvtools::ByteString>;
