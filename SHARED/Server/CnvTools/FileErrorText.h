// The cause of a failed file operation as a person reads it ("disk full",
// "permission denied", "name too long or invalid", ...): from the Windows
// error the platform's file calls leave (GetLastError), from a host file
// status, or from a storage error number of the container library. These
// texts end the lines that say why a file was not converted.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

std::string FileErrorText(DWORD error);
std::string HostStatusText(std::int32_t status);
std::string StorageErrorText(int id);
