// Display texts and the plug-in's own small actions (beep, About).
#include <cstdio>

#include "XTension/Swing.h"
#include "platform/win_system.h"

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

Ref<Swing::ActionAdapter<XTVoidRec*, 1>> getBeepAction() { return Swing::ActionAdapter<XTVoidRec*, 1>::Instance(); }

void fireBeepAction(XTVoidRec* record) {
  if (const auto beep = getBeepAction()) beep->ActionPerformed(record);
}
