#include "kvl/attrs_set.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "kvl/code_file.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"
#include "kvl/records.h"

namespace kvl {

namespace {

using namespace std::string_view_literals;
using Group = std::array<std::u16string_view, 6>;

// Attributes that only make sense together. Setting a member defines the
// others; clearing one clears them. Unused places are empty.
constexpr std::array<Group, 3> kGroups{{
    {u"fore_color_red", u"fore_color_green", u"fore_color_blue"},
    {u"fore_color_cyan", u"fore_color_magenta", u"fore_color_yellow", u"fore_color_black"},
    {u"sectional_pos", u"vertical_pos", u"horizontal_pos", u"width", u"height", u"angle"},
}};

constexpr std::array<std::pair<const char16_t*, const char16_t*>, 18> kDefaults{{
    {u"source_data_type", u"unknown"},
    {u"field_id", u"-1"},
    {u"index_id", u"-1"},
    {u"table_id", u"-1"},
    {u"row_id", u"-1"},
    {u"cell_id", u"-1"},
    {u"cell_width", u"-1"},
    {u"listlevel", u"0"},
    {u"codepage", u"0xFFFF"},
    {u"direction", u"left-to-right"},
    {u"bold", u"off"},
    {u"italic", u"off"},
    {u"outline", u"off"},
    {u"overline", u"off"},
    {u"strike", u"off"},
    {u"shadow", u"off"},
    {u"hidden", u"off"},
    {u"variable_name", u""},
}};

static_assert(kGroups.size() * std::tuple_size_v<Group> <= KVL_StringsMap::kRememberedSlots);

// The pool's slot for member k of a group.
std::size_t SlotOf(const Group& group, std::size_t k) {
  return static_cast<std::size_t>(&group - kGroups.data()) * std::tuple_size_v<Group> + k;
}

// The members of each length, as group and member numbers: a name is
// compared with the one or two members of its length only.
struct MembersOfLength {
  std::uint8_t group[2] = {};
  std::uint8_t member[2] = {};
  std::uint8_t count = 0;
};
constexpr std::size_t kMemberLengths = 32;
constexpr std::array<MembersOfLength, kMemberLengths> MembersByLength() {
  std::array<MembersOfLength, kMemberLengths> table{};
  for (std::size_t g = 0; g < kGroups.size(); ++g) {
    for (std::size_t k = 0; k < kGroups[g].size(); ++k) {
      const std::size_t length = kGroups[g][k].size();
      if (length == 0) continue;
      // A member too long, or a third of one length, stops the compilation.
      if (length >= kMemberLengths || table[length].count == 2) throw "members by length: no room";
      MembersOfLength& members = table[length];
      members.group[members.count] = static_cast<std::uint8_t>(g);
      members.member[members.count] = static_cast<std::uint8_t>(k);
      ++members.count;
    }
  }
  return table;
}
constexpr std::array<MembersOfLength, kMemberLengths> kMembersByLength = MembersByLength();

// The group of a name whose id in the pool is `nameId`, null for most
// names. A member the pool has given its id to is known by that id (the
// pool holds each text once); another by its text.
const Group* GroupOf(std::u16string_view name, std::int32_t nameId, const KVL_StringsMap& pool) {
  if (name.size() >= kMemberLengths) return nullptr;
  const MembersOfLength& members = kMembersByLength[name.size()];
  for (std::uint8_t i = 0; i < members.count; ++i) {
    const Group& group = kGroups[members.group[i]];
    const std::size_t k = members.member[i];
    const std::int32_t memberId = pool.RememberedId(SlotOf(group, k));
    if (memberId != -1 ? memberId == nameId : group[k] == name) return &group;
  }
  return nullptr;
}

// Texts are narrowed into this many bytes, the last kept for the NUL.
constexpr std::size_t kNumericBuffer = 256;

}  // namespace

KVL_AttrPairs::KVL_AttrPairs(const KVL_AttrPairs& other) { *this = other; }

KVL_AttrPairs& KVL_AttrPairs::operator=(const KVL_AttrPairs& other) {
  if (this == &other) return *this;
  if (other.m_size > m_capacity) {
    auto* grown = new KVL_AttrPair[other.m_size];
    if (m_data != m_inline) delete[] m_data;
    m_data = grown;
    m_capacity = other.m_size;
  }
  std::copy(other.begin(), other.end(), m_data);
  m_size = other.m_size;
  m_names = other.m_names;
  return *this;
}

KVL_AttrPairs::~KVL_AttrPairs() {
  if (m_data != m_inline) delete[] m_data;
}

void KVL_AttrPairs::SetInside(std::int32_t name, std::int32_t value) {
  auto* at = const_cast<KVL_AttrPair*>(LowerBound(name));
  if (at != end() && at->name == name) {
    at->value = value;
    return;
  }
  const auto offset = static_cast<std::uint32_t>(at - m_data);
  if (m_size == m_capacity) {
    const std::uint32_t capacity = 2 * m_capacity;
    auto* grown = new KVL_AttrPair[capacity];
    std::copy(m_data, m_data + m_size, grown);
    if (m_data != m_inline) delete[] m_data;
    m_data = grown;
    m_capacity = capacity;
  }
  std::copy_backward(m_data + offset, m_data + m_size, m_data + m_size + 1);
  m_data[offset] = KVL_AttrPair{name, value};
  ++m_size;
  m_names |= Bit(name);
}

void KVL_AttrPairs::SetEach(std::span<KVL_AttrPair> pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const KVL_AttrPair& a, const KVL_AttrPair& b) { return a.name < b.name; });
  // Names here take their new value; the others move to the front.
  std::uint32_t added = 0;
  for (const KVL_AttrPair& pair : pairs) {
    auto* at = MayHold(pair.name) ? const_cast<KVL_AttrPair*>(LowerBound(pair.name)) : nullptr;
    if (at != nullptr && at != end() && at->name == pair.name) {
      at->value = pair.value;
    } else {
      pairs[added++] = pair;
    }
  }
  if (added == 0) return;
  if (m_size + added > m_capacity) {
    std::uint32_t capacity = 2 * m_capacity;
    while (capacity < m_size + added) capacity *= 2;
    auto* grown = new KVL_AttrPair[capacity];
    std::copy(m_data, m_data + m_size, grown);
    if (m_data != m_inline) delete[] m_data;
    m_data = grown;
    m_capacity = capacity;
  }
  // Merged from the back: each pair here moves once.
  const KVL_AttrPair* old = m_data + m_size;
  const KVL_AttrPair* add = pairs.data() + added;
  KVL_AttrPair* out = m_data + m_size + added;
  while (add != pairs.data()) {
    if (old != m_data && (old - 1)->name > (add - 1)->name) {
      *--out = *--old;
    } else {
      m_names |= Bit((add - 1)->name);
      *--out = *--add;
    }
  }
  m_size += added;
}

