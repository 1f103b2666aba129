// The idle callback button: a button that is also the host callback object of
// the idle code. Each idle call fires its listeners while it is enabled.
#pragma once

#include "XTension/CallBack.h"
#include "XTension/Swing.h"

class CBAdapter : public Swing::AbstractButton<XTIdleRec*, 31>, public CallBack<XTIdleRec*> {
 public:
  XTStatus Handle(XTIdleRec* record) override {
    if (IsEnabled()) FireListeners(record);
    return 0;
  }
};

using IdleButton = Swing::AbstractButton<XTIdleRec*, 31>;
