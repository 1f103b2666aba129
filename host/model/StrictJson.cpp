#include "model/StrictJson.h"

#include <array>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "model/InputExcerpt.h"
#include "model/JsonReader.h"

namespace xthost::model {
namespace {

using Json = nlohmann::json;

// Whether `size` bytes at `a` and at `b` are the same: those of a short key
// compared as two pieces of a few bytes each, overlapping where they must.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, std::size_t size) {
  const auto same = [&]<typename Word>(Word) {
    Word x0, y0, x1, y1;
    std::memcpy(&x0, a, sizeof(Word));
    std::memcpy(&y0, b, sizeof(Word));
    std::memcpy(&x1, a + size - sizeof(Word), sizeof(Word));
    std::memcpy(&y1, b + size - sizeof(Word), sizeof(Word));
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  };
  if (size >= 8 && size <= 16) return same(std::uint64_t{});
  if (size >= 4 && size < 8) return same(std::uint32_t{});
  if (size >= 2 && size < 4) return same(std::uint16_t{});
  if (size == 1) return *a == *b;
  return size == 0 || std::memcmp(a, b, size) == 0;
}

// Builds the document from the reader's events, keeping the open containers
// on an explicit stack so deep input costs no recursion.
class Builder {
 public:
  Builder(std::string_view text, JsonError& error, std::string_view wideKey, std::vector<std::u16string>* wide,
          const ListReader* list)
      : text_(text), error_(error), wideKey_(wideKey), wide_(wide), list_(list) {}

  // ---- what the reader hands over (see JsonReader.h) ----
  bool Null() { return Add(nullptr) != nullptr; }
  bool Boolean(bool value) { return Add(value) != nullptr; }
  bool Integer(std::int64_t value) { return Add(value) != nullptr; }
  [[gnu::always_inline]] bool Unsigned(std::uint64_t value) {
    if (flat_ && flat_->TakeNumber(value)) return true;
    if (records_ && records_->TakeNumber(value)) return true;
    return Add(value) != nullptr;
  }
  bool Float(double value) { return Add(value) != nullptr; }
  bool String(std::string& value) {
    if (records_ && records_->TakeText(value)) return true;
    return Add(std::move(value)) != nullptr;
  }
  bool WantsWide() const {
    return wide_ && !open_.empty() && open_.back().container->is_object() && open_.back().key == wideKey_;
  }
  bool WideString(std::u16string& value) {
    wide_->push_back(std::move(value));
    return Add(Json::binary({}, wide_->size() - 1)) != nullptr;
  }
  bool StartObject() {
    if (records_ && records_->TakeStart()) return true;
    return Open(Json::object());
  }
  bool StartArray() {
    if (flat_) {
      if (flat_->TakeStart()) return true;
    } else if (!records_) {
      if (const FlatList* const flat = FlatHere()) return StartFlat(*flat);
      if (const RecordList* const records = RecordsHere()) return StartRecords(*records);
    }
    return Open(Json::array());
  }
  [[gnu::always_inline]] bool NumberPair(std::uint64_t first, std::uint64_t second) {
    if (flat_ && flat_->TakePair(first, second)) return true;
    return ListedPair(first, second);
  }
  [[gnu::noinline]] bool ListedPair(std::uint64_t first, std::uint64_t second) {
    return StartArray() && Unsigned(first) && Unsigned(second) && EndArray();
  }
  // A record of the list kept flat may come whole.
  bool WantsRecord() const { return records_ && !records_->inRecord; }
  bool Record(std::span<const JsonMember> members, std::uint64_t layout) {
    return records_->TakeWhole(members, layout);
  }
  bool EndObject() {
    if (records_ && records_->TakeEnd()) return true;
    return Close();
  }
  bool EndArray() {
    if (flat_ && flat_->TakeEnd()) {
      if (flat_->Ended()) {
        if (flat_->kind < lastFlat_.size()) lastFlat_[flat_->kind] = flat_->numbers->size();
        flat_.reset();
      }
      return true;
    }
    if (records_ && !records_->inRecord) {
      lastRecords_ = records_->records->size();
      records_.reset();
      return true;
    }
    return Close();
  }

  // A record's key (most keys of a project) is taken in line; any other
  // goes to the document.
  [[gnu::always_inline]] bool Key(std::string_view name) {
    if (records_ && records_->TakeKey(name)) return true;
    return DocumentKey(name);
  }

  [[gnu::noinline]] bool DocumentKey(std::string_view name) {
    if (records_) UnflattenRecords();
    Level& level = open_.back();
    if (level.container->contains(name)) {
      error_.message = Path() + ": the key " + QuotedExcerpt(name) + " is given twice";
      return false;
    }
    level.key.assign(name);
    return true;
  }

