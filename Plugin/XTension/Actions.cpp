// Display texts and the plug-in's own small actions: the beep, About, the
// selected-text operation and the progress display.
#include <cstdio>

#include "Mixer/HostText.h"
#include "QAPI/HostCall.h"
#include "QAPI/QStory.h"
#include "QAPI/TextChangeCounter.h"
#include "XTension/DialogResources.h"
#include "XTension/Swing.h"
#include "platform/win_system.h"
#include "xtapi/boxes.h"
#include "xtapi/host_state.h"
#include "xtapi/text.h"

MsgString Swing::Action::Name() const {
  switch (number_) {
    case 4: return MsgString(" About Durno");
    case 5: return MsgString(" Export current document");
    case 6: return MsgString(" Export PDF coordinates");
    case 7: return MsgString(" Export XTags");
    case 8: return MsgString(" Export multiple documents");
    case 10: return MsgString(" Export to Morvane");
    case 15: return MsgString(" Import Morvane file");
    case 16: return MsgString(" Import multiple Morvane files");
    default: {
      char text[32];
      std::snprintf(text, sizeof text, " Action %d", static_cast<int>(number_));
      return MsgString(text);
    }
  }
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 1>::ActionPerformed(XTVoidRec*) {
  MessageBeep(0);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 4>::ActionPerformed(XTVoidRec* record) {
  fireBeepAction(record);
}

// The selection of the current box's story, selected again between turning
// the story's live layout off and on, and counted as a text change. A beep
// when there is no story or nothing is selected.
template <>
void Swing::ActionAdapter<XTVoidRec*, 34>::ActionPerformed(XTVoidRec* record) {
  std::int32_t box = 0;
  qapi::HostCall<xtapi::xbyl::GetCurrentBox>(&box);
  StoryText text(box);
  if (text.story == 0) {
    fireBeepAction(record);
    return;
  }
  // The story information's two extra values are the selection.
  const std::int32_t start = text.snapshotFirstExtra;
  const std::int32_t end = text.snapshotSecondExtra;
  if (start >= end) {
    fireBeepAction(record);
    return;
  }
  text.RefreshIfStale();
  std::uint8_t live = 0;
  qapi::HostCall<xtapi::xtyg::GetStorySwitch>(text.story, xtapi::kLiveLayoutSwitch, &live);
  if (live) qapi::HostCall<xtapi::xtyg::SetStorySwitch>(text.story, xtapi::kLiveLayoutSwitch, 0);
  qapi::HostCall<xtapi::xtyg::SetSelection>(text.story, start, end, 0);
  qapi::HostCall<xtapi::xtyg::UpdateText>(0, 0, 0);
  if (live) qapi::HostCall<xtapi::xtyg::SetStorySwitch>(text.story, xtapi::kLiveLayoutSwitch, 1);
  TextChangeCounter::Bump(1);
}

template <>
void Swing::ActionAdapter<XTVoidRec*, 36>::ActionPerformed(XTVoidRec*) {
  setHostParamTexts("Durno Progress:", "", "", "");
  if (const auto show = qapi::HostEntry<xtapi::xate::ShowAlert>()) show(dialog_resources::kProgress);
}

Ref<Swing::ActionAdapter<XTVoidRec*, 1>> getBeepAction() { return Swing::ActionAdapter<XTVoidRec*, 1>::Instance(); }

void fireBeepAction(XTVoidRec* record) {
  if (const auto beep = getBeepAction()) beep->ActionPerformed(record);
}
