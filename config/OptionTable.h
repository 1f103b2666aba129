// Internal to the options: the fixed table of the options file's keys, with
// their sections, default texts and comments. Only PluginOptions reads it.
#pragma once

#include <string_view>

namespace option_table {

inline constexpr int kKeyCount = 38;

struct Row {
  std::string_view key;
  int section;       // index into SectionName
  int defaultIndex;  // index into DefaultText
  std::string_view comment;
};

// The row of a key id 0-37.
const Row& RowOf(int keyId);

// 0 "QUARK", 1 "Options", 2 "Server", 3 "Path", 4 the unnamed section.
std::string_view SectionName(int index);
// The default texts: "", " ", "None", "0" to "10", "True", "False", "".
std::string_view DefaultText(int index);

inline constexpr int kUnnamedSection = 4;
inline constexpr int kEmptyDefault = 16;

}  // namespace option_table
