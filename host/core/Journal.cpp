/*
 * Records host events as kind/detail entries in one of three modes: kept in memory, written as
 * lines to a borrowed stream, or dropped. In every mode the optional observer sees each Add and
 * Open. Open and Close bracket an entry whose detail is known only later. In memory, Close
 * overwrites the kept detail by index. On a stream, the innermost open entry is held back until
 * Close or another entry arrives.
 */
#include "core/Journal.h"

#include <cstdio>

namespace xthost {

void Journal::SetMode(Mode mode) {
  // Leaving Stream mode writes any waiting entry before the stream is dropped, and clearing open_
  // makes earlier tokens stop matching in Close.
  if (mode_ == Mode::Stream) Flush();
  mode_ = mode;
  open_.clear();
  if (mode != Mode::Stream) stream_ = nullptr;
}

void Journal::StreamTo(std::ostream& out) {
  // SetMode runs first, so a waiting entry is flushed to the old stream before out replaces it.
  SetMode(Mode::Stream);
  stream_ = &out;
}

void Journal::WriteLine(std::string_view kind, std::string_view detail) {
  *stream_ << kind;
  if (!detail.empty()) *stream_ << ' ' << detail;
  *stream_ << '\n';
}

void Journal::Flush() {
  if (!waiting_) return;
  waiting_ = false;
  // The entry stays on open_, so its later Close writes "<kind>-end".
  WriteLine(open_.back(), waitingDetail_);
}

void Journal::Add(std::string kind, std::string detail) {
  // The observer is called before the mode is checked, so it also sees entries in Off mode.
  if (observer_) observer_(JournalEntry{kind, detail});
  switch (mode_) {
    case Mode::Off:
      return;
    case Mode::Memory:
      entries_.push_back({std::move(kind), std::move(detail)});
      return;
    case Mode::Stream:
      Flush();
      WriteLine(kind, detail);
      return;
  }
}

std::size_t Journal::Open(std::string kind, std::string detail) {
  if (observer_) observer_(JournalEntry{kind, detail});
  switch (mode_) {
    case Mode::Off:
      return kNoEntry;
    case Mode::Memory:
      entries_.push_back({std::move(kind), std::move(detail)});
      return entries_.size() - 1;
    case Mode::Stream:
      Flush();
      open_.push_back(std::move(kind));
      waitingDetail_ = std::move(detail);
      waiting_ = true;
      // The token is the nesting depth: Open A gives 1, and a nested Open B flushes A and gives 2.
      return open_.size();
  }
  return kNoEntry;
}

void Journal::Close(std::size_t token, std::string detail) {
  switch (mode_) {
    case Mode::Off:
      return;
    case Mode::Memory:
      // kNoEntry is beyond any index, so closing an unrecorded entry does nothing.
      if (token < entries_.size()) entries_[token].detail = std::move(detail);
      return;
    case Mode::Stream:
      // Entries open when the mode changed, or closed out of order, are
      // no part of this stream.
      if (token != open_.size()) return;
      // If nothing came between Open and Close, the entry is written once with its final detail.
      if (waiting_) {
        waiting_ = false;
        WriteLine(open_.back(), detail);
      } else {
        WriteLine(open_.back() + "-end", detail);
      }
      open_.pop_back();
      return;
  }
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
    // Any byte outside printable ASCII falls back to hex: 0x26a has a zero top byte, so it gives
    // "0x26a".
    if (c < 0x20 || c > 0x7E) return Hex(code);
    text.push_back(c);
  }
  return text;
}

}  // namespace xthost
