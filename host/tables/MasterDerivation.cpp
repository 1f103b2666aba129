/*
 * Carries out MasterEdit. The constructor lists the derived copies that follow the story, as the
 * project stands before the change. Commit then re-derives each copy, steps the edit count,
 * journals it and sends the master-item-copied callback, plus the autotext-linked one for
 * automatic text copies.
 */
#include "tables/MasterDerivation.h"

#include "model/HostState.h"

namespace xthost {

// Only the project's ref is kept, not the OpenProject, so that Commit can look the project up
// again.
MasterEdit::MasterEdit(Host& host, model::OpenProject& open, std::int32_t story)
    : host_(host), project_(open.ref), copies_(model::CopiesFollowing(open.project, story)) {}

void MasterEdit::Commit() {
  for (const model::DerivedCopy& copy : copies_) {
    // The lookup is repeated for each copy because a callback may have changed or closed the
    // project. A missing project or a failed Rederive skips that copy and its callbacks.
    model::OpenProject* const open = host_.State().documents.FindByRef(project_);
    if (!open || !model::Rederive(open->project, copy)) continue;
    open->project.edits.Step();
    host_.GetJournal().Add("master-item-copied", std::to_string(copy.master) + " -> " + std::to_string(copy.copy));
    // The source item goes in the third field and the copy in the fourth.
    xtapi::XTVoidRec copied{xtapi::kBoxMapCode, 0, static_cast<std::uint32_t>(copy.master),
                            static_cast<std::uint32_t>(copy.copy)};
    host_.SendCallback(&copied);
    if (!copy.autotext) continue;
    host_.GetJournal().Add("autotext-linked", std::to_string(copy.copy));
    xtapi::XTVoidRec linked{xtapi::kAutoTextBoxCode, 0, 0, static_cast<std::uint32_t>(copy.copy)};
    host_.SendCallback(&linked);
  }
  // Emptied so that a second Commit sends nothing.
  copies_.clear();
}

}  // namespace xthost
