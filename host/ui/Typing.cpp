/*
 * Types text into the front project's story: it takes the current text box, or else the first text
 * box on the current layout's spreads, replaces the selection with the text and moves the
 * insertion point after it. StoryAt and MasterEdit are made before the edit, Edited(at) follows
 * it, and followers.Commit() runs last, after the journal entry.
 */
#include "ui/Typing.h"

#include <algorithm>

#include "tables/MasterDerivation.h"
#include "tables/TableSupport.h"
#include "tables/TextAccess.h"

namespace xthost {
namespace {

// The first text box on the pages of the current layout, in the host's
// order; 0 for none.
std::int32_t FirstTextBox(const model::OpenProject& open) {
  for (const model::Spread& spread : open.CurrentLayout().spreads) {
    for (const std::int32_t id : spread.items) {
      const model::Item* const item = open.project.FindItem(id);
      // A box whose story is missing is skipped, so the fallback only lands on a box with a story.
      if (item && item->IsTextBox() && open.project.FindStory(item->story)) return id;
    }
  }
  return 0;
}

}  // namespace

bool TypeText(Host& host, std::u16string_view text) {
  const std::string typed = JournalText(text);
  const auto refuse = [&](const std::string& why) {
    host.GetJournal().Add("type-text", typed + " refused: " + why);
    host.SetError("typing " + typed + ": " + why);
    return false;
  };
  model::OpenProject* const open = host.State().documents.Front();
  if (!open) return refuse("no project is open");
  const model::Item* box = open->project.FindItem(open->CurrentView().currentBox);
  if (!box || !box->IsTextBox()) box = open->project.FindItem(FirstTextBox(*open));
  model::Story* const story = box ? open->project.FindStory(box->story) : nullptr;
  if (!story) return refuse("no text box to type into");
  model::Selection& selection = open->selections[box->story];
  // Both ends are clamped to the story's length, so a selection left past the end types at the
  // end.
  const std::int32_t start = std::min(selection.start, story->Length());
  const std::int32_t end = std::min(selection.end, story->Length());
  StoryAt at{host, *open, box->story, *story};
  MasterEdit followers(host, *open, box->story);
  // Typed after the selection first, so that a refused text changes nothing.
  if (!open->project.InsertText(box->story, end, text)) return refuse("not a text a key types");
  // Inserting at end leaves positions start..end unchanged, so the old selection is deleted
  // afterwards; e.g. selection 2..5 and "ab": inserted at 5, then 2..5 deleted, insertion point at
  // 2+2=4.
  if (end > start) open->project.DeleteText(box->story, start, end);
  selection.start = selection.end = start + static_cast<std::int32_t>(text.size());
  Edited(at);
  host.GetJournal().Add("type-text", (open->path.empty() ? open->name : open->path) + " box=" +
                                         std::to_string(box->id) + " at=" + std::to_string(start) + " " + typed);
  followers.Commit();
  return true;
}

}  // namespace xthost
