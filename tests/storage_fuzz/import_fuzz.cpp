// The whole import under hostile input: the input is a container file,
// opened through the import interface and walked as an import engine walks
// it. Every document, story, paragraph and run is opened, its attributes
// asked for, every item of every run read with the texts its records name,
// and both stored projects copied out. A step may only fail with a
// kvl::FilterException; the interface's promises are checked on the way,
// and a broken one aborts like any other finding.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "kvl/dn_kvl.h"
#include "kvl/filter_exception.h"
#include "storage_fuzz.h"

namespace storage_fuzz {

namespace {

using namespace DN_KVL::Import;

// Bounds on the work one input may cause, over the whole walk: a damaged
// count or a deflated field may promise far more than a file of this size
// should cost.
constexpr int kMaxNodes = 2048;
constexpr int kMaxItems = 1 << 20;
constexpr std::int32_t kMaxChildren = 256;
// Pool ids whose texts are also asked for as attribute names, so that
// stored names reach the look-up.
constexpr std::int32_t kPooledNames = 8;

const char16_t* const kNames[] = {u"source_data_type", u"release_number", u"maxuniqID", u"source_platform",
                                  u"language",         u"story_id",       u"codepage",  u"bold",
                                  u"font_name",        u""};
const char16_t* const kNumericNames[] = {u"maxuniqID", u"release_number", u"story_id", u"codepage"};

void Require(bool held, const char* promise) {
  if (held) return;
  std::fprintf(stderr, "import fuzz: broken promise: %s\n", promise);
  std::abort();
}

// The size Get must report for an item of each run kind.
std::int32_t ItemSize(std::int32_t kind) {
  switch (kind) {
    case RunMultibytes: return 1;
    case RunUnicodes:
    case RunWideMultibytes: return 2;
    case RunSpecialChars: return sizeof(kvl::CF_SpecialChar);
    case RunRefPoints: return sizeof(kvl::CF_RefPoint);
    case RunPlaceHolders: return sizeof(kvl::CF_PlaceHolder);
    default: return 0;
  }
}

// Keeps nothing, but touches both ends of every block so that the sanitizer
// sees a block that is not all there.
class Discard final : public DN_KVL::DNOutStream {
 public:
  void Write(const void* buffer, std::uint32_t count) override {
    if (count == 0) return;
    const auto* bytes = static_cast<const volatile unsigned char*>(buffer);
    m_touched = m_touched + bytes[0] + bytes[count - 1];
  }

 private:
  volatile unsigned m_touched = 0;
};

class Walker {
 public:
  void Book(IBook& book) {
    Require(book.GetAttr(nullptr) == nullptr && book.String(-1) == nullptr && book.StringId(nullptr) == -1,
            "null name, id -1 and null text have no answer");
    Attempt([&] {
      Attributes(book);
      for (std::int32_t id = 0; id < kPooledNames; ++id) {
        if (const char16_t* name = Text(book, id)) Length(book.GetAttr(name));
      }
    });
    Children(book, &IBook::OpenDoc, [&](IDoc& doc) {
      Children(doc, &IDoc::OpenStory, [&](IStory& story) {
        Children(story, &IStory::OpenPara, [&](IPara& para) {
          Children(para, &IPara::OpenRun, [&](IRun& run) { Items(run); });
        });
      });
    });
    for (const std::int32_t id : {1, 2}) {
      Attempt([&] {
        Discard sink;
        book.LoadQXP(id, &sink);
      });
    }
  }

 private:
  template <typename Step>
  static void Attempt(Step&& step) {
    try {
      step();
    } catch (const kvl::FilterException&) {
    }
  }

  static std::size_t Length(const char16_t* text) {
    return text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
  }

  // The text of a pool id; the pool finds the id again from the text.
  static const char16_t* Text(ICommon& node, std::int32_t id) {
    const char16_t* text = node.String(id);
    if (text != nullptr) Require(node.StringId(text) == id, "a pooled text gives back its id");
    return text;
  }

  static void Attributes(ICommon& node) {
    for (const char16_t* name : kNames) Length(node.GetAttr(name));
    for (const char16_t* name : kNumericNames) {
      std::int32_t value = 0;
      if (node.GetNumericAttr(name, value)) Require(node.GetAttr(name) != nullptr, "a numeric value has a text");
    }
  }

  // Children from index 0 until the first absent one. A child that cannot
  // be opened ends the level; one that fails inside leaves its siblings to
  // be walked.
  template <typename Parent, typename Child, typename Walk>
  void Children(Parent& parent, Ref<Child> (Parent::*open)(std::int32_t), Walk&& walk) {
    for (std::int32_t index = 0; index < kMaxChildren && m_nodes < kMaxNodes; ++index) {
      Ref<Child> child;
      try {
        child = (parent.*open)(index);
      } catch (const kvl::FilterException&) {
        return;
      }
      if (!child) return;
      ++m_nodes;
      Attempt([&] {
        Attributes(*child);
        walk(*child);
      });
    }
  }

  void Items(IRun& run) {
    const std::int32_t kind = run.Kind();
    Require(kind >= RunNone && kind <= RunPlaceHolders, "a run is of a known kind");
    run.StyleRef();
    alignas(8) unsigned char item[32];
    for (std::int32_t size = 0; m_items < kMaxItems && (size = run.Get(item)) != 0; ++m_items) {
      Require(size == ItemSize(kind), "an item has its kind's size");
      switch (kind) {
        case RunSpecialChars: {
          kvl::CF_SpecialChar record;
          std::memcpy(&record, item, sizeof record);
          Text(run, record.m_NameRef);
          Text(run, record.m_DataRef);
          break;
        }
        case RunRefPoints: {
          kvl::CF_RefPoint record;
          std::memcpy(&record, item, sizeof record);
          Text(run, record.m_ObjectTypeRef);
          Text(run, record.m_RefTypeRef);
          break;
        }
        case RunPlaceHolders: {
          kvl::CF_PlaceHolder record;
          std::memcpy(&record, item, sizeof record);
          Text(run, record.m_ObjectTypeRef);
          break;
        }
        default: break;
      }
    }
  }

  int m_nodes = 0;
  int m_items = 0;
};

}  // namespace

void FuzzImport(const std::uint8_t* data, std::size_t size) {
  WriteInputFile(data, size);
  Ref<IBook> book;
  try {
    book = OpenBookFile(InputPath().c_str());
  } catch (const kvl::FilterException&) {
    return;
  }
  if (book) Walker().Book(*book);
}

}  // namespace storage_fuzz
