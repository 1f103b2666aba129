// Host file specifications for the plug-in: a specification's name and full
// path, a specification from a path (making a placeholder file where the host
// needs the file to exist), the host's temporary folder, and the split of a
// host path into folder and name.
#pragma once

#include <cstdint>
#include <string>

#include "xtapi/filespec.h"

// The name field as a byte string; answers 0.
xtapi::XTStatus fsspecName(const xtapi::XTFileSpec& spec, std::string& name);
// The full path a specification names; `path` stays empty on failure.
xtapi::XTStatus fsspecToPath(std::string& path, const xtapi::XTFileSpec& spec);

// The host's temporary folder; empty when the host cannot tell.
void GetHostTempFolder(std::string& folder);
std::string getHostTempFolder();

// Splits at the last separator ('/' when `slash`, else '\') at or before the
// last '.'. With `requireExtension` the path must end in a three-character
// extension. True when both folder and name are non-empty.
bool SplitHostPath(std::string& folder, std::string& name, bool slash, bool requireExtension, const std::string& path);

// A specification from a volume, a folder id and a path.
// - `fileSuite`: through the file suite, which can create: with `create`, a
//   file that does not exist is made as a placeholder (creator 'XPR3') and
//   removed again unless the path ends in a three-character extension and
//   `alwaysRemove` is clear; `created` (when given) is set to 1. A file that
//   appears meanwhile is replaced only when it is empty (a placeholder);
//   otherwise the answer is kDuplicateFile and nothing is deleted.
// - `checkNameLength`: a name of 64 characters or more sets `nameTooLong`.
// `spec` is filled when the status is 0, or kFileNotFound with `create`.
std::int16_t pathToFsspec(std::int16_t volume, std::int32_t folderId, const std::string& path, xtapi::XTFileSpec* spec,
                          bool fileSuite, bool create, bool checkNameLength, std::uint8_t* nameTooLong, bool unused,
                          bool alwaysRemove, std::uint8_t* created);
