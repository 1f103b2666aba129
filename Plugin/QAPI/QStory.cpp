#include "QAPI/QStory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

#include "Filter/CodePage_DN.h"
#include "Mixer/StoryOps.h"
#include "QAPI/HostCall.h"
#include "QAPI/TextChangeCounter.h"
#include "XTension/DebugReport.h"
#include "xtapi/filespec.h"
#include "xtapi/host_state.h"

namespace {

// The words of whole 32-byte blocks, one to each of four lanes. Where the
// processor has a CRC-32C instruction each lane is such a checksum (one
// instruction a word), else each word is multiplied in and the lane mixed
// after it. The four lanes go side by side: none waits for another.
#if defined(__x86_64__)
[[gnu::target("sse4.2")]] void AddBlocksCrc(const unsigned char* bytes, std::size_t blocks, std::uint64_t* lanes) {
  std::uint64_t a = lanes[0];
  std::uint64_t b = lanes[1];
  std::uint64_t c = lanes[2];
  std::uint64_t d = lanes[3];
  for (; blocks > 0; --blocks, bytes += 32) {
    std::uint64_t words[4];
    std::memcpy(words, bytes, sizeof words);
    a = _mm_crc32_u64(a, words[0]);
    b = _mm_crc32_u64(b, words[1]);
    c = _mm_crc32_u64(c, words[2]);
    d = _mm_crc32_u64(d, words[3]);
  }
  lanes[0] = a;
  lanes[1] = b;
  lanes[2] = c;
  lanes[3] = d;
}
#endif

bool HasCrcInstruction() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("sse4.2");
#else
  return false;
#endif
}

// A digest of bytes: whole blocks go to the lanes above; the words and
// bytes after them and the length of each piece added, eight bytes at a
// time, to one state, each word multiplied in and the state mixed after it.
// The lanes are mixed into that state at the end: every bit of the input
// reaches every bit of the digest.
class Digest {
 public:
  void Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t blocks = size / 32;
    if (blocks > 0) {
      AddBlocks(bytes, blocks);
      bytes += blocks * 32;
      size -= blocks * 32;
    }
    for (; size >= 8; bytes += 8, size -= 8) Mix(state_, Word(bytes));
    std::uint64_t tail = size;
    for (std::size_t k = 0; k < size; ++k) tail = (tail << 8) | bytes[k];
    Mix(state_, tail ^ (std::uint64_t{size} << 56));
  }
  std::uint64_t Value() const {
    std::uint64_t h = state_;
    for (const std::uint64_t lane : lanes_) Mix(h, lane);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 33);
  }

 private:
  static std::uint64_t Word(const unsigned char* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  static void Mix(std::uint64_t& state, std::uint64_t word) {
    state ^= word * 0x9E3779B97F4A7C15ULL;
    state = ((state << 31) | (state >> 33)) * 0x87C37B91114253D5ULL;
  }
  void AddBlocks(const unsigned char* bytes, std::size_t blocks) {
#if defined(__x86_64__)
    if (crc_) {
      AddBlocksCrc(bytes, blocks, lanes_);
      return;
    }
#endif
    std::uint64_t a = lanes_[0];
    std::uint64_t b = lanes_[1];
    std::uint64_t c = lanes_[2];
    std::uint64_t d = lanes_[3];
    for (; blocks > 0; --blocks, bytes += 32) {
      Mix(a, Word(bytes));
      Mix(b, Word(bytes + 8));
      Mix(c, Word(bytes + 16));
      Mix(d, Word(bytes + 24));
    }
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
  }

  const bool crc_ = HasCrcInstruction();
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
  std::uint64_t lanes_[4] = {0x9E3779B9U, 0x7F4A7C15U, 0x85EBCA6BU, 0xC2B2AE35U};
};

std::int32_t TextMode() {
  std::int32_t mode = 0;
  qapi::HostCall<xtapi::xaqf::GetTextMode>(&mode);
  return mode;
}

}  // namespace

// ---- StoryInfo -------------------------------------------------------------

StoryInfo::StoryInfo(std::int32_t box) : box(box), stamp(TextChangeCounter::Value()) {
  Query(false);
  snapshotLength = length;
  snapshotFirstExtra = firstExtra;
  snapshotSecondExtra = secondExtra;
}

void StoryInfo::Refresh() { Query(true); }

void StoryInfo::Query(bool restoreMode) {
  const std::int32_t mode = TextMode();
  if (mode != 1) qapi::HostCall<xtapi::xaqf::SetTextMode>(1);
  story = 0;
  length = 0;
  firstExtra = 0;
  secondExtra = 0;
  stamp = TextChangeCounter::Value();
  if (box > 0) {
    DebugCheck(qapi::HostCall<xtapi::xtyg::GetStoryInfo>(box, &story, &length, &firstExtra, &secondExtra));
    // A length below 0 cannot be read from: the story reads as empty.
    length = std::max(length, 0);
  }
  if (restoreMode && mode != 1 && TextMode() != mode) qapi::HostCall<xtapi::xaqf::SetTextMode>(mode);
}

