// A sequence kept in one container with a gap at the place of the last
// edit, so that edits which move along the sequence (an import writing a
// story front to back) cost what the place moved plus what they change,
// not the length of the sequence. With `kShifted` the values are positions:
// those after the gap are kept without the pending `Shift`, so that text
// inserted or deleted before them moves them all at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace xthost::model {

template <typename Container, bool kShifted = false>
class GapBuffer {
 public:
  using Value = typename Container::value_type;

  GapBuffer() = default;
  explicit GapBuffer(Container values) : data_(std::move(values)), start_(data_.size()) {}

  std::size_t size() const { return data_.size() - gap_; }
  bool empty() const { return size() == 0; }

  Value operator[](std::size_t index) const {
    if (index < start_) return data_[index];
    if constexpr (kShifted) {
      return static_cast<Value>(data_[index + gap_] + shift_);
    } else {
      return data_[index + gap_];
    }
  }
  // Copies the `count` values from `index` (inside the sequence) to `out`,
  // at most two stretches on either side of the gap, without moving it.
  void CopyOut(std::size_t index, std::size_t count, Value* out) const requires(!kShifted) {
    const std::size_t before = index < start_ ? std::min(count, start_ - index) : 0;
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(index), before, out);
    const std::size_t after = index + before + gap_;
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(after), count - before, out + before);
  }
  // Written where it stands, on either side of the gap: only edits that
  // insert or erase move the gap.
  void Set(std::size_t index, Value value) {
    if (index < start_) {
      data_[index] = value;
    } else if constexpr (kShifted) {
      data_[index + gap_] = static_cast<Value>(value - shift_);
    } else {
      data_[index + gap_] = value;
    }
  }

  // Adds `delta` to every value from `index` on.
  void Shift(std::size_t index, Value delta) requires kShifted {
    MoveGap(index);
    shift_ += delta;
  }

  void Insert(std::size_t index, std::size_t count, const Value& value) {
    Reserve(index, count);
    std::fill_n(data_.begin() + static_cast<std::ptrdiff_t>(start_), count, value);
    start_ += count;
    gap_ -= count;
  }
  template <typename Iterator>
  void Insert(std::size_t index, Iterator first, Iterator last) {
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    Reserve(index, count);
    std::copy(first, last, data_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ += count;
    gap_ -= count;
  }
  void Erase(std::size_t index, std::size_t count) {
    if (count == 0) return;
    MoveGap(index);
    gap_ += count;
  }

  // The values as one container (the gap moved to the end and cut off).
  // A gap of half the values or more is given back: the values are written
  // into a container of their own size, which costs about what moving them
  // behind the gap would when few stand before it (a story written anew
  // beside its old text has the room it grew by freed once the old text
  // went, for the next story to grow into).
  const Container& View() const {
    if (gap_ > 0 && gap_ >= size() / 2 && start_ <= size() - start_) {
      Container own;
      own.reserve(size());
      own.insert(own.end(), data_.cbegin(), data_.cbegin() + static_cast<std::ptrdiff_t>(start_));
      own.insert(own.end(), data_.cbegin() + static_cast<std::ptrdiff_t>(start_ + gap_), data_.cend());
      if constexpr (kShifted) {
        for (std::size_t k = start_; k < own.size(); ++k) own[k] = static_cast<Value>(own[k] + shift_);
      }
      data_ = std::move(own);
      start_ = data_.size();
      gap_ = 0;
      shift_ = Value{};
      return data_;
    }
    MoveGap(size());
    data_.resize(start_);
    gap_ = 0;
    shift_ = Value{};
    return data_;
  }

  bool operator==(const GapBuffer& other) const {
    if (size() != other.size()) return false;
    for (std::size_t k = 0; k < size(); ++k) {
      if (!((*this)[k] == other[k])) return false;
    }
    return true;
  }

 private:
  // Moves the gap to begin before the value `index`. Most edits find it
  // there already, which costs them no call.
  void MoveGap(std::size_t index) const {
    if (index != start_) Relocate(index);
  }
  [[gnu::noinline]] void Relocate(std::size_t index) const {
    if constexpr (kShifted) {
      // Positions move a few at a time: each is moved and has the pending
      // shift left out or taken in as it goes, in one pass.
      if (index < start_) {
        // Values [index, start_) go behind the gap, from the last.
        for (std::size_t k = start_; k-- > index;) data_[k + gap_] = static_cast<Value>(data_[k] - shift_);
      } else {
        for (std::size_t k = start_; k < index; ++k) data_[k] = static_cast<Value>(data_[k + gap_] + shift_);
      }
    } else {
      const auto at = [this](std::size_t k) { return data_.begin() + static_cast<std::ptrdiff_t>(k); };
      if (index < start_) {
        // Values [index, start_) go behind the gap.
        std::move_backward(at(index), at(start_), at(start_ + gap_));
      } else {
        std::move(at(start_ + gap_), at(index + gap_), at(start_));
      }
    }
    start_ = index;
  }
  // Moves the gap to `index` and makes it hold at least `count` values.
  // A buffer that must grow is written anew in one pass, the gap already at
  // `index`: moving the gap first, then growing in place (a copy of the
  // whole and a fill of the new room) and moving the tail behind the larger
  // gap would write a large story three or four times, on fresh memory. It
  // at least doubles, so that a story written anew beside its old text (an
  // import) grows once, not twice.
  void Reserve(std::size_t index, std::size_t count) {
    if (gap_ >= count) {
      MoveGap(index);
      return;
    }
    const std::size_t gap = gap_ + std::max(count - gap_, data_.size() + 16);
    const auto at = [this](std::size_t k) { return data_.cbegin() + static_cast<std::ptrdiff_t>(k); };
    Container grown;
    grown.reserve(size() + gap);
    if (index <= start_) {
      grown.insert(grown.end(), at(0), at(index));
      grown.resize(index + gap);
      grown.insert(grown.end(), at(index), at(start_));
      // Values kept after the gap leave the pending shift out.
      if constexpr (kShifted) {
        for (std::size_t k = index + gap; k < grown.size(); ++k) grown[k] -= shift_;
      }
      grown.insert(grown.end(), at(start_ + gap_), data_.cend());
    } else {
      grown.insert(grown.end(), at(0), at(start_));
      grown.insert(grown.end(), at(start_ + gap_), at(index + gap_));
      if constexpr (kShifted) {
        for (std::size_t k = start_; k < index; ++k) grown[k] += shift_;
      }
      grown.resize(index + gap);
      grown.insert(grown.end(), at(index + gap_), data_.cend());
    }
    data_ = std::move(grown);
    start_ = index;
    gap_ = gap;
  }

  mutable Container data_;
  mutable std::size_t start_ = 0;  // where the gap begins
  mutable std::size_t gap_ = 0;
  mutable Value shift_{};  // added to the values after the gap
};

