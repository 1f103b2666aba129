// The host interface as the plug-in sees it: the records and codes of
// xtapi, brought into the plug-in's own namespace of names.
#pragma once

#include "xtapi/tables.h"
#include "xtapi/xtapi.h"

using xtapi::XTIdleRec;
using xtapi::XTStatus;
using xtapi::XTVoidRec;
