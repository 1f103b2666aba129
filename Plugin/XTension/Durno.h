// The plug-in object: created once during registration, it owns every action
// object, installs the idle and menu callbacks and wires each menu button to
// its command.
#pragma once

#include <array>

#include "XTension/RefObject.h"
#include "kvl/ole_init_guard.h"

class Durno : public ClassObject<Durno> {
 public:
  Durno();
  ~Durno() override;

  bool OleReady() const { return ole_.Succeeded(); }

 private:
  // OLE for the container library: initialised before anything else and
  // undone after everything else. A failure does not throw: the object is
  // built completely and InitDurno reports it.
  kvl::OleInitGuard ole_{false};
  // The nineteen action objects, in creation order; released in reverse.
  std::array<Ref<RefObject>, 19> actions_;
};

// Creates the plug-in object; false when it could not be set up.
bool InitDurno();
// Releases the plug-in object.
void DeinitDurno();