  bool Failed(std::size_t position, bool outOfRange) {
    error_.syntax = true;
    // The reader counts the byte it failed on; past the end it read nothing.
    if (position > text_.size()) {
      error_.message = "the text ends early, at " + LineAndColumn(text_, text_.size());
    } else {
      const std::size_t at = position == 0 ? 0 : position - 1;
      error_.message =
          std::string(outOfRange ? "a number out of range" : "a JSON syntax error") + " at " + LineAndColumn(text_, at);
    }
    return false;
  }

  Json Take() { return std::move(root_); }

 private:
  struct Level {
    Json* container;
    std::string key;  // objects: the key whose value comes next
  };

  // A list kept flat while it is read (see FlatList).
  struct Flat {
    Json* slot;  // the stand-in in the document
    std::size_t width;
    std::vector<std::uint64_t>* numbers;
    std::size_t kind;  // the list's index among those kept flat
    bool inMember = false;    // a member list of `width` numbers is open
    std::size_t inMemberNow = 0;  // the numbers of it so far
    bool ended = false;

    bool TakeNumber(std::uint64_t value) {
      if (width == 1 ? inMember : !inMember || inMemberNow == width) return false;
      numbers->push_back(value);
      inMemberNow += inMember ? 1 : 0;
      return true;
    }
    // A member list of two numbers as a whole.
    bool TakePair(std::uint64_t first, std::uint64_t second) {
      if (width != 2 || inMember) return false;
      numbers->insert(numbers->end(), {first, second});
      return true;
    }
    bool TakeStart() {
      if (width == 1 || inMember) return false;
      inMember = true;
      inMemberNow = 0;
      return true;
    }
    bool TakeEnd() {
      if (!inMember) return ended = true;
      if (inMemberNow != width) return false;
      inMember = false;
      return true;
    }
    bool Ended() const { return ended; }
  };

  // A list of records kept flat while it is read (see RecordList).
  struct Records {
    Json* slot;  // the stand-in in the document
    const RecordList* list;
    std::vector<FlatRecord>* records;
    bool inRecord = false;  // a record's object is open
    FlatRecord current{};
    std::size_t key = kNoKey;  // the key whose value comes next: its index, kMaxRecordKeys for the text key

    static constexpr std::size_t kNoKey = kMaxRecordKeys + 1;

    bool TakeStart() {
      if (inRecord) return false;
      inRecord = true;
      current.given = 0;
      current.textSize = 0;
      return true;
    }
    // The index of a record's key: kMaxRecordKeys for the text key, kNoKey
    // for any other.
    std::size_t IndexOf(std::string_view name) const {
      // Keys of a record differ, mostly in length or first letter; they
      // are short, compared a few bytes at a time in line.
      const auto same = [&name](std::string_view key) {
        return name.size() == key.size() && SameBytes(name.data(), key.data(), key.size());
      };
      if (same(list->textKey)) return kMaxRecordKeys;
      for (std::size_t k = 0; k < list->keys.size(); ++k) {
        if (same(list->keys[k])) return k;
      }
      return kNoKey;
    }
    bool TakeKey(std::string_view name) {
      if (!inRecord) return false;
      const std::size_t index = IndexOf(name);
      if (index == kNoKey || (current.given >> index & 1) != 0) return false;
      key = index;
      return true;
    }
    // A record's object as a whole, taken as TakeStart, TakeKey, TakeNumber
    // or TakeText and TakeEnd would take it member by member; false, taking
    // nothing, where one of them would not.
    bool TakeWhole(std::span<const JsonMember> members, std::uint64_t layout) {
      if (members.size() > kMaxRecordKeys + 1) return false;
      // Records laid out alike (a story's special runs of one kind) have
      // the keys and texts of the one before.
      if (layout == 0 || layout != whole.layout) {
        std::uint32_t given = 0;
        for (std::size_t m = 0; m < members.size(); ++m) {
          const std::size_t index = IndexOf(members[m].key);
          if (index == kNoKey || (given >> index & 1) != 0 || members[m].isText != (index == kMaxRecordKeys) ||
              (members[m].isText && members[m].text.size() > kMaxRecordText)) {
            whole.layout = 0;
            return false;
          }
          given |= std::uint32_t{1} << index;
          whole.indices[m] = index;
        }
        whole.given = given;
        whole.layout = layout;
      }
      FlatRecord& record = records->emplace_back();
      record.given = whole.given;
      for (std::size_t m = 0; m < members.size(); ++m) {
        if (members[m].isText) {
          record.SetText(members[m].text);
        } else {
          record.numbers[whole.indices[m]] = members[m].number;
        }
      }
      return true;
    }

