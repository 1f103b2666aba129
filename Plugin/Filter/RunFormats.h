// The attribute pairs an export writes for a format of run, worked out once
// for each format: a document's runs share a few formats, and every run of
// one format is given the same pairs in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kvl/dn_kvl.h"
#include "xtapi/text.h"

// The pairs of one format in the order they are set, each with the log line
// a refusal of it is reported with (none when empty).
class RunAttrList {
 public:
  // `name` must outlive the list (a literal or a constant table's text).
  void Add(std::u16string_view name, std::u16string_view value, std::string refusal = {});
  // Sets every pair on the set in one call, reporting each refusal that has
  // a log line.
  void WriteTo(DN_KVL::Export::IAttrs& set) const;

 private:
  DN_KVL::Export::AttrList mPairs;
  // The pairs that have a log line, with it.
  std::vector<std::pair<std::size_t, std::string>> mRefusals;
};

// What makes a run's pairs: its host record, its sample number and the code
// page its text was written in.
struct RunFormatKey {
  xtapi::XTCharAttrRec record{};
  std::int32_t privateNumber = 0;
  std::uint32_t codePage = 0;
};

// The lists of one export's formats. One lives no longer than an export,
// during which fonts and colours do not change.
class RunFormats {
 public:
  // Null when the format was not kept.
  const RunAttrList* Find(const RunFormatKey& key);
  void Keep(const RunFormatKey& key, RunAttrList list);

 private:
  static std::uint64_t HashOf(const RunFormatKey& key);
  // More formats than this are written without being kept.
  static constexpr std::size_t kMostFormats = 1024;

  struct Entry {
    RunFormatKey key;
    RunAttrList list;
  };
  std::vector<std::uint64_t> mHashes;
  std::vector<Entry> mEntries;
  // The entries found last and the one before.
  std::size_t mLast = 0;
  std::size_t mBefore = 0;
};
