/*
 * Reads and writes the batch order ini file through one CDataFile on a single process-wide
 * instance. A key id indexes both kKeys and kKeyNames, and the section number in its row indexes
 * kSections, which together give the key and section names used in the file. The getters derive
 * mode, validity and running state from the loaded values; SetValue and its typed wrappers write
 * one key and can save at once. FinishRun and InterruptRun end a run by marking it inactive, then
 * archiving and deleting the file or moving it aside.
 */
#include "BatchSettings.h"

#include <cstdio>
#include <iterator>

#include "CnvTools/PathFunctions.h"
#include "DateTime.h"
#include "PluginOptions.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace {

// Index 3, the empty name, is the section of a default descriptor, so an unknown key maps to no
// section.
constexpr const char* kSections[] = {"General", "Path", "Status", ""};
// Texts by value type: the defaults of types 1, 2, 3 and 5, and "True".
constexpr const char* kTypeTexts[] = {"", " ", "None", "0", "True", "False", ""};
// Indexed by the Mode values.
constexpr const char* kModeNames[] = {"None", "Export", "Import", "Done"};
// Ordered as the Key enum; the empty name at index 9 is the default descriptor's key id.
constexpr const char* kKeyNames[] = {"Mode",   "Recursive", "WaitOnIdle", "Source", "Target",
                                     "PdfDir", "Count",     "Total",      "Active", ""};

struct KeyRow {
  int section;
  int type;
  const char* comment;
};
// Each row's index is its key id, so rows must stay in Key enum order.
constexpr KeyRow kKeys[] = {
    {0, 2, "Batch Mode                                        [ None | Export | Import | Done ]"},
    {0, 5, "Source directory: scan recursively                [ True | False ]"},
    {0, 5, "Wait for next batch file on idle                  [ True | False ]"},
    {1, 1, "Full path to source ( Export: QXP | Import: KVR ) [ file | directory ]"},
    {1, 1, "Full path to target                               [ directory ]"},
    {1, 1, "Full path to PDF target                           [ directory ]"},
    {2, 3, "Number of files already converted"},
    {2, 3, "Total number of files to be converted"},
    {2, 5, "Is batch currently active?"},
};

// Zero-pads to two digits, e.g. 7 gives "07".
std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

BatchSettings& BatchSettings::Instance() {
  static BatchSettings settings;
  return settings;
}

bool BatchSettings::Load() {
  descriptors_.clear();
  for (int id = 0; id < static_cast<int>(std::size(kKeys)); ++id) {
    descriptors_.push_back({id, kKeys[id].section, kKeys[id].type, kKeys[id].comment});
  }

  std::string path;
  PluginOptions& global = GlobalPluginOptions();
  if (global.IsLoaded()) {
    path = global.GetPath(PluginOptions::kBatchFilePath);
  } else {
    const PluginOptions temporary;
    path = temporary.GetPath(PluginOptions::kBatchFilePath);
  }
  // A path under two characters leaves the current data untouched and returns the earlier load
  // result.
  if (path.size() < 2) return loaded_;

  // A new order starts from an empty file object: nothing of the last one survives.
  data_.Clear();
  // After a failed load filePath_ still takes the new path.
  loaded_ = data_.Load(path);
  filePath_ = path;
  return loaded_;
}

void BatchSettings::Forget() {
  data_.Clear();
  loaded_ = false;
}

BatchKeyDescriptor BatchSettings::FindKey(int keyId) const {
  for (const BatchKeyDescriptor& descriptor : descriptors_) {
    if (descriptor.keyId == keyId) return descriptor;
  }
  // A missing id yields the default descriptor (key 9, section 3, type 6), whose key name and
  // section are both empty.
  return {};
}

std::string BatchSettings::SectionOfKey(int keyId) const {
  const int section = FindKey(keyId).sectionId;
  // For example kTarget has section 1, giving "Path".
  return section >= 0 && section < 4 ? kSections[section] : "";
}

std::string BatchSettings::KeyName(int keyId) const {
  const int id = FindKey(keyId).keyId;
  return id >= 0 && id < 10 ? kKeyNames[id] : "";
}

std::string BatchSettings::GetValueText(int keyId) const { return data_.GetValue(KeyName(keyId), SectionOfKey(keyId)); }

bool BatchSettings::GetBool(int keyId) const { return data_.GetBool(KeyName(keyId), SectionOfKey(keyId)); }

int BatchSettings::GetMode() const {
  const std::string mode = GetValueText(kMode);
  // Exact, case-sensitive match starting at kExport, so "None", "export" and a missing value all
  // give kNone.
  for (int m = kExport; m <= kDone; ++m) {
    if (mode == kModeNames[m]) return m;
  }
  return kNone;
}

std::string BatchSettings::GetPathValue(int keyId) const {
  if (keyId < kSource || keyId > kPdfDir) return "";
  const std::string value = GetValueText(keyId);
  // A single blank is the default text of path keys (type 1) and counts as no path.
  return value == " " ? "" : value;
}

