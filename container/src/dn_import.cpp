// The import interface over the record processors. Each node owns its
// processor and, when it has children, the processor of their set; its
// attribute set is chained to its parent's, so a look-up that the node
// cannot answer goes on up to the book. A child holds its parent, whose
// sets its chain points into.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "kvl/code_file.h"
#include "kvl/dn_kvl.h"
#include "kvl/failure_report.h"
#include "kvl/kvl_storage.h"
#include "kvl/lz_streams.h"
#include "kvl/ole_stream.h"
#include "kvl/ole_string.h"
#include "kvl/processors.h"
#include "kvl/records.h"
#include "kvl/streams.h"
#include "recycled_blocks.h"

namespace DN_KVL {
namespace Import {

ICommon::~ICommon() = default;

const char16_t* ICommon::GetAttrById(std::int32_t nameId) {
  const char16_t* const name = nameId >= 0 ? String(nameId) : nullptr;
  return name != nullptr ? GetAttr(name) : nullptr;
}

bool ICommon::GetNumericAttrById(std::int32_t nameId, std::int32_t& value) {
  const char16_t* const name = nameId >= 0 ? String(nameId) : nullptr;
  return name != nullptr && GetNumericAttr(name, value);
}

void ICommon::GetAttrsById(std::span<const std::int32_t> ids, const char16_t** values) {
  for (const std::int32_t id : ids) *values++ = GetAttrById(id);
}
IRun::~IRun() = default;
IPara::~IPara() = default;
IStory::~IStory() = default;
IDoc::~IDoc() = default;
IBook::~IBook() = default;

namespace {

namespace names = kvl::names;
using kvl::KVL_Handle;

// Blocks of the project copy.
constexpr std::uint32_t kCopyBlock = 64 * 1024;
// Units a text run reads from its field at a time.
constexpr std::uint32_t kRunBuffer = 1000;

// The value ids visible from a set, found by name id: straight by index
// for the ids up to a table's length, a search of the pairs for any name
// past it. Each name has the value the nearest set along the chain gives
// it: a set's pairs go over those of the sets it leads to. A pair without
// a value is one a look-up passes by.
class VisibleValues {
 public:
  explicit VisibleValues(const kvl::KVL_AttrsSet& set) {
    std::vector<const kvl::KVL_AttrsSet*> chain;
    for (const kvl::KVL_AttrsSet* at = &set; at != nullptr; at = at->BaseAttrsSet()) {
      chain.push_back(at);
      if (at->BaseAttrsSet() == at) break;
    }
    kvl::KVL_AttrPairs visible;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
      for (const kvl::KVL_AttrPair& pair : (*at)->Pairs()) {
        if (pair.value != -1) visible.Set(pair.name, pair.value);
      }
    }
    // Names are found by id only from 0 up: a pair of another name is
    // never asked for. The table reaches the highest id within its bound;
    // a name written late (its id past the many values before it) stays
    // with the pairs.
    const std::size_t bound = kTableIds + kTableIdsPerPair * visible.size();
    std::size_t length = 0;
    for (const kvl::KVL_AttrPair& pair : visible) {
      if (pair.name >= 0 && static_cast<std::size_t>(pair.name) < bound) {
        length = std::max(length, static_cast<std::size_t>(pair.name) + 1);
      }
    }
    m_byId.assign(length, -1);
    for (const kvl::KVL_AttrPair& pair : visible) {
      if (pair.name >= 0 && static_cast<std::size_t>(pair.name) < length) {
        m_byId[static_cast<std::size_t>(pair.name)] = pair.value;
      } else {
        m_beyond.Set(pair.name, pair.value);
      }
    }
  }

  // -1 when the name is visible nowhere.
  std::int32_t Find(std::int32_t nameId) const {
    if (static_cast<std::uint32_t>(nameId) < m_byId.size()) return m_byId[static_cast<std::size_t>(nameId)];
    return m_beyond.Find(nameId);
  }

 private:
  // A table by id is kept up to this many ids, and this many more for
  // each pair: a few kilobytes for a node with children.
  static constexpr std::size_t kTableIds = 1024;
  static constexpr std::size_t kTableIdsPerPair = 64;
  std::vector<std::int32_t> m_byId;
  // The pairs whose names the table does not reach.
  kvl::KVL_AttrPairs m_beyond;
};

// The texts a node's table gives the names asked last of GetAttrsById,
// and a bit for each of the names (NameBit).
struct TableAnswers {
  std::vector<std::int32_t> ids;
  std::vector<const char16_t*> texts;
  std::uint64_t names = 0;
};

class Common : public virtual ICommon {
 public:
  const char16_t* String(std::int32_t id) override { return Pool()[id]; }