bool KVL_AttrPairs::operator==(const KVL_AttrPairs& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

KVL_AttrsSet::AttrsReceiver::~AttrsReceiver() = default;
KVL_AttrsSet::~KVL_AttrsSet() = default;

void KVL_AttrsSet::SetDefaultValues(KVL_StringsMap& pool) {
  for (const auto& [name, value] : kDefaults) AddAttr(name, value, pool);
}

void KVL_AttrsSet::DefineBaseAttrsSet(const KVL_AttrsSet* base) {
  // Only a set that is some set's base can be on a chain: the chain of any
  // other leads back to it only when it is its own base. Chains in use
  // never loop, so the walk ends.
  if (m_isBase || base == this) {
    for (const KVL_AttrsSet* set = base; set != nullptr; set = set->BaseAttrsSet()) {
      if (set == this) Error(OLE_ErrorInvalidArgument);
    }
  }
  m_base = base;
  if (base != nullptr) base->m_isBase = true;
}

const KVL_AttrsSet* KVL_AttrsSet::BaseAttrsSet() const { return m_base; }

void KVL_AttrsSet::AddAttr(const char16_t* name, const char16_t* value, KVL_StringsMap& pool) {
  if (name == nullptr || value == nullptr) return;
  const std::u16string_view key(name);
  AddPair(key, pool.Intern(key), value, pool);
}

void KVL_AttrsSet::AddPair(std::u16string_view name, std::int32_t nameId, std::u16string_view value,
                           KVL_StringsMap& pool) {
  m_pairs.Set(nameId, pool.Intern(value));
  const bool cleared = value.empty();
  const Group* const group = GroupOf(name, nameId, pool);
  const auto groupBit = static_cast<std::uint8_t>(group ? 1u << (group - kGroups.data()) : 0u);
  if (group && (cleared || (m_heldGroups & groupBit) == 0 || m_heldPool != &pool)) {
    // One pass in the group's order: each member that is missing (or, when
    // clearing, that shows a text) is set in turn, its name and value
    // entering the pool in that order.
    // The members' pairs are set together once the pass is done; no
    // member's look-up depends on another's pair.
    std::array<KVL_AttrPair, std::tuple_size_v<Group>> filled{};
    std::size_t fills = 0;
    std::int32_t fillId = -1;
    bool held = true;
    for (std::size_t k = 0; k < group->size(); ++k) {
      const std::u16string_view member = (*group)[k];
      if (member.empty()) continue;
      const std::int32_t memberId = pool.FindRemembered(SlotOf(*group, k), member);
      const std::int32_t own = memberId != -1 ? m_pairs.Find(memberId) : -1;
      const std::int32_t valueId = own != -1 ? own : memberId != -1 ? FindValueId(memberId) : -1;
      const bool visible = pool.Holds(valueId);
      bool set = false;
      if (cleared) {
        if (visible && !pool.Text(valueId).empty()) {
          if (fillId == -1) fillId = pool.Intern(u"");
          filled[fills++] = KVL_AttrPair{memberId, fillId};
          set = true;
        }
      } else if (!visible) {
        const std::int32_t id = memberId != -1 ? memberId : pool.Intern(member);
        if (fillId == -1) fillId = pool.Intern(u"0");
        filled[fills++] = KVL_AttrPair{id, fillId};
        set = true;
      }
      held = held && (set || (own != -1 && pool.Holds(own)));
    }
    m_pairs.SetEach(std::span(filled.data(), fills));
    if (held) {
      if (m_heldPool != &pool) m_heldGroups = 0;
      m_heldPool = &pool;
      m_heldGroups = static_cast<std::uint8_t>(m_heldGroups | groupBit);
    }
  }
  if (!cleared && name == u"hyphen_char"sv && VisibleValue(u"hyphen_type"sv, pool) == nullptr) {
    AddPair(u"hyphen_type"sv, pool.Intern(u"hyphen_type"sv), u"normal"sv, pool);
  }
}

void KVL_AttrsSet::AddUndefAttr(const char16_t* name, const char16_t* value, KVL_StringsMap& pool) {
  if (GetAttrValue(name, pool) == nullptr) AddAttr(name, value, pool);
}

void KVL_AttrsSet::RedefineAttr(const char16_t* name, const char16_t* value, KVL_StringsMap& pool) {
  const char16_t* visible = GetAttrValue(name, pool);
  if (visible != nullptr && visible[0] != u'\0') AddAttr(name, value, pool);
}

bool KVL_AttrsSet::EnumAttrs(AttrsReceiver& receiver, const KVL_StringsMap& pool, const KVL_AttrsSet* top) const {
  for (const auto& [nameId, valueId] : m_pairs) {
    // A set nearer to the top that holds the name has reported it.
    if (top != nullptr && top->FindSetByNameRef(nameId) != this) continue;
    const char16_t* name = pool[nameId];
    const char16_t* value = pool[valueId];
    if (name == nullptr || value == nullptr) continue;
    if (!receiver.Receive(name, value)) return false;
  }
  if (m_base != nullptr && m_base != this) return m_base->EnumAttrs(receiver, pool, top != nullptr ? top : this);
  return true;
}

const char16_t* KVL_AttrsSet::GetAttrValue(const char16_t* name, const KVL_StringsMap& pool) const {
  if (name == nullptr) return nullptr;
  return VisibleValue(name, pool);
}

const char16_t* KVL_AttrsSet::VisibleValue(std::u16string_view name, const KVL_StringsMap& pool) const {
  const std::int32_t nameId = pool.Find(name);
  return nameId != -1 ? pool[FindValueId(nameId)] : nullptr;
}

void KVL_AttrsSet::RequireIdsIn(const KVL_StringsMap& pool) const {
  if (m_pairs.empty()) return;
  // The pool holds the ids from 0 up: every id is held when the highest,
  // taken unsigned (a negative id as a very high one), is.
  std::uint32_t highest = 0;
  for (const auto& [nameId, valueId] : m_pairs) {
    highest = std::max({highest, static_cast<std::uint32_t>(nameId), static_cast<std::uint32_t>(valueId)});
  }
  if (highest > static_cast<std::uint32_t>(INT32_MAX) || !pool.Holds(static_cast<std::int32_t>(highest))) {
    Error(CF_ErrorShortRead);
  }
}

const KVL_AttrsSet* KVL_AttrsSet::FindSetByNameRef(std::int32_t nameId) const {
  for (const KVL_AttrsSet* set = this; set != nullptr; set = set->m_base) {
    if (set->m_pairs.Contains(nameId)) return set;
    if (set->m_base == set) break;
  }
  return nullptr;
}

bool KVL_AttrsSet::GetNumericValue(const char16_t* text, std::int32_t& result) {
  if (text == nullptr || text[0] == u'\0') return false;
  // A whole text of up to nine decimal digits, with or without a minus
  // sign, nearly every number an import reads, is taken as it stands: the
  // reading below gives the same value for it.
  {
    const char16_t* at = text[0] == u'-' ? text + 1 : text;
    std::uint32_t value = 0;
    std::uint32_t digits = 0;
    for (; digits < 10 && at[digits] >= u'0' && at[digits] <= u'9'; ++digits) {
      value = value * 10 + static_cast<std::uint32_t>(at[digits] - u'0');
    }
    if (digits > 0 && digits < 10 && at[digits] == u'\0') {
      result = text[0] == u'-' ? -static_cast<std::int32_t>(value) : static_cast<std::int32_t>(value);
      return true;
    }
  }
  char narrow[kNumericBuffer] = {};
  for (std::size_t i = 0; i + 1 < kNumericBuffer && text[i] != u'\0'; ++i)
    narrow[i] = static_cast<char>(text[i] & 0xFF);

  // As formatted input reads "%lx" and "%ld": white space skipped, a sign
  // allowed, the number cut to its 32 bits, what follows ignored.
  char* end = nullptr;
  if (std::strncmp(narrow, "0x", 2) == 0) {
    const unsigned long long value = std::strtoull(narrow + 2, &end, 16);
    if (end != narrow + 2) {
      result = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
      return true;
    }
  }
  const long long value = std::strtoll(narrow, &end, 10);
  if (end == narrow) return false;
  result = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned long long>(value)));
  return true;
}

