/*
 * Reads the current document's file through an empty host file object: its specification gives the
 * volume and folder id, and the host's path text gives the full path.
 */
#include "Mixer/CurrentDocLocation.h"

#include "Filter/CodePage_DN.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "XTension/ConversionHostFiles.h"
#include "xtapi/files.h"

xtapi::XTStatus GetCurrentDocLocation(std::string* path, std::int16_t* volume, std::int32_t* folderId,
                                      std::uint8_t* hasFile) {
  if (!volume || !folderId || !hasFile) return xtapi::kNoRecord;
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeEmptyFileObject(&status);
  if (!file) return DebugCheck(status);
  status = qapi::HostCall<xtapi::xfjo::GetCurrentDocFile>(file.Value(), hasFile);
  if (status != xtapi::kNoError) return DebugCheck(status);
  xtapi::XTFileSpec spec{};
  const xtapi::XTStatus located = qapi::HostCall<xtapi::xfjo::GetFileObjectSpec>(file.Value(), &spec);
  // kFileNotFound still fills the volume and folder but is not returned. The result is the path
  // query's status, or 0 when no `path` is asked for.
  if (located != xtapi::kNoError && located != xtapi::kFileNotFound) return DebugCheck(located);
  *volume = spec.volume;
  *folderId = spec.parentId;
  if (path) {
    char text[256] = {};
    status = HostFilePathText(file.Value(), text, sizeof text);
    if (status == xtapi::kNoError) *path = text;
  }
  return DebugCheck(status);
}