  const char16_t* GetAttr(const char16_t* name) override {
    if (name == nullptr) return nullptr;
    Effective();
    const std::int32_t nameId = Pool().find(name);
    return nameId != -1 ? TextOf(VisibleValueId(nameId)) : nullptr;
  }

  bool GetNumericAttr(const char16_t* name, std::int32_t& value) override {
    const char16_t* text = GetAttr(name);
    return text != nullptr && kvl::KVL_AttrsSet::GetNumericValue(text, value);
  }

  std::int32_t StringId(const char16_t* text) override {
    if (text == nullptr) return -1;
    return Pool().find(text);
  }

  // The set is read first, as by name: its damage is raised either way.
  const char16_t* GetAttrById(std::int32_t nameId) override {
    Effective();
    return nameId >= 0 ? TextOf(VisibleValueId(nameId)) : nullptr;
  }

  bool GetNumericAttrById(std::int32_t nameId, std::int32_t& value) override {
    const char16_t* text = GetAttrById(nameId);
    return text != nullptr && kvl::KVL_AttrsSet::GetNumericValue(text, value);
  }

  // The set is read once for all the names. A node whose chain leads to a
  // table takes the table's answers, which the table node keeps for the
  // names asked last (every run of a story asks the same ones), and looks
  // up only the names a pair on the way to the table may hold.
  void GetAttrsById(std::span<const std::int32_t> ids, const char16_t** values) override {
    Effective();
    if (m_tableNode != nullptr) {
      const TableAnswers& answers = m_tableNode->AnswersFor(ids);
      std::copy(answers.texts.begin(), answers.texts.end(), values);
      if ((m_chainNames & answers.names) == 0) return;
      for (std::size_t k = 0; k < ids.size(); ++k) {
        const std::int32_t id = ids[k];
        if (id >= 0 && (m_chainNames & kvl::KVL_AttrPairs::NameBit(id)) != 0) values[k] = TextOf(VisibleValueId(id));
      }
      return;
    }
    for (const std::int32_t id : ids) *values++ = id >= 0 ? TextOf(VisibleValueId(id)) : nullptr;
  }

  // The book's node, which every node leads to and so outlives them all,
  // and the blocks the runs and paragraphs under it are made in.
  Common& BookNode() const { return *m_book; }
  kvl::RecycledBlocks& RunBlocks() const { return *m_book->m_runBlocks; }
  kvl::RecycledBlocks& ParaBlocks() const { return *m_book->m_paraBlocks; }

  // Fields every run or paragraph would ask its folder for, which many
  // books hold in no folder at all.
  enum BookField : std::uint8_t { kMultibytesField, kStyleRefField, kBookFields };
  // Whether some folder of the book may hold the field, asked of the
  // container once for the book; true for a null folder, which reads none.
  bool MayHoldField(const KVL_Handle<kvl::KVL_InFolder2>& folder, BookField field) const {
    if (!folder) return true;
    std::int8_t& known = m_book->m_mayHold[field];
    if (known < 0) known = folder->MayHoldFieldAnywhere(kBookFieldNames[field]) ? 1 : 0;
    return known != 0;
  }

 protected:
  // A node below the book restores its "Attrs{}" and chains it to the
  // parent's; a set of children gets its own "Attrs{}", chained to the
  // node's. The book's processor is the book root, which has read its set.
  // A `deferred` node (one without children) reads its own set at its first
  // look-up: a run opened for its kind and items alone never reads it.
  Common(std::unique_ptr<kvl::KVL_ProcessorWithAttrs_In2> processor, std::unique_ptr<kvl::KVL_Set_In2> set,
         Ref<Common> parent)
      : Common(*processor, std::move(set), std::move(parent), false) {
    m_owned = std::move(processor);
  }
  // The same with a processor the node holds itself, which outlives this
  // part of it.
  Common(kvl::KVL_ProcessorWithAttrs_In2& processor, std::unique_ptr<kvl::KVL_Set_In2> set, Ref<Common> parent,
         bool deferred)
      : m_parent(std::move(parent)),
        m_processor(&processor),
        m_set(std::move(set)),
        m_root(m_parent ? m_parent->m_root : static_cast<kvl::KVL_Book_In2*>(m_processor)),
        m_book(m_parent ? m_parent->m_book : this) {
    if (!m_parent) {
      m_runBlocks = std::make_unique<kvl::RecycledBlocks>();
      m_paraBlocks = std::make_unique<kvl::RecycledBlocks>();
    }
    if (m_parent) {
      m_unread = true;
      if (!deferred || m_set) LoadOwnSet();
    }
    if (m_set) {
      m_set->LoadAttrsSet(names::Attrs, Pool());
      m_set->AttrsSet().DefineBaseAttrsSet(&m_processor->AttrsSet());
      m_flat = std::make_unique<VisibleValues>(m_set->AttrsSet());
    }
  }

