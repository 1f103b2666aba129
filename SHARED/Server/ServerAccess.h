// Who can reach the conversion server and what its jobs can touch: the
// address and port it listens on, and the folders that shared-folder jobs
// are confined to. The host's command line (the platform hooks) comes
// before the ini file's keys "listenAddress", "listenPort" and
// "sharedFolders"; without either the server listens on every address and
// a shared-folder job may name any path the server's user can reach.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ListenPoint {
  std::uint32_t address = 0;  // IPv4 in network byte order; 0 is every address
  std::uint16_t port = 0;     // 0 is ct_Connection::kDefaultPort
};

// A port as text: decimal digits (blanks around them allowed) for a number
// from 0 to 65535.
bool ParsePort(const std::string& text, std::uint16_t& port);
// "a.b.c.d" or "a.b.c.d:port"; "" and "*" (with or without a port) stand
// for every address. False for anything else.
bool ParseListenAddress(const std::string& text, std::uint32_t& address, std::optional<std::uint16_t>& port);

// Where the server listens, or nothing with `error` saying which setting is
// wrong and what it needs.
std::optional<ListenPoint> ConfiguredListenPoint(std::string& error);
// "a.b.c.d:port", with the port that 0 stands for.
std::string ListenPointText(const ListenPoint& point);

// The folders shared-folder jobs are confined to.
class SharedFolders {
 public:
  // The folders the host's command line names, else those of the ini file
  // (';' between them); each a Windows or a native path.
  static SharedFolders Configured();
  explicit SharedFolders(const std::vector<std::string>& folders);

  // Whether any folder is named: without one nothing is confined.
  bool Confined() const { return !folders_.empty(); }
  // The named folders, in Windows form.
  const std::vector<std::string>& Folders() const { return folders_; }
  // Whether the file or folder at `windowsPath` lies in one of the folders
  // once every link on the way is followed (platform PathIsInside): a file
  // not made yet counts by its folder. Always true when nothing is
  // confined; a named folder that does not exist holds nothing.
  bool Contains(const std::string& windowsPath) const;

 private:
  std::vector<std::string> folders_;
};