    // What the keys of the record last taken whole were found to be, for
    // the records of its layout that follow.
    struct Whole {
      std::uint64_t layout = 0;  // 0: none
      std::array<std::size_t, kMaxRecordKeys + 1> indices{};
      std::uint32_t given = 0;
    };
    Whole whole{};

    bool TakeNumber(std::uint64_t value) {
      if (!inRecord || key >= kMaxRecordKeys) return false;
      current.numbers[key] = value;
      current.given |= std::uint32_t{1} << key;
      key = kNoKey;
      return true;
    }
    // A longer text than a record holds keeps the list in the document.
    bool TakeText(std::string& value) {
      if (!inRecord || key != kMaxRecordKeys || value.size() > kMaxRecordText) return false;
      current.SetText(value);
      current.given |= std::uint32_t{1} << key;
      key = kNoKey;
      return true;
    }
    bool TakeEnd() {
      if (!inRecord) return false;
      records->push_back(std::move(current));
      inRecord = false;
      return true;
    }
  };

  // The flat list the key of an array that starts here names, if any: in an
  // object of the handed-over list.
  const FlatList* FlatHere() const {
    if (!list_ || list_->flat.empty() || !list_->flatLists || !InListedObject()) return nullptr;
    for (const FlatList& flat : list_->flat) {
      if (flat.key == open_.back().key) return &flat;
    }
    return nullptr;
  }

  // Whether the innermost open container is an object of the handed-over
  // list: the root, the list, the object.
  bool InListedObject() const {
    return open_.size() == 3 && open_[0].container->is_object() && open_[0].key == list_->key &&
           open_[1].container->is_array() && open_[2].container->is_object();
  }

  // Likewise the list of records.
  const RecordList* RecordsHere() const {
    if (!list_ || list_->records.empty() || !list_->recordLists || !InListedObject()) return nullptr;
    for (const RecordList& records : list_->records) {
      if (records.key == open_.back().key) return &records;
    }
    return nullptr;
  }

  bool StartRecords(const RecordList& list) {
    std::vector<FlatRecord>& records = list_->recordLists->emplace_back();
    // Made as large as the last list of records at once: the objects of a
    // list are mostly alike (a project's stories), and a list grown a
    // record at a time moves its records over and over.
    records.reserve(lastRecords_);
    Json* const slot = Add(Json::binary({}, list_->recordLists->size() - 1));
    records_ = Records{slot, &list, &records};
    return true;
  }

  // The records read so far made a list of objects in the document, with
  // the open record and its pending key, when something else than a
  // record's keys and values comes.
  void UnflattenRecords() {
    Records records = std::move(*records_);
    records_.reset();
    Json list = Json::array();
    for (const FlatRecord& record : *records.records) list.push_back(RecordObject(*records.list, record));
    *records.slot = std::move(list);
    open_.push_back({records.slot, {}});
    if (records.inRecord) {
      records.slot->push_back(RecordObject(*records.list, records.current));
      std::string key;
      if (records.key == kMaxRecordKeys) {
        key = records.list->textKey;
      } else if (records.key < kMaxRecordKeys) {
        key = records.list->keys[records.key];
      }
      open_.push_back({&records.slot->back(), std::move(key)});
    }
    std::vector<FlatRecord>().swap(*records.records);
  }

  // What is kept flat made part of the document, before anything else is
  // added to it.
  void Unflatten() {
    if (flat_) UnflattenList();
    if (records_) UnflattenRecords();
  }

  bool StartFlat(const FlatList& list) {
    std::vector<std::uint64_t>& numbers = list_->flatLists->emplace_back();
    // Likewise as large as the last list of its key.
    const std::size_t kind = static_cast<std::size_t>(&list - list_->flat.data());
    if (kind < lastFlat_.size()) numbers.reserve(lastFlat_[kind]);
    Json* const slot = Add(Json::binary({}, list_->flatLists->size() - 1));
    flat_ = Flat{slot, list.width, &numbers, kind};
    return true;
  }

