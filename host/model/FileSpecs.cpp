/*
 * Converts between Windows paths and file specifications made of a volume, a parent folder id and
 * a name. Paths are first normalised by Split, which resolves "." and ".." and upper-cases the
 * drive. Make then checks the parent on disk through NativePath and gets its id from FolderId,
 * while PathOf works the other way through foldersById_. The two maps mirror each other: FolderId
 * adds a pair to both and ForgetRemovedFolders drops it from both, and since nextId_ only counts
 * up, an id is never handed out twice.
 */
#include "model/FileSpecs.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace xthost::model {
namespace {

// Drive letters count down from -1 in either case: 'c' gives -(67 - 65 + 1) = -3, the inverse of
// the drive PathOf works out.
std::int16_t VolumeOf(char drive) {
  return static_cast<std::int16_t>(-(std::toupper(static_cast<unsigned char>(drive)) - 'A' + 1));
}

bool IsDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// "C:" and the parts after it.
struct Parts {
  std::string drive;
  std::vector<std::string> names;
  // Join(0) is the drive root "C:\"; with names there is no trailing separator, as in "C:\a\b" for
  // two.
  std::string Join(std::size_t count) const {
    std::string path = drive + "\\";
    for (std::size_t i = 0; i < count; ++i) path += (i ? "\\" : "") + names[i];
    return path;
  }
};

// Both separators split the path, empty and "." parts drop out, and ".." removes the part before
// it but never goes above the root: "c:/a/../../b" becomes drive "C:" with the one name "b".
std::optional<Parts> Split(std::string_view absolute) {
  if (!IsDrive(absolute)) return std::nullopt;
  Parts parts;
  parts.drive = {static_cast<char>(std::toupper(static_cast<unsigned char>(absolute[0]))), ':'};
  std::string_view rest = absolute.substr(2);
  while (!rest.empty()) {
    const std::size_t cut = rest.find_first_of("\\/");
    const std::string_view name = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!parts.names.empty()) parts.names.pop_back();
      continue;
    }
    parts.names.emplace_back(name);
  }
  return parts;
}

std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  // A current folder that cannot be read is taken as the native root.
  return xtplatform::ToWindowsPath(error ? "/" : current.string());
}

bool IsFolder(const std::string& windowsPath) {
  const auto native = NativePath(windowsPath);
  std::error_code error;
  return native && std::filesystem::is_directory(*native, error);
}

bool Exists(const std::string& windowsPath) {
  const auto native = NativePath(windowsPath);
  std::error_code error;
  return native && std::filesystem::exists(*native, error);
}

}  // namespace

std::optional<std::string> AbsoluteWindowsPath(std::string_view path) {
  std::string full;
  if (IsDrive(path)) {
    full = path;
  } else if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
    if (path.size() > 1 && (path[1] == '\\' || path[1] == '/')) return std::nullopt;  // UNC
    // A path from the root with no drive is put on Z:.
    full = "Z:" + std::string(path);
  } else {
    full = CurrentFolder() + "\\" + std::string(path);
  }
  const std::optional<Parts> parts = Split(full);
  if (!parts) return std::nullopt;
  // Joining the split parts again gives the normal form, whatever separators or dots came in.
  return parts->Join(parts->names.size());
}

std::optional<std::filesystem::path> NativePath(std::string_view windowsPath) {
  const auto native = xtplatform::ToNativePath(windowsPath);
  if (!native) return std::nullopt;
  return std::filesystem::path(*native);
}

