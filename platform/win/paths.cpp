#include "platform/paths.h"

#include <array>
#include <cctype>
#include <cstdlib>

namespace xtplatform {
namespace {

// Drive letter -> native root ("" when the drive is not mapped).
using DriveMap = std::array<std::string, 26>;

DriveMap ParseDriveMap(const char* spec) {
  DriveMap map;
  map['Z' - 'A'].assign(1, '/');
  if (!spec) return map;
  std::string_view rest(spec);
  while (!rest.empty()) {
    const auto end = rest.find(';');
    const std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (item.size() < 3 || item[1] != '=' || !std::isalpha(static_cast<unsigned char>(item[0]))) continue;
    std::string root(item.substr(2));
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    map[std::toupper(static_cast<unsigned char>(item[0])) - 'A'] = root;
  }
  return map;
}

// The drive map as XT_DRIVES says now. It is parsed on every call (it is a
// few bytes, and a file call costs far more): a cached copy would be gone while
// static destructors still convert paths, such as the ini files that are saved
// when the plug-in is unloaded.
DriveMap CurrentDriveMap() { return ParseDriveMap(std::getenv("XT_DRIVES")); }

std::string JoinNative(const std::string& root, std::string_view tail) {
  std::string out = root;
  for (char c : tail) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out.empty() ? std::string("/") : out;
}

}  // namespace

std::optional<std::string> ToNativePath(std::string_view path) {
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    return std::nullopt;  // UNC paths have no native counterpart
  }
  const DriveMap map = CurrentDriveMap();
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const std::string& root = map[std::toupper(static_cast<unsigned char>(path[0])) - 'A'];
    if (root.empty()) return std::nullopt;
    std::string_view tail = path.substr(2);
    std::string base = root;
    if (base.back() != '/') base.push_back('/');
    while (!tail.empty() && (tail.front() == '\\' || tail.front() == '/')) tail.remove_prefix(1);
    return JoinNative(base, tail);
  }
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
    // Rooted without a drive: the root of Z:.
    const std::string& root = map['Z' - 'A'];
    if (root.empty()) return std::nullopt;
    return JoinNative(root, path);
  }
  std::string relative;
  for (char c : path) relative.push_back(c == '\\' ? '/' : c);
  return relative;
}

std::string ToWindowsPath(std::string_view native) {
  std::string tail;
  if (!native.empty() && native[0] == '/') {
    const DriveMap map = CurrentDriveMap();
    int best = -1;
    std::size_t bestLength = 0;
    for (int drive = 0; drive < 26; ++drive) {
      const std::string& root = map[drive];
      if (root.empty()) continue;
      const bool matches = root == "/" ||
          (native.substr(0, root.size()) == root && (native.size() == root.size() || native[root.size()] == '/'));
      if (matches && (best < 0 || root.size() > bestLength)) {
        best = drive;
        bestLength = root.size();
      }
    }
    if (best >= 0) {
      const std::string_view rest = map[best] == "/" ? native.substr(1) : native.substr(bestLength);
      std::string out{static_cast<char>('A' + best), ':', '\\'};
      for (char c : rest) {
        if (c == '/') c = '\\';
        if (c == '\\' && out.back() == '\\') continue;
        out.push_back(c);
      }
      return out;
    }
  }
  for (char c : native) tail.push_back(c == '/' ? '\\' : c);
  return tail;
}

}  // namespace xtplatform