  // The flat list read so far made a list of values in the document, with
  // its open member list, when something else than its numbers comes.
  void UnflattenList() {
    Flat flat = *flat_;
    flat_.reset();
    const std::vector<std::uint64_t>& numbers = *flat.numbers;
    Json list = Json::array();
    const std::size_t inMember = flat.inMember ? flat.inMemberNow : 0;
    const std::size_t whole = numbers.size() - inMember;
    for (std::size_t i = 0; i < whole; i += flat.width) {
      if (flat.width == 1) {
        list.push_back(numbers[i]);
      } else {
        Json member = Json::array();
        for (std::size_t k = 0; k < flat.width; ++k) member.push_back(numbers[i + k]);
        list.push_back(std::move(member));
      }
    }
    *flat.slot = std::move(list);
    open_.push_back({flat.slot, {}});
    if (flat.inMember) {
      Json member = Json::array();
      for (std::size_t k = whole; k < numbers.size(); ++k) member.push_back(numbers[k]);
      flat.slot->push_back(std::move(member));
      open_.push_back({&flat.slot->back(), {}});
    }
    std::vector<std::uint64_t>().swap(*flat.numbers);
  }

  Json* Add(Json value) {
    Unflatten();
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Level& level = open_.back();
    if (level.container->is_array()) {
      level.container->push_back(std::move(value));
      return &level.container->back();
    }
    Json& slot = (*level.container)[level.key];
    slot = std::move(value);
    return &slot;
  }

  bool Open(Json container) {
    Unflatten();
    if (open_.size() >= kMaxJsonDepth) {
      error_.syntax = true;
      error_.message = "the JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    Json* const added = Add(std::move(container));
    open_.push_back({added, {}});
    return true;
  }

  bool Close() {
    Unflatten();
    // An object of the root's handed-over list: the root, the list, the object.
    if (list_ && InListedObject()) {
      Json& listed = *open_[1].container;
      list_->take(*open_[2].container, listed.size() - 1);
    }
    open_.pop_back();
    return true;
  }

  // The place of the innermost open container, written as project readers
  // name places ("project", "fonts[1]", "items[0].data").
  std::string Path() const {
    std::string path;
    for (std::size_t i = 0; i + 1 < open_.size(); ++i) {
      const Level& level = open_[i];
      if (level.container->is_array()) {
        path.append("[").append(std::to_string(level.container->size() - 1)).append("]");
      } else {
        path.append(path.empty() ? "" : ".").append(Excerpt(level.key));
      }
    }
    return path.empty() ? "project" : path;
  }

  std::string_view text_;
  JsonError& error_;
  std::string_view wideKey_;
  std::vector<std::u16string>* wide_;
  const ListReader* list_;
  std::optional<Flat> flat_;
  std::optional<Records> records_;
  // The sizes of the last lists kept flat, of each key, and of records.
  std::array<std::size_t, 4> lastFlat_{};
  std::size_t lastRecords_ = 0;
  Json root_;
  std::vector<Level> open_;
};

}  // namespace

void FlatRecord::SetText(std::string_view value) {
  // The few bytes of a short text in two moves of fixed size, overlapping
  // where it is shorter.
  const std::size_t size = value.size();
  const char* const from = value.data();
  char* const to = text.data();
  if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + size - 4, from + size - 4, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
  textSize = static_cast<std::uint8_t>(size);
}

nlohmann::json RecordObject(const RecordList& list, const FlatRecord& record) {
  Json object = Json::object();
  for (std::size_t k = 0; k < list.keys.size(); ++k) {
    if ((record.given >> k & 1) != 0) object[std::string(list.keys[k])] = record.numbers[k];
  }
  if ((record.given >> kMaxRecordKeys & 1) != 0) object[std::string(list.textKey)] = std::string(record.Text());
  return object;
}

std::optional<nlohmann::json> ParseStrictJson(std::string_view text, JsonError& error, std::string_view wideKey,
                                              std::vector<std::u16string>* wide) {
  return ParseStrictJson(text, error, wideKey, wide, ListReader{});
}

std::optional<nlohmann::json> ParseStrictJson(std::string_view text, JsonError& error, std::string_view wideKey,
                                              std::vector<std::u16string>* wide, const ListReader& list) {
  error = {};
  Builder builder(text, error, wideKey, wideKey.empty() ? nullptr : wide, list.take ? &list : nullptr);
  JsonReader<Builder> reader(text, builder);
  const bool read = reader.Read();
  // A NUL byte is refused wherever it stands, whatever else is wrong with
  // the text. The reader stops at the first: only a text it did not read
  // to the end whole is looked through for one, so that a sound text is
  // read but once.
  if (!read || !reader.ReadToEnd()) {
    if (const void* const nul = std::memchr(text.data(), '\0', text.size())) {
      error.syntax = true;
      error.message =
          "a NUL byte at " + LineAndColumn(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
      return std::nullopt;
    }
  }
  if (!read) return std::nullopt;
  return builder.Take();
}

}  // namespace xthost::model
