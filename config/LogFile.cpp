/*
 * Opens the log at construction; each Write formats one line, padding short titles so the text
 * column lines up.
 */
#include "LogFile.h"

#include "DateTime.h"
#include "platform/win_streams.h"

namespace {
constexpr std::size_t kTitleColumns = 48;
}  // namespace

ct_LogFile::ct_LogFile(const std::string& name, ct_Folder<std::string>* parent)
    : ct_File<std::string>(name, parent, false) {
  if (HasDiskPath()) {
    stream_ = xtplatform::OpenOutputStream(GetPath());
  } else {
    // Without a disk path the stream starts failed, so Write drops every line.
    stream_.setstate(std::ios::failbit);
  }
}

void ct_LogFile::Write(const std::string& title, const std::string& text) {
  DateTime now;
  GetDateTime(now);
  if (!stream_.is_open() || stream_.fail()) return;
  FormatDateTime(stream_, now) << '\t' << title;
  // Example: a 10-character title gets 38 blanks.
  if (title.size() < kTitleColumns) stream_ << std::string(kTitleColumns - title.size(), ' ');
  stream_ << '\t' << text << '\n';
  stream_.flush();
}