// ---- RunTable --------------------------------------------------------------

void RunTable::Fill(StoryInfo& info, bool styleRuns) {
  handle_.Allocate(0);
  entries_.reset();
  count_ = 0;
  // Without a box there is no story to ask about: the tables stay empty.
  if (info.box <= 0) return;
  info.RefreshIfStale();
  std::uint32_t count = 0;
  const xtapi::XTStatus status = styleRuns
                                     ? qapi::HostCall<xtapi::xtyg::GetStyleRuns>(info.story, handle_.Handle(), &count)
                                     : qapi::HostCall<xtapi::xtyg::GetTextRuns>(info.story, handle_.Handle(), &count);
  if (status != xtapi::kNoError) throw std::bad_alloc();
  // Never more entries than the handle holds.
  const auto held = static_cast<std::uint32_t>(std::max(handle_.HandleInfo(), 0) / sizeof(xtapi::XTRunEntry));
  const auto* const bytes = static_cast<const unsigned char*>(handle_.Data());
  if (!bytes) return;
  // The entries copied in one piece; then, in one pass, each length made at
  // least 0 and the last entry that holds characters found: the empty ones
  // after it are dropped.
  const std::uint32_t filled = std::min(count, held);
  // Every entry is written by the copy: none is cleared first.
  entries_ = std::make_unique_for_overwrite<xtapi::XTRunEntry[]>(filled);
  if (filled > 0) std::memcpy(entries_.get(), bytes, filled * sizeof(xtapi::XTRunEntry));
  std::uint32_t used = 0;
  bool empty = false;
  for (std::uint32_t i = 0; i < filled; ++i) {
    std::int32_t& length = entries_[i].length;
    if (length > 0) {
      used = i + 1;
    } else {
      length = 0;
      empty = true;
    }
  }
  count_ = used;
  if (!empty) return;
  for (std::uint32_t i = 0; i < count_; ++i) {
    if (entries_[i].length == 0) ReportInternalError("QHandle", 119);
  }
}

// ---- StoryText -------------------------------------------------------------

StoryText::StoryText(std::int32_t box, Load load) : StoryInfo(box) {
  tablesStamp_ = TextChangeCounter::Value();
  styleRuns_.Fill(*this, true);
  textRuns_.Fill(*this, false);
  if (load == Load::kRunsAndText) LoadText();
}

void StoryText::LoadText() const {
  const auto length = static_cast<std::size_t>(snapshotLength);
  loaded_ = true;
  textStamp_ = TextChangeCounter::Value();
  // One read of the whole text gives the characters, their low bytes made
  // from them when asked for; a story the host cannot read in one piece is
  // read a piece at a time for its low bytes alone.
  units_.reset(new char16_t[length + 1]);
  unitCount_ = length;
  unitsRead_ = length == 0 || qapi::HostCall<xtapi::xtyg::ReadText>(story, 0, snapshotLength, units_.get()) ==
                                  xtapi::kNoError;
  if (unitsRead_) return;
  units_.reset();
  unitCount_ = 0;
  text_.assign(length + 1, '\0');
  if (snapshotLength > 0) ReadStoryChars(story, 0, snapshotLength, text_.data());
}

const char* StoryText::Text() const {
  if (!loaded_) LoadText();
  if (text_.empty()) {
    text_.resize(unitCount_ + 1);
    std::transform(units_.get(), units_.get() + unitCount_, text_.begin(),
                   [](char16_t unit) { return static_cast<char>(unit & 0xFF); });
    text_[unitCount_] = '\0';
  }
  return text_.data();
}

std::string StoryText::LoadedBytes(std::int32_t from, std::int32_t end) const {
  if (!loaded_) LoadText();
  if (from < 0 || end <= from || end > snapshotLength) return {};
  if (!unitsRead_) return std::string(text_.data() + from, static_cast<std::size_t>(end - from));
  // Each character's low byte, taken as the string is made.
  return std::string(units_.get() + from, units_.get() + end);
}

std::u16string_view StoryText::WideText() {
  if (!loaded_) LoadText();
  if (unitsRead_ && textStamp_ == TextChangeCounter::Value() && length == snapshotLength) {
    return {units_.get(), unitCount_};
  }
  reread_ = ReadWideText(*this);
  return reread_;
}

