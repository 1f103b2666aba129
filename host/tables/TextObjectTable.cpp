// Text table, the entries of object and attribute work: the opcode and the
// anchored item at a position, character classes and steps, text-run
// boundaries, page-number and opcode insertions, text objects, character
// attributes on the selection and their reading, and the host's fixed-point
// product.
#include <algorithm>
#include <limits>
#include <optional>

#include "model/CharAttributes.h"
#include "tables/BuiltinTables.h"
#include "tables/MasterDerivation.h"
#include "tables/TableSupport.h"
#include "tables/TextAccess.h"
#include "xtapi/text.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// The text run that holds `position` and where it begins; false past the
// end (or before the beginning).
bool RunAt(const model::Story& story, std::int32_t position, model::TextRun& run, std::int32_t* runStart = nullptr) {
  // Negative positions are refused before the lookup. An index at or past the run count means the
  // position lies past the end.
  if (position < 0) return false;
  const std::size_t index = story.TextRunAt(position, runStart);
  if (index >= story.TextRunCount()) return false;
  run = story.TextRunByIndex(index);
  return true;
}

// Drops the text bit, so the journal shows one number for a story and for its text reference.
std::string Ref(std::uint32_t ref) { return std::to_string(ref & ~kTextRefBit); }

// The format text inserted at `position` takes: that of the character before
// it (of the first run at the beginning).
std::uint16_t InsertionFormat(const model::Story& story, std::int32_t position) {
  // A story without style runs answers format 0.
  if (!story.HasStyleRuns()) return 0;
  return position == 0 ? story.FirstStyleValue() : story.StyleValueAt(position - 1);
}

XTStatus GetRunOpcode(std::uint32_t story, std::int32_t position, std::uint32_t text, std::uint32_t* opcode) {
  const auto at = ResolveStory(story);
  // The text argument must be this same story's text reference, the story number with kTextRefBit
  // set.
  if (!at || !opcode || text != (story | kTextRefBit)) return xtapi::kParamError;
  *opcode = 0;
  model::TextRun run;
  const bool found = RunAt(at->story, position, run);
  // The call text is built only while the journal records, so per-character calls cost no string
  // work otherwise.
  const std::string call = JournalOn(at->host) ? Ref(story) + " " + std::to_string(position) : std::string();
  if (!found) return Journalled(at->host, "run-opcode", call, xtapi::kParamError);
  // An object run with an anchored item but no opcode reports 1. Runs that are not objects report
  // 0.
  if (run.flags == model::kRunObject) *opcode = run.item != 0 && run.opcode == 0 ? 1 : run.opcode;
  if (!JournalOn(at->host)) return xtapi::kNoError;
  return Journalled(at->host, "run-opcode", call + " -> " + Hex(*opcode), xtapi::kNoError);
}

// Answers 0 on any failure. Box 0 skips the box check; a nonzero box must be a text box showing
// this story, or the answer is 0.
std::int32_t AnchoredItemAt(std::uint32_t text, std::int32_t position, std::int32_t box) {
  const auto at = ResolveText(text);
  if (!at) return 0;
  std::int32_t item = 0;
  const model::Item* const shower = box != 0 ? at->open.project.FindItem(box) : nullptr;
  const bool shows = box == 0 || (shower && shower->IsTextBox() && shower->story == at->id);
  model::TextRun run;
  if (shows && RunAt(at->story, position, run) && run.flags == model::kRunObject) item = run.item;
  if (JournalOn(at->host)) {
    at->host.GetJournal().Add("anchored-item-at", Ref(text) + " " + std::to_string(position) +
                                                      " box=" + std::to_string(box) + " -> " + std::to_string(item));
  }
  return item;
}

std::int32_t CharClassOf(const model::Story& story, std::int32_t position) {
  model::TextRun run;
  RunAt(story, position, run);
  // Object runs without an item are classed by their characters like text; every other object run
  // is an object. The result of RunAt is not checked here because GetCharClass has already checked
  // the position.
  if (run.flags != model::kRunText && !(run.flags == model::kRunObject && run.item == 0)) {
    return xtapi::kCharClassObject;
  }
  const char16_t c = story.CharAt(position);
  // Codes 13, 11 and 12 count as breaks before the other tests; the tab and no-break space count
  // as spaces before the control test.
  if (c == 13 || c == 11 || c == 12) return xtapi::kCharClassBreak;
  if (c == u' ' || c == u'\t' || c == 0xA0 || (c >= 0x2000 && c <= 0x200B)) return xtapi::kCharClassSpace;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return xtapi::kCharClassControl;
  return xtapi::kCharClassOrdinary;
}

