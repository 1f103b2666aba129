// Platform layer: output files that replace their target only when they are
// complete. The new content goes to a temporary file beside the target (in
// the same folder, so that the final rename replaces the target in one
// step); Commit renames it over the target. Until then an existing target
// stays whole, and an output that fails or is abandoned (the object is
// destroyed without a successful Commit) removes its temporary file and
// leaves the target as it was. Every writer of a result file uses this:
// streams write through Stream(), writers that open files by path (the
// compound-file layer, a host export) write to TemporaryPath().
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace xtplatform {

class ReplacingFile {
 public:
  // Begins replacing the file at a Windows path (through the drive map).
  explicit ReplacingFile(std::string_view windowsPath);
  // The same for a native path (the host replacement's own files).
  static ReplacingFile AtNativePath(std::string_view nativePath);

  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // False when no temporary file could be made (an unmapped drive, a target
  // that is a folder, a folder that is missing or not writable); Error()
  // says why.
  bool IsOpen() const { return !nativeTemporary_.empty(); }
  // The new content, written in binary.
  std::ofstream& Stream() { return stream_; }
  // The temporary file, as a Windows path and as a native path.
  const std::string& TemporaryPath() const { return windowsTemporary_; }
  const std::string& NativeTemporaryPath() const { return nativeTemporary_; }
  const std::string& NativeTargetPath() const { return nativeTarget_; }

  // Closes the stream, checking every write, and renames the new file over
  // the target. False, with the target untouched and the temporary file
  // removed, when a write or the rename failed (the rename can be made to
  // fail from the hooks: FileOp::ReplaceFile).
  bool Commit();
  // Removes the temporary file; the target stays as it was.
  void Abandon();
  // Why Begin or Commit failed, naming the target as it was given.
  const std::string& Error() const { return error_; }
  // The same reason alone, as a person reads it ("disk full", "permission
  // denied", "name too long", ...).
  const std::string& Cause() const { return cause_; }

 private:
  ReplacingFile() = default;
  void Begin(std::string_view givenPath, std::string nativeTarget, const std::string& windowsTarget);

  std::string givenPath_;
  std::string nativeTarget_;
  std::string nativeTemporary_;
  std::string windowsTemporary_;
  std::ofstream stream_;
  std::string error_;
  std::string cause_;
};

}  // namespace xtplatform
