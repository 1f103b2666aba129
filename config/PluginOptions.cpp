/*
 * Wraps a CDataFile with typed access by key id: each id becomes a key name, section and default
 * text through the option table, the file answers only while loaded_ is set, and otherwise the
 * default text stands in. Setters write through the same CDataFile and may save at once; numeric
 * getters parse with ParseInt, then clamp or replace values outside each option's range.
 */
#include "PluginOptions.h"

#include <cctype>
#include <climits>

#include "HostAppFile.h"
#include "OptionTable.h"

namespace {

constexpr std::string_view kIniRelativePath = "XTensions\\durno.ini";

// Unknown ids map to the table's empty row: an empty key in the unnamed section with an empty
// default.
std::string KeyName(int keyId) { return std::string(option_table::RowOf(keyId).key); }
std::string SectionOf(int keyId) { return std::string(option_table::SectionName(option_table::RowOf(keyId).section)); }
std::string_view DefaultOf(int keyId) { return option_table::DefaultText(option_table::RowOf(keyId).defaultIndex); }

// Reads like atoi (leading blanks, a sign, digits up to the first non-digit,
// 0 without digits), but a number beyond the range of int saturates.
int ParseInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping once past INT_MAX + 1 keeps the long long from overflowing on long digit runs while
    // still letting "-2147483648" reach INT_MIN exactly; "99999999999" stops early and saturates
    // to INT_MAX.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Keeps a value in 0..highest; any other value, negatives too, gives the fallback.
int InRangeOr(int value, unsigned highest, int fallback) {
  // The unsigned cast turns negatives into huge values, so -1 fails the bound just as 3 does for
  // highest 2.
  return static_cast<unsigned>(value) <= highest ? value : fallback;
}

bool IsPathKey(int keyId) {
  return keyId >= PluginOptions::kSourceBookPath && keyId <= PluginOptions::kServerAlivePath;
}

}  // namespace

PluginOptions::PluginOptions() { Load(""); }

bool PluginOptions::Load(const std::string& path) {
  // loaded_ follows the latest Load only, so a failed reload makes every getter answer defaults.
  loaded_ = data_.Load(path.empty() ? GetIniPath() : path);
  return loaded_;
}

std::string PluginOptions::GetIniPath() {
  std::string full;
  return ResolveHostAppFile(std::string(kIniRelativePath), full) ? full : std::string();
}

OptionDescriptor PluginOptions::FindDescriptor(int keyId) const {
  const option_table::Row& row = option_table::RowOf(keyId);
  const bool known = keyId >= 0 && keyId < option_table::kKeyCount;
  return {row.section, known ? keyId : option_table::kKeyCount, row.defaultIndex, std::string(row.comment)};
}

// Because of the loaded_ check, keys set through SetValue while no file is loaded still read as
// their defaults.
bool PluginOptions::HasKey(int keyId) const { return loaded_ && data_.HasKey(KeyName(keyId), SectionOf(keyId)); }

std::string PluginOptions::GetValue(int keyId) const {
  if (!HasKey(keyId)) return std::string(DefaultOf(keyId));
  std::string value = data_.GetValue(KeyName(keyId), SectionOf(keyId));
  // The program's texts end at a NUL.
  if (const auto nul = value.find('\0'); nul != std::string::npos) value.erase(nul);
  return value;
}

std::string PluginOptions::GetPath(int keyId) const { return IsPathKey(keyId) ? GetValue(keyId) : std::string(); }

bool PluginOptions::IsDefault(int keyId) const {
  const std::string value = GetValue(keyId);
  return value.empty() || value == DefaultOf(keyId);
}

bool PluginOptions::SetValue(int keyId, const std::string& value, bool mayCreate, bool save) {
  // A value equal to the current one, default included, writes and saves nothing: setting a
  // missing testMode to "0" returns true without creating the key.
  if (value == GetValue(keyId)) return true;
  data_.SetFlag(CDataFile::AutoCreateKeys, mayCreate);
  const std::string comment = CDataFile::FormatComment(std::string(option_table::RowOf(keyId).comment));
  const bool set = data_.SetValue(KeyName(keyId), value, comment, SectionOf(keyId));
  // Save runs only after a successful set, and its result then becomes the answer.
  return set && save ? data_.Save() : set;
}

bool PluginOptions::SetPath(int keyId, const std::string& value, bool mayCreate, bool save) {
  // The batch file's path belongs to the batch settings, not to the user.
  if (!IsPathKey(keyId) || keyId == kBatchFilePath) return false;
  return SetValue(keyId, value, mayCreate, save);
}

bool PluginOptions::GetBool(int keyId) const {
  // The file's value follows CDataFile's rule, so "10" reads true; a missing key uses its default
  // text.
  if (HasKey(keyId)) return data_.GetBool(KeyName(keyId), SectionOf(keyId));
  return DefaultOf(keyId) == "True";
}

int PluginOptions::GetInt(int keyId) const { return ParseInt(GetValue(keyId)); }

int PluginOptions::GetTempBoxMaximizeMode() const { return InRangeOr(GetInt(kTempBoxMaximizeMode), 2, 1); }
// The fallback here is 2, not the table default 0: a stored "5" gives 2.
int PluginOptions::GetAutoOverwriteSource() const { return InRangeOr(GetInt(kAutoOverwriteSource), 2, 2); }
int PluginOptions::GetPdfOutputStyle() const { return InRangeOr(GetInt(kPdfOutputStyle), 3, 2); }
int PluginOptions::GetMasterPageMode() const { return InRangeOr(GetInt(kMasterPageMode), 1, 1); }
int PluginOptions::GetMasterPageLogMode() const { return InRangeOr(GetInt(kMasterPageLogMode), 5, 0); }

int PluginOptions::GetTestMode() const {
  const int mode = GetInt(kTestMode);
  // Modes whose two low bits are zero read as 0: 4 gives 0, 5 stays 5.
  return (mode & 3) != 0 ? mode : 0;
}

int PluginOptions::GetServerLogMinPriority() const {
  const int priority = GetInt(kServerLogMinPriority);
  // Negatives collapse to -1 and values above 8 to 8, so 12 gives 8.
  if (priority < 0) return -1;
  return priority > 8 ? 8 : priority;
}