  // The value id visible from the node, whose set is read (Effective): as
  // the chain of sets finds it, through the node's own pairs and its
  // parent's, up to the nearest node with children, whose whole chain is
  // one table.
  std::int32_t VisibleValueId(std::int32_t nameId) const {
    if (m_tableNode != nullptr && (m_chainNames & kvl::KVL_AttrPairs::NameBit(nameId)) == 0) {
      return m_tableNode->m_flat->Find(nameId);
    }
    for (const Common* node = this;; node = node->m_parent.Get()) {
      if (node->m_flat) return node->m_flat->Find(nameId);
      if (!node->m_parent) return node->m_processor->AttrsSet().FindValueId(nameId);
      const std::int32_t own = node->m_processor->AttrsSet().Pairs().Find(nameId);
      if (own != -1) return own;
    }
  }

  // The set that answers for the node: its children's set when it has one.
  const kvl::KVL_AttrsSet& Effective() {
    if (m_unread) LoadOwnSet();
    return m_set ? m_set->AttrsSet() : m_processor->AttrsSet();
  }
  const kvl::KVL_StringsMap& Pool() const { return m_root->StringsMap(); }
  // The pool's text of a value id, null for -1: what the pool's look-up
  // by id gives, without a call.
  const char16_t* TextOf(std::int32_t id) const {
    const kvl::KVL_StringsMap& pool = Pool();
    return pool.Holds(id) ? pool.Text(id).data() : nullptr;
  }
  kvl::KVL_ProcessorWithAttrs_In2& Processor() { return *m_processor; }

  // The element `index` of the children's set, null when absent.
  KVL_Handle<kvl::KVL_InFolder2> Element(std::int32_t index) {
    if (!m_set) return nullptr;
    return m_set->OpenElement(index);
  }

  template <typename Set>
  static std::unique_ptr<kvl::KVL_Set_In2> SetOn(KVL_Handle<kvl::KVL_InFolder2> folder, const char* elementName) {
    if (!folder) return nullptr;
    return std::make_unique<Set>(std::move(folder), elementName);
  }

 private:
  // The table's answers for `ids`, made again when other names are asked.
  const TableAnswers& AnswersFor(std::span<const std::int32_t> ids) const {
    if (!std::equal(ids.begin(), ids.end(), m_answers.ids.begin(), m_answers.ids.end())) {
      m_answers.ids.assign(ids.begin(), ids.end());
      m_answers.texts.clear();
      m_answers.names = 0;
      for (const std::int32_t id : ids) {
        m_answers.texts.push_back(id >= 0 ? TextOf(m_flat->Find(id)) : nullptr);
        if (id >= 0) m_answers.names |= kvl::KVL_AttrPairs::NameBit(id);
      }
    }
    return m_answers;
  }

  // Damage raised here leaves the set unread: every later look-up raises
  // it again. Out of line: most look-ups find the set read.
  [[gnu::noinline]] void LoadOwnSet() {
    // The set is a bundle, a sub-folder: a folder without any has none to
    // read, as most runs' folders.
    const KVL_Handle<kvl::KVL_InFolder2>& folder = m_processor->Folder();
    if (folder && folder->MayHoldFolders()) m_processor->LoadAttrsSet(names::Attrs, Pool());
    m_processor->AttrsSet().DefineBaseAttrsSet(&m_parent->Effective());
    m_unread = false;
    // A node without a table of its own: the names its pairs and those up
    // to the nearest table hold.
    if (m_set) return;
    const std::uint64_t own = m_processor->AttrsSet().Pairs().NameBits();
    if (m_parent->m_flat) {
      m_chainNames = own;
      m_tableNode = m_parent.Get();
    } else if (m_parent->m_tableNode != nullptr) {
      m_chainNames = own | m_parent->m_chainNames;
      m_tableNode = m_parent->m_tableNode;
    }
  }

