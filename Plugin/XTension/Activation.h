// How the plug-in comes to life in the host: activation, the request for its
// fifteen callback codes, and registration (table binding, the plug-in
// object, every callback, two identifiers).
#pragma once

#include "XTension/HostApi.h"

extern "C" __attribute__((visibility("default"))) XTStatus XTActivateCallback(xtapi::XTActivationRec* record);

XTStatus AllocateCallBackCodes(void* record);
XTStatus RegisterDurno(void* record);

// The copy of the host's activation block, kept until unload (null when none).
const unsigned char* ActivationBlockCopy();
