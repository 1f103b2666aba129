// Container library, record layer: the book-wide string pool. Every name and
// value text of a book is held once and referred to by its id; ids are
// 0, 1, 2, ... in the order texts were first interned, and stay valid for
// the pool's life. Stored as a bundle of KVL_NumberedString records in text
// order (by code unit), under the name the caller gives ("StringsMap{}").
//
// Kept flat: the texts lie back to back in large blocks, each id has one
// entry (where its text is, its length and hash), and a hash index of slots
// finds an id by its text. Nothing is made per text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "kvl/export.h"
#include "kvl/kvl_folder.h"
#include "kvl/record.h"

namespace kvl {

class KVL_API KVL_StringsMap : public polymorphic {
 public:
  KVL_StringsMap();
  KVL_StringsMap(const KVL_StringsMap&) = delete;
  KVL_StringsMap& operator=(const KVL_StringsMap&) = delete;
  ~KVL_StringsMap() override;

  // The text of an id; null for -1 and for an id the pool does not hold.
  // The text lives as long as the pool.
  virtual const char16_t* operator[](std::int32_t id) const;
  // The same on a pool that is not const: without it pool[0] would also
  // match the interning form (0 being a null pointer).
  const char16_t* operator[](std::int32_t id) { return static_cast<const KVL_StringsMap&>(*this)[id]; }
  // The id of the text, which is added with the next id when it is new. A
  // null text is the empty text.
  virtual std::int32_t operator[](const char16_t* text);
  // The id of the text, or -1; adds nothing.
  virtual std::int32_t find(const char16_t* text) const;

  // The same for texts of a known length.
  std::int32_t Intern(std::u16string_view text);
  std::int32_t Find(std::u16string_view text) const;
  // Find for a text the library asks for again and again under its own
  // slot number (always the same text under one slot): found once, then
  // known, as ids never change while the pool holds the text.
  static constexpr std::size_t kRememberedSlots = 24;
  std::int32_t FindRemembered(std::size_t slot, std::u16string_view text) const {
    std::int32_t& id = m_remembered[slot];
    if (id == -1) id = Find(text);
    return id;
  }
  // The id FindRemembered keeps under the slot; -1 while it keeps none.
  std::int32_t RememberedId(std::size_t slot) const { return m_remembered[slot]; }
  // Whether the pool holds the id.
  bool Holds(std::int32_t id) const { return id >= 0 && static_cast<std::size_t>(id) < m_entries.size(); }
  // The text of an id the pool holds.
  std::u16string_view Text(std::int32_t id) const {
    const Entry& entry = m_entries[static_cast<std::size_t>(id)];
    return {entry.text, entry.length};
  }

  // The texts' count; ids are 0 to size() - 1.
  std::size_t size() const { return m_entries.size(); }
  // Every id, in the order of its text (by code unit).
  std::vector<std::int32_t> IdsInTextOrder() const;

 protected:
  // The pool's texts become `texts`, text k under id k, each once and
  // without NUL (the caller has checked); texts held before that are not
  // among them follow under the next ids. False, with the pool unchanged,
  // when a text is there twice.
  bool Replace(const std::vector<std::u16string_view>& texts);

 private:
  struct Entry {
    const char16_t* text;
    std::uint32_t length;
    std::uint32_t hash;
  };
  class Index;
  class Arena;

  std::int32_t Add(std::u16string_view text, std::uint32_t hash);

  // The ids of short texts, found by their units: most values are short
  // ("0", "on", "12") and interned again and again. A text of up to
  // kShortUnits units is keyed by its length and units packed in one
  // number; a slot holds the last such text that fell on it (id -1: none).
  static constexpr std::size_t kShortUnits = 3;
  static constexpr std::size_t kShortSlots = 256;
  struct ShortId {
    std::uint64_t key = 0;
    std::int32_t id = -1;
  };
  static std::uint64_t ShortKey(std::u16string_view text) {
    std::uint64_t key = text.size();
    for (const char16_t unit : text) key = key << 16 | unit;
    return key;
  }
  static std::size_t ShortSlot(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 56) % kShortSlots;
  }

  // The ids find() gave lately, by the address of the caller's text:
  // callers ask for the same few names, from the same places, again and
  // again. A slot answers only while the text there is still the one it
  // found.
  struct FoundText {
    const char16_t* text = nullptr;
    std::int32_t id = -1;
  };
  static constexpr std::size_t kFoundSlots = 16;
  static std::size_t FoundSlot(const char16_t* text) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(text) * 0x9E3779B97F4A7C15ull) >> 60) %
           kFoundSlots;
  }
  // Whether `text` (up to its NUL) is the text of `id`, which the pool
  // holds without a NUL in it.
  bool IsTextOf(const char16_t* text, std::int32_t id) const;

  std::vector<Entry> m_entries;
  std::array<ShortId, kShortSlots> m_shortIds{};
  mutable std::array<FoundText, kFoundSlots> m_found{};
  mutable std::array<std::int32_t, kRememberedSlots> m_remembered;
  std::unique_ptr<Index> m_index;
  std::unique_ptr<Arena> m_arena;
};

class KVL_API KVL_StringsMap_Out : public KVL_StringsMap, public KVL_OutBundleProcessor {
 public:
  // Stores the pool as a bundle of that name (element index 0), finished.
  virtual void Store(KVL_OutFolder& folder, const char* name);
  void Call(KVL_OutBundle& bundle) override;
};

class KVL_API KVL_StringsMap_In : public KVL_StringsMap, public KVL_InBundleProcessor {
 public:
  // Takes the bundle's texts under their stored ids (each text up to its
  // first NUL); texts the pool held before and the bundle does not hold
  // follow them. False when there is no bundle. A bundle that does not hold
  // each text once under the ids 0 to its count - 1 is damage
  // (CF_ErrorShortRead), and leaves the pool as it was.
  virtual bool Restore(KVL_InFolder& folder, const char* name);
  bool Call(KVL_InBundle& bundle) override;

 private:
  // Takes the records read: record i's id, and where its text ends in
  // `units`, where the texts lie back to back.
  void Take(std::span<const std::int32_t> ids, std::span<const std::size_t> ends, std::u16string_view units);
};

}  // namespace kvl
