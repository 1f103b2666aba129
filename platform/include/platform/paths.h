// Platform layer: Windows paths <-> native paths.
// Inside the system every path is a Windows path ('\' separator, drive "X:").
// Only the platform's file calls convert, through a drive map read from the
// environment variable XT_DRIVES ("C=/srv/c;Z=/"); Z: is "/" unless mapped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xtplatform {

// The native path of a Windows path, or nothing when its drive is not mapped
// (or it is a UNC path). Relative paths stay relative, with '/' separators.
std::optional<std::string> ToNativePath(std::string_view windowsPath);

// The Windows path of a native path: an absolute path takes the drive whose
// root is its longest prefix ("/data/a.qxp" is "Z:\data\a.qxp" by default).
std::string ToWindowsPath(std::string_view nativePath);

// Whether the file or folder at `windowsPath` is the folder `windowsFolder`
// or lies inside it, once every link on the way to either is followed and
// every "." and ".." resolved. A path that does not exist counts by the
// folder it would be made in, which must exist, and only when nothing (not
// even a broken link) stands at its name. False when either cannot be
// resolved.
bool PathIsInside(std::string_view windowsPath, std::string_view windowsFolder);

}  // namespace xtplatform
