#include "Connection.h"
#include "DateTime.h"
#include "PluginOptions.h"
#include "platform/win_streams.h"

void ct_Connection::WriteServerAlive() {
  const std::string folder = GlobalPluginOptions().GetPath(PluginOptions::kServerAlivePath);
  if (folder.empty()) return;
  // A watcher outside reads the time of the server's last sign of life.
  std::ofstream file = xtplatform::OpenOutputStream(folder + "\\ServerAlive");
  if (!file) return;
  DateTime now;
  GetDateTime(now);
  FormatDateTime(file, now) << '\n';
}
