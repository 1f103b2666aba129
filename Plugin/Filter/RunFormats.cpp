#include "Filter/RunFormats.h"

#include <array>
#include <cstring>
#include <memory>
#include <ostream>
#include <span>
#include <utility>

#include "ReportLog.h"

namespace {

bool SameKey(const RunFormatKey& a, const RunFormatKey& b) {
  return a.privateNumber == b.privateNumber && a.codePage == b.codePage &&
         std::memcmp(&a.record, &b.record, sizeof a.record) == 0;
}

}  // namespace

void RunAttrList::Add(std::u16string_view name, std::u16string_view value, std::string refusal) {
  if (!refusal.empty()) mRefusals.emplace_back(mPairs.Size(), std::move(refusal));
  mPairs.Add(name, value);
}

void RunAttrList::WriteTo(DN_KVL::Export::IAttrs& set) const {
  if (mRefusals.empty()) {
    set.SetAttrs(mPairs, {});
    return;
  }
  // A format has a few dozen pairs at most: their answers fit on the stack.
  constexpr std::size_t kRoom = 64;
  std::array<bool, kRoom> room{};
  std::unique_ptr<bool[]> more;
  if (mPairs.Size() > kRoom) more = std::make_unique<bool[]>(mPairs.Size());
  const std::span<bool> taken(more ? more.get() : room.data(), mPairs.Size());
  set.SetAttrs(mPairs, taken);
  for (const auto& [pair, refusal] : mRefusals) {
    if (!taken[pair]) {
      ReportLog() << refusal << '\n';
      ReportLog().flush();
    }
  }
}

std::uint64_t RunFormats::HashOf(const RunFormatKey& key) {
  // FNV-1a over the record's words and the two numbers.
  std::uint64_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](std::uint32_t word) { hash = (hash ^ word) * 1099511628211ULL; };
  std::uint32_t words[sizeof key.record / sizeof(std::uint32_t)];
  std::memcpy(words, &key.record, sizeof words);
  for (const std::uint32_t word : words) mix(word);
  mix(static_cast<std::uint32_t>(key.privateNumber));
  mix(key.codePage);
  return hash;
}

const RunAttrList* RunFormats::Find(const RunFormatKey& key) {
  if (mEntries.empty()) return nullptr;
  // A run mostly has the format of the run before it or of the one before
  // that (a word set apart in a paragraph).
  if (SameKey(mEntries[mLast].key, key)) return &mEntries[mLast].list;
  if (SameKey(mEntries[mBefore].key, key)) {
    std::swap(mLast, mBefore);
    return &mEntries[mLast].list;
  }
  const std::uint64_t hash = HashOf(key);
  for (std::size_t k = 0; k < mHashes.size(); ++k) {
    if (mHashes[k] == hash && SameKey(mEntries[k].key, key)) {
      mBefore = mLast;
      mLast = k;
      return &mEntries[k].list;
    }
  }
  return nullptr;
}

void RunFormats::Keep(const RunFormatKey& key, RunAttrList list) {
  if (mEntries.size() >= kMostFormats) return;
  mHashes.push_back(HashOf(key));
  mEntries.push_back({key, std::move(list)});
  mBefore = mLast;
  mLast = mEntries.size() - 1;
}