  // Declared first, so it goes last: the sets below point into it.
  Ref<Common> m_parent;
  std::unique_ptr<kvl::KVL_ProcessorWithAttrs_In2> m_owned;
  kvl::KVL_ProcessorWithAttrs_In2* m_processor;
  std::unique_ptr<kvl::KVL_Set_In2> m_set;
  kvl::KVL_Book_In2* m_root;
  Common* m_book;
  // For the book's node: the runs' blocks and the paragraphs'.
  std::unique_ptr<kvl::RecycledBlocks> m_runBlocks;
  std::unique_ptr<kvl::RecycledBlocks> m_paraBlocks;
  // For the book's node: by BookField, -1 until asked, then whether some
  // folder may hold the field.
  static constexpr std::array<const char*, kBookFields> kBookFieldNames{names::Multibytes, names::StyleRef};
  std::array<std::int8_t, kBookFields> m_mayHold{-1, -1};
  // For a node with children: every value visible from its set.
  std::unique_ptr<VisibleValues> m_flat;
  // For a node with children: its table's answers to the names asked last.
  mutable TableAnswers m_answers;
  bool m_unread = false;
  // Once the node's set is read, for a node without a table whose chain
  // leads to one: a bit for each name id modulo 64 that a pair on the way
  // to it holds, and the node with the table. A name whose bit is clear is
  // found in the table straight away.
  std::uint64_t m_chainNames = 0;
  const Common* m_tableNode = nullptr;
};

// A node's processor held in the node's own object, made before the node's
// Common part, which reads through it.
template <typename Processor>
class Holds {
 protected:
  explicit Holds(KVL_Handle<kvl::KVL_InFolder2> folder) : m_held(std::move(folder)) {}
  Processor m_held;
};

// ---- Runs ----------------------------------------------------------------------

class RunImpl {
 public:
  virtual ~RunImpl() = default;
  virtual std::int32_t Get(void* out) = 0;
  // For a run of text units, the next units read into a buffer as
  // [begin, end), empty at the end of the run; false for any other run.
  virtual bool Units(const unsigned char*& begin, const unsigned char*& end) {
    begin = end = nullptr;
    return false;
  }
  // For a run of 16-bit text units, up to `count` of the next units read
  // straight into `out`: how many, 0 at the end of the run.
  virtual std::uint32_t ReadUnits(char16_t* /*out*/, std::uint32_t /*count*/) { return 0; }
};

template <typename Unit>
class TRunStr final : public RunImpl {
 public:
  explicit TRunStr(KVL_Handle<kvl::KVL_InStream2> field)
      : m_field(std::move(field)), m_reader(m_field->template As<Unit>()) {}

  std::int32_t Get(void* out) override {
    if (m_position == m_count) {
      m_count = m_reader.GetData(Buffer(), kRunBuffer);
      m_position = 0;
    }
    if (m_position >= m_count) return 0;
    std::memcpy(out, &m_buffer[m_position++], sizeof(Unit));
    return sizeof(Unit);
  }

  bool Units(const unsigned char*& begin, const unsigned char*& end) override {
    m_count = m_reader.GetData(Buffer(), kRunBuffer);
    m_position = m_count;
    begin = reinterpret_cast<const unsigned char*>(m_buffer.get());
    end = begin + std::size_t{m_count} * sizeof(Unit);
    return true;
  }

  std::uint32_t ReadUnits(char16_t* out, std::uint32_t count) override {
    if constexpr (sizeof(Unit) == sizeof(char16_t)) {
      // What Get() holds back is handed out first.
      std::uint32_t read = 0;
      for (; read < count && m_position < m_count; ++read) std::memcpy(out + read, &m_buffer[m_position++], sizeof(Unit));
      if (read < count) read += m_reader.GetData(reinterpret_cast<Unit*>(out + read), count - read);
      return read;
    } else {
      return 0;
    }
  }

 private:
  // Made at the first read through it: a run read straight into its
  // caller's units needs none. Filled before it is read: never cleared.
  Unit* Buffer() {
    if (!m_buffer) m_buffer.reset(new Unit[kRunBuffer]);
    return m_buffer.get();
  }

  std::unique_ptr<Unit[]> m_buffer;
  std::uint32_t m_count = 0;
  std::uint32_t m_position = 0;
  KVL_Handle<kvl::KVL_InStream2> m_field;
  kvl::instream<Unit>& m_reader;
};

// A record's string ids: -1 or one the pool holds.
bool Held(const kvl::KVL_StringsMap& pool, std::int32_t id) { return id == -1 || pool[id] != nullptr; }
bool IdsHeld(const kvl::KVL_StringsMap& pool, const kvl::CF_SpecialChar& r) {
  return Held(pool, r.m_NameRef) && Held(pool, r.m_DataRef);
}
bool IdsHeld(const kvl::KVL_StringsMap& pool, const kvl::CF_RefPoint& r) {
  return Held(pool, r.m_ObjectTypeRef) && Held(pool, r.m_RefTypeRef);
}
bool IdsHeld(const kvl::KVL_StringsMap& pool, const kvl::CF_PlaceHolder& r) { return Held(pool, r.m_ObjectTypeRef); }

template <typename Record>
class TRunBun final : public RunImpl {
 public:
  TRunBun(KVL_Handle<kvl::KVL_InBundle2> bundle, const kvl::KVL_StringsMap& pool)
      : m_bundle(std::move(bundle)), m_pool(pool) {}

