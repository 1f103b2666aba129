// The host replacement's journal: every registration, table request, shown
// text, callback and UI event, in order. Tests read it instead of the
// plug-in's internals.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace xthost {

struct JournalEntry {
  std::string kind;    // "register-callback", "request-table", "message-box", ...
  std::string detail;  // the entry's arguments, as text
};

class Journal {
 public:
  // The index of the entry added, or npos while recording is off.
  std::size_t Add(std::string kind, std::string detail = {});
  const std::vector<JournalEntry>& Entries() const { return entries_; }
  // The details of every entry of one kind, in order.
  std::vector<std::string> Details(std::string_view kind) const;
  // "kind detail" lines, one per entry.
  void Write(std::ostream& out) const;
  void Clear() { entries_.clear(); }
  // Benchmarks measure the plug-in without the journal: while recording is
  // off, Add keeps nothing.
  void SetRecording(bool on) { recording_ = on; }
  void SetDetail(std::size_t index, std::string detail) {
    if (index < entries_.size()) entries_[index].detail = std::move(detail);
  }

 private:
  std::vector<JournalEntry> entries_;
  bool recording_ = true;
};

// Hex text of a code: "0x26a".
std::string Hex(unsigned long value);
// Four-character code as text when printable ("XNDE"), else hex.
std::string CodeText(unsigned long code);

}  // namespace xthost
