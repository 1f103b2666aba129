// The export interface over the record processors. Each node owns its
// processor and holds its parent; its closing writes (the node's
// "Attrs{}", its folders' name tables) happen when it goes. A failure there
// cannot be thrown from a destructor, so it is kept by the book and raised
// by Close, which is how an export learns that its container is whole.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "final_write.h"
#include "kvl/dn_kvl.h"
#include "kvl/failure_report.h"
#include "kvl/kvl_storage.h"
#include "kvl/lz_streams.h"
#include "kvl/ole_stream.h"
#include "kvl/ole_string.h"
#include "kvl/processors.h"
#include "kvl/records.h"
#include "kvl/streams.h"

namespace DN_KVL {

DNInStream::~DNInStream() = default;
DNOutStream::~DNOutStream() = default;

namespace Export {

IAttrs::~IAttrs() = default;

bool IAttrs::SetAttrOf(std::u16string_view name, std::u16string_view value) {
  return SetAttr(std::u16string(name).c_str(), std::u16string(value).c_str());
}

void IAttrs::AddAttrOf(std::u16string_view name, std::u16string_view value) {
  AddAttr(std::u16string(name).c_str(), std::u16string(value).c_str());
}

void IAttrs::SetAttrs(const AttrList& list, std::span<bool> taken) {
  for (std::size_t k = 0; k < list.Size(); ++k) {
    const bool took = SetAttrOf(list.Name(k), list.Value(k));
    if (!taken.empty()) taken[k] = took;
  }
}
IPara::~IPara() = default;
IStory::~IStory() = default;
IDoc::~IDoc() = default;
IBook::~IBook() = default;

namespace {

namespace names = kvl::names;
using kvl::KVL_Handle;

// Blocks of the project copy.
constexpr std::uint32_t kCopyBlock = 1024;

// Whether two texts are the same, compared a word at a time: names and
// values are short, and most comparisons find them equal.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  constexpr std::size_t kWord = sizeof(std::uint64_t) / sizeof(char16_t);
  std::size_t k = 0;
  for (; k + kWord <= a.size(); k += kWord) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + k, sizeof x);
    std::memcpy(&y, b.data() + k, sizeof y);
    if (x != y) return false;
  }
  for (; k < a.size(); ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// A text up to its first NUL, as the zero-terminated forms take it.
std::u16string_view UpToNul(std::u16string_view text) {
  const std::size_t end = text.find(u'\0');
  return end == std::u16string_view::npos ? text : text.substr(0, end);
}

class Book;

// The attribute part, and the closing writes, of every node.
class AttrSet : public virtual IAttrs {
 public:
  // Sets this many levels below the book or fewer (documents and stories;
  // the book; styles, which stand alone) seldom change while an export
  // writes runs: what their chains hold is kept by the book.
  static constexpr int kUpperLevel = 2;
  // Lists of this many pairs or fewer keep which pairs the chain did not hold.
  static constexpr std::size_t kHeldPairBits = 64;

  void AddAttr(const char16_t* name, const char16_t* value) override;
  void Begin() override;
  void End() override;
  bool SetAttr(const char16_t* name, const char16_t* value) override;
  std::int32_t StringId(const char16_t* text) override;
  bool SetAttrOf(std::u16string_view name, std::u16string_view value) override;
  void AddAttrOf(std::u16string_view name, std::u16string_view value) override;
  void SetAttrs(const AttrList& list, std::span<bool> taken) override;

 protected:
  enum class State { New, Open, Closed };

  // `parent` is the attribute parent (null for the book and for styles);
  // `owner` keeps the enclosing node alive where that is not the parent.
  AttrSet(Book& book, std::unique_ptr<kvl::KVL_ProcessorWithAttrs_Out2> processor, Ref<AttrSet> parent,
          Ref<RefObject> owner);
  // A set whose processor the derived node holds itself and attaches in
  // its constructor; that node closes the set before its processor goes.
  AttrSet(Book& book, Ref<AttrSet> parent);
  ~AttrSet() override;

  void Attach(kvl::KVL_ProcessorWithAttrs_Out2& processor) {
    m_processor = &processor;
    m_attrs = &processor.AttrsSet();
  }

  // Runs a closing write; a failure is kept by the book. Nothing is written
  // while an exception unwinds: the export failed anyway.
  template <typename Write>
  void ClosingWrite(Write&& write) noexcept;
  // Stores "Attrs{}" when the set changed, then finishes the node's folder.
  void CloseNode() noexcept;

  kvl::KVL_ProcessorWithAttrs_Out2& Processor() { return *m_processor; }
  // SetAttr down the chain, the name's id (-1: not in the pool) known, and
  // the value's where the caller knows it (-1: found by its text).
  bool SetPair(std::u16string_view name, std::int32_t nameId, std::u16string_view value,
               std::int32_t valueId = -1);
  // The value id that the nearest set up the chain holds for a name id in
  // the pool (-1: none holds it), as SetPair finds it.
  std::int32_t HeldValue(std::int32_t nameId);
  kvl::KVL_StringsMap& Pool();
  Book& TheBook() { return m_book; }
  void SetState(State state) { m_state = state; }
  bool Changed() const { return m_changed; }
  // The set is stored: closing stores nothing more.
  void MarkWritten() { m_closed = true; }
  // 0 the book and styles, then one more for each attribute parent.
  int Level() const { return m_level; }

 private:
  friend class Book;

  // The set's pairs or state changed.
  void NoteChange(AttrSet& set);
  // From this set up: the value id of the nearest set that holds the name
  // (-1: none does), and the highest open set below it (null: none).
  void WalkUp(std::int32_t nameId, std::int32_t& held, AttrSet*& highestOpen);

  Book& m_book;
  std::unique_ptr<kvl::KVL_ProcessorWithAttrs_Out2> m_ownedProcessor;
  kvl::KVL_ProcessorWithAttrs_Out2* m_processor = nullptr;
  // The processor's set, looked at by every SetAttr below this node.
  kvl::KVL_AttrsSet_Out* m_attrs = nullptr;
  Ref<AttrSet> m_parent;
  Ref<RefObject> m_owner;
  State m_state = State::New;
  bool m_changed = false;
  bool m_closed = false;
  int m_level = 0;
  const int m_uncaught = kvl::UncaughtNow();
};

class Book final : public IBook, public AttrSet {
 public:
  explicit Book(const KVL_Handle<kvl::KVL_OutStorage2>& storage);
  ~Book() override;

  Ref<IDoc> CreateDoc(std::int32_t unused) override;
  void StoreQXP(std::int32_t id, DNInStream* in) override;
  void Reserved() override {}
  void Close() override;

  kvl::KVL_Book_Out2& Root() { return static_cast<kvl::KVL_Book_Out2&>(Processor()); }
  // Counts the nodes alive on the book, which Close requires gone.
  void NodeMade() { ++m_liveNodes; }
  void NodeGone() { --m_liveNodes; }
  // Keeps the first failure of a closing write for Close to raise.
  void KeepFailure(const kvl::FilterException& failure) {
    if (!m_failure) m_failure = failure;
  }
  void RequireOpen() const {
    if (m_closed) kvl::Error(kvl::OLE_ErrorReverted);
  }
  // The pool's id of an attribute name (-1 when the pool lacks it) and its
  // length. Callers pass the same few names, mostly from the same places,
  // for every run of a book: a name is found by where it lies, checked
  // against the pool's text, before it is hashed.
  std::int32_t NameId(const char16_t* name, std::size_t& length);
  // The same for a name of known length, which is cut at its first NUL
  // when it is not found where it lay before.
  std::int32_t NameId(std::u16string_view& name);

  // What the chain from an upper-level set holds for a name, as WalkUp
  // finds it; found again only after an upper-level set changed.
  struct UpperAnswer {
    const AttrSet* from = nullptr;
    std::uint64_t stamp = 0;
    std::int32_t nameId = -1;
    std::int32_t held = -1;
    AttrSet* highestOpen = nullptr;
  };
  const UpperAnswer& UpperAnswerOf(AttrSet& from, std::int32_t nameId) {
    UpperAnswer& answer = m_upperAnswers[static_cast<std::uint32_t>(nameId) % kUpperAnswers];
    if (answer.from != &from || answer.nameId != nameId || answer.stamp != m_upperStamp) {
      answer = {&from, m_upperStamp, nameId, -1, nullptr};
      from.WalkUp(nameId, answer.held, answer.highestOpen);
    }
    return answer;
  }
  // An upper-level set was made, went, or changed its pairs or state.
  void UpperChanged() { ++m_upperStamp; }
  std::uint64_t UpperStamp() const { return m_upperStamp; }
  // What lists of pairs know this book by (AttrList::IdsFor).
  const Ref<RefObject>& Stamp() const { return m_stamp; }

 private:
  // Finishes the documents set, stores the book's set, the string pool and
  // every table of the code file, and commits the compound file.
  void WriteContainer();

  struct KnownName {
    const char16_t* name = nullptr;
    std::int32_t id = -1;
  };
  static constexpr std::size_t kKnownNames = 256;
  static constexpr std::size_t kUpperAnswers = 64;

  kvl::KVL_DocumentsSet_Out2 m_documents;
  std::array<KnownName, kKnownNames> m_knownNames;
  std::array<UpperAnswer, kUpperAnswers> m_upperAnswers;
  std::uint64_t m_upperStamp = 1;
  std::int32_t m_documentCount = 0;
  kvl::OLEStorage m_templates;
  std::int32_t m_liveNodes = 0;
  Ref<RefObject> m_stamp = MakeRef<RefObject>();
  std::optional<kvl::FilterException> m_failure;
  bool m_closed = false;
};

// ---- AttrSet ---------------------------------------------------------------

AttrSet::AttrSet(Book& book, std::unique_ptr<kvl::KVL_ProcessorWithAttrs_Out2> processor, Ref<AttrSet> parent,
                 Ref<RefObject> owner)
    : m_book(book),
      m_ownedProcessor(std::move(processor)),
      m_parent(std::move(parent)),
      m_owner(std::move(owner)),
      m_level(m_parent ? m_parent->m_level + 1 : 0) {
  Attach(*m_ownedProcessor);
}

AttrSet::AttrSet(Book& book, Ref<AttrSet> parent)
    : m_book(book), m_parent(std::move(parent)), m_level(m_parent ? m_parent->m_level + 1 : 0) {}

AttrSet::~AttrSet() {
  CloseNode();
  // The node's folder goes before its parent, which may be the last hold
  // on the book.
  m_ownedProcessor.reset();
  m_parent.Reset();
  m_owner.Reset();
}

kvl::KVL_StringsMap& AttrSet::Pool() { return m_book.Root().StringsMap(); }

template <typename Write>
void AttrSet::ClosingWrite(Write&& write) noexcept {
  if (kvl::Unwinding(m_uncaught)) return;
  try {
    write();
  } catch (const kvl::FilterException& failure) {
    m_book.KeepFailure(failure);
  } catch (...) {
    m_book.KeepFailure(kvl::FilterException(kvl::OLE_ErrorUnexpected, kvl::sh_MessageType::Error));
  }
}

void AttrSet::CloseNode() noexcept {
  if (m_closed) return;
  m_closed = true;
  ClosingWrite([this] {
    if (m_changed) m_processor->SaveAttrsSet(names::Attrs);
    m_processor->Folder()->Finish();
  });
}

void AttrSet::NoteChange(AttrSet& set) {
  if (set.m_level <= kUpperLevel) m_book.UpperChanged();
}

void AttrSet::WalkUp(std::int32_t nameId, std::int32_t& held, AttrSet*& highestOpen) {
  for (AttrSet* set = this; set != nullptr; set = set->m_parent.Get()) {
    held = set->m_attrs->Pairs().Find(nameId);
    if (held != -1) return;
    if (set->m_state == State::Open) highestOpen = set;
  }
}

void AttrSet::AddAttr(const char16_t* name, const char16_t* value) {
  m_changed = true;
  NoteChange(*this);
  if (name == nullptr || value == nullptr) return;
  std::size_t length = 0;
  const std::int32_t nameId = m_book.NameId(name, length);
  kvl::KVL_StringsMap& pool = Pool();
  const std::u16string_view key(name, length);
  m_processor->AttrsSet().AddAttrOf(key, nameId != -1 ? nameId : pool.Intern(key), value, pool);
}

void AttrSet::Begin() {
  if (m_state != State::New) return;
  m_state = State::Open;
  NoteChange(*this);
  if (m_parent) m_parent->Begin();
}

void AttrSet::End() {
  if (m_state != State::Open) return;
  if (m_parent) m_parent->End();
  m_state = State::Closed;
  NoteChange(*this);
}

bool AttrSet::SetAttrOf(std::u16string_view name, std::u16string_view value) {
  const std::int32_t nameId = m_book.NameId(name);
  return SetPair(name, nameId, value);
}

void AttrSet::AddAttrOf(std::u16string_view name, std::u16string_view value) {
  m_changed = true;
  NoteChange(*this);
  const std::int32_t nameId = m_book.NameId(name);
  kvl::KVL_StringsMap& pool = Pool();
  m_processor->AttrsSet().AddAttrOf(name, nameId != -1 ? nameId : pool.Intern(name), UpToNul(value), pool);
}

bool AttrSet::SetAttr(const char16_t* name, const char16_t* value) {
  if (name == nullptr || value == nullptr) return false;
  // The name is looked up once for the whole chain: only the set that
  // takes the pair adds it to the pool, and nothing looks after that.
  std::size_t length = 0;
  const std::int32_t nameId = m_book.NameId(name, length);
  return SetPair(std::u16string_view(name, length), nameId, value);
}

void AttrSet::SetAttrs(const AttrList& list, std::span<bool> taken) {
  AttrList::Ids* const ids = list.IdsFor(m_book.Stamp());
  // The names the sets below the upper levels may hold, as bits. A pair
  // whose name none of them holds finds what the upper chain holds: a pair
  // that chain held as it is, unchanged since, is held as it is again.
  std::uint64_t lowerNames = 0;
  const AttrSet* upper = this;
  for (; upper != nullptr && upper->m_level > kUpperLevel; upper = upper->m_parent.Get()) {
    lowerNames |= upper->m_attrs->Pairs().NameBits();
  }
  AttrList::Held& held = list.HeldFor();
  const std::uint64_t change = m_book.UpperStamp();
  const bool marked = upper != nullptr && held.from == upper && held.change == change;
  if (marked && held.whole && (held.names & lowerNames) == 0) {
    std::fill(taken.begin(), taken.end(), true);
    return;
  }
  // Whether the upper chain stayed as it was: the marks of the pairs are
  // trusted, and made again, only while it does.
  bool steady = upper != nullptr;
  bool whole = true;
  std::uint64_t names = 0;
  // The pairs of a short list the chain did not hold, as bits.
  const bool fewPairs = list.Size() <= kHeldPairBits;
  std::uint64_t others = 0;
  const kvl::KVL_StringsMap& pool = Pool();
  for (std::size_t k = 0; k < list.Size(); ++k) {
    if (marked && fewPairs && steady && (held.names & lowerNames) == 0) {
      // No lower set holds a name the chain held: every pair it held, up to
      // the next it did not, is held as it is.
      const std::uint64_t ahead = held.others >> k;
      const std::size_t next = ahead == 0 ? list.Size() : k + static_cast<std::size_t>(std::countr_zero(ahead));
      if (!taken.empty()) std::fill_n(taken.data() + k, next - k, true);
      for (; k < next; ++k) names |= kvl::KVL_AttrPairs::NameBit(ids[k].name);
      if (k == list.Size()) break;
    }
    AttrList::Ids& known = ids[k];
    if (marked && steady && known.above && (lowerNames & kvl::KVL_AttrPairs::NameBit(known.name)) == 0) {
      names |= kvl::KVL_AttrPairs::NameBit(known.name);
      if (!taken.empty()) taken[k] = true;
      continue;
    }
    std::u16string_view name = list.Name(k);
    const std::u16string_view value = list.Value(k);
    std::int32_t nameId = known.name;
    if (nameId == -1) {
      // A name the pool lacks, or one cut at a NUL, is found again each
      // time, as SetAttrOf finds it.
      const std::size_t length = name.size();
      nameId = m_book.NameId(name);
      if (name.size() == length) known.name = nameId;
    }
    // A value is known by its id once the pool holds it; until then (and
    // for a value cut at a NUL) it is compared by its text.
    if (known.value == -1 && value.find(u'\0') == std::u16string_view::npos) known.value = pool.Find(value);
    // A value the chain holds already is all that most pairs find.
    const bool kept = nameId != -1 && known.value != -1 && HeldValue(nameId) == known.value;
    if (steady) {
      known.above = kept && known.name == nameId && (lowerNames & kvl::KVL_AttrPairs::NameBit(nameId)) == 0;
      if (known.above) names |= kvl::KVL_AttrPairs::NameBit(nameId);
      if (!known.above && fewPairs) others |= std::uint64_t{1} << k;
      whole = whole && known.above;
    }
    const bool took = kept || SetPair(name, nameId, value, known.value);
    if (!taken.empty()) taken[k] = took;
    if (!kept) {
      // What was set went to a lower set, or changed the upper chain.
      lowerNames |= nameId != -1 ? kvl::KVL_AttrPairs::NameBit(nameId) : ~std::uint64_t{0};
      steady = steady && m_book.UpperStamp() == change;
    }
  }
  held = steady ? AttrList::Held{upper, change, names, whole, others} : AttrList::Held{};
}

std::int32_t AttrSet::HeldValue(std::int32_t nameId) {
  for (AttrSet* set = this; set != nullptr; set = set->m_parent.Get()) {
    if (set->m_level <= kUpperLevel) return m_book.UpperAnswerOf(*set, nameId).held;
    const std::int32_t held = set->m_attrs->Pairs().Find(nameId);
    if (held != -1) return held;
  }
  return -1;
}

bool AttrSet::SetPair(std::u16string_view name, std::int32_t nameId, std::u16string_view value,
                      std::int32_t valueId) {
  // The nearest set up the chain that holds the name decides: it holds the
  // value already, or the pair goes to the highest open set below it (or
  // anywhere up the chain when none holds it).
  kvl::KVL_StringsMap& pool = Pool();
  AttrSet* highestOpen = nullptr;
  std::int32_t held = -1;
  for (AttrSet* set = this; set != nullptr; set = set->m_parent.Get()) {
    if (nameId == -1) {
      if (set->m_state == State::Open) highestOpen = set;
      continue;
    }
    if (set->m_level <= kUpperLevel) {
      // The rest of the chain as the book last found it.
      const Book::UpperAnswer& answer = m_book.UpperAnswerOf(*set, nameId);
      held = answer.held;
      if (answer.highestOpen != nullptr) highestOpen = answer.highestOpen;
      break;
    }
    held = set->m_attrs->Pairs().Find(nameId);
    if (held != -1) break;
    if (set->m_state == State::Open) highestOpen = set;
  }
  // The pool's texts hold no NUL: a value equal to one has none. Each text
  // is in the pool once: a value whose id is known is the held one or not.
  if (held != -1 && (valueId != -1 ? held == valueId : pool.Holds(held) && SameText(pool.Text(held), value))) {
    return true;
  }
  // A value is taken up to its first NUL; one that holds a NUL is looked
  // at again without what follows.
  if (const std::u16string_view cut = UpToNul(value); cut.size() != value.size()) return SetPair(name, nameId, cut);
  if (highestOpen == nullptr) return false;
  highestOpen->m_changed = true;
  NoteChange(*highestOpen);
  highestOpen->m_processor->AttrsSet().AddAttrOf(name, nameId != -1 ? nameId : pool.Intern(name), value, pool);
  return true;
}

std::int32_t AttrSet::StringId(const char16_t* text) {
  if (text == nullptr) return -1;
  return Pool()[text];
}

// ---- Nodes -------------------------------------------------------------------

// A node below the book: counted by the book while it lives.
class Node : public AttrSet {
 protected:
  Node(Book& book, std::unique_ptr<kvl::KVL_ProcessorWithAttrs_Out2> processor, Ref<AttrSet> parent,
       Ref<RefObject> owner)
      : AttrSet(book, std::move(processor), std::move(parent), std::move(owner)) {
    book.NodeMade();
    // A new set may stand where an old one stood.
    if (Level() <= kUpperLevel) book.UpperChanged();
  }
  // A node that holds its processor itself.
  Node(Book& book, Ref<AttrSet> parent) : AttrSet(book, std::move(parent)) {
    book.NodeMade();
    if (Level() <= kUpperLevel) book.UpperChanged();
  }
  ~Node() override {
    if (Level() <= kUpperLevel) TheBook().UpperChanged();
    TheBook().NodeGone();
  }
};

template <typename Record>
class RecordRun final : public IRun<Record>, public Node {
 public:
  RecordRun(Book& book, std::unique_ptr<kvl::KVL_TextRun_Out2> processor, KVL_Handle<kvl::KVL_OutBundle2> bundle,
            Ref<AttrSet> para)
      : Node(book, std::move(processor), std::move(para), nullptr), m_bundle(std::move(bundle)) {}
  ~RecordRun() override {
    ClosingWrite([this] { m_bundle->Finish(); });
    m_bundle = nullptr;
  }

  void Add(const Record& record) override { m_bundle->Put(kvl::KVL_LongRecord_Out<Record>(record)); }

 private:
  KVL_Handle<kvl::KVL_OutBundle2> m_bundle;
};

// A text run and its processor in one object.
template <typename RunProcessor>
class TextRun final : public Node {
 public:
  TextRun(Book& book, KVL_Handle<kvl::KVL_OutFolder2> folder, Ref<AttrSet> para)
      : Node(book, std::move(para)), m_held(std::move(folder)) {
    Attach(m_held);
  }
  // The set is closed while the processor is here.
  ~TextRun() override { CloseNode(); }

  RunProcessor& TheProcessor() { return m_held; }

 private:
  RunProcessor m_held;
};

// A paragraph and its processor in one object.
class Para final : public IPara, public Node {
 public:
  Para(Book& book, KVL_Handle<kvl::KVL_OutFolder2> folder, Ref<AttrSet> story)
      : Node(book, std::move(story)), m_held(std::move(folder)) {
    Attach(m_held);
  }
  // The set is closed while the processor is here.
  ~Para() override { CloseNode(); }

  kvl::KVL_Paragraph_Out2& TheProcessor() { return m_held; }

  Ref<IRun<CF_PlaceHolder>> CreatePlaceHoldersRun(std::int32_t styleRef) override {
    return RecordRunOf<CF_PlaceHolder, kvl::KVL_PlaceHoldersRun_Out2>(styleRef, names::PlaceHolders);
  }
  Ref<IRun<CF_SpecialChar>> CreateSpecialCharsRun(std::int32_t styleRef) override {
    return RecordRunOf<CF_SpecialChar, kvl::KVL_SpecialCharsRun_Out2>(styleRef, names::SpecialChars);
  }
  Ref<IRun<CF_RefPoint>> CreateRefPointsRun(std::int32_t styleRef) override {
    return RecordRunOf<CF_RefPoint, kvl::KVL_RefPointsRun_Out2>(styleRef, names::RefPoints);
  }

  Ref<IAttrs> PutUnicodes(const char16_t* text, std::uint32_t byteLength, std::int32_t styleRef) override {
    return TextRunOf<kvl::KVL_UnicodesRun_Out2, std::uint16_t>(
        reinterpret_cast<const std::uint16_t*>(text), byteLength / 2, styleRef,
        [](kvl::KVL_UnicodesRun_Out2& run, const std::uint16_t* units, std::uint32_t count) {
          run.WriteUnicodes(names::Unicodes, units, count);
        });
  }
  Ref<IAttrs> PutMultibytes(const char* text, std::uint32_t byteLength, std::int32_t styleRef) override {
    return TextRunOf<kvl::KVL_MultibytesRun_Out2, char>(
        text, byteLength, styleRef, [](kvl::KVL_MultibytesRun_Out2& run, const char* bytes, std::uint32_t count) {
          run.WriteMultibytes(names::Multibytes, bytes, count);
        });
  }
  Ref<IAttrs> PutWideMultibytes(const std::uint16_t* units, std::uint32_t count, std::int32_t styleRef) override {
    return TextRunOf<kvl::KVL_WideMultibytesRun_Out2, std::uint16_t>(
        units, count, styleRef,
        [](kvl::KVL_WideMultibytesRun_Out2& run, const std::uint16_t* values, std::uint32_t length) {
          run.WriteWideMultibytes(names::WideMultibytes, values, length);
        });
  }

 private:
  KVL_Handle<kvl::KVL_OutFolder2> NextRunFolder() {
    return m_held.CreateTextRun(m_runCount++, names::TextRun);
  }
  Ref<AttrSet> Self() { return Ref<AttrSet>::Share(this); }

  // A run's records go to a bundle of their long fields.
  template <typename Record, typename Processor>
  Ref<IRun<Record>> RecordRunOf(std::int32_t styleRef, const char* bundleName) {
    static constexpr auto kColumns = [] {
      constexpr auto& kFields = kvl::KVL_RecordLayout<Record>::kFields;
      std::array<const char*, kFields.size()> columns{};
      for (std::size_t i = 0; i < kFields.size(); ++i) columns[i] = kFields[i].name;
      return columns;
    }();
    auto processor = std::make_unique<Processor>(NextRunFolder());
    KVL_Handle<kvl::KVL_OutBundle2> bundle = processor->Folder()->CreateLongBundle(bundleName, 0, kColumns);
    if (styleRef != -1) processor->SaveStyleRef(styleRef, names::StyleRef);
    return MakeRef<RecordRun<Record>>(TheBook(), std::move(processor), std::move(bundle), Self());
  }

  template <typename Processor, typename Unit, typename WriteField>
  Ref<IAttrs> TextRunOf(const Unit* units, std::uint32_t count, std::int32_t styleRef, WriteField writeField) {
    if (units == nullptr && count != 0) kvl::Error(kvl::OLE_ErrorInvalidArgument);
    Ref<TextRun<Processor>> run = MakeRef<TextRun<Processor>>(TheBook(), NextRunFolder(), Self());
    writeField(run->TheProcessor(), units, count);
    if (styleRef != -1) run->TheProcessor().SaveStyleRef(styleRef, names::StyleRef);
    return run;
  }

  kvl::KVL_Paragraph_Out2 m_held;
  std::int32_t m_runCount = 0;
};

class Story final : public IStory, public Node {
 public:
  Story(Book& book, std::unique_ptr<kvl::KVL_Story_Out2> processor, Ref<AttrSet> doc)
      : Node(book, std::move(processor), std::move(doc), nullptr),
        m_paragraphs(StoryProcessor().CreateParagraphsSet(names::ParagraphsSet), names::Paragraph) {}
  ~Story() override {
    ClosingWrite([this] { m_paragraphs.Folder()->Finish(); });
  }

  Ref<IPara> CreatePara(std::int32_t, std::int32_t styleRef) override {
    Ref<Para> para =
        MakeRef<Para>(TheBook(), m_paragraphs.CreateElement(m_paragraphCount++), Ref<AttrSet>::Share(this));
    if (styleRef != -1) para->TheProcessor().SaveStyleRef(styleRef, names::StyleRef);
    return para;
  }

 private:
  kvl::KVL_Story_Out2& StoryProcessor() { return static_cast<kvl::KVL_Story_Out2&>(Processor()); }

  kvl::KVL_ParagraphsSet_Out2 m_paragraphs;
  std::int32_t m_paragraphCount = 0;
};

// A style: an attribute part without an attribute parent, which keeps its
// document alive all the same.
class Style final : public Node {
 public:
  Style(Book& book, std::unique_ptr<kvl::KVL_StyleInfo_Out2> processor, Ref<RefObject> doc)
      : Node(book, std::move(processor), nullptr, std::move(doc)) {}
};

class Doc final : public IDoc, public Node {
 public:
  Doc(Book& book, std::unique_ptr<kvl::KVL_Document_Out2> processor, Ref<AttrSet> parent)
      : Node(book, std::move(processor), std::move(parent), nullptr),
        m_styles(DocProcessor().CreateStylesSet(names::StylesSet), names::StyleInfo),
        m_stories(DocProcessor().CreateStoriesSet(names::StoriesSet), names::Story) {}
  ~Doc() override {
    ClosingWrite([this] {
      m_styles.Folder()->Finish();
      m_stories.Folder()->Finish();
    });
  }

  Ref<IAttrs> CreateStyle(std::int32_t, std::int32_t thisStyleRef, std::int32_t baseStyleRef) override {
    auto processor = std::make_unique<kvl::KVL_StyleInfo_Out2>(m_styles.CreateElement(m_styleCount++));
    processor->SaveThisStyleRef(thisStyleRef, names::ThisStyleRef);
    if (baseStyleRef != -1) processor->SaveBaseStyleRef(baseStyleRef, names::BaseStyleRef);
    return MakeRef<Style>(TheBook(), std::move(processor), Ref<RefObject>::Share(this));
  }

  Ref<IStory> CreateStory(std::int32_t) override {
    auto processor = std::make_unique<kvl::KVL_Story_Out2>(m_stories.CreateElement(m_storyCount++));
    return MakeRef<Story>(TheBook(), std::move(processor), Ref<AttrSet>::Share(this));
  }

  void Reserved() override {}

 private:
  kvl::KVL_Document_Out2& DocProcessor() { return static_cast<kvl::KVL_Document_Out2&>(Processor()); }

  kvl::KVL_StylesSet_Out2 m_styles;
  kvl::KVL_StoriesSet_Out2 m_stories;
  std::int32_t m_styleCount = 0;
  std::int32_t m_storyCount = 0;
};

// ---- Book ----------------------------------------------------------------------

Book::Book(const KVL_Handle<kvl::KVL_OutStorage2>& storage)
    : AttrSet(*this, std::make_unique<kvl::KVL_Book_Out2>(storage->CreateRootFolder()), nullptr, nullptr),
      m_documents(Root().CreateDocumentsSet(names::DocumentsSet), names::Document),
      m_templates(storage->PrivateDataStorage(), names::ExportTemplates, kvl::CD_OpenCreate) {
  // Attributes stop at the highest document, story or paragraph still open.
  SetState(State::Closed);
}

Book::~Book() {
  if (!m_closed) {
    // Released without Close: the container is still written, but what
    // fails can only be reported on the side.
    ClosingWrite([this] { WriteContainer(); });
    if (m_failure) kvl::Warning(*m_failure);
  }
  // The book's own set is written with the container or not at all: the
  // closing writes of the base must not run on a book half destroyed.
  MarkWritten();
}

void Book::WriteContainer() {
  m_closed = true;
  MarkWritten();
  m_documents.Folder()->Finish();
  if (Changed()) Root().SaveAttrsSet(names::Attrs);
  Root().Finish();
}

std::int32_t Book::NameId(const char16_t* name, std::size_t& length) {
  const auto where = reinterpret_cast<std::uintptr_t>(name);
  KnownName& known = m_knownNames[(where >> 1 ^ where >> 9) % kKnownNames];
  kvl::KVL_StringsMap& pool = Root().StringsMap();
  if (known.name == name && pool.Holds(known.id)) {
    // The place may hold another text by now: it counts only when it still
    // holds the pool's text, unit for unit up to its end.
    const std::u16string_view held = pool.Text(known.id);
    std::size_t k = 0;
    while (k < held.size() && name[k] == held[k]) ++k;
    if (k == held.size() && name[k] == u'\0') {
      length = k;
      return known.id;
    }
  }
  length = std::char_traits<char16_t>::length(name);
  const std::int32_t id = pool.Find(std::u16string_view(name, length));
  if (id != -1) known = {name, id};
  return id;
}

std::int32_t Book::NameId(std::u16string_view& name) {
  const auto where = reinterpret_cast<std::uintptr_t>(name.data());
  KnownName& known = m_knownNames[(where >> 1 ^ where >> 9) % kKnownNames];
  kvl::KVL_StringsMap& pool = Root().StringsMap();
  if (known.name == name.data() && pool.Holds(known.id)) {
    // As above: the place counts only while it holds the pool's text.
    const std::u16string_view held = pool.Text(known.id);
    if (SameText(held, name)) {
      return known.id;
    }
  }
  name = UpToNul(name);
  const std::int32_t id = pool.Find(name);
  if (id != -1) known = {name.data(), id};
  return id;
}

Ref<IDoc> Book::CreateDoc(std::int32_t) {
  RequireOpen();
  auto processor = std::make_unique<kvl::KVL_Document_Out2>(m_documents.CreateElement(m_documentCount++));
  return MakeRef<Doc>(*this, std::move(processor), Ref<AttrSet>::Share(this));
}

// Reads a project from the caller's stream.
class Strm final : public kvl::InStream {
 public:
  explicit Strm(DNInStream& in) : m_in(in) {}
  std::uint32_t GetData(void* buffer, std::uint32_t length) override {
    const std::uint32_t read = m_in.Read(buffer, length);
    // A source that claims more than it was given room for is not trusted.
    if (read > length) kvl::Error(kvl::OLE_ErrorInvalidArgument);
    return read;
  }

 private:
  DNInStream& m_in;
};

void Book::StoreQXP(std::int32_t id, DNInStream* in) {
  RequireOpen();
  if (in == nullptr) kvl::Error(kvl::OLE_ErrorInvalidArgument);
  const kvl::OLEString name(std::to_string(id).c_str(), 0);
  kvl::OLEStream stream(m_templates, name, kvl::CD_OpenCreate);
  const std::unique_ptr<kvl::LZ_OutStream> compressor = kvl::LZ_OutStream::New(
      stream, kvl::LZ_CompressionLevel::Default, kvl::LZ_WindowBits::Default, kvl::LZ_MemoryLevel::Default);
  Strm from(*in);
  std::array<unsigned char, kCopyBlock> buffer;
  for (;;) {
    const std::uint32_t read = from.GetData(buffer.data(), kCopyBlock);
    if (read == 0) break;
    compressor->PutData(buffer.data(), read);
  }
  compressor->Finish();
}

void Book::Close() {
  if (m_closed) return;
  if (m_liveNodes != 0) kvl::Error(kvl::OLE_ErrorAccessDenied);
  if (m_failure) {
    // Part of the tree is missing: the container is not completed.
    m_closed = true;
    throw *m_failure;
  }
  WriteContainer();
}

}  // namespace

Ref<IBook> NewBook(const kvl::OLEStorage& storage) {
  const KVL_Handle<kvl::KVL_OutStorage2> container = kvl::CreateKVL2(storage, false);
  return MakeRef<Book>(container);
}

Ref<IBook> CreateBook(const char* path) {
  const kvl::OLEStorage storage(path, kvl::CD_OpenCreate);
  return NewBook(storage);
}

namespace {

// Lower-case hexadecimal of the 32 bits, or signed decimal, zero-terminated.
struct NumericText {
  NumericText(std::int32_t value, bool hex) {
    char text[16];
    const std::to_chars_result written = hex
                                             ? std::to_chars(text, text + sizeof text, static_cast<std::uint32_t>(value), 16)
                                             : std::to_chars(text, text + sizeof text, value);
    length = static_cast<std::size_t>(written.ptr - text);
    std::copy(text, text + length, units);
    units[length] = u'\0';
  }
  std::u16string_view View() const { return {units, length}; }

