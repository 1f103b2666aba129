// The host replacement's journal: every registration, table request, shown
// text, callback and UI event, in order. In-process tests read it from
// memory; xthost streams it to a file when asked and keeps nothing; a host
// that nobody reads (a benchmark, xthost without --journal) records nothing.
#pragma once

#include <cstddef>
#include <functional>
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
  enum class Mode { Memory, Off, Stream };

  // Appends an entry: kept (Memory), written as a line (Stream), or
  // dropped (Off).
  void Add(std::string kind, std::string detail = {});
  // An entry whose detail is completed when what it stands for has run
  // (a callback: the entry stands before whatever its handlers cause, its
  // result comes after). Answers a token for Close. In memory the entry's
  // detail is replaced. On a stream the entry waits for Close unless
  // another entry comes first; then it is written as it stands and Close
  // writes "<kind>-end <detail>".
  std::size_t Open(std::string kind, std::string detail);
  void Close(std::size_t token, std::string detail);
  // The token of an entry that was not recorded.
  static constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

  // Whether entries are kept or written: callers that build costly details
  // ask first. An observer alone does not count: it sees only the entries
  // that are added whatever the mode.
  bool Recording() const { return mode_ != Mode::Off; }
  // Benchmarks measure the plug-in without the journal.
  void SetRecording(bool on) { SetMode(on ? Mode::Memory : Mode::Off); }
  // Writes every later entry to `out` as "kind detail" lines; nothing is
  // kept. `out` must outlive the journal's use or a later SetRecording.
  void StreamTo(std::ostream& out);

  // The entries kept in memory (none unless the mode is Memory).
  const std::vector<JournalEntry>& Entries() const { return entries_; }
  // The details of every kept entry of one kind, in order.
  std::vector<std::string> Details(std::string_view kind) const;
  // The kept entries as "kind detail" lines.
  void Write(std::ostream& out) const;
  void Clear() { entries_.clear(); }
  // Writes an entry still waiting for its Close (before the stream ends).
  void Flush();
  // Sees every entry as it is added, whatever the mode (the command line
  // watches its steps' outcomes through it: the file choosers, alerts and
  // dialogs, which are added unasked); null: none. The details that callers
  // build only for a recording journal are not built for it.
  void SetObserver(std::function<void(const JournalEntry&)> observer) { observer_ = std::move(observer); }

 private:
  void SetMode(Mode mode);
  void WriteLine(std::string_view kind, std::string_view detail);

  Mode mode_ = Mode::Memory;
  std::vector<JournalEntry> entries_;
  std::ostream* stream_ = nullptr;
  // Stream mode: the kinds of the open entries (nested callbacks), the
  // innermost last; its entry waits, unwritten, while `waiting_`.
  std::vector<std::string> open_;
  bool waiting_ = false;
  std::string waitingDetail_;
  std::function<void(const JournalEntry&)> observer_;
};

// Hex text of a code: "0x26a".
std::string Hex(unsigned long value);
// Four-character code as text when printable ("XNDE"), else hex.
std::string CodeText(unsigned long code);

}  // namespace xthost
