// Internal to the container library: making typed fields over code-file
// streams. The folder writes or reads the type code; these wrap the stream
// that follows it in the reader or writer of the code's element type.
#pragma once

#include <memory>

#include "kvl/code_file.h"
#include "kvl/typed_fields.h"
#include "kvl_container.h"

namespace kvl::fields {

KVL_Handle<KVL_OutStream2> NewOutField(const KVL_Handle<KVL_OutContainer>& container,
                                       std::unique_ptr<CF_OutStream> stream, KVL_FieldType type);
KVL_Handle<KVL_InStream2> NewInField(const KVL_Handle<KVL_InContainer>& container,
                                     std::unique_ptr<CF_InStream> stream, KVL_FieldType type);

}  // namespace kvl::fields
