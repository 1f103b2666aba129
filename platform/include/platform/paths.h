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

}  // namespace xtplatform
