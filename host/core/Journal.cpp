#include "core/Journal.h"

#include <cstdio>

namespace xthost {

std::size_t Journal::Add(std::string kind, std::string detail) {
  if (!recording_) return std::string::npos;
  entries_.push_back({std::move(kind), std::move(detail)});
  return entries_.size() - 1;
}

std::vector<std::string> Journal::Details(std::string_view kind) const {
  std::vector<std::string> details;
  for (const JournalEntry& entry : entries_) {
    if (entry.kind == kind) details.push_back(entry.detail);
  }
  return details;
}

void Journal::Write(std::ostream& out) const {
  for (const JournalEntry& entry : entries_) {
    out << entry.kind;
    if (!entry.detail.empty()) out << ' ' << entry.detail;
    out << '\n';
  }
}

std::string Hex(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

std::string CodeText(unsigned long code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    if (c < 0x20 || c > 0x7E) return Hex(code);
    text.push_back(c);
  }
  return text;
}

}  // namespace xthost
