// Box table: the current box of the front document's view and its pending
// state, and what the host tells of a box.
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/boxes.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Null when there is no front document or its currentLayout is not below views.size(), so the
// front project's CurrentView() is reached only with a layout index in range.
model::View* CurrentView(Host& host) {
  model::OpenProject* const front = host.State().documents.Front();
  return front && front->currentLayout < front->views.size() ? &front->CurrentView() : nullptr;
}

// Writes 0 to *box and still journals when no view exists, so a caller sees box 0 together with
// kParamError; a null host or pointer returns before anything is written.
XTStatus GetCurrentBox(std::int32_t* box) {
  Host* const host = Host::Current();
  if (!host || !box) return xtapi::kParamError;
  const model::View* const view = CurrentView(*host);
  *box = view ? view->currentBox : 0;
  if (JournalOn(*host)) host->GetJournal().Add("current-box", std::to_string(*box));
  return view ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus SetCurrentBox(std::int32_t box) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::View* const view = CurrentView(*host);
  // Every outcome, including refusals and injected faults, goes through here so the journal
  // records the box with the status returned.
  const auto answer = [&](XTStatus status) {
    if (JournalOn(*host))
      host->GetJournal().Add("set-current-box", std::to_string(box) + " result=" + std::to_string(status));
    return status;
  };
  if (const auto fault = InjectedFault(*host, "set-current-box")) return answer(*fault);
  if (!view || !host->State().documents.Front()->project.FindItem(box)) return answer(xtapi::kParamError);
  // Only a real change marks the box pending; choosing the current box again leaves boxPending as
  // it was, so a settled box stays settled.
  if (view->currentBox != box) {
    view->currentBox = box;
    view->boxPending = true;
  }
  return answer(xtapi::kNoError);
}

XTStatus GetBoxPending(std::int32_t box, std::uint8_t* pending) {
  Host* const host = Host::Current();
  if (!host || !pending) return xtapi::kParamError;
  const model::View* const view = CurrentView(*host);
  *pending = view && view->currentBox == box && view->boxPending ? 1 : 0;
  return view ? xtapi::kNoError : xtapi::kParamError;
}

// Clears the pending mark of the current box only; an injected fault is answered before the view
// is checked, and settling a box that is not pending succeeds without change.
XTStatus SettleBox(std::int32_t box) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::View* const view = CurrentView(*host);
  if (const auto fault = InjectedFault(*host, "settle-box")) return *fault;
  if (!view || view->currentBox != box) return xtapi::kParamError;
  view->boxPending = false;
  return xtapi::kNoError;
}

const model::Item* FrontItem(Host& host, std::int32_t box) {
  model::OpenProject* const front = host.State().documents.Front();
  return front ? front->project.FindItem(box) : nullptr;
}

std::uint8_t IsTextBox(std::int32_t box) {
  Host* const host = Host::Current();
  if (!host) return 0;
  const model::Item* const item = FrontItem(*host, box);
  const std::uint8_t answer = item && item->IsTextBox() ? 1 : 0;
  if (JournalOn(*host)) host->GetJournal().Add("is-text-box", std::to_string(box) + " -> " + std::to_string(answer));
  return answer;
}

std::int32_t PreviousInChain(std::int32_t box) {
  Host* const host = Host::Current();
  if (!host) return 0;
  model::OpenProject* const front = host->State().documents.Front();
  // The previous box comes from the front project's cache, while NextInChain reads the item's own
  // next field; both give 0 with no host or front document.
  const std::int32_t previous = front ? front->cache.PreviousInChain(front->project, box) : 0;
  if (JournalOn(*host))
    host->GetJournal().Add("previous-in-chain", std::to_string(box) + " -> " + std::to_string(previous));
  return previous;
}

std::int32_t NextInChain(std::int32_t box) {
  Host* const host = Host::Current();
  if (!host) return 0;
  const model::Item* const item = FrontItem(*host, box);
  // A box that is not a text box answers 0 whatever its next field holds.
  const std::int32_t next = item && item->IsTextBox() ? item->next : 0;
  if (JournalOn(*host)) host->GetJournal().Add("next-in-chain", std::to_string(box) + " -> " + std::to_string(next));
  return next;
}

}  // namespace

void InstallBoxTable(TableRegistry& tables) {
  DefineEntry<xtapi::xbyl::GetCurrentBox>(tables, &GetCurrentBox);
  DefineEntry<xtapi::xbyl::SetCurrentBox>(tables, &SetCurrentBox);
  DefineEntry<xtapi::xbyl::GetBoxPending>(tables, &GetBoxPending);
  DefineEntry<xtapi::xbyl::SettleBox>(tables, &SettleBox);
  DefineEntry<xtapi::xbyl::IsTextBox>(tables, &IsTextBox);
  DefineEntry<xtapi::xbyl::PreviousInChain>(tables, &PreviousInChain);
  DefineEntry<xtapi::xbyl::NextInChain>(tables, &NextInChain);
}

}  // namespace xthost
