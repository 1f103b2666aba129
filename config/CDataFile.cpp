#include "CDataFile.h"

#include <cctype>
#include <iostream>
#include <iterator>

#include "platform/replacing_file.h"
#include "platform/win_streams.h"

namespace {

// Trimming takes the equal indicators too, so a key line loses a stray '='
// or ':' at either end.
constexpr std::string_view kTrimSet = " \t\n\r=:";
static_assert(kTrimSet.substr(0, 4) == CDataFile::WhiteSpace && kTrimSet.substr(4) == CDataFile::EqualIndicators);

bool EndsInLineEnd(std::string_view text) { return !text.empty() && (text.back() == '\n' || text.back() == '\r'); }

// Writes the text as one line: a line feed is added unless it ends one already.
void WriteLine(std::ostream& out, std::string_view text) {
  out << text;
  if (!EndsInLineEnd(text)) out << '\n';
}

// Splits a key line at its first '=' or ':' into the trimmed key (returned)
// and the value (left in `line`, its blanks kept).
std::string SplitKey(std::string& line) {
  std::string key;
  const auto split = line.find_first_of(CDataFile::EqualIndicators);
  if (split == std::string::npos) {
    key = std::move(line);
    line.clear();
  } else {
    key = line.substr(0, split);
    line.erase(0, split + 1);
  }
  CDataFile::TrimWhiteSpace(key);
  return key;
}

}  // namespace

CDataFile::CDataFile() {
  Clear();
  flags_ = AutoCreateSections | AutoCreateKeys;
  // Keys before the first section heading of a file belong here. It is part
  // of the empty state, so a new object has nothing to write back.
  CreateSection("", "");
  dirty_ = false;
}

CDataFile::~CDataFile() {
  if (dirty_) Save();
}

void CDataFile::Clear() {
  dirty_ = false;
  fileName_.clear();
  sections_.clear();
  sectionIndex_.clear();
  keyIndex_.clear();
}

void CDataFile::SetFlag(Flag flag, bool on) {
  if (on) {
    flags_ |= flag;
  } else {
    flags_ &= ~static_cast<std::uint32_t>(flag);
  }
}

bool CDataFile::Load(const std::string& fileName) {
  std::ifstream in = xtplatform::OpenInputStream(fileName);
  if (!in.is_open()) {
    Report(1, "[CDataFile::Load] Unable to open file. Does it exist?");
    return false;
  }
  Read(in);
  if (in.bad()) {
    // A file that could not be read to its end is not taken for a shorter
    // one: nothing of it is kept, and nothing is written back over it.
    Report(3, "[CDataFile::Load] Unable to read the whole file.");
    Clear();
    return false;
  }
  in.close();
  SetFileName(fileName);
  return true;
}

void CDataFile::Read(std::istream& in) {
  // Loading must create whatever the file holds, whatever the caller allows.
  const std::uint32_t savedFlags = flags_;
  flags_ |= AutoCreateSections | AutoCreateKeys;

  std::string pendingComment;
  std::string currentSection;
  std::string line;
  while (std::getline(in, line)) {
    // A NUL ends the text of a line.
    if (const auto nul = line.find('\0'); nul != std::string::npos) line.erase(nul);
    TrimWhiteSpace(line);
    if (line.empty()) continue;

    if (CommentIndicators.find(line.front()) != std::string_view::npos) {
      pendingComment += '\n';
      pendingComment += line;
    } else if (line.front() == '[') {
      line.erase(0, 1);
      if (const auto close = line.rfind(']'); close != std::string::npos) line.erase(close, 1);
      CreateSection(line, pendingComment);
      if (const DataFileSection* const section = FindSection(line)) currentSection = section->name;
      pendingComment.clear();
    } else {
      const std::string key = SplitKey(line);
      if (!key.empty() && !line.empty()) {
        SetValue(key, line, pendingComment, currentSection);
        pendingComment.clear();
      }
    }
  }

  flags_ = savedFlags;
}

bool CDataFile::Save() {
  bool anyKey = false;
  for (const DataFileSection& section : sections_) anyKey = anyKey || !section.keys.empty();
  if (!anyKey && sections_.empty()) {
    Report(1, "[CDataFile::Save] Nothing to save.");
    return false;
  }
  if (fileName_.empty()) {
    Report(3, "[CDataFile::Save] No filename has been set.");
    return false;
  }
  // The new text goes beside the file and replaces it only when complete: a
  // write that fails half-way (a full disk) never leaves a cut options file
  // or batch order in place of the whole one.
  xtplatform::ReplacingFile file(fileName_);
  if (!file.IsOpen()) {
    Report(3, "[CDataFile::Save] Unable to save file.");
    return false;
  }
  std::ofstream& out = file.Stream();
  Write(out);
  // A file that could not be written whole is not saved: the object stays
  // changed, so nothing is lost without a word.
  if (!file.Commit()) {
    Report(3, "[CDataFile::Save] Unable to save file.");
    return false;
  }
  dirty_ = false;
  return true;
}