namespace {

// Sets mostly hold fewer pairs than this: their columns are made on the
// stack.
constexpr std::size_t kColumnOnStack = 64;

// One column of the stored pairs, the name ids or the value ids in the
// pairs' order, written as a whole field.
void WriteColumn(KVL_OutFolder& folder, const char* name, const KVL_AttrPairs& pairs,
                 std::int32_t KVL_AttrPair::*member) {
  std::array<std::int32_t, kColumnOnStack> onStack;
  std::vector<std::int32_t> onHeap;
  std::int32_t* column = onStack.data();
  if (pairs.size() > onStack.size()) {
    onHeap.resize(pairs.size());
    column = onHeap.data();
  }
  std::size_t at = 0;
  for (const KVL_AttrPair& pair : pairs) column[at++] = pair.*member;
  folder.WriteField(typeid(std::int32_t), name, 0, column, static_cast<std::uint32_t>(at));
}

// The bundle's folder with its columns, each written and finished in the
// order of the record's fields: the same streams, in the same order and
// with the same bytes, as the bundle of records the set is read back as.
class PairColumns final : public KVL_OutFolderProcessor {
 public:
  explicit PairColumns(const KVL_AttrPairs& pairs) : m_pairs(pairs) {}

  void Call(KVL_OutFolder& folder) override {
    static_assert(KVL_RecordLayout<CF_Attr>::kFields.size() == 2);
    WriteColumn(folder, KVL_RecordLayout<CF_Attr>::kFields[0].name, m_pairs, &KVL_AttrPair::name);
    WriteColumn(folder, KVL_RecordLayout<CF_Attr>::kFields[1].name, m_pairs, &KVL_AttrPair::value);
  }

