// Container library, record layer: the style reference of a node, one long
// typed field holding a single value under the name the caller gives
// ("StyleRef", "ThisStyleRef", "BaseStyleRef"). The value is stored as
// given, -1 included; callers that mean "no style" leave the field out.
#pragma once

#include <cstdint>

#include "kvl/export.h"
#include "kvl/kvl_folder.h"

namespace kvl {

class KVL_API KVL_ProcessorWithStyle_Out {
 public:
  class KVL_API StyleRefSaver : public KVL_OutStreamProcessor {
   public:
    explicit StyleRefSaver(std::int32_t ref) : m_ref(ref) {}
    void Call(KVL_OutStream& field) override;

   private:
    std::int32_t m_ref;
  };

  // Writes the field (element index 0), finished.
  static void StoreStyleRef(KVL_OutFolder& folder, std::int32_t ref, const char* name);
};

class KVL_API KVL_ProcessorWithStyle_In {
 public:
  class KVL_API StyleRefReader : public KVL_InStreamProcessor {
   public:
    explicit StyleRefReader(std::int32_t& ref) : m_ref(ref) {}
    // Sets the reference to the stored value, or to -1 when the field
    // holds none.
    bool Call(KVL_InStream& field) override;

   private:
    std::int32_t& m_ref;
  };

  // False, leaving `ref` alone, when the field is absent or not a long
  // field; else true.
  static bool RestoreStyleRef(KVL_InFolder& folder, std::int32_t& ref, const char* name);
};

}  // namespace kvl