  // A record naming a string the pool does not hold is damage.
  std::int32_t Get(void* out) override {
    kvl::KVL_LongRecord_In<Record> record;
    if (!m_bundle->Get(record)) return 0;
    const Record& fields = record;
    if (!IdsHeld(m_pool, fields)) kvl::Error(kvl::CF_ErrorShortRead);
    std::memcpy(out, &fields, sizeof(Record));
    return sizeof(Record);
  }

 private:
  KVL_Handle<kvl::KVL_InBundle2> m_bundle;
  const kvl::KVL_StringsMap& m_pool;
};

// An object made in one of its book's blocks by `make`, the block given
// back when the object cannot be made.
template <typename I, typename Make>
Ref<I> MadeInBlock(kvl::RecycledBlocks& blocks, std::size_t size, Make make) {
  void* const block = blocks.Take(size);
  try {
    return Ref<I>::Adopt(make(block));
  } catch (...) {
    blocks.Give(block);
    throw;
  }
}

// The release of an object made by MadeInBlock: the last reference gives
// the block back; the book, held while the object goes, keeps the blocks.
template <typename T>
void ReleaseToBlock(T& self, kvl::RecycledBlocks& blocks) {
  if (self.RefCount() != 1) {
    self.RefObject::Release();
    return;
  }
  const Ref<Common> book = Ref<Common>::Share(&self.BookNode());
  self.~T();
  blocks.Give(&self);
}

// Runs are made in blocks of their book's, which a run goes back into:
// runs come and go by the thousands, and a reader holds many at once.
class Run final : private Holds<kvl::KVL_TextRun_In2>, public IRun, public Common {
 public:
  static Ref<IRun> Make(KVL_Handle<kvl::KVL_InFolder2> folder, Ref<Common> para) {
    return MadeInBlock<IRun>(para->RunBlocks(), sizeof(Run),
                             [&](void* block) { return new (block) Run(std::move(folder), std::move(para)); });
  }

  void Release() override { ReleaseToBlock(*this, RunBlocks()); }

 private:
  Run(KVL_Handle<kvl::KVL_InFolder2> folder, Ref<Common> para)
      : Holds(std::move(folder)), Common(m_held, nullptr, std::move(para), true) {
    // The first content present wins, in this order.
    if (MayHoldField(m_held.Folder(), kMultibytesField) && TakeText<char>(RunMultibytes, names::Multibytes)) {
    } else if (TakeText<std::uint16_t>(RunUnicodes, names::Unicodes)) {
    } else if (TakeRecords<kvl::CF_SpecialChar>(RunSpecialChars, names::SpecialChars,
                                                &kvl::KVL_TextRun_In2::OpenSpecialChars)) {
    } else if (TakeRecords<kvl::CF_RefPoint>(RunRefPoints, names::RefPoints, &kvl::KVL_TextRun_In2::OpenRefPoints)) {
    } else if (TakeRecords<kvl::CF_PlaceHolder>(RunPlaceHolders, names::PlaceHolders,
                                                &kvl::KVL_TextRun_In2::OpenPlaceHolders)) {
    } else {
      TakeText<std::uint16_t>(RunWideMultibytes, names::WideMultibytes);
    }
  }

 public:
  // Text units come from the run's buffer, other items one by one. The
  // unit at hand is handed out without a call: callers read text a unit at
  // a time.
  std::int32_t Get(void* out) override {
    if (out == nullptr) return 0;
    if (m_next == m_end) [[unlikely]] {
      return GetAfterBuffer(out);
    }
    return TakeUnit(out);
  }
  std::int32_t GetUnits(char16_t* out, std::int32_t room) override {
    if (m_kind != RunUnicodes && m_kind != RunWideMultibytes) return -1;
    if (out == nullptr || room <= 0) return 0;
    std::size_t written = 0;
    const auto wanted = static_cast<std::size_t>(room);
    // Units Get() has read ahead go first; the rest come straight from the
    // field.
    if (m_next != m_end) {
      written = std::min(static_cast<std::size_t>(m_end - m_next) / sizeof(char16_t), wanted);
      std::memcpy(out, m_next, written * sizeof(char16_t));
      m_next += written * sizeof(char16_t);
    }
    while (written < wanted && m_impl) {
      const std::uint32_t read = m_impl->ReadUnits(out + written, static_cast<std::uint32_t>(wanted - written));
      if (read == 0) break;
      written += read;
    }
    return static_cast<std::int32_t>(written);
  }
  std::int32_t Kind() override { return m_kind; }
  // Read at the first ask, like the run's set: a run written back for its
  // text and attributes never reads it. Damage raised here leaves it
  // unread, so every later ask raises it again.
  std::int32_t StyleRef() override {
    if (!m_styleRefRead) {
      if (MayHoldField(m_held.Folder(), kStyleRefField)) m_held.LoadStyleRef(m_styleRef, names::StyleRef);
      m_styleRefRead = true;
    }
    return m_styleRef;
  }

