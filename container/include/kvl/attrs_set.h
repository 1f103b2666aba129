// Container library, record layer: attribute sets. A set maps name ids to
// value ids of a string pool and may have a base set; a look-up that the set
// cannot answer goes on to its base, so a node's set sees what its
// enclosing nodes define. Groups of related attributes are kept complete:
// setting one member of a colour model or of the geometry defines the
// others as "0" where they are not yet visible, and clearing one clears the
// others. Stored as a bundle of KVL_Attr_Rec records, the set's own pairs
// only, in ascending name id ("Attrs{}").
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "kvl/export.h"
#include "kvl/kvl_folder.h"
#include "kvl/record.h"
#include "kvl/strings_map.h"

namespace kvl {

struct KVL_AttrPair {
  std::int32_t name;   // the name's id in the pool
  std::int32_t value;  // the value's id
  bool operator==(const KVL_AttrPair&) const = default;
};

// Pairs in ascending name id, each name once.
class KVL_API KVL_AttrPairs {
 public:
  KVL_AttrPairs() = default;
  KVL_AttrPairs(const KVL_AttrPairs& other);
  KVL_AttrPairs& operator=(const KVL_AttrPairs& other);
  ~KVL_AttrPairs();

  const KVL_AttrPair* begin() const { return m_data; }
  const KVL_AttrPair* end() const { return m_data + m_size; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // The value id of a name id; -1 when the name is not here.
  std::int32_t Find(std::int32_t name) const {
    if (!MayHold(name)) return -1;
    const KVL_AttrPair* at = LowerBound(name);
    return at != end() && at->name == name ? at->value : -1;
  }
  bool Contains(std::int32_t name) const {
    if (!MayHold(name)) return false;
    const KVL_AttrPair* at = LowerBound(name);
    return at != end() && at->name == name;
  }
  // Sets the name's value, adding the name where it is not here. A name
  // after the last, as a stored set is read back, goes straight to the end.
  void Set(std::int32_t name, std::int32_t value) {
    if (m_size < m_capacity && (m_size == 0 || m_data[m_size - 1].name < name)) {
      m_data[m_size++] = KVL_AttrPair{name, value};
      m_names |= Bit(name);
      return;
    }
    SetInside(name, value);
  }
  // Sets each pair as Set would, names distinct and in any order, moving
  // the pairs already here once for all of them. Reorders `pairs`.
  void SetEach(std::span<KVL_AttrPair> pairs);
  // A bit for each name id modulo 64 that some pair has (NameBit): a name
  // whose bit is clear is not here.
  std::uint64_t NameBits() const { return m_names; }
  static std::uint64_t NameBit(std::int32_t name) { return Bit(name); }
  bool operator==(const KVL_AttrPairs& other) const;

 private:
  // Sets hold a few pairs; most fit in the set itself (a paragraph's
  // geometry and a little more).
  static constexpr std::uint32_t kInline = 10;

  // A bit for each name id modulo 64 that some pair has: most look-ups
  // along a chain of sets miss, and most misses end here.
  static std::uint64_t Bit(std::int32_t name) { return std::uint64_t{1} << (static_cast<std::uint32_t>(name) & 63); }
  // Set for a name that is here, or goes before the last, or finds the
  // pairs full.
  void SetInside(std::int32_t name, std::int32_t value);
  bool MayHold(std::int32_t name) const { return (m_names & Bit(name)) != 0; }

  const KVL_AttrPair* LowerBound(std::int32_t name) const {
    const KVL_AttrPair* at = m_data;
    for (std::uint32_t count = m_size; count > 0;) {
      const std::uint32_t half = count / 2;
      if (at[half].name < name) {
        at += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return at;
  }

  KVL_AttrPair* m_data = m_inline;
  std::uint64_t m_names = 0;
  std::uint32_t m_size = 0;
  std::uint32_t m_capacity = kInline;
  KVL_AttrPair m_inline[kInline];
};

class KVL_API KVL_AttrsSet : public polymorphic {
 public:
  class KVL_API AttrsReceiver {
   public:
    virtual ~AttrsReceiver();
    // False stops the enumeration.
    virtual bool Receive(const char16_t* name, const char16_t* value) = 0;
  };

  KVL_AttrsSet() = default;
  KVL_AttrsSet(const KVL_AttrsSet&) = delete;
  KVL_AttrsSet& operator=(const KVL_AttrsSet&) = delete;
  ~KVL_AttrsSet() override;

  // Adds the default attributes ("source_data_type" = "unknown", ...),
  // replacing values these names have.
  virtual void SetDefaultValues(KVL_StringsMap& pool);
  // The base must outlive the set. A base whose chain leads back to this
  // set is refused with OLE_ErrorInvalidArgument: look-ups would not end.
  virtual void DefineBaseAttrsSet(const KVL_AttrsSet* base);
  virtual const KVL_AttrsSet* BaseAttrsSet() const;
  // Sets the pair in this set and completes the name's groups. A null name
  // or value changes nothing, not even the pool.
  virtual void AddAttr(const char16_t* name, const char16_t* value, KVL_StringsMap& pool);
  // The same for texts of known length.
  void AddAttrOf(std::u16string_view name, std::u16string_view value, KVL_StringsMap& pool) {
    AddPair(name, pool.Intern(name), value, pool);
  }
  // The same with the name's id in the pool already known.
  void AddAttrOf(std::u16string_view name, std::int32_t nameId, std::u16string_view value, KVL_StringsMap& pool) {
    AddPair(name, nameId, value, pool);
  }
  // AddAttr when the name is visible neither here nor through a base.
  virtual void AddUndefAttr(const char16_t* name, const char16_t* value, KVL_StringsMap& pool);
  // AddAttr when the name's visible value is a non-empty text.
  virtual void RedefineAttr(const char16_t* name, const char16_t* value, KVL_StringsMap& pool);
  // Reports every name visible from this set once, with its effective
  // value: this set's pairs first, then each base's pairs that no nearer
  // set redefines. `top` is null for callers. A pair whose ids the pool
  // does not hold is not reported. False when the receiver stopped it.
  virtual bool EnumAttrs(AttrsReceiver& receiver, const KVL_StringsMap& pool, const KVL_AttrsSet* top) const;
  // The effective value; null when the name is visible nowhere.
  virtual const char16_t* GetAttrValue(const char16_t* name, const KVL_StringsMap& pool) const;

  // The set's own pairs, name id to value id.
  const KVL_AttrPairs& Pairs() const { return m_pairs; }
  // The effective value's id of a name id; -1 when the name is visible
  // nowhere.
  std::int32_t FindValueId(std::int32_t nameId) const {
    for (const KVL_AttrsSet* set = this; set != nullptr; set = set->m_base) {
      const std::int32_t value = set->m_pairs.Find(nameId);
      if (value != -1) return value;
      if (set->m_base == set) break;
    }
    return -1;
  }
  // Raises CF_ErrorShortRead (damage) when an own pair's name or value id
  // is one the pool does not hold: a restored set names nothing else.
  void RequireIdsIn(const KVL_StringsMap& pool) const;
  // Takes the other set's pairs and base (a set is not copied, but its
  // owner may be).
  void CopyFrom(const KVL_AttrsSet& other) {
    m_pairs = other.m_pairs;
    m_base = other.m_base;
    m_heldGroups = other.m_heldGroups;
    m_heldPool = other.m_heldPool;
  }

  // Reads a number: "0x" and hexadecimal digits, else a decimal number
  // (leading white space skipped, trailing characters ignored). False,
  // leaving `result` alone, for a null or empty text or no number.
  static bool GetNumericValue(const char16_t* text, std::int32_t& result);

 protected:
  // The set along the chain whose own pairs hold the name id; null when
  // none does.
  virtual const KVL_AttrsSet* FindSetByNameRef(std::int32_t nameId) const;
  // A pair set here may name any ids: which groups are held is asked again.
  void SetPair(std::int32_t nameId, std::int32_t valueId) {
    m_pairs.Set(nameId, valueId);
    m_heldGroups = 0;
  }

 private:
  // AddAttr with the text of the name already interned.
  void AddPair(std::u16string_view name, std::int32_t nameId, std::u16string_view value, KVL_StringsMap& pool);
  // The effective value's text of a name, null when it is visible nowhere.
  const char16_t* VisibleValue(std::u16string_view name, const KVL_StringsMap& pool) const;

  KVL_AttrPairs m_pairs;
  const KVL_AttrsSet* m_base = nullptr;
  // Whether a set has been given this one as its base (and so may lead
  // back to it); never cleared.
  mutable bool m_isBase = false;
  // A bit for each group all of whose members the own pairs hold, with
  // values that `m_heldPool` holds: setting a member of such a group finds
  // none to complete. Own pairs are never taken away, so a bit stays true
  // while AddAttr alone sets pairs; SetPair clears them.
  std::uint8_t m_heldGroups = 0;
  const KVL_StringsMap* m_heldPool = nullptr;
};

class KVL_API KVL_AttrsSet_Out : public KVL_AttrsSet, public KVL_OutBundleProcessor {
 public:
  // Stores the set's own pairs as a bundle of that name (element index 0),
  // finished.
  virtual void Store(KVL_OutFolder& folder, const char* name);
  void Call(KVL_OutBundle& bundle) override;
};

class KVL_API KVL_AttrsSet_In : public KVL_AttrsSet, public KVL_InBundleProcessor {
 public:
  // Sets the stored pairs over the set's own (pairs not stored stay);
  // false when there is no bundle.
  virtual bool Restore(KVL_InFolder& folder, const char* name);
  bool Call(KVL_InBundle& bundle) override;
};

}  // namespace kvl
