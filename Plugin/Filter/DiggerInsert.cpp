// The writing half of the position walker: a container run's text into the
// story at the walker's offset, with the run's attributes, and paragraph ids
// as the host's paragraph-id runs.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#include <cstdio>
#include <string>

#include "Filter/Attrib_DN.h"
#include "Filter/Digger2.h"
#include "Filter/SpecialChars.h"
#include "Mixer/HostSequences.h"
#include "Mixer/StoryOps.h"
#include "QAPI/HostCall.h"
#include "QAPI/TextChangeCounter.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoException.h"
#include "xtapi/text.h"

namespace {

// Units written in one host insertion at most.
constexpr std::size_t kChunkUnits = 1023;
// The largest item a read of a special-character run may give.
constexpr std::int32_t kSpecialReadLimit = 8192;
// Text units read from a run at a time.
constexpr std::int32_t kUnitBlock = 512;
constexpr std::uint16_t kNonBreakingBit = 0x0080;
constexpr std::uint16_t kMixedStyles = 0xFFFF;

// One item of the run; 0 at its end. An item larger than `limit` throws
// 1003, one of another size than `expected` is reported as 1004 and ends
// the run.
std::int32_t ReadItem(DN_KVL::Import::IRun& run, void* buffer, std::int32_t limit, std::int32_t expected) {
  const std::int32_t size = run.Get(buffer);
  if (size > limit) throw DurnoException(kErrStackCorrupt, "run item larger than its buffer");
  if (size == 0) return 0;
  if (size != expected) {
    ReportError(DurnoException(kErrKvl, "run item of an unexpected size"));
    return 0;
  }
  return size;
}

std::u16string Wide(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

}  // namespace

void Digger::SetNonBreaking(std::int32_t start, std::int32_t end, bool nonBreaking) const {
  if (start >= end) return;
  SelectAt(start, end);
  // The style attribute turns its bits off only where every character has
  // them, else on: a second turn settles a selection that was mixed.
  for (int turn = 0; turn < 2; ++turn) {
    xtapi::XTCharAttrRec attributes{};
    if (GetSelectionAttributes(story_, attributes) != xtapi::kNoError) return;
    const bool has = attributes.style != kMixedStyles && (attributes.style & kNonBreakingBit) != 0;
    const bool hasNot = attributes.style != kMixedStyles && (attributes.style & kNonBreakingBit) == 0;
    if ((nonBreaking && has) || (!nonBreaking && hasNot)) return;
    if (SetTextAttribute(story_, xtapi::kAttrStyle, kNonBreakingBit) != xtapi::kNoError) return;
  }
}

std::int32_t Digger::FlushChunk(std::u16string& chunk) {
  if (chunk.empty()) return 0;
  const std::int32_t at = currentRunOffset();
  const std::int32_t written = InsertTextAtCurrentRun(static_cast<std::int32_t>(chunk.size()), chunk.data(), false);
  if (!sample_) {
    // Text takes the look of the text before it: a non-breaking space there
    // must not make the translation non-breaking.
    SetNonBreaking(at, at + written, false);
  } else if (sample_->style != kMixedStyles && (sample_->style & kNonBreakingBit) != 0 && written > 0) {
    // The source run did not break: its letters keep that, but a space or a
    // hyphen the translation writes as such may break. It is made breaking
    // once the run's attributes are on: until then the run is of one format,
    // which the host reads whole.
    for (std::int32_t k = 0; k < written; ++k) {
      if (chunk[static_cast<std::size_t>(k)] == u' ' || chunk[static_cast<std::size_t>(k)] == u'-') {
        breaking_.push_back(at + k);
      }
    }
  }
  chunk.clear();
  return written;
}

void Digger::AppendUnits(std::u16string& chunk, const char16_t* units, std::size_t count) {
  // A full chunk goes in at once, as it would unit by unit.
  while (count > 0) {
    const std::size_t taken = std::min(count, kChunkUnits - chunk.size());
    chunk.append(units, taken);
    units += taken;
    count -= taken;
    if (chunk.size() == kChunkUnits) FlushChunk(chunk);
  }
}

bool Digger::InsertRun(Ref<DN_KVL::Import::IRun>& run, Attribs& attribs, bool /*lastInParagraph*/,
                       const xtapi::XTCharAttrRec* sample, const AttrNames* names) {
  if (!run) return true;
  // The sample holds while this run is written.
  sample_ = sample;
  struct SampleScope {
    const xtapi::XTCharAttrRec*& held;
    ~SampleScope() { held = nullptr; }
  } scope{sample_};
  // Where the source run did not break, the host wrote its spaces and
  // hyphens as non-breaking ones; elsewhere such a character is the host's
  // own Unicode character.
  const bool sourceNonBreaking =
      !sample || (sample->style != kMixedStyles && (sample->style & kNonBreakingBit) != 0);
  const std::int32_t kind = run->Kind();
  if (kind == DN_KVL::Import::RunMultibytes) {
    ReleaseMultibyteRun(run);
    return true;
  }
  if (kind == DN_KVL::Import::RunRefPoints || kind == DN_KVL::Import::RunPlaceHolders) return true;

  const std::int32_t start = currentRunOffset();
  // The walker's own buffer, kept from run to run: no allocation per run.
  std::u16string& chunk = chunk_;
  chunk.clear();
  breaking_.clear();
  chunk.reserve(kChunkUnits);
  // Where units of non-breaking entries went, to be marked once the run's
  // attributes are on.
  std::vector<std::pair<std::int32_t, std::int32_t>> nonBreaking;
  std::array<char16_t, kUnitBlock> units;

  switch (kind) {
    case DN_KVL::Import::RunUnicodes:
      for (std::int32_t got; (got = run->GetUnits(units.data(), kUnitBlock)) > 0;) {
        const auto count = static_cast<std::size_t>(got);
        for (std::size_t k = 0; k < count; ++k) {
          // Letters that stand for themselves go in a stretch at a time.
          const std::size_t plain = PlainValueUnits(units.data() + k, count - k);
          AppendUnits(chunk, units.data() + k, plain);
          k += plain;
          if (k == count) break;
          char16_t unit = units[k];
          // The host keeps Unicode: only a character that stands for one of
          // the host's own codes (a soft return, a discretionary hyphen) or
          // for a non-breaking space or hyphen becomes the host's code.
          const ControlCharEntry* entry = FindControlCharByValue(unit);
          if (entry && (entry->classWord & 1) == 0 && !IsHostOwnCode(entry->code)) entry = nullptr;
          if (entry && (entry->classWord & 1) != 0 && !sourceNonBreaking) entry = nullptr;
          if (entry) unit = entry->code;
          if (entry && (entry->classWord & 1) != 0) {
            // A non-breaking entry is a chunk of its own.
            FlushChunk(chunk);
            const std::int32_t at = currentRunOffset();
            InsertTextAtCurrentRun(1, &unit, false);
            nonBreaking.emplace_back(at, at + 1);
            continue;
          }
          chunk.push_back(unit);
          if (chunk.size() == kChunkUnits) FlushChunk(chunk);
        }
      }
      break;
    case DN_KVL::Import::RunWideMultibytes:
      for (std::int32_t got; (got = run->GetUnits(units.data(), kUnitBlock)) > 0;) {
        AppendUnits(chunk, units.data(), static_cast<std::size_t>(got));
      }
      break;
    case DN_KVL::Import::RunSpecialChars: {
      // Filled by each read before it is looked at.
      alignas(8) std::array<unsigned char, kSpecialReadLimit> item;
      while (ReadItem(*run, item.data(), kSpecialReadLimit, sizeof(DN_KVL::CF_SpecialChar)) != 0) {
        DN_KVL::CF_SpecialChar record;
        std::memcpy(&record, item.data(), sizeof record);
        const char16_t* const name = record.m_NameRef >= 0 ? run->String(record.m_NameRef) : nullptr;
        const char16_t* const value = record.m_DataRef >= 0 ? run->String(record.m_DataRef) : nullptr;
        const SpecialCharEntry* const row = name ? MatchSpecialCharText(name, value) : nullptr;
        if (!row) continue;
        if (row->kind == 0) {
          chunk.push_back(static_cast<char16_t>(HostCodeOf(row->code)));
          if (chunk.size() == kChunkUnits) FlushChunk(chunk);
          continue;
        }
        FlushChunk(chunk);
        InsertSpecialAtCurrentRun(row->code, 0);
      }
      break;
    }
    default:
      return true;
  }
  FlushChunk(chunk);

  const std::int32_t end = currentRunOffset();
  if (end > start) {
    // Text of one run went in with one format (the sample's, or the
    // text's before it) throughout; special characters may take another.
    if (sample && names && kind != DN_KVL::Import::RunSpecialChars) {
      attribs.ApplyOver(*sample, *run, *names, {story_, start, end});
    } else {
      SelectAt(start, end);
      attribs.Apply(*run, names, kind != DN_KVL::Import::RunSpecialChars);
    }
    for (const auto& [from, to] : nonBreaking) SetNonBreaking(from, to, true);
    for (const std::int32_t at : breaking_) SetNonBreaking(at, at + 1, false);
    HostTextNotify(0);
    TextChangeCounter::Bump(0);
  }
  return true;
}

std::int32_t Digger::InsertHidden(std::int32_t id) {
  SetCurrentBox(box_);
  char text[16];
  std::snprintf(text, sizeof text, "%8d", static_cast<int>(id));
  return InsertOpcodeAtCurrentRun(xtapi::kParagraphIdOpcode, Wide(text));
}