 private:
  const KVL_AttrPairs& m_pairs;
};

}  // namespace

void KVL_AttrsSet_Out::Store(KVL_OutFolder& folder, const char* name) {
  const KVL_AttrPairs& pairs = Pairs();
  if (pairs.size() > kColumnOnStack) {
    PairColumns columns(pairs);
    folder.ProcessFolder(columns, name, 0);
    return;
  }
  // Most sets: both columns at once, the name ids then the value ids.
  static_assert(KVL_RecordLayout<CF_Attr>::kFields.size() == 2);
  constexpr std::array<const char*, 2> kColumns{KVL_RecordLayout<CF_Attr>::kFields[0].name,
                                                KVL_RecordLayout<CF_Attr>::kFields[1].name};
  std::array<std::int32_t, 2 * kColumnOnStack> values;
  const auto count = static_cast<std::uint32_t>(pairs.size());
  std::uint32_t at = 0;
  for (const KVL_AttrPair& pair : pairs) {
    values[at] = pair.name;
    values[count + at] = pair.value;
    ++at;
  }
  folder.WriteLongColumns(name, 0, kColumns, values.data(), count);
}

void KVL_AttrsSet_Out::Call(KVL_OutBundle& bundle) {
  for (const auto& [nameId, valueId] : Pairs()) bundle.Put(KVL_Attr_Rec_Out(CF_Attr{nameId, valueId}));
}