 private:
  // Get with the buffer used up: the next units read into it, or the next
  // item of a run of records.
  [[gnu::noinline]] std::int32_t GetAfterBuffer(void* out) {
    if (m_takeRecord != nullptr) {
      if (m_recordAt == m_records) return 0;
      return m_takeRecord(Pool(), m_text.data() + std::size_t{m_recordAt++} * m_unit, out);
    }
    if (!m_impl) return 0;
    if (!m_impl->Units(m_next, m_end)) return m_impl->Get(out);
    if (m_next == m_end) return 0;
    return TakeUnit(out);
  }

  std::int32_t TakeUnit(void* out) {
    // Each size copied as a constant, which the compiler does inline.
    if (m_unit == sizeof(std::uint16_t)) {
      std::memcpy(out, m_next, sizeof(std::uint16_t));
    } else {
      std::memcpy(out, m_next, sizeof(char));
    }
    m_next += m_unit;
    return static_cast<std::int32_t>(m_unit);
  }

  template <typename Impl, typename... Args>
  void Take(RunKind kind, Args&&... args) {
    m_impl = std::make_unique<Impl>(std::forward<Args>(args)...);
    m_kind = kind;
    m_unit = kind == RunMultibytes ? sizeof(char) : sizeof(std::uint16_t);
  }

  // A text field of that name as the run's content, false when there is
  // none (absent or of another type). A short one is read whole into the
  // run, a longer one read on as it is asked for.
  template <typename Unit>
  bool TakeText(RunKind kind, const char* name) {
    const KVL_Handle<kvl::KVL_InFolder2>& folder = m_held.Folder();
    if (!folder) return false;
    const std::uint32_t size = folder->ReadFieldBytes(typeid(Unit), name, 0, m_text.data(), kTextBytes);
    if (size == kvl::KVL_InFolder::kAbsent) return false;
    if (size == kvl::KVL_InFolder::kNotAtOnce) {
      auto field = folder->OpenField(typeid(Unit), name, 0);
      if (!field) return false;
      Take<TRunStr<Unit>>(kind, std::move(field));
      return true;
    }
    m_kind = kind;
    m_unit = sizeof(Unit);
    // An element cut short is not one, as a stream reads it.
    m_next = m_text.data() + kvl::KVL_InFolder::kFieldCodeBytes;
    m_end = m_next + size / sizeof(Unit) * sizeof(Unit);
    return true;
  }

  // A record held in the run's buffer handed out, as a bundle of them
  // hands it out: one naming a string the pool does not hold is damage.
  template <typename Record>
  static std::int32_t TakeRecord(const kvl::KVL_StringsMap& pool, const unsigned char* held, void* out) {
    Record record;
    std::memcpy(&record, held, sizeof(Record));
    if (!IdsHeld(pool, record)) kvl::Error(kvl::CF_ErrorShortRead);
    std::memcpy(out, &record, sizeof(Record));
    return sizeof(Record);
  }

  // A bundle of records of that name as the run's content, false when
  // there is none (absent, or without its key column). Records whose
  // columns are short are read whole into the run's buffer, a column that
  // is absent leaving that field of each at its initial value, as the
  // bundle gives them. A longer
  // bundle is read on through `open` as it is asked for.
  template <typename Record>
  bool TakeRecords(RunKind kind, const char* name,
                   KVL_Handle<kvl::KVL_InBundle2> (kvl::KVL_TextRun_In2::*open)(const char*)) {
    const KVL_Handle<kvl::KVL_InFolder2>& folder = m_held.Folder();
    if (!folder) return false;
    constexpr auto& kFields = kvl::KVL_RecordLayout<Record>::kFields;
    constexpr std::size_t kColumns = kFields.size();
    constexpr std::uint32_t kRoom = kTextBytes / sizeof(Record);
    static_assert(sizeof(Record) == kColumns * sizeof(std::int32_t));
    std::array<const char*, kColumns> columns;
    for (std::size_t i = 0; i < kColumns; ++i) columns[i] = kFields[i].name;
    std::array<std::int32_t, kColumns * kRoom> values;
    std::array<std::uint32_t, kColumns> counts;
    const std::uint32_t read = folder->ReadLongColumns(name, 0, columns, values.data(), kRoom, counts.data());
    if (read == kvl::KVL_InFolder::kAbsent) return false;
    if (read == kvl::KVL_InFolder::kNotAtOnce) {
      auto bundle = (m_held.*open)(name);
      if (!bundle) return false;
      Take<TRunBun<Record>>(kind, std::move(bundle), Pool());
      return true;
    }
    // The columns that are there hold as many values as the key column.
    const std::uint32_t records = counts[0];
    for (std::uint32_t r = 0; r < records; ++r) {
      Record record;
      for (std::size_t i = 0; i < kColumns; ++i) {
        if (counts[i] != kvl::KVL_InFolder::kAbsent) record.*kFields[i].member = values[i * kRoom + r];
      }
      std::memcpy(m_text.data() + std::size_t{r} * sizeof(Record), &record, sizeof(Record));
    }
    m_kind = kind;
    m_unit = sizeof(Record);
    m_records = records;
    m_takeRecord = &TakeRecord<Record>;
    return true;
  }

