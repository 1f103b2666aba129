// Container library, structured-storage layer: everything a caller of the
// compound-file wrappers needs.
#pragma once

#include "kvl/ole_allocator.h"
#include "kvl/ole_init_guard.h"
#include "kvl/ole_object.h"
#include "kvl/ole_storage.h"
#include "kvl/ole_storage_enumerator.h"
#include "kvl/ole_stream.h"
#include "kvl/ole_string.h"