bool KVL_AttrsSet_In::Restore(KVL_InFolder& folder, const char* name) {
  // A set of a few pairs, nearly every one, is read column by column at
  // once; the pairs are the records a bundle would give, a value column
  // that is absent leaving each record's initial value.
  constexpr auto& kFields = KVL_RecordLayout<CF_Attr>::kFields;
  static_assert(kFields.size() == 2);
  constexpr std::uint32_t kRoom = 64;
  constexpr std::array<const char*, 2> kColumns{kFields[0].name, kFields[1].name};
  std::array<std::int32_t, 2 * kRoom> values;
  std::array<std::uint32_t, 2> counts;
  const std::uint32_t read = folder.ReadLongColumns(name, 0, kColumns, values.data(), kRoom, counts.data());
  if (read == KVL_InFolder::kAbsent) return false;
  if (read == KVL_InFolder::kNotAtOnce) return folder.ProcessBundle(*this, KVL_Attr_Rec(), name, 0);
  const CF_Attr initial;
  const bool valued = counts[1] != KVL_InFolder::kAbsent;
  for (std::uint32_t i = 0; i < counts[0]; ++i) SetPair(values[i], valued ? values[kRoom + i] : initial.m_ValueRef);
  return true;
}

bool KVL_AttrsSet_In::Call(KVL_InBundle& bundle) {
  KVL_Attr_Rec_In record;
  while (bundle.Get(record)) SetPair(record.m_NameRef, record.m_ValueRef);
  return true;
}

}  // namespace kvl
