// The plug-in module: its handle (recorded at load) and the resources the host
// reads through it (dialogs, strings).
#pragma once

#include <cstdint>

#include "xtapi/resources.h"

xtapi::XTModuleHandle ModuleHandle();
// The handle the host gives back when the module's resources are opened;
// 0 while they are closed.
std::uint32_t& ModuleResourceHandle();
