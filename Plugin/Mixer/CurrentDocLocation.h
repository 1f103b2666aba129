// Where the current document's file is: its full path, volume and folder id.
#pragma once

#include <cstdint>
#include <string>

#include "xtapi/xtapi.h"

// kNoRecord (12) when `volume`, `folderId` or `hasFile` is missing; otherwise
// the host's status (kFileNotFound for a document without a file). `path`
// gets the file's full path.
xtapi::XTStatus GetCurrentDocLocation(std::string* path, std::int16_t* volume, std::int32_t* folderId,
                                      std::uint8_t* hasFile);