const char16_t* StoryText::LoadedUnits(std::int32_t start, std::int32_t count) const {
  if (!unitsRead_ || textStamp_ != TextChangeCounter::Value() || start < 0 || count < 0 ||
      std::int64_t{start} + count > static_cast<std::int64_t>(unitCount_)) {
    return nullptr;
  }
  return units_.get() + start;
}

bool StoryText::ContentDigest(std::uint64_t& digest) const {
  const std::uint32_t now = TextChangeCounter::Value();
  if (!loaded_ || !unitsRead_ || textStamp_ != now || tablesStamp_ != now || stamp != now) return false;
  if (!digestMade_) {
    Digest made;
    const std::uint32_t head[] = {story, static_cast<std::uint32_t>(snapshotLength),
                                  static_cast<std::uint32_t>(unitCount_), styleRuns_.Count(), textRuns_.Count()};
    made.Add(head, sizeof head);
    made.Add(units_.get(), unitCount_ * sizeof(char16_t));
    static_assert(sizeof(xtapi::XTRunEntry) == 8);
    for (const RunTable* table : {&styleRuns_, &textRuns_}) {
      if (!table->Empty()) made.Add(table->Entries(), table->Count() * sizeof(xtapi::XTRunEntry));
    }
    digest_ = made.Value();
    digestMade_ = true;
  }
  digest = digest_;
  return true;
}

std::uint32_t StoryText::TextRef() {
  RefreshIfStale();
  const std::uint32_t now = TextChangeCounter::Value();
  if (textRef_ != 0 && textRefStamp_ == now && textRefStory_ == story) return textRef_;
  std::uint32_t text = 0;
  qapi::HostCall<xtapi::xtyg::GetTextRef>(story, &text);
  textRef_ = text;
  textRefStamp_ = now;
  textRefStory_ = story;
  return text;
}

void StoryText::RunInfo(std::uint32_t styleValue, xtapi::XTCharAttrRec* attributes, std::uint16_t* runValue) {
  RefreshIfStale();
  const std::uint32_t now = TextChangeCounter::Value();
  for (const KnownStyle& known : knownStyles_) {
    if (known.value == styleValue && known.stamp == now) {
      *attributes = known.attributes;
      *runValue = known.runValue;
      return;
    }
  }
  GetRunInfo(story, styleValue, attributes, runValue);
  std::erase_if(knownStyles_, [now](const KnownStyle& known) { return known.stamp != now; });
  if (knownStyles_.size() < kKnownStyles) knownStyles_.push_back({styleValue, now, *attributes, *runValue});
}

std::int32_t StoryText::AskRunFlags(std::uint32_t textRunValue) {
  RefreshIfStale();
  const std::uint32_t now = TextChangeCounter::Value();
  for (const KnownFlags& known : knownFlags_) {
    if (known.value == textRunValue && known.stamp == now) return known.flags;
  }
  xtapi::XTTextRunRec record{};
  std::uint16_t value = 0;
  const xtapi::XTStatus status =
      DebugCheck(qapi::HostCall<xtapi::xtyg::GetTextRunRecord>(story, textRunValue, &record, &value));
  std::int32_t flags = 0;
  std::memcpy(&flags, reinterpret_cast<const unsigned char*>(&record) + 28, sizeof flags);
  // Only an answer the host gave is kept: a refusal is asked (and reported)
  // again.
  if (status != xtapi::kNoError) return flags;
  std::erase_if(knownFlags_, [now](const KnownFlags& known) { return known.stamp != now; });
  if (knownFlags_.size() < kKnownStyles) knownFlags_.push_back({textRunValue, now, flags});
  return flags;
}

// ---- RunCursor -------------------------------------------------------------

StoryText::RunCursor& StoryText::RunCursor::Begin(StoryText& text) {
  style = {0, &text.StyleRuns(), 0, 0};
  this->text = {0, &text.TextRuns(), 0, 0};
  position = 0;
  length = text.snapshotLength;
  story = &text;
  withAttributes_ = true;
  if (!text.StyleRuns().Empty()) text.RunInfo(text.StyleRuns().Entry(0).value, &attributes, &runValue);
  return *this;
}

StoryText::RunCursor& StoryText::RunCursor::BeginRuns(StoryText& text) {
  style = {0, &text.StyleRuns(), 0, 0};
  this->text = {0, &text.TextRuns(), 0, 0};
  position = 0;
  length = text.snapshotLength;
  story = &text;
  withAttributes_ = false;
  return *this;
}

void StoryText::RunCursor::RunValueAt(xtapi::XTTextRunRec& record, std::uint16_t* value) {
  std::uint16_t v = runValue;
  if (story && text.table && text.index < text.table->Count()) {
    story->RefreshIfStale();
    DebugCheck(
        qapi::HostCall<xtapi::xtyg::GetTextRunRecord>(story->story, text.table->Entry(text.index).value, &record, &v));
  }
  if (value) *value = v;
}

