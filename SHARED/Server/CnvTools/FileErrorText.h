// The cause of a failed file call as a person reads it, from the Windows
// error the platform's file calls leave (GetLastError): "disk full",
// "permission denied", "name too long", ... for the lines that say why a
// file was not converted.
#pragma once

#include <string>

#include "platform/win_types.h"

std::string FileErrorText(DWORD error);