void BatchSettings::GetPaths(std::string& source, std::string& target, std::string& pdfDir) const {
  source = GetPathValue(kSource);
  target = GetPathValue(kTarget);
  pdfDir = GetPathValue(kPdfDir);
}

bool BatchSettings::IsValid() const {
  switch (GetMode()) {
    // None and Done are valid even when no file is loaded.
    case kNone:
    case kDone: return true;
    case kImport: return loaded_ && !GetPathValue(kSource).empty() && !GetPathValue(kTarget).empty();
    case kExport:
      // Export needs a source and at least one of the two targets.
      return loaded_ && !GetPathValue(kSource).empty() &&
             (!GetPathValue(kTarget).empty() || !GetPathValue(kPdfDir).empty());
    default: return false;
  }
}

bool BatchSettings::IsRunning() const {
  const int mode = GetMode();
  return IsValid() && mode != kNone && mode != kDone;
}

bool BatchSettings::IsActive() const {
  const int mode = GetMode();
  return IsValid() && (mode == kExport || mode == kImport) && ReadActive();
}

bool BatchSettings::SetValue(int keyId, const std::string& value, bool mayCreate, bool save) {
  // An unchanged value returns true at once, without saving even when a save is asked for.
  if (value == GetValueText(keyId)) return true;
  // The flag stays set on the file object for later writes.
  data_.SetFlag(CDataFile::AutoCreateKeys, mayCreate);
  const bool set =
      data_.SetValue(KeyName(keyId), value, CDataFile::FormatComment(CommentOfKey(keyId)), SectionOfKey(keyId));
  // With save, the result is that of Save; otherwise that of the write.
  return set && save ? data_.Save() : set;
}

bool BatchSettings::SetMode(int mode, bool mayCreate, bool save) {
  // Out-of-range modes are written as None.
  return SetValue(kMode, mode >= kNone && mode <= kDone ? kModeNames[mode] : kModeNames[kNone], mayCreate, save);
}

bool BatchSettings::SetActive(bool active, bool mayCreate, bool save) {
  return SetValue(kActive, active ? kTypeTexts[4] : kTypeTexts[5], mayCreate, save);
}

bool BatchSettings::SetCount(int count, bool mayCreate, bool save) {
  return SetValue(kCount, std::to_string(count), mayCreate, save);
}

bool BatchSettings::SetTotal(int total, bool mayCreate, bool save) {
  return SetValue(kTotal, std::to_string(total), mayCreate, save);
}

bool BatchSettings::SaveAs(const std::string& fileName, bool save) {
  data_.SetFileName(fileName);
  // Without save the file is only renamed and false is returned.
  return save && data_.Save();
}

bool BatchSettings::UpdateRunState(bool finish) {
  if (!IsRunning() || !ReadActive()) return false;
  // Only a finishing call can set the wait flag; any other call that gets this far clears it.
  waitOnIdleRun_ = finish && IsWaitOnIdle();
  return finish && FinishRun();
}

bool BatchSettings::FinishRun() {
  DateTime now;
  GetDateTime(now);
  // A run ending at 9:05:03 gives a stamp ending in "090503".
  const std::string stamp = "_" + std::to_string(now.year) + TwoDigits(now.month) + TwoDigits(now.day) +
                            TwoDigits(now.hour) + TwoDigits(now.minute) + TwoDigits(now.second);
  const std::string path = filePath_;
  const bool inactive = SetActive(false, true, true);
  // The archive holds Active False with the old mode; the file is then renamed back, set to Done,
  // saved and deleted.
  const bool archived = SaveAs(path + stamp, true);
  SaveAs(path, false);
  const bool done = SetMode(kDone, true, true);
  const bool deleted = DeleteFileRetry(path, 3);
  // Every step runs even after an earlier failure; true only when all four succeed.
  return inactive && archived && done && deleted;
}

bool BatchSettings::InterruptRun() {
  if (!IsRunning()) return false;
  waitOnIdleRun_ = false;
  const std::string path = filePath_;
  const std::string interrupted = InterruptedPath(path);
  const bool inactive = SetActive(false, true, true);
  // An earlier interrupted order at that path is replaced.
  const bool moved = MoveFileExA(path.c_str(), interrupted.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  // A progress count written after this must not make the order anew.
  if (moved) data_.SetFileName(interrupted);
  return inactive && moved;
}

bool DeleteFileRetry(const std::string& path, int retries, bool* isFolder) {
  if (!pathExists(path, isFolder)) return false;
  // There are retries + 1 attempts: with 3, four tries and up to three 20 ms pauses.
  for (int attempt = 0;; ++attempt) {
    if (DeleteFileA(path.c_str())) return true;
    if (attempt >= retries) return false;
    Sleep(20);
  }
}