StoryText::RunCursor& StoryText::RunCursor::TakeStyle(std::uint32_t styleValue) {
  story->RunInfo(styleValue, &attributes, &runValue);
  return *this;
}

// ---- RangeList -------------------------------------------------------------

void RangeList::Add(std::int32_t start, std::int32_t end) {
  if (start < end) {
    ranges_.push_back({start, end});
    total_ += end - start;
  }
  lastEnd_ = end;
}

void RangeList::Clear() { std::vector<Range>().swap(ranges_); }

void RangeList::DeleteText() {
  HostTextNotify(0);
  TextChangeCounter::Step();
  const StoryInfo before(box_);
  const std::int32_t oldLength = before.snapshotLength;
  if (oldLength < lastEnd_) ReportInternalError("QStory", 315);
  SetCurrentBox(box_);

  std::uint8_t live = 0;
  qapi::HostCall<xtapi::xtyg::GetStorySwitch>(before.story, xtapi::kLiveLayoutSwitch, &live);
  if (live) qapi::HostCall<xtapi::xtyg::SetStorySwitch>(before.story, xtapi::kLiveLayoutSwitch, 0);
  qapi::HostCall<xtapi::xtyg::SetSelection>(before.story, 0, 0, 0);

  // Deleting text leaves the box with the same story: it is not asked for
  // again at every range.
  const auto remove = [story = before.story](std::int32_t start, std::int32_t end) {
    DebugCheck(qapi::HostCall<xtapi::xtyg::DeleteText>(story, start, end));
  };
  if (!fromBack_) {
    std::int32_t shift = 0;
    for (std::size_t i = 0; i < ranges_.size();) {
      const std::int32_t start = ranges_[i].start;
      std::int32_t end = ranges_[i].end;
      for (++i; i < ranges_.size() && ranges_[i].start == end; ++i) end = ranges_[i].end;
      remove(start - shift, end - shift);
      shift += end - start;
    }
  } else {
    for (std::size_t i = ranges_.size(); i > 0;) {
      const std::int32_t end = ranges_[--i].end;
      std::int32_t start = ranges_[i].start;
      while (i > 0 && ranges_[i - 1].end == start) start = ranges_[--i].start;
      remove(start, end);
    }
  }

  HostTextNotify(0);
  TextChangeCounter::Step();
  qapi::HostCall<xtapi::xtyg::UpdateText>(0, 0, 0);
  if (live) qapi::HostCall<xtapi::xtyg::SetStorySwitch>(before.story, xtapi::kLiveLayoutSwitch, 1);

  const StoryInfo after(box_);
  if (after.snapshotLength != oldLength - total_) ReportInternalError("QStory", 411);
  Clear();
}

// ---- host services of the cursor -------------------------------------------

void GetRunInfo(std::uint32_t story, std::uint32_t styleValue, xtapi::XTCharAttrRec* attributes,
                std::uint16_t* runValue) {
  std::uint32_t text = 0;
  qapi::HostCall<xtapi::xtyg::GetTextRef>(story, &text);
  qapi::HostCall<xtapi::xtyg::GetRunAttributes>(text, styleValue, attributes, runValue);
}

xtapi::XTStatus ReadStoryChars(std::uint32_t story, std::int32_t start, std::int32_t count, char* destination) {
  if (count < 0 || count > std::numeric_limits<std::int32_t>::max() / 2) return xtapi::kParamError;
  // A whole story is read a piece at a time through one small handle, not
  // through a handle twice its length.
  constexpr std::int32_t kPiece = 1 << 15;
  HandleBuffer buffer;
  buffer.Allocate(2 * std::min(count, kPiece));
  auto* const characters = static_cast<char16_t*>(buffer.Data());
  xtapi::XTStatus status = xtapi::kNoError;
  std::int32_t done = 0;
  do {
    const std::int32_t piece = std::min(count - done, kPiece);
    status = qapi::HostCall<xtapi::xtyg::ReadText>(story, start + done, piece, characters);
    if (status != xtapi::kNoError || !characters) break;
    for (std::int32_t i = 0; i < piece; ++i) destination[done + i] = static_cast<char>(characters[i] & 0xFF);
    done += piece;
  } while (done < count);
  return status;
}

std::u16string ReadWideText(const StoryInfo& info) {
  std::u16string text(static_cast<std::size_t>(info.length), u'\0');
  if (info.length > 0 &&
      qapi::HostCall<xtapi::xtyg::ReadText>(info.story, 0, info.length, text.data()) != xtapi::kNoError) {
    text.clear();
  }
  return text;
}