// A covering list of runs (each with a `length`) with the position where
// each ends, both kept across edits: a run is found by position in
// logarithmic time, and a run that grows or shrinks moves the runs after it
// at once.
template <typename Run>
class RunList {
 public:
  RunList() = default;
  explicit RunList(std::vector<Run> runs) {
    std::vector<std::int32_t> ends;
    ends.reserve(runs.size());
    std::int32_t end = 0;
    for (const Run& run : runs) ends.push_back(end += run.length);
    runs_ = GapBuffer<std::vector<Run>>(std::move(runs));
    ends_ = GapBuffer<std::vector<std::int32_t>, true>(std::move(ends));
  }

  std::size_t size() const { return runs_.size(); }
  bool empty() const { return runs_.empty(); }
  Run operator[](std::size_t index) const { return runs_[index]; }
  std::int32_t End(std::size_t index) const { return ends_[index]; }
  std::int32_t Start(std::size_t index) const { return index == 0 ? 0 : ends_[index - 1]; }
  // The first run that ends after `position` (size() when none does). The
  // host's callers step through a story, often with two cursors (where text
  // is written and where it is read), so the runs found last at two places
  // are looked at first, then a few runs on either side of the last one,
  // before the rest is halved.
  std::size_t IndexAt(std::int32_t position) const {
    const std::size_t count = size();
    const auto holds = [&](std::size_t index) {
      return index < count && ends_[index] > position && (index == 0 || ends_[index - 1] <= position);
    };
    if (holds(near_[0])) return near_[0];
    if (holds(near_[1])) {
      std::swap(near_[0], near_[1]);
      return near_[0];
    }
    std::size_t low = 0;
    std::size_t high = count;
    if (near_[0] < count) {
      // The runs 1, 2, 4 and 8 on from the last place, or steps of that
      // many back, narrow the range.
      constexpr std::size_t kFarthestStep = 8;
      if (ends_[near_[0]] <= position) {
        low = near_[0] + 1;
        for (std::size_t step = 1; step <= kFarthestStep && near_[0] + step < count; step *= 2) {
          const std::size_t probe = near_[0] + step;
          if (ends_[probe] > position) {
            high = probe;
            break;
          }
          low = probe + 1;
        }
      } else {
        high = near_[0];
        for (std::size_t step = 1; step <= kFarthestStep && step <= high; step *= 2) {
          const std::size_t probe = high - step;
          if (ends_[probe] <= position) {
            low = probe + 1;
            break;
          }
          high = probe;
        }
      }
    }
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (ends_[middle] <= position) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    near_[1] = near_[0];
    near_[0] = low;
    return low;
  }

