// The place of a result file while a new result is made in it. A file that
// stands there already is moved aside, beside it under a name of its own, so
// the new result can be written and worked on under the file's own path; the
// old file goes only once the new result stands, and comes back when it
// fails. Paths are Windows paths.
#pragma once

#include <string>

class SetAsideFile {
 public:
  // Moves the file at `path` aside; nothing is moved when none is there
  // (or the path is empty).
  explicit SetAsideFile(std::string path);
  // Rolls back unless the result was committed or rolled back already.
  ~SetAsideFile();
  SetAsideFile(const SetAsideFile&) = delete;
  SetAsideFile& operator=(const SetAsideFile&) = delete;

  // False when the old file could not be moved aside: it stands where it
  // was, and nothing may be written there.
  bool Ready() const { return ready_; }
  // Where the old file waits; empty when there was none.
  const std::string& AsidePath() const { return aside_; }

  // The new result stands: the old file goes. False when it could not be
  // removed (it stays under AsidePath()).
  bool Commit();
  // The new result failed: what stands at the path goes, and the old file
  // comes back. False when the old file could not be put back (it stays
  // under AsidePath()).
  bool RollBack();

 private:
  std::string path_;
  std::string aside_;
  bool ready_ = false;
  bool settled_ = false;
};
