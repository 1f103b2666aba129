// Container library, record layer: the book-wide string pool. Every name and
// value text of a book is held once and referred to by its id; ids are
// 0, 1, 2, ... in the order texts were first interned, and stay valid for
// the pool's life. Stored as a bundle of KVL_NumberedString records in text
// order (by code unit), under the name the caller gives ("StringsMap{}").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kvl/export.h"
#include "kvl/kvl_folder.h"
#include "kvl/record.h"

namespace kvl {

class KVL_API KVL_StringsMap : public polymorphic {
 public:
  KVL_StringsMap() = default;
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

  std::size_t size() const { return m_ids.size(); }
  // Every text with its id, in text order.
  const std::map<std::u16string, std::int32_t>& Entries() const { return m_ids; }

 protected:
  // Gives `text` the id `id` (a restored record); a text already held takes
  // the new id.
  void Set(std::u16string text, std::int32_t id);

 private:
  const std::u16string* FindText(std::int32_t id) const;

  std::map<std::u16string, std::int32_t> m_ids;
  // The same ids by hash of the texts (which the ordered map holds), for
  // look-ups: attribute names are looked up at every node.
  std::unordered_map<std::u16string_view, std::int32_t> m_lookup;
  // The text of each id, rebuilt when restored records may have changed
  // ids; the first text in text order wins where damaged data repeat one.
  mutable std::unordered_map<std::int32_t, const std::u16string*> m_texts;
  mutable bool m_textsStale = false;
  // The id the next new text gets: the count of texts, or past the highest
  // restored id, so a new text never shares an id.
  std::int32_t m_nextId = 0;
};

class KVL_API KVL_StringsMap_Out : public KVL_StringsMap, public KVL_OutBundleProcessor {
 public:
  // Stores the pool as a bundle of that name (element index 0), finished.
  virtual void Store(KVL_OutFolder& folder, const char* name);
  void Call(KVL_OutBundle& bundle) override;
};

class KVL_API KVL_StringsMap_In : public KVL_StringsMap, public KVL_InBundleProcessor {
 public:
  // Adds the bundle's texts under their stored ids (each text up to its
  // first NUL), over what the pool holds; false when there is no bundle.
  virtual bool Restore(KVL_InFolder& folder, const char* name);
  bool Call(KVL_InBundle& bundle) override;
};

}  // namespace kvl