XTStatus GetCharClass(std::uint32_t text, std::int32_t position, std::int32_t* charClass) {
  const auto at = ResolveText(text);
  if (!at || !charClass) return xtapi::kParamError;
  const std::string call = JournalOn(at->host) ? Ref(text) + " " + std::to_string(position) : std::string();
  // Only positions inside [0, length) have a class.
  if (position < 0 || position >= at->story.Length())
    return Journalled(at->host, "char-class", call, xtapi::kParamError);
  *charClass = CharClassOf(at->story, position);
  return Journalled(at->host, "char-class", call + " -> " + std::to_string(*charClass), xtapi::kNoError);
}

XTStatus NextCharPosition(std::uint32_t text, std::int32_t position, std::int32_t* next) {
  const auto at = ResolveText(text);
  if (!at || !next) return xtapi::kParamError;
  const std::int32_t length = at->story.Length();
  const std::string call = JournalOn(at->host) ? Ref(text) + " " + std::to_string(position) : std::string();
  // A position equal to the length is allowed and answers the length itself.
  if (position < 0 || position > length) return Journalled(at->host, "next-char", call, xtapi::kParamError);
  const auto unit = [&](std::int32_t k) { return at->story.CharAt(k); };
  *next = position;
  if (position < length) {
    // A high surrogate followed by a low one steps two units; a lone surrogate steps one. With
    // units D83D DE00 at 4, next is 6.
    const bool pair = position + 1 < length && unit(position) >= 0xD800 && unit(position) <= 0xDBFF &&
                      unit(position + 1) >= 0xDC00 && unit(position + 1) <= 0xDFFF;
    *next = position + (pair ? 2 : 1);
  }
  return Journalled(at->host, "next-char", call + " -> " + std::to_string(*next), xtapi::kNoError);
}

XTStatus NextTextBoundary(std::uint32_t story, std::int32_t position, std::int32_t direction, std::int32_t kind,
                          std::int32_t* boundary) {
  const auto at = ResolveStory(story);
  if (!at || !boundary) return xtapi::kParamError;
  const std::string call = JournalOn(at->host)
                               ? Ref(story) + " " + std::to_string(position) +
                                     " direction=" + std::to_string(direction) + " kind=" + std::to_string(kind)
                               : std::string();
  // Only a forward search for text-run boundaries is served; every other direction or kind gets
  // kParamError.
  if (position < 0 || position > at->story.Length() || direction != xtapi::kSearchForward ||
      kind != xtapi::kTextRunBoundary) {
    return Journalled(at->host, "text-boundary", call, xtapi::kParamError);
  }
  std::int32_t runStart = 0;
  model::TextRun run;
  *boundary = RunAt(at->story, position, run, &runStart) ? runStart + run.length : at->story.Length();
  if (!JournalOn(at->host)) return xtapi::kNoError;
  return Journalled(at->host, "text-boundary", call + " -> " + std::to_string(*boundary), xtapi::kNoError);
}

// Inserts a run of its own at the position, with the attributes waiting on
// that insertion point.
XTStatus InsertOwnRun(StoryAt& at, const char* kind, const std::string& call, std::int32_t position,
                      const std::u16string& text, const model::TextRun& run) {
  // The fault is checked before anything changes. MasterEdit is made before the insertion, but
  // followers are committed only after it succeeds.
  if (const auto fault = InjectedFault(at.host, kind)) return Journalled(at.host, kind, call, *fault);
  MasterEdit followers(at.host, at.open, at.id);
  if (!at.story.InsertRun(position, text, run)) return Journalled(at.host, kind, call, xtapi::kParamError);
  // Insertion attributes waiting at this position apply to the new characters and are then
  // dropped.
  ApplyInsertionAttributes(at, position, static_cast<std::int32_t>(text.size()));
  Grown(at);
  // The success is journalled before the followers are committed.
  Journalled(at.host, kind, call, xtapi::kNoError);
  followers.Commit();
  return xtapi::kNoError;
}

XTStatus InsertSpecialChar(std::uint32_t text, std::int32_t position, std::uint16_t code) {
  auto at = ResolveText(text);
  if (!at) return xtapi::kParamError;
  const std::string call = JournalOn(at->host)
                               ? Ref(text) + " " + std::to_string(position) + " code=" + std::to_string(code)
                               : std::string();
  std::uint32_t flags = 0;
  // Only the three page-number codes are accepted. The inserted unit is the code itself, in a
  // one-unit run carrying the matching page flag.
  switch (code) {
    case xtapi::kPageLastCode:
      flags = model::kRunPageLast;
      break;
    case xtapi::kPageCurrentCode:
      flags = model::kRunPageCurrent;
      break;
    case xtapi::kPageNextCode:
      flags = model::kRunPageNext;
      break;
    default:
      return Journalled(at->host, "insert-special", call, xtapi::kParamError);
  }
  return InsertOwnRun(*at, "insert-special", call, position, std::u16string(1, static_cast<char16_t>(code)),
                      model::TextRun{1, flags});
}

