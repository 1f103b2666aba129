// The container library's interfaces for the export and import engine. An
// export creates a container and fills it with a book of documents, styles,
// stories, paragraphs and runs, each with its attributes, and stores the
// saved host project in it; an import opens a container and reads the same
// tree back, attributes inherited from the enclosing nodes, runs one item at
// a time, and the stored project written back out.
//
// Every object is counted (RefObject) and handed out as a Ref; a child holds
// its parent, so a book lives until its last node goes. Absence is a null
// Ref, false or -1; failures of storage, code file and compression are
// kvl::FilterExceptions that reach the caller unchanged.
//
// Texts are zero-terminated UTF-16; "long" values are 32 bits, as stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kvl/export.h"
#include "kvl/ole_storage.h"
#include "kvl/records.h"
#include "kvl/ref_object.h"

namespace DN_KVL {

using kvl::CF_PlaceHolder;
using kvl::CF_RefPoint;
using kvl::CF_SpecialChar;

// The caller's source of the saved host project.
class KVL_API DNInStream {
 public:
  virtual ~DNInStream();
  // Places up to `count` bytes in the buffer; 0 at the end.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
  // The total size in bytes (the library does not need it).
  virtual std::uint32_t Size() = 0;
};

// The caller's sink for the restored host project.
class KVL_API DNOutStream {
 public:
  virtual ~DNOutStream();
  virtual void Write(const void* buffer, std::uint32_t count) = 0;
};

namespace Export {

// Pairs set together on node after node, as every run of one format is
// given the same pairs in the same order. Setting the list (IAttrs::SetAttrs)
// does what SetAttrOf does for each pair; where the pairs' names and values
// lie in the book's string pool is kept with the list, so the next node of
// the same book finds them without looking them up.
class KVL_API AttrList {
 public:
  AttrList();
  ~AttrList();
  AttrList(AttrList&& other) noexcept;
  AttrList& operator=(AttrList&& other) noexcept;
  AttrList(const AttrList&) = delete;
  AttrList& operator=(const AttrList&) = delete;

  // `name` must outlive the list (a literal or a constant table's text);
  // the value is copied.
  void Add(std::u16string_view name, std::u16string_view value);
  std::size_t Size() const { return m_pairs.size(); }
  std::u16string_view Name(std::size_t pair) const { return m_pairs[pair].name; }
  std::u16string_view Value(std::size_t pair) const {
    return std::u16string_view(m_values).substr(m_pairs[pair].offset, m_pairs[pair].length);
  }

  // The library's: the pool ids of each pair's name and value (-1 where not
  // known yet) in the book whose stamp is `stamp` (an object each book
  // makes for itself). Another book's stamp starts the ids afresh; the list
  // holds the stamp, so no later book's can be mistaken for it.
  struct Ids {
    std::int32_t name = -1;
    std::int32_t value = -1;
    bool above = false;
  };
  Ids* IdsFor(const Ref<RefObject>& stamp) const;
  // The library's, for the same book as the ids: the chain of upper nodes
  // that the list was last set below, at which change of that chain (`from`
  // null: none), whether that chain held every pair's value, a bit for
  // each name id modulo 64 of the pairs it held, and for a list of up to 64
  // pairs a bit for each pair it did not hold (bit k: pair k). Ids::above
  // marks a pair that chain held.
  struct Held {
    const void* from = nullptr;
    std::uint64_t change = 0;
    std::uint64_t names = 0;
    bool whole = false;
    std::uint64_t others = 0;
  };
  Held& HeldFor() const { return m_held; }

