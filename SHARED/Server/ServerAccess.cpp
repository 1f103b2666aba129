/*
 * Turns the configured listen address, port and shared folders into checked values. A value set
 * through the platform hooks takes precedence over the one in the plug-in options. Parse failures
 * come back as false, an empty optional or an error text. SharedFolders holds its folders in
 * Windows form and tells whether a path lies inside one of them.
 */
#include "ServerAccess.h"

#include <charconv>
#include <cstring>

#include "Connection.h"
#include "PluginOptions.h"
#include "platform/hooks.h"
#include "platform/paths.h"

namespace {

// Trims only spaces and tabs; a text that is all blanks gives "".
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Four decimal numbers 0..255 joined by dots, in network byte order.
bool ParseIPv4(const std::string& text, std::uint32_t& address) {
  unsigned char bytes[4];
  const char* at = text.data();
  const char* const end = at + text.size();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return false;
      ++at;
    }
    if (at == end || *at < '0' || *at > '9') return false;
    unsigned value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    // Each part may have at most three digits, so "0256" and "1000" fail while "010" reads as 10.
    if (error != std::errc() || next - at > 3 || value > 255) return false;
    bytes[i] = static_cast<unsigned char>(value);
    at = next;
  }
  if (at != end) return false;
  // The bytes stand in memory in the order written: network byte order.
  std::memcpy(&address, bytes, sizeof address);
  return true;
}

// A folder as the user wrote it, in Windows form.
std::string WindowsForm(const std::string& folder) {
  return !folder.empty() && folder.front() == '/' ? xtplatform::ToWindowsPath(folder) : folder;
}

}  // namespace

bool ParsePort(const std::string& text, std::uint16_t& port) {
  const std::string digits = Trimmed(text);
  // Allowing at most five digits keeps stoul from overflowing; "70000" passes that test and then
  // fails the range check.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::stoul(digits);
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool ParseListenAddress(const std::string& text, std::uint32_t& address, std::optional<std::uint16_t>& port) {
  port.reset();
  std::string host = Trimmed(text);
  if (const auto colon = host.rfind(':'); colon != std::string::npos) {
    std::uint16_t number = 0;
    if (!ParsePort(host.substr(colon + 1), number)) return false;
    port = number;
    host = host.substr(0, colon);
  }
  if (host.empty() || host == "*") {
    address = 0;
    return true;
  }
  return ParseIPv4(host, address);
}

std::string ListenPointText(const ListenPoint& point) {
  // Reads the bytes in memory order, the order ParseIPv4 stored them in; port 0 is shown as the
  // default port it stands for.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&point.address);
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]) + ":" +
         std::to_string(point.port ? point.port : ct_Connection::kDefaultPort);
}

std::optional<ListenPoint> ConfiguredListenPoint(std::string& error) {
  const PluginOptions& options = GlobalPluginOptions();
  ListenPoint point;
  const std::string portText = options.GetListenPortText();
  if (!ParsePort(portText, point.port)) {
    error = "listenPort '" + portText + "' in durno.ini is not a port: a number from 0 to 65535 is needed (0 is " +
            std::to_string(ct_Connection::kDefaultPort) + ")";
    return std::nullopt;
  }
  const std::string& given = xtplatform::GetHooks().serverAccess.listenAddress;
  const std::string text = given.empty() ? options.GetListenAddress() : given;
  std::optional<std::uint16_t> port;
  if (!ParseListenAddress(text, point.address, port)) {
    error = (given.empty() ? "listenAddress '" + text + "' in durno.ini" : "the listen address '" + text + "'") +
            " is not an IPv4 address (a.b.c.d, with :port if need be)";
    return std::nullopt;
  }
  // A port given with the address overrides listenPort.
  if (port) point.port = *port;
  return point;
}

SharedFolders SharedFolders::Configured() {
  std::vector<std::string> folders = xtplatform::GetHooks().serverAccess.sharedFolders;
  if (folders.empty()) {
    const std::string list = GlobalPluginOptions().GetSharedFolders();
    // The condition start <= size lets the entry after the final ';' be read. "C:\a; ;D:\b" gives
    // two folders, since blank entries are dropped.
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t end = std::min(list.find(';', start), list.size());
      const std::string folder = Trimmed(list.substr(start, end - start));
      if (!folder.empty()) folders.push_back(folder);
      start = end + 1;
    }
  }
  return SharedFolders(folders);
}

SharedFolders::SharedFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) folders_.push_back(WindowsForm(folder));
}

bool SharedFolders::Contains(const std::string& windowsPath) const {
  // With no folders configured, every path is admitted.
  if (folders_.empty()) return true;
  for (const std::string& folder : folders_) {
    if (xtplatform::PathIsInside(windowsPath, folder)) return true;
  }
  return false;
}