XTStatus InsertOpcodeText(std::uint32_t text, std::int32_t position, std::uint32_t opcode, const char16_t* characters,
                          std::int32_t count) {
  auto at = ResolveText(text);
  // count is limited to 0..0xFFFF. A null character pointer is allowed only when count is 0.
  if (!at || count < 0 || (count > 0 && !characters) || count > 0xFFFF) return xtapi::kParamError;
  // The inserted text is kOpcodeLeadChar followed by the characters; the journal shows it without
  // that lead character.
  const std::u16string inserted =
      xtapi::kOpcodeLeadChar + std::u16string(characters ? characters : u"", static_cast<std::size_t>(count));
  const std::string call = JournalOn(at->host)
                               ? Ref(text) + " " + std::to_string(position) + " opcode=" + std::to_string(opcode) +
                                     " " + JournalText(inserted.substr(1))
                               : std::string();
  // Marks are set as character attributes, never inserted.
  if (opcode == 0 || model::IsMarkOpcode(opcode))
    return Journalled(at->host, "insert-opcode-text", call, xtapi::kParamError);
  return InsertOwnRun(*at, "insert-opcode-text", call, position, inserted,
                      model::TextRun{0, model::kRunObject, opcode, 0});
}

XTStatus InsertTextObject(std::uint32_t text, std::int32_t position, const xtapi::XTTextObject* object) {
  auto at = ResolveText(text);
  if (!at || !object || object->count < 0 || (object->count > 0 && !object->characters)) return xtapi::kParamError;
  const std::u16string_view characters(object->characters ? object->characters : u"",
                                       static_cast<std::size_t>(object->count));
  const std::string call =
      JournalOn(at->host) ? Ref(text) + " " + std::to_string(position) + " " + JournalText(characters) : std::string();
  if (const auto fault = InjectedFault(at->host, "insert-text-object")) {
    return Journalled(at->host, "insert-text-object", call, *fault);
  }
  model::Project& project = at->open.project;
  // The object's attributes are turned into a host character format, including the baseline-shift
  // recovery in CharFormatOf.
  const model::CharFormat format = CharFormatOf(object->attributes);
  const std::optional<std::uint16_t> known = project.charFormats.Find(format);
  // Usable only when the font and colour exist in the project, the size is positive, and the
  // format is either already in the table or there is room left to add it.
  const bool usable = project.fonts.count(format.font) && project.colours.count(format.colour) && format.size > 0 &&
                      (known || project.charFormats.Size() < model::FormatTable<model::CharFormat>::kMaxFormats);
  MasterEdit followers(at->host, at->open, at->id);
  // A format already in the table goes in with the text; a new one is added
  // to the table only once the text is in.
  if (!usable || !(known ? project.InsertText(at->id, position, characters, *known)
                         : project.InsertText(at->id, position, characters))) {
    return Journalled(at->host, "insert-text-object", call, xtapi::kParamError);
  }
  if (!known) {
    // The format was checked above and the text just written lies inside
    // the story: the characters take it without the story, font and colour
    // being looked for again.
    const auto count = static_cast<std::int32_t>(characters.size());
    // The format change is a step of its own, after the insertion's edit.
    project.edits.Step();
    at->story.SetFormat(position, position + count, *project.charFormats.Intern(format));
  }
  // Waiting insertion attributes are discarded here, not applied, because the object carries its
  // own format.
  at->open.insertionAttributes.erase(at->id);
  Grown(*at);
  Journalled(at->host, "insert-text-object", call, xtapi::kNoError);
  followers.Commit();
  return xtapi::kNoError;
}

// Story 0 stands for the story of the front document's current box.
std::optional<StoryAt> StoryOrCurrent(std::uint32_t story) {
  return story == 0 ? CurrentBoxStory() : ResolveStory(story);
}

XTStatus SetTextAttribute(std::uint32_t story, std::int32_t selector, std::int32_t value) {
  auto at = StoryOrCurrent(story);
  if (!at) return xtapi::kParamError;
  // operator[] gives a story without a selection an empty entry, and the selection is copied
  // before use.
  const model::Selection selection = at->open.selections[at->id];
  std::string call;
  if (JournalOn(at->host)) {
    call = std::to_string(story) + " " + std::to_string(selector) + "=" + std::to_string(value);
    call += selection.start == selection.end
                ? " at " + std::to_string(selection.start)
                : " on " + std::to_string(selection.start) + ".." + std::to_string(selection.end);
  }
  if (const auto fault = InjectedFault(at->host, "set-text-attribute")) {
    return Journalled(at->host, "set-text-attribute", call, *fault);
  }
  std::string why;
  MasterEdit followers(at->host, at->open, at->id);
  if (!model::SetCharAttribute(at->open.project, at->id, selection.start, selection.end, selector, value, why)) {
    return Journalled(at->host, "set-text-attribute", call + " (" + why + ")", xtapi::kParamError);
  }
  // A caret changes no text. The attribute is remembered for that insertion point instead, and a
  // pending set for another position is replaced. There is no Edited call and no commit.
  if (selection.start == selection.end) {
    model::InsertionAttributes& pending = at->open.insertionAttributes[at->id];
    if (pending.position != selection.start) pending = {selection.start, {}};
    pending.changes.emplace_back(selector, value);
  } else {
    Edited(*at);
  }
  Journalled(at->host, "set-text-attribute", call, xtapi::kNoError);
  if (selection.start != selection.end) followers.Commit();
  return xtapi::kNoError;
}

