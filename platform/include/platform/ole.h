// Platform layer: everything the container library needs of OLE: structured
// storage (ole_storage.h, with its types in ole_types.h) and the code-page
// conversions of storage names (ole_codepage.h).
#pragma once

#include "platform/ole_codepage.h"
#include "platform/ole_storage.h"
#include "platform/ole_types.h"
