/*
 * Fires the conversion actions and the export button by their fixed numbers. Each entry point asks
 * the action type's Instance for a reference and, only when it gets one, passes the record to
 * ActionPerformed.
 */
#include "XTension/ConversionActions.h"

#include "XTension/Swing.h"

namespace {

template <typename Action>
void Fire(XTVoidRec* record) {
  if (const Ref<Action> action = Action::Instance()) action->ActionPerformed(record);
}

}  // namespace

void InvokeCoordinatesAction(XTVoidRec* record) { Fire<Swing::ActionAdapter<XTVoidRec*, 13>>(record); }
void InvokeTgxAction(XTVoidRec* record) { Fire<Swing::ActionAdapter<XTVoidRec*, 14>>(record); }
void FireExportButton(XTVoidRec* record) { Fire<Swing::AbstractButton<XTVoidRec*, 5>>(record); }
void InvokeImportAction(XTVoidRec* record) { Fire<Swing::ActionAdapter<XTVoidRec*, 17>>(record); }
void InvokeAction(XTVoidRec* record) { Fire<Swing::ActionAdapter<XTVoidRec*, 9>>(record); }
