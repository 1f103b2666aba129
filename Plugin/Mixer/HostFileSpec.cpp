/*
 * Turns host file specifications into names and paths and back, through host file references, file
 * objects and strings that release themselves. pathToFsspec asks the host for a specification.
 * Through the file suite with `create`, it makes a placeholder file so the host can describe it,
 * and deletes that file again unless it should stay.
 */
#include "Mixer/HostFileSpec.h"

#include <cstring>

#include "CnvTools/PathFunctions.h"
#include "Filter/CodePage_DN.h"
#include "Mixer/HostText.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"

namespace {

// Names at least this long do not fit the host's older name fields.
constexpr std::size_t kLongName = 64;

std::string NameOf(const xtapi::XTFileSpec& spec) {
  // Bounded by the field, so a name that fills the field without a terminator is still read whole.
  return std::string(spec.name, strnlen(spec.name, sizeof spec.name));
}

bool EndsInThreeCharExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // True only for exactly three characters after the last dot and no '\' after it: "x\a.pdf" is
  // true, while "x.y\abc" and "a.html" are false.
  return dot != std::string::npos && dot + 4 == path.size() && path.find('\\', dot) == std::string::npos;
}

}  // namespace

xtapi::XTStatus fsspecName(const xtapi::XTFileSpec& spec, std::string& name) {
  name = NameOf(spec);
  return xtapi::kNoError;
}

xtapi::XTStatus fsspecToPath(std::string& path, const xtapi::XTFileSpec& spec) {
  path.clear();
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostString name = qapi::MakeHostString(NameOf(spec), &status);
  if (!name) return DebugCheck(status);
  qapi::HostFileRef ref;
  status = qapi::HostCall<xtapi::xfjo::NewFileRef>(ref.Out());
  if (status == xtapi::kNoError) {
    status = qapi::HostCall<xtapi::xfjo::FileRefFromSpec>(ref.Value(), spec.volume, spec.parentId, name.Value());
  }
  qapi::HostString full;
  if (status == xtapi::kNoError) status = qapi::HostCall<xtapi::xfjo::GetFileRefPath>(ref.Value(), full.Out());
  std::uint8_t converted = 0;
  if (status == xtapi::kNoError) status = hostStringToStd(full.Value(), path, &converted);
  // Also empties the path when an earlier step failed, since `converted` then stays 0.
  if (!converted) path.clear();
  return DebugCheck(status);
}

void GetHostTempFolder(std::string& folder) {
  folder.clear();
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeEmptyFileObject(&status);
  if (!file) return;
  status = qapi::HostCall<xtapi::xfjo::GetTempFolder>(file.Value());
  xtapi::XTFileSpec spec{};
  if (status == xtapi::kNoError) status = qapi::HostCall<xtapi::xfjo::GetFileObjectSpec>(file.Value(), &spec);
  // The folder's specification of a folder that exists (kFileNotFound would
  // mean it has gone).
  if (DebugCheck(status) == xtapi::kNoError) fsspecToPath(folder, spec);
}

std::string getHostTempFolder() {
  std::string folder;
  GetHostTempFolder(folder);
  // The copy through c_str stops at the first NUL character.
  return std::string(folder.c_str());
}

bool SplitHostPath(std::string& folder, std::string& name, bool slash, bool requireExtension, const std::string& path) {
  folder.clear();
  name.clear();
  const std::size_t dot = path.rfind('.');
  if (requireExtension && (dot == std::string::npos || dot + 4 != path.size())) return false;
  // The search starts at the dot, so a dot in a folder name moves the split: "C:\a.b\file" gives
  // folder "C:" and name "a.b\file". Without any separator both stay empty and the answer is
  // false.
  const std::size_t separator = path.rfind(slash ? '/' : '\\', dot);
  if (separator != std::string::npos) {
    name = path.substr(separator + 1);
    folder = path.substr(0, separator);
  }
  return !folder.empty() && !name.empty();
}

std::int16_t pathToFsspec(std::int16_t volume, std::int32_t folderId, const std::string& path, xtapi::XTFileSpec* spec,
                          bool fileSuite, bool create, bool checkNameLength, std::uint8_t* nameTooLong, bool,
                          bool alwaysRemove, std::uint8_t* created) {
  xtapi::XTFileSpec made{};
  xtapi::XTStatus status = xtapi::kNoError;
  if (!fileSuite) {
    status = qapi::HostCall<xtapi::xfjo::MakeFileSpec>(volume, folderId, path.c_str(), &made);
  } else {
    status = qapi::HostCall<xtapi::xfjo::FileSuiteMakeFileSpec>(volume, folderId, path.c_str(), &made);
    if (status == xtapi::kFileNotFound && create) {
      std::string folder;
      std::string name;
      SplitHostPath(folder, name, false, false, path);
      xtapi::XTFileSpec folderSpec{};
      DebugCheck(qapi::HostCall<xtapi::xfjo::FileSuiteMakeFileSpec>(volume, folderId, folder.c_str(), &folderSpec));

      const qapi::HostFileObject file = qapi::MakeFileObject(path, xtapi::kHostCreator);
      xtapi::XTStatus creation =
          file ? qapi::HostCall<xtapi::xfjo::CreateFileObjectFile>(file.Value(), xtapi::kHostCreator)
               : xtapi::kParamError;
      // Only the check for an empty existing file guards the delete. A non-empty file keeps
      // kDuplicateFile as the answer, and `made` stays unfilled.
      if (creation == xtapi::kDuplicateFile) {
        // The file appeared after the check. Only an empty file can be a
        // placeholder; anybody else's file is never deleted.
        if (pathExists(path) && getFileSize(path) == 0 &&
            qapi::HostCall<xtapi::xfjo::DeleteFileObjectFile>(file.Value()) == xtapi::kNoError) {
          creation = qapi::HostCall<xtapi::xfjo::CreateFileObjectFile>(file.Value(), xtapi::kHostCreator);
        } else {
          status = xtapi::kDuplicateFile;
        }
      }
      if (creation == xtapi::kNoError) {
        // The specification is taken before any deletion, so it still refers to the removed
        // placeholder.
        qapi::HostCall<xtapi::xfjo::GetFileObjectSpec>(file.Value(), &made);
        if (created) *created = 1;
        // For example, "out\report.pdf" keeps its placeholder, while "out\report" loses it.
        if (!EndsInThreeCharExtension(path) || alwaysRemove) {
          DebugCheck(qapi::HostCall<xtapi::xfjo::DeleteFileObjectFile>(file.Value()));
        }
      }
    }
  }
  // `nameTooLong` is only ever set to 1, never cleared, so the caller must start it at 0.
  if (checkNameLength && nameTooLong && strnlen(made.name, sizeof made.name) >= kLongName) *nameTooLong = 1;
  if (spec && (status == xtapi::kNoError || (status == xtapi::kFileNotFound && create))) *spec = made;
  // A missing file is not reported as a check failure but is still returned.
  DebugCheck(status == xtapi::kFileNotFound ? xtapi::kNoError : status);
  return static_cast<std::int16_t>(status);
}