XTStatus GetSelectionAttributes(std::uint32_t story, xtapi::XTCharAttrRec* attributes) {
  auto at = StoryOrCurrent(story);
  if (!at || !attributes) return xtapi::kParamError;
  const model::Selection selection = at->open.selections[at->id];
  const model::Project& project = at->open.project;
  model::CharFormat format;
  bool mixed = false;
  if (selection.start == selection.end) {
    // At a caret, the format is that of the character before it, plus the changes waiting at this
    // position. Marks are skipped.
    format = project.charFormats.At(InsertionFormat(at->story, selection.start));
    const auto pending = at->open.insertionAttributes.find(at->id);
    if (pending != at->open.insertionAttributes.end() && pending->second.position == selection.start) {
      for (const auto& [selector, value] : pending->second.changes) {
        if (selector == xtapi::kAttrMark) continue;
        const auto bits = static_cast<std::uint16_t>(value);
        // Passes whether every bit of the value is already set in the style.
        format = model::WithAttribute(format, selector, value, (format.style & bits) == bits);
      }
    }
  } else {
    // With a range, the format is that of the first character. Only a differing style marks the
    // range as mixed; other differing attributes do not.
    format = project.charFormats.At(at->story.StyleValueAt(selection.start));
    at->story.ForEachStyleSpan(selection.start, selection.end, [&](const model::Story::StyleSpan& span) {
      mixed = mixed || project.charFormats.At(span.format).style != format.style;
    });
  }
  *attributes = CharAttrRecOf(format);
  // A style of 0xFFFF tells the plug-in the styles are mixed.
  if (mixed) attributes->style = 0xFFFF;
  if (JournalOn(at->host))
    at->host.GetJournal().Add("selection-attributes", std::to_string(story) + " " + std::to_string(selection.start) +
                                                          ".." + std::to_string(selection.end));
  return xtapi::kNoError;
}

std::int32_t FixedMultiply(std::int32_t a, std::int32_t b) {
  // The product of two 16.16 fixed values, rounded half away from zero and clamped to the int32
  // range. For 0x18000 (1.5) times 0x20000 (2.0), the product 0x300000000 gives 0x30000 (3.0).
  const std::int64_t product = std::int64_t{a} * b;
  const std::int64_t rounded = (product + (product < 0 ? -0x8000 : 0x8000)) / 0x10000;
  const auto result = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      rounded, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  if (Host* const host = Host::Current(); host && JournalOn(*host)) {
    host->GetJournal().Add("fixed-multiply", Hex(static_cast<std::uint32_t>(a)) + " " +
                                                 Hex(static_cast<std::uint32_t>(b)) + " -> " +
                                                 Hex(static_cast<std::uint32_t>(result)));
  }
  return result;
}

}  // namespace

// Registers each entry under its selector in table t; any selector left undefined gets a stub when
// a table is built.
void InstallTextObjectEntries(TableRegistry& tables) {
  namespace t = xtapi::xtyg;
  DefineEntry<t::GetRunOpcode>(tables, &GetRunOpcode);
  DefineEntry<t::AnchoredItemAt>(tables, &AnchoredItemAt);
  DefineEntry<t::GetCharClass>(tables, &GetCharClass);
  DefineEntry<t::NextCharPosition>(tables, &NextCharPosition);
  DefineEntry<t::NextTextBoundary>(tables, &NextTextBoundary);
  DefineEntry<t::InsertSpecialChar>(tables, &InsertSpecialChar);
  DefineEntry<t::InsertOpcodeText>(tables, &InsertOpcodeText);
  DefineEntry<t::InsertTextObject>(tables, &InsertTextObject);
  DefineEntry<t::SetTextAttribute>(tables, &SetTextAttribute);
  DefineEntry<t::GetSelectionAttributes>(tables, &GetSelectionAttributes);
  DefineEntry<t::FixedMultiply>(tables, &FixedMultiply);
}

}  // namespace xthost
