// The host document that a PDF job made from a container passes through:
// the container is imported into it, and the PDF made from it. Only an
// "exportpdf" job (conversion type 1) whose source is a container has one.
#pragma once

#include <string>

class IntermediateFile {
 public:
  // Active for conversion type 1 and a ".kvr" source (in any letter case):
  // the target name with the extension ".qxp" in the host's temporary folder.
  IntermediateFile(const std::string& sourcePath, const std::string& targetName, int conversionType);

  // 0 when the file exists, 1 when it does not, -1 when inactive.
  int Exists() const;
  // 0 when the file was removed, 1 when removing failed, -1 when inactive.
  int Remove() const;
  // Moves the document's place into `folder`, keeping its name: a job
  // keeps it in its own folder, where no file of a user can stand.
  void PlaceIn(const std::string& folder);
  std::string Path() const { return path_; }
  bool IsActive() const { return active_; }

 private:
  std::string path_;
  bool active_ = false;
};
