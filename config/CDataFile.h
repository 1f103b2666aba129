// Reader and writer of ini-style text files: sections of keys with values, and
// a comment above every section and key. The whole file is kept in memory in
// file order; section and key names are looked up without regard to letter
// case. A changed object writes its file back when it is destroyed.
// Diagnostics go to the standard output with a level tag.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct DataFileKey {
  std::string key;
  std::string value;
  std::string comment;
};

struct DataFileSection {
  std::string name;
  std::string comment;
  std::vector<DataFileKey> keys;
};

class CDataFile {
 public:
  // A line whose first character is one of these is a comment; the first one
  // is put in front of comments that lack one.
  static constexpr std::string_view CommentIndicators = ";#";
  // The first of these splits a key line; the first one is written.
  static constexpr std::string_view EqualIndicators = "=:";
  static constexpr std::string_view WhiteSpace = " \t\n\r";

  enum Flag : std::uint32_t {
    AutoCreateSections = 2,  // SetValue may create a missing section
    AutoCreateKeys = 4,      // SetValue may create a missing key
  };

  CDataFile();
  virtual ~CDataFile();
  CDataFile(const CDataFile&) = delete;
  CDataFile& operator=(const CDataFile&) = delete;

  // Forgets everything, the file name included; the object is clean after it.
  void Clear();
  // Merges the file into the object; false when it cannot be opened, or
  // cannot be read to its end (the object is then empty).
  bool Load(const std::string& fileName);
  // Merges ini text into the object, as Load does with a file's.
  void Read(std::istream& in);
  // Writes every section to the file name; false (and still changed) when the
  // file cannot be opened or not be written whole.
  bool Save();
  // The text Save writes.
  void Write(std::ostream& out) const;
  void SetFileName(const std::string& fileName);
  const std::string& GetFileName() const { return fileName_; }

  void SetFlag(Flag flag, bool on);

  bool CreateSection(const std::string& name, const std::string& comment);
  // Sections and keys change only through CreateSection and SetValue.
  const DataFileSection* FindSection(const std::string& name) const;
  const DataFileKey* FindKey(const std::string& key, const std::string& section) const;
  bool HasKey(const std::string& key, const std::string& section) const;
  // The key's value, "" when the key or its section is missing.
  std::string GetValue(const std::string& key, const std::string& section) const;
  // True when the value holds a '1' or is "true" or "yes" in any letter case.
  bool GetBool(const std::string& key, const std::string& section) const;
  bool SetValue(const std::string& key, const std::string& value, const std::string& comment,
                const std::string& section);

  // The comment as written above its key or section: trimmed, with "; " in
  // front unless it begins with a comment indicator.
  static std::string FormatComment(const std::string& text);
  // Writes the message to the standard output with the tag of its level
  // ("<debug> " 0 to "<critical> " 5).
  static void Report(int level, std::string_view message);
  // True when the two differ after lower-casing.
  static bool CompareNoCase(std::string_view a, std::string_view b);
  // Removes blanks, tabs, line ends, '=' and ':' from both ends.
  static void TrimWhiteSpace(std::string& text);

 private:
  // Names as the look-ups compare them.
  static std::string Folded(std::string_view name);
  // The index of a section in sections_, or npos.
  std::size_t SectionIndex(const std::string& name) const;

  std::uint32_t flags_ = 0;
  std::vector<DataFileSection> sections_;
  // Look-up by folded name, so that loading a large file stays linear:
  // section name -> index in sections_, and per section key -> index in keys.
  std::unordered_map<std::string, std::size_t> sectionIndex_;
  std::vector<std::unordered_map<std::string, std::size_t>> keyIndex_;
  std::string fileName_;
  bool dirty_ = false;
};
