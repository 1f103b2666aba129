/*
 * Works out where the host document of an exportpdf job from a container lies, and checks for or
 * deletes it there.
 */
#include "IntermediateFile.h"

#include "CnvTools/PathFunctions.h"
#include "ConversionBase.h"
#include "Mixer/HostFileSpec.h"

namespace {

// Only an "exportpdf" job goes through a host document.
constexpr int kExportPdf = 1;
// Deletion waits for the host, which may still hold the document.
constexpr int kRemoveTries = 3;

}  // namespace

// The target name keeps its stem and takes the host document's extension. Any other source type or
// conversion type leaves the object inactive with an empty path.
IntermediateFile::IntermediateFile(const std::string& sourcePath, const std::string& targetName, int conversionType) {
  const ServerFileType source = ct_ConversionBase::GetFileTypeByExtension(getExtension(sourcePath, true));
  if (source != sft_Container || conversionType != kExportPdf) return;
  active_ = true;
  std::string name = targetName;
  replaceExtension(name, std::string(ServerFileXtensions[sft_HostDocument]), false, true);
  path_ = getHostTempFolder() + "\\" + name;
}

int IntermediateFile::Exists() const {
  if (!active_) return -1;
  return pathExists(path_) ? 0 : 1;
}

int IntermediateFile::Remove() const {
  if (!active_) return -1;
  return removeFile(path_, kRemoveTries) ? 0 : 1;
}

void IntermediateFile::PlaceIn(const std::string& folder) {
  if (!active_) return;
  const std::size_t separator = path_.rfind('\\');
  // With no backslash in the path, the whole path is taken as the name.
  path_ = folder + "\\" + path_.substr(separator == std::string::npos ? 0 : separator + 1);
}