  // Has the next IndexAt() look at run `index` first: where an edit that
  // just wrote it knows the next one lands.
  void Expect(std::size_t index) const {
    near_[1] = near_[0];
    near_[0] = index;
  }

  // Run `index` gets `delta` more characters; the runs after it move.
  void Grow(std::size_t index, std::int32_t delta) {
    Run run = runs_[index];
    run.length += delta;
    runs_.Set(index, run);
    ends_.Shift(index, delta);
  }
  // Replaces run `index` by one of the same length.
  void Set(std::size_t index, const Run& run) { runs_.Set(index, run); }
  // Inserts runs before run `index`; the runs after them move.
  void Insert(std::size_t index, const std::vector<Run>& runs) { InsertRuns(index, std::span<const Run>(runs)); }
  void InsertRuns(std::size_t index, std::span<const Run> runs) {
    // A few runs, as an edit inserts them, need no list of their ends.
    constexpr std::size_t kFew = 8;
    std::array<std::int32_t, kFew> few;
    std::vector<std::int32_t> many;
    std::int32_t* ends = few.data();
    if (runs.size() > kFew) {
      many.resize(runs.size());
      ends = many.data();
    }
    const std::int32_t start = Start(index);
    std::int32_t end = start;
    for (std::size_t k = 0; k < runs.size(); ++k) ends[k] = end += runs[k].length;
    ends_.Shift(index, end - start);
    ends_.Insert(index, ends, ends + runs.size());
    runs_.Insert(index, runs.begin(), runs.end());
  }
  // Removes `count` runs from `index` on; the runs after them move back.
  void Erase(std::size_t index, std::size_t count) {
    if (count == 0) return;
    const std::int32_t removed = End(index + count - 1) - Start(index);
    ends_.Erase(index, count);
    ends_.Shift(index, -removed);
    runs_.Erase(index, count);
  }

  const std::vector<Run>& View() const { return runs_.View(); }
  bool operator==(const RunList& other) const { return runs_ == other.runs_; }

 private:
  GapBuffer<std::vector<Run>> runs_;
  GapBuffer<std::vector<std::int32_t>, true> ends_;
  // Where IndexAt() found runs last, the latest first: only places to look
  // first, right or not after any edit.
  mutable std::size_t near_[2] = {0, 0};
};

}  // namespace xthost::model