  std::int32_t m_styleRef = -1;
  bool m_styleRefRead = false;
  // Records read whole into m_text: how many, the next one, and how one is
  // handed out (null for other runs).
  std::uint32_t m_records = 0;
  std::uint32_t m_recordAt = 0;
  std::int32_t (*m_takeRecord)(const kvl::KVL_StringsMap&, const unsigned char*, void*) = nullptr;
  std::unique_ptr<RunImpl> m_impl;
  std::int32_t m_kind = RunNone;
  // The text units read and not yet handed out, and the size of one.
  const unsigned char* m_next = nullptr;
  const unsigned char* m_end = nullptr;
  std::size_t m_unit = 0;
  // A short text field whole, its code first: most runs' text; or the
  // records of a short bundle.
  static constexpr std::uint32_t kTextBytes = 512;
  std::array<unsigned char, kTextBytes> m_text;
};

// ---- Nodes with children ---------------------------------------------------------

// The base of a node with children: Node is its interface, Child its
// children's. A child is made from its folder; without one it is absent.
template <typename Node, typename Child>
class TCommon : public Node, public Common {
 protected:
  using Common::Common;

  Ref<Child> OpenChild(std::int32_t index) {
    auto folder = ChildFolder(index);
    if (!folder) return nullptr;
    return MakeChild(std::move(folder));
  }

 private:
  // Children are the elements of the node's set unless the node says else.
  virtual KVL_Handle<kvl::KVL_InFolder2> ChildFolder(std::int32_t index) { return Element(index); }
  virtual Ref<Child> MakeChild(KVL_Handle<kvl::KVL_InFolder2> folder) = 0;
};

// Paragraphs are made in blocks of their book's, as runs are.
class Para final : private Holds<kvl::KVL_Paragraph_In2>, public TCommon<IPara, IRun> {
 public:
  static Ref<IPara> Make(KVL_Handle<kvl::KVL_InFolder2> folder, Ref<Common> story) {
    return MadeInBlock<IPara>(story->ParaBlocks(), sizeof(Para),
                              [&](void* block) { return new (block) Para(std::move(folder), std::move(story)); });
  }

  void Release() override { ReleaseToBlock(*this, ParaBlocks()); }

  Ref<IRun> OpenRun(std::int32_t index) override { return OpenChild(index); }

 private:
  Para(KVL_Handle<kvl::KVL_InFolder2> folder, Ref<Common> story)
      : Holds(std::move(folder)), TCommon(m_held, nullptr, std::move(story), false) {
    if (MayHoldField(m_held.Folder(), kStyleRefField)) m_held.LoadStyleRef(m_styleRef, names::StyleRef);
  }

  KVL_Handle<kvl::KVL_InFolder2> ChildFolder(std::int32_t index) override {
    return m_held.OpenTextRun(index, names::TextRun);
  }
  Ref<IRun> MakeChild(KVL_Handle<kvl::KVL_InFolder2> folder) override {
    return Run::Make(std::move(folder), Ref<Common>::Share(this));
  }

  // Read as stored; no operation offers it.
  std::int32_t m_styleRef = -1;
};

class Story final : public TCommon<IStory, IPara> {
 public:
  Story(std::unique_ptr<kvl::KVL_Story_In2> processor, std::unique_ptr<kvl::KVL_Set_In2> paragraphs, Ref<Common> doc)
      : TCommon(std::move(processor), std::move(paragraphs), std::move(doc)) {}

  Ref<IPara> OpenPara(std::int32_t index) override { return OpenChild(index); }