  char16_t units[17];
  std::size_t length;
};

}  // namespace

bool SetNumericAttr(IAttrs& attrs, const char16_t* name, std::int32_t value, bool hex) {
  return attrs.SetAttr(name, NumericText(value, hex).units);
}

bool SetNumericAttr(IAttrs& attrs, std::u16string_view name, std::int32_t value, bool hex) {
  return attrs.SetAttrOf(name, NumericText(value, hex).View());
}

void AddPlaceHolderRecord(Ref<IRun<CF_PlaceHolder>> run, std::int32_t objectFolderId, const char16_t* objectType) {
  CF_PlaceHolder record;
  record.m_ObjectFolderID = objectFolderId;
  record.m_ObjectTypeRef = run->StringId(objectType);
  run->Add(record);
}

void AddRefPointRecord(Ref<IRun<CF_RefPoint>> run, std::int32_t objectFolderId, const char16_t* refType) {
  CF_RefPoint record;
  record.m_ObjectFolderID = objectFolderId;
  record.m_ObjectTypeRef = -1;
  record.m_RefTypeRef = run->StringId(refType);
  run->Add(record);
}

void AddSpecialCharRecord(Ref<IRun<CF_SpecialChar>> run, const char16_t* name, const char16_t* data) {
  CF_SpecialChar record;
  record.m_NameRef = run->StringId(name);
  record.m_DataRef = run->StringId(data);
  run->Add(record);
}

}  // namespace Export
}  // namespace DN_KVL