bool SameWindowsPath(std::string_view a, std::string_view b) {
  const auto first = AbsoluteWindowsPath(a);
  const auto second = AbsoluteWindowsPath(b);
  return first && second &&
         std::equal(first->begin(), first->end(), second->begin(), second->end(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

xtapi::XTStatus FileSpecs::Make(std::int16_t volume, std::int32_t folderId, std::string_view path,
                                xtapi::XTFileSpec& spec) {
  std::string full;
  // A path with a drive, or one from the root, ignores volume and folderId.
  if (IsDrive(path) || (!path.empty() && (path[0] == '\\' || path[0] == '/'))) {
    full = path;
  } else if (volume == 0 && folderId == 0) {
    full = CurrentFolder() + "\\" + std::string(path);
  } else {
    // An empty name gives the folder's own path, as in "C:\" for a root.
    const std::optional<std::string> folder = PathOf(volume, folderId, "");
    if (!folder) return xtapi::kFolderNotFound;
    full = *folder + "\\" + std::string(path);
  }
  const std::optional<std::string> absolute = AbsoluteWindowsPath(full);
  if (!absolute) return xtapi::kBadName;
  const std::optional<Parts> parts = Split(*absolute);
  if (!parts) return xtapi::kBadName;

  xtapi::XTFileSpec made{};
  made.volume = VolumeOf(parts->drive[0]);
  // A bare drive is named by itself: the name "C:" under kRootParentId, the only name PathOf
  // accepts with that parent.
  if (parts->names.empty()) {
    made.parentId = xtapi::kRootParentId;
    std::memcpy(made.name, parts->drive.data(), parts->drive.size());
  } else {
    const std::string& name = parts->names.back();
    // Longer names are refused rather than cut, so PathOf reads back exactly this name.
    if (name.size() > xtapi::kMaxSpecName) return xtapi::kBadName;
    const std::string parent = parts->Join(parts->names.size() - 1);
    if (!IsFolder(parent)) return xtapi::kFolderNotFound;
    // A name directly under the drive root has kRootFolderId as its parent; deeper ones get the id
    // of their folder, handed out here if it is new.
    made.parentId = parts->names.size() == 1 ? xtapi::kRootFolderId : FolderId(parent);
    std::memcpy(made.name, name.data(), name.size());
  }
  spec = made;
  return Exists(*absolute) ? xtapi::kNoError : xtapi::kFileNotFound;
}

std::optional<std::string> FileSpecs::PathOf(const xtapi::XTFileSpec& spec) const {
  const std::size_t length = strnlen(spec.name, sizeof spec.name);
  if (length == sizeof spec.name) return std::nullopt;
  return PathOf(spec.volume, spec.parentId, std::string_view(spec.name, length));
}

std::optional<std::string> FileSpecs::PathOf(std::int16_t volume, std::int32_t folderId, std::string_view name) const {
  // Only -1 to -26 are drives; -3 gives 'A' + 3 - 1 = 'C'.
  if (volume > -1 || volume < -26) return std::nullopt;
  const char drive = static_cast<char>('A' - volume - 1);
  std::string folder;
  if (folderId == xtapi::kRootParentId) {
    if (name.size() != 2 || std::toupper(static_cast<unsigned char>(name[0])) != drive || name[1] != ':')
      return std::nullopt;
    return std::string{drive, ':', '\\'};
  }
  if (folderId == xtapi::kRootFolderId) {
    folder = std::string{drive, ':'};
  } else {
    const auto found = foldersById_.find(folderId);
    // An id is also rejected when its folder lies on a drive other than the spec's volume.
    if (found == foldersById_.end() || found->second[0] != drive) return std::nullopt;
    folder = found->second;
  }
  if (name.empty()) return folder.size() == 2 ? folder + "\\" : folder;
  return folder + "\\" + std::string(name);
}

std::int32_t FileSpecs::FolderId(const std::string& folder) {
  // The emplace offers nextId_, but only a new folder uses it up, so looking up a known folder
  // changes nothing.
  const auto [at, added] = idsByFolder_.emplace(folder, nextId_);
  if (!added) return at->second;
  const std::int32_t id = nextId_++;
  foldersById_.emplace(id, folder);
  if (idsByFolder_.size() > sweepAbove_) ForgetRemovedFolders();
  return id;
}

void FileSpecs::ForgetRemovedFolders() {
  for (auto it = idsByFolder_.begin(); it != idsByFolder_.end();) {
    const std::optional<std::filesystem::path> native = NativePath(it->first);
    std::error_code error;
    const std::filesystem::file_type type =
        native ? std::filesystem::status(*native, error).type() : std::filesystem::file_type::not_found;
    // A folder that cannot be looked at just now is kept.
    if (type == std::filesystem::file_type::directory || (error && type != std::filesystem::file_type::not_found)) {
      ++it;
      continue;
    }
    foldersById_.erase(it->second);
    it = idsByFolder_.erase(it);
  }
  // A sweep that leaves 300 folders puts the next one above 600, and the threshold is never below
  // 256.
  sweepAbove_ = std::max(kFoldersBeforeSweep, 2 * idsByFolder_.size());
}

}  // namespace xthost::model