 private:
  Ref<IPara> MakeChild(KVL_Handle<kvl::KVL_InFolder2> folder) override {
    return Para::Make(std::move(folder), Ref<Common>::Share(this));
  }
};

class Doc final : public TCommon<IDoc, IStory> {
 public:
  Doc(std::unique_ptr<kvl::KVL_Document_In2> processor, std::unique_ptr<kvl::KVL_Set_In2> stories, Ref<Common> book)
      : TCommon(std::move(processor), std::move(stories), std::move(book)) {}

  Ref<IStory> OpenStory(std::int32_t index) override { return OpenChild(index); }

 private:
  Ref<IStory> MakeChild(KVL_Handle<kvl::KVL_InFolder2> folder) override {
    auto processor = std::make_unique<kvl::KVL_Story_In2>(std::move(folder));
    auto paragraphs =
        SetOn<kvl::KVL_ParagraphsSet_In2>(processor->OpenParagraphsSet(names::ParagraphsSet), names::Paragraph);
    return MakeRef<Story>(std::move(processor), std::move(paragraphs), Ref<Common>::Share(this));
  }
};

// Copies what a project stream expands to into the caller's stream.
class Strm final : public kvl::OutStream {
 public:
  explicit Strm(DNOutStream& out) : m_out(out) {}
  void PutData(const void* data, std::uint32_t length) override { m_out.Write(data, length); }

 private:
  DNOutStream& m_out;
};

class Book final : public TCommon<IBook, IDoc> {
 public:
  Book(KVL_Handle<kvl::KVL_InStorage2> container, std::unique_ptr<kvl::KVL_Book_In2> root,
       std::unique_ptr<kvl::KVL_Set_In2> documents)
      : TCommon(std::move(root), std::move(documents), nullptr),
        m_container(std::move(container)),
        m_templates(m_container->PrivateDataStorage(), names::ExportTemplates, kvl::CD_OpenRead) {}

  Ref<IDoc> OpenDoc(std::int32_t index) override { return OpenChild(index); }

  void LoadQXP(std::int32_t id, DNOutStream* out) override {
    if (out == nullptr) kvl::Error(kvl::OLE_ErrorInvalidArgument);
    const kvl::OLEString name(std::to_string(id).c_str(), 0);
    kvl::OLEStream stream(m_templates, name, kvl::CD_OpenRead);
    const std::unique_ptr<kvl::LZ_InStream> expander = kvl::LZ_InStream::New(stream, kvl::LZ_WindowBits::Default);
    Strm to(*out);
    std::array<unsigned char, kCopyBlock> buffer;
    for (;;) {
      const std::uint32_t read = expander->GetData(buffer.data(), kCopyBlock);
      if (read == 0) break;
      to.PutData(buffer.data(), read);
    }
    // Data that stop before the compressed stream ends are a cut project,
    // not a small one.
    if (!expander->Ended()) kvl::Error(kvl::LZ_ErrorBuffer);
  }

 private:
  Ref<IDoc> MakeChild(KVL_Handle<kvl::KVL_InFolder2> folder) override {
    auto processor = std::make_unique<kvl::KVL_Document_In2>(std::move(folder));
    auto stories = SetOn<kvl::KVL_StoriesSet_In2>(processor->OpenStoriesSet(names::StoriesSet), names::Story);
    return MakeRef<Doc>(std::move(processor), std::move(stories), Ref<Common>::Share(this));
  }

  KVL_Handle<kvl::KVL_InStorage2> m_container;
  kvl::OLEStorage m_templates;
};

template <typename Set>
std::unique_ptr<kvl::KVL_Set_In2> DocumentsSet(kvl::KVL_Book_In2& root) {
  auto folder = root.OpenDocumentsSet(names::DocumentsSet);
  if (!folder) return nullptr;
  return std::make_unique<Set>(std::move(folder), names::Document);
}

}  // namespace

Ref<IBook> OpenBook(const kvl::OLEStorage& storage) {
  KVL_Handle<kvl::KVL_InStorage2> container = kvl::OpenKVL2(storage);
  KVL_Handle<kvl::KVL_InFolder2> rootFolder = container->OpenRootFolder();
  if (!rootFolder) return nullptr;
  auto root = std::make_unique<kvl::KVL_Book_In2>(rootFolder);
  if (!root->Valid()) return nullptr;
  auto documents = DocumentsSet<kvl::KVL_DocumentsSet_In2>(*root);
  return MakeRef<Book>(std::move(container), std::move(root), std::move(documents));
}

Ref<IBook> OpenBookFile(const char* path) {
  const kvl::OLEStorage storage(path, kvl::CD_OpenRead);
  return OpenBook(storage);
}

}  // namespace Import
}  // namespace DN_KVL