 private:
  struct Pair {
    std::u16string_view name;
    std::size_t offset;
    std::size_t length;
  };
  std::vector<Pair> m_pairs;
  std::u16string m_values;
  mutable std::vector<Ids> m_ids;
  mutable Ref<RefObject> m_stamp;
  mutable Held m_held;
};

// The attribute part of every export object. A node is new, then open
// (Begin), then closed (End). SetAttr places a value at the highest open
// level where it takes effect: a value the node or an ancestor already has
// is not written again.
class KVL_API IAttrs : public virtual RefObject {
 public:
  ~IAttrs() override;
  // Sets the pair on this node whatever its state.
  virtual void AddAttr(const char16_t* name, const char16_t* value) = 0;
  // Opens this node and every ancestor still new.
  virtual void Begin() = 0;
  // Closes this node and its open ancestors.
  virtual void End() = 0;
  // True when the value takes effect here (inherited or placed); false when
  // the node already holds another value, or when nothing open can take it.
  virtual bool SetAttr(const char16_t* name, const char16_t* value) = 0;
  // The text's id in the book's string pool, added when new; -1 for null.
  virtual std::int32_t StringId(const char16_t* text) = 0;
  // SetAttr and AddAttr for texts of known length, each taken up to its
  // first NUL if it holds one. For callers that set the same names on every
  // run: a name passed as the view of the same literal each time is found
  // again without being measured or hashed.
  virtual bool SetAttrOf(std::u16string_view name, std::u16string_view value);
  virtual void AddAttrOf(std::u16string_view name, std::u16string_view value);
  // SetAttrOf for every pair of the list, in its order; `taken`, when not
  // empty, gets SetAttrOf's answer for each pair (it has room for them all).
  virtual void SetAttrs(const AttrList& list, std::span<bool> taken);
};

// A run of records: place holders, special characters or reference points.
template <typename Record>
class KVL_API IRun : public virtual IAttrs {
 public:
  virtual void Add(const Record& record) = 0;
};

class KVL_API IPara : public virtual IAttrs {
 public:
  ~IPara() override;
  virtual Ref<IRun<CF_PlaceHolder>> CreatePlaceHoldersRun(std::int32_t styleRef) = 0;
  virtual Ref<IRun<CF_SpecialChar>> CreateSpecialCharsRun(std::int32_t styleRef) = 0;
  virtual Ref<IRun<CF_RefPoint>> CreateRefPointsRun(std::int32_t styleRef) = 0;
  // One UTF-16 text run of byteLength / 2 units.
  virtual Ref<IAttrs> PutUnicodes(const char16_t* text, std::uint32_t byteLength, std::int32_t styleRef) = 0;
  // One 8-bit text run.
  virtual Ref<IAttrs> PutMultibytes(const char* text, std::uint32_t byteLength, std::int32_t styleRef) = 0;
  // One run of 16-bit units of a multibyte encoding.
  virtual Ref<IAttrs> PutWideMultibytes(const std::uint16_t* units, std::uint32_t count, std::int32_t styleRef) = 0;
};

class KVL_API IStory : public virtual IAttrs {
 public:
  ~IStory() override;
  // A style ref of -1 stores no "StyleRef".
  virtual Ref<IPara> CreatePara(std::int32_t unused, std::int32_t styleRef) = 0;
};

class KVL_API IDoc : public virtual IAttrs {
 public:
  ~IDoc() override;
  // A style's attribute part; a base of -1 stores no "BaseStyleRef".
  virtual Ref<IAttrs> CreateStyle(std::int32_t unused, std::int32_t thisStyleRef, std::int32_t baseStyleRef) = 0;
  virtual Ref<IStory> CreateStory(std::int32_t unused) = 0;
  virtual void Reserved() = 0;
};

class KVL_API IBook : public virtual IAttrs {
 public:
  ~IBook() override;
  virtual Ref<IDoc> CreateDoc(std::int32_t unused) = 0;
  // Stores what `in` delivers, compressed, as the project of that id; a
  // project stored under the same id before is replaced.
  virtual void StoreQXP(std::int32_t id, DNInStream* in) = 0;
  virtual void Reserved() = 0;
  // Writes the container and raises any failure of it, or of a node's
  // closing writes before it. Every document, style, story, paragraph and
  // run must have been released. Releasing the last reference without Close
  // writes the container too, but can only warn about a failure.
  virtual void Close() = 0;
};

// A new container at a Windows path (replacing a file there).
KVL_API Ref<IBook> CreateBook(const char* path);
// A new container in the root storage of a compound file made for writing.
KVL_API Ref<IBook> NewBook(const kvl::OLEStorage& storage);

// SetAttr with the number as decimal text, or hexadecimal (lower case, no
// prefix) when `hex` is set.
KVL_API bool SetNumericAttr(IAttrs& attrs, const char16_t* name, std::int32_t value, bool hex);
// The same through SetAttrOf.
KVL_API bool SetNumericAttr(IAttrs& attrs, std::u16string_view name, std::int32_t value, bool hex);
// Record helpers: the texts become string ids of the run's book (-1 for
// null).
KVL_API void AddPlaceHolderRecord(Ref<IRun<CF_PlaceHolder>> run, std::int32_t objectFolderId,
                                  const char16_t* objectType);
KVL_API void AddRefPointRecord(Ref<IRun<CF_RefPoint>> run, std::int32_t objectFolderId, const char16_t* refType);
KVL_API void AddSpecialCharRecord(Ref<IRun<CF_SpecialChar>> run, const char16_t* name, const char16_t* data);

}  // namespace Export

namespace Import {

// What every import object offers: attributes with inheritance and the
// book's string pool.
class KVL_API ICommon : public virtual RefObject {
 public:
  ~ICommon() override;
  // The text of a string id; null for an id the pool does not hold.
  virtual const char16_t* String(std::int32_t id) = 0;
  // The node's effective value (its own, else its enclosing nodes'); null
  // when absent.
  virtual const char16_t* GetAttr(const char16_t* name) = 0;
  // False when absent or not a number ("0x" and hex digits, or decimal).
  virtual bool GetNumericAttr(const char16_t* name, std::int32_t& value) = 0;
  // The id of a text, found without adding it; -1 when the pool lacks it.
  virtual std::int32_t StringId(const char16_t* text) = 0;
  // GetAttr and GetNumericAttr by the name's id (StringId's), for callers
  // that read the same names many times: an id of -1 is a name the pool
  // lacks, visible nowhere.
  virtual const char16_t* GetAttrById(std::int32_t nameId);
  virtual bool GetNumericAttrById(std::int32_t nameId, std::int32_t& value);
  // GetAttrById of each of `ids`, into `values` (room for as many): one
  // call for the names a caller reads of every node.
  virtual void GetAttrsById(std::span<const std::int32_t> ids, const char16_t** values);
};

// Run kinds.
enum RunKind : std::int32_t {
  RunNone = 0,
  RunUnicodes = 1,
  RunMultibytes = 2,
  RunWideMultibytes = 3,
  RunSpecialChars = 4,
  RunRefPoints = 5,
  RunPlaceHolders = 6,
};

class KVL_API IRun : public virtual ICommon {
 public:
  ~IRun() override;
  // Writes the next item to the buffer (a char, a 16-bit unit, or a
  // CF_SpecialChar, CF_RefPoint or CF_PlaceHolder record) and returns its
  // size in bytes; 0 at the end or when the run has no content.
  virtual std::int32_t Get(void* out) = 0;
  // For a run of 16-bit units (RunUnicodes, RunWideMultibytes): its next
  // units, at most `room` of them, written to `out`; 0 at the end. Get and
  // GetUnits read on from where either stopped. -1 for a run of other
  // items.
  virtual std::int32_t GetUnits(char16_t* out, std::int32_t room) = 0;
  virtual std::int32_t Kind() = 0;
  // -1 when the run has none.
  virtual std::int32_t StyleRef() = 0;
};

// Children by index from 0; null past the last one.
class KVL_API IPara : public virtual ICommon {
 public:
  ~IPara() override;
  virtual Ref<IRun> OpenRun(std::int32_t index) = 0;
};

class KVL_API IStory : public virtual ICommon {
 public:
  ~IStory() override;
  virtual Ref<IPara> OpenPara(std::int32_t index) = 0;
};

class KVL_API IDoc : public virtual ICommon {
 public:
  ~IDoc() override;
  virtual Ref<IStory> OpenStory(std::int32_t index) = 0;
};

class KVL_API IBook : public virtual ICommon {
 public:
  ~IBook() override;
  virtual Ref<IDoc> OpenDoc(std::int32_t index) = 0;
  // Writes the project stored under the id to `out`, in blocks. A missing
  // project, damaged data or data that end before the compressed stream
  // does are raised.
  virtual void LoadQXP(std::int32_t id, DNOutStream* out) = 0;
};

// The container at a Windows path; null when it holds no book.
KVL_API Ref<IBook> OpenBookFile(const char* path);
KVL_API Ref<IBook> OpenBook(const kvl::OLEStorage& storage);

}  // namespace Import

}  // namespace DN_KVL