void CDataFile::Write(std::ostream& out) const {
  for (const DataFileSection& section : sections_) {
    const bool hasComment = !section.comment.empty();
    if (hasComment) WriteLine(out, "\n" + FormatComment(section.comment));
    if (!section.name.empty()) WriteLine(out, (hasComment ? "" : "\n") + ("[" + section.name + "]"));
    for (const DataFileKey& key : section.keys) {
      if (key.key.empty() || key.value.empty()) continue;
      const std::string separator = key.comment.empty() ? "" : "\n";
      WriteLine(out, separator + FormatComment(key.comment) + separator + key.key + '=' + key.value);
    }
  }
}

void CDataFile::SetFileName(const std::string& fileName) {
  if (!fileName_.empty() && CompareNoCase(fileName, fileName_)) {
    dirty_ = true;
    Report(2, "[CDataFile::SetFileName] The filename has changed from <" + fileName_ + "> to <" + fileName + ">.");
  }
  fileName_ = fileName;
}

bool CDataFile::CreateSection(const std::string& name, const std::string& comment) {
  if (SectionIndex(name) != std::string::npos) {
    Report(1, "[CDataFile::CreateSection] Section <" + name + "> allready exists. Aborting.");
    return false;
  }
  sectionIndex_.emplace(Folded(name), sections_.size());
  sections_.push_back(DataFileSection{name, comment, {}});
  keyIndex_.emplace_back();
  dirty_ = true;
  return true;
}

std::size_t CDataFile::SectionIndex(const std::string& name) const {
  const auto found = sectionIndex_.find(Folded(name));
  return found == sectionIndex_.end() ? std::string::npos : found->second;
}

const DataFileSection* CDataFile::FindSection(const std::string& name) const {
  const std::size_t index = SectionIndex(name);
  return index == std::string::npos ? nullptr : &sections_[index];
}

const DataFileKey* CDataFile::FindKey(const std::string& key, const std::string& section) const {
  const std::size_t index = SectionIndex(section);
  if (index == std::string::npos) return nullptr;
  const auto found = keyIndex_[index].find(Folded(key));
  return found == keyIndex_[index].end() ? nullptr : &sections_[index].keys[found->second];
}

bool CDataFile::HasKey(const std::string& key, const std::string& section) const {
  return FindKey(key, section) != nullptr;
}

std::string CDataFile::GetValue(const std::string& key, const std::string& section) const {
  const DataFileKey* const found = FindKey(key, section);
  return found ? found->value : std::string();
}

bool CDataFile::GetBool(const std::string& key, const std::string& section) const {
  const std::string value = GetValue(key, section);
  return value.find('1') != std::string::npos || !CompareNoCase(value, "true") || !CompareNoCase(value, "yes");
}

bool CDataFile::SetValue(const std::string& key, const std::string& value, const std::string& comment,
                         const std::string& section) {
  std::size_t index = SectionIndex(section);
  if (index == std::string::npos) {
    if (!(flags_ & AutoCreateSections)) return false;
    CreateSection(section, "");
    index = SectionIndex(section);
    if (index == std::string::npos) return false;
  }
  std::vector<DataFileKey>& keys = sections_[index].keys;
  const std::string folded = Folded(key);
  if (const auto found = keyIndex_[index].find(folded); found != keyIndex_[index].end()) {
    keys[found->second].value = value;
    keys[found->second].comment = comment;
    dirty_ = true;
    return true;
  }
  if (key.empty() || !(flags_ & AutoCreateKeys)) return false;
  keyIndex_[index].emplace(folded, keys.size());
  keys.push_back(DataFileKey{key, value, comment});
  dirty_ = true;
  return true;
}

std::string CDataFile::FormatComment(const std::string& text) {
  std::string comment = text;
  TrimWhiteSpace(comment);
  if (comment.empty()) return comment;
  if (CommentIndicators.find(comment.front()) == std::string_view::npos) {
    comment.insert(0, 1, CommentIndicators.front());
    comment.insert(1, 1, ' ');
  }
  return comment;
}

void CDataFile::Report(int level, std::string_view message) {
  static constexpr std::string_view kTags[] = {"<debug> ", "<info> ", "<warn> ", "<error> ", "<fatal> ", "<critical> "};
  std::string line;
  if (level >= 0 && level < static_cast<int>(std::size(kTags))) line = kTags[level];
  line += message;
  if (!EndsInLineEnd(message)) line += '\n';
  std::cout << line;
}

std::string CDataFile::Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

bool CDataFile::CompareNoCase(std::string_view a, std::string_view b) { return Folded(a) != Folded(b); }

void CDataFile::TrimWhiteSpace(std::string& text) {
  const auto first = text.find_first_not_of(kTrimSet);
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(kTrimSet) + 1);
  text.erase(0, first);
}
