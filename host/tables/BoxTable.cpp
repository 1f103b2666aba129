// Box table: the current box of the front document's view and its pending
// state.
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/boxes.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

model::View* CurrentView(Host& host) {
  model::OpenProject* const front = host.State().documents.Front();
  return front && front->currentLayout < front->views.size() ? &front->CurrentView() : nullptr;
}

XTStatus GetCurrentBox(std::int32_t* box) {
  Host* const host = Host::Current();
  if (!host || !box) return xtapi::kParamError;
  const model::View* const view = CurrentView(*host);
  *box = view ? view->currentBox : 0;
  return view ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus SetCurrentBox(std::int32_t box) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::View* const view = CurrentView(*host);
  const auto answer = [&](XTStatus status) {
    host->GetJournal().Add("set-current-box", std::to_string(box) + " result=" + std::to_string(status));
    return status;
  };
  if (const auto fault = InjectedFault(*host, "set-current-box")) return answer(*fault);
  if (!view || !host->State().documents.Front()->project.FindItem(box)) return answer(xtapi::kParamError);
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

XTStatus SettleBox(std::int32_t box) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::View* const view = CurrentView(*host);
  if (const auto fault = InjectedFault(*host, "settle-box")) return *fault;
  if (!view || view->currentBox != box) return xtapi::kParamError;
  view->boxPending = false;
  return xtapi::kNoError;
}

}  // namespace

void InstallBoxTable(TableRegistry& tables) {
  DefineEntry<xtapi::xbyl::GetCurrentBox>(tables, &GetCurrentBox);
  DefineEntry<xtapi::xbyl::SetCurrentBox>(tables, &SetCurrentBox);
  DefineEntry<xtapi::xbyl::GetBoxPending>(tables, &GetBoxPending);
  DefineEntry<xtapi::xbyl::SettleBox>(tables, &SettleBox);
}

}  // namespace xthost
