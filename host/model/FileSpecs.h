// File specifications over the real disk. Paths are Windows paths; the
// platform's drive map turns them into native ones. A volume is a drive
// (-1 for A: ... -26 for Z:); folder ids are handed out as folders are named
// and stay fixed while the folder exists. As on a disk, the id of a folder
// that was removed names nothing (once the table is next swept), and a
// folder made again at that path gets a new id: a host that runs for long
// (a server's temporary folder per job) keeps only the folders that are
// there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "xtapi/filespec.h"

namespace xthost::model {

// The absolute, normalised form of a Windows path: drive letter in upper
// case, '\' separators, no "." or ".." parts, no trailing '\' (a drive root
// is "C:\"). A relative path is taken in the current folder. Nothing for a
// path that names no drive (a UNC path).
std::optional<std::string> AbsoluteWindowsPath(std::string_view path);
std::optional<std::filesystem::path> NativePath(std::string_view windowsPath);
bool SameWindowsPath(std::string_view a, std::string_view b);

class FileSpecs {
 public:
  // A specification of `path`: a full path stands alone, a relative one is
  // taken inside the folder (the current folder for volume 0, folder 0).
  // 0 when the item exists, kFileNotFound when only its folder does (both
  // fill `spec`); kFolderNotFound, kBadName otherwise (`spec` untouched).
  xtapi::XTStatus Make(std::int16_t volume, std::int32_t folderId, std::string_view path, xtapi::XTFileSpec& spec);
  // The full path a specification names; nothing when its folder is unknown
  // or its name is not terminated.
  std::optional<std::string> PathOf(const xtapi::XTFileSpec& spec) const;
  std::optional<std::string> PathOf(std::int16_t volume, std::int32_t folderId, std::string_view name) const;

  // The id of a folder (an absolute Windows path), handed out on first use.
  std::int32_t FolderId(const std::string& folder);

 private:
  // Drops the folders that no longer exist; the next sweep comes when the
  // table has doubled, so naming folders stays amortised constant time.
  void ForgetRemovedFolders();

  static constexpr std::size_t kFoldersBeforeSweep = 256;
  std::map<std::string, std::int32_t> idsByFolder_;
  std::map<std::int32_t, std::string> foldersById_;
  std::int32_t nextId_ = 100;
  std::size_t sweepAbove_ = kFoldersBeforeSweep;
};

}  // namespace xthost::model
