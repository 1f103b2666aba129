// Container library, typed-field layer: the object model the records are
// written in. Over the folders of a code file it offers reference-counted
// folders that make sub-folders, typed fields (typed_fields.h) and bundles:
// a bundle is a sub-folder with one typed field per field of a record type
// (named by the field, element index 0), so a sequence of records is stored
// column by column. Every object holds the code file, which is completed
// when the last object made on it is released.
//
// Each interface has two forms: the first calls a processor with the object
// and releases it; the second (name ending in 2) hands out a counted
// handle, and is the one the program's own paths use.
//
// Absence (a sub-folder, field or bundle that is not there, a field of
// another type, a bundle with a missing or mistyped key column) is a null
// handle or false, never an exception; failures of the code file below
// pass through as its FilterExceptions.
//
// Writing objects complete their output when released; Finish does it with
// failures thrown. FinishContainer finishes everything still open on a
// code file and the code file itself, and commits the compound file: call
// it once a tree is written, and check it, since a release cannot report a
// failure except as a warning.
#pragma once

#include <cstdint>
#include <span>
#include <typeinfo>
#include <vector>

#include "kvl/export.h"
#include "kvl/ole_storage.h"
#include "kvl/record.h"
#include "kvl/referred_object.h"
#include "kvl/typed_fields.h"

namespace kvl {

class KVL_OutFolder;
class KVL_InFolder;
class KVL_OutBundle;
class KVL_InBundle;

// The processors of the first interface form: each receives the object made
// for it while the object exists. The reading forms' results are not used.
class KVL_API KVL_OutFolderProcessor {
 public:
  virtual ~KVL_OutFolderProcessor();
  virtual void Call(KVL_OutFolder& folder) = 0;
};
class KVL_API KVL_OutStreamProcessor {
 public:
  virtual ~KVL_OutStreamProcessor();
  virtual void Call(KVL_OutStream& field) = 0;
};
class KVL_API KVL_OutBundleProcessor {
 public:
  virtual ~KVL_OutBundleProcessor();
  virtual void Call(KVL_OutBundle& bundle) = 0;
};
class KVL_API KVL_InFolderProcessor {
 public:
  virtual ~KVL_InFolderProcessor();
  virtual bool Call(KVL_InFolder& folder) = 0;
};
class KVL_API KVL_InStreamProcessor {
 public:
  virtual ~KVL_InStreamProcessor();
  virtual bool Call(KVL_InStream& field) = 0;
};
class KVL_API KVL_InBundleProcessor {
 public:
  virtual ~KVL_InBundleProcessor();
  virtual bool Call(KVL_InBundle& bundle) = 0;
};

// Bundles.
class KVL_API KVL_OutBundle {
 public:
  virtual ~KVL_OutBundle();
  // Appends one record: one element to each column.
  virtual void Put(const KVL_OutRecord& record) = 0;
};

class KVL_API KVL_InBundle {
 public:
  virtual ~KVL_InBundle();
  // Reads the next record; false after the last one.
  virtual bool Get(KVL_InRecord& record) = 0;
};

class KVL_API KVL_OutBundle2 : public ReferredObject, public virtual KVL_OutBundle {
 public:
  ~KVL_OutBundle2() override;
  // Finishes every column and the bundle's folder; failures are thrown.
  virtual void Finish() = 0;
};

class KVL_API KVL_InBundle2 : public ReferredObject, public virtual KVL_InBundle {
 public:
  ~KVL_InBundle2() override;
};

// Folders, first form: each call makes the object, hands it to the
// processor and releases it; a writing object is finished first when the
// processor returns, so its failures are thrown.
class KVL_API KVL_OutFolder {
 public:
  virtual ~KVL_OutFolder();
  virtual void ProcessFolder(KVL_OutFolderProcessor& processor, const char* name, std::int32_t index) = 0;
  virtual void ProcessField(KVL_OutStreamProcessor& processor, const std::type_info& type, const char* name,
                            std::int32_t index) = 0;
  virtual void ProcessBundle(KVL_OutBundleProcessor& processor, const KVL_FieldsEnumerator& fields,
                             const char* name, std::int32_t index) = 0;
  // A whole field, written and finished at once: the same stream as a
  // field of `type` given the `count` values in one call. Only fixed-size
  // element types (numbers, bool, char); others are refused with
  // OLE_ErrorInvalidArgument.
  virtual void WriteField(const std::type_info& type, const char* name, std::int32_t index, const void* values,
                          std::uint32_t count) = 0;
  // A bundle of long columns written at once: in the sub-folder (name,
  // index), the field `columns[i]` (index 0) of the `count` longs at
  // values + i * count, each written whole, then the sub-folder finished:
  // the same streams, in the same order and with the same bytes, as
  // ProcessFolder with a WriteField of each column.
  virtual void WriteLongColumns(const char* name, std::int32_t index, std::span<const char* const> columns,
                                const std::int32_t* values, std::uint32_t count);
};

// Reading: false (and no call) when the object is absent, else true.
class KVL_API KVL_InFolder {
 public:
  virtual ~KVL_InFolder();
  virtual bool ProcessFolder(KVL_InFolderProcessor& processor, const char* name, std::int32_t index) = 0;
  virtual bool ProcessField(KVL_InStreamProcessor& processor, const std::type_info& type, const char* name,
                            std::int32_t index) = 0;
  virtual bool ProcessBundle(KVL_InBundleProcessor& processor, const KVL_FieldsEnumerator& fields,
                             const char* name, std::int32_t index) = 0;

  // What the reads at once below give for what is absent (a field absent
  // or of another type; a bundle's folder or key column absent), and for
  // what they leave to ProcessField or ProcessBundle: more values than
  // the room, or a folder that does not read them so.
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFF;
  static constexpr std::uint32_t kNotAtOnce = 0xFFFFFFFE;
  // The field (name, index) of longs at once: its whole values in
  // `values` (room for `room`) and their count, as ProcessField would
  // read them; kAbsent or kNotAtOnce.
  virtual std::uint32_t ReadLongs(const char* name, std::int32_t index, std::int32_t* values, std::uint32_t room);
  // The field (name, index) of a fixed-size element type at once: its
  // stored bytes, the 2-byte type code (kFieldCodeBytes) and then the
  // values, in `bytes` (room for `capacity`), and the size of the values
  // in bytes, as ProcessField would read them; kAbsent or kNotAtOnce.
  static constexpr std::uint32_t kFieldCodeBytes = 2;
  virtual std::uint32_t ReadFieldBytes(const std::type_info& type, const char* name, std::int32_t index,
                                       unsigned char* bytes, std::uint32_t capacity);
  // A bundle of long columns at once: in the sub-folder (name, index), the
  // field `columns[i]` (index 0) of longs into values + i * room, its
  // count of whole values in counts[i], or kAbsent when the column is
  // absent; 0 then, as ProcessBundle would read them. kAbsent when the
  // folder or the first (key) column is absent; kNotAtOnce. Columns that
  // are there and hold different counts are a damaged bundle: error
  // CF_ErrorShortRead.
  virtual std::uint32_t ReadLongColumns(const char* name, std::int32_t index, std::span<const char* const> columns,
                                        std::int32_t* values, std::uint32_t room, std::uint32_t* counts);
  // The field (name, index) of `type` at once, however long: the stored
  // bytes after its type code in `bytes`, and their count, as ProcessField
  // would read them; kAbsent; kNotAtOnce when it holds more than `limit`
  // bytes (below kNotAtOnce). Read in parts: a field is never sized by
  // what it claims.
  virtual std::uint32_t ReadWholeField(const std::type_info& type, const char* name, std::int32_t index,
                                       std::vector<unsigned char>& bytes, std::uint32_t limit);
};

// Folders, second form.
class KVL_API KVL_OutFolder2 : public ReferredObject, public virtual KVL_OutFolder {
 public:
  ~KVL_OutFolder2() override;
  // The sub-folder (name, index); creating a key again gives a folder with
  // the same place.
  virtual KVL_Handle<KVL_OutFolder2> CreateFolder(const char* name, std::int32_t index) = 0;
  // A typed field of the element type `type` (code 0 for a type outside
  // the table), its code already written.
  virtual KVL_Handle<KVL_OutStream2> CreateField(const std::type_info& type, const char* name,
                                                 std::int32_t index) = 0;
  // A bundle of the records whose fields `fields` lists.
  virtual KVL_Handle<KVL_OutBundle2> CreateBundle(const KVL_FieldsEnumerator& fields, const char* name,
                                                  std::int32_t index) = 0;
  // A bundle of records of long fields only, named `columns` in index
  // order (at most four; the names must outlive the bundle): the same
  // streams, at the same places and with the same bytes, as CreateBundle
  // makes for such records. A short bundle keeps its values until it is
  // finished, which it must be, or released, before the container is.
  virtual KVL_Handle<KVL_OutBundle2> CreateLongBundle(const char* name, std::int32_t index,
                                                      std::span<const char* const> columns) = 0;
  // Writes the folder's name table; failures are thrown. Later creations
  // in it raise OLE_ErrorReverted.
  virtual void Finish() = 0;
  // Finishes every field, bundle and folder still open on this folder's
  // code file, completes the code file and commits the compound file it is
  // in; failures are thrown. Objects released afterwards have nothing left
  // to write.
  virtual void FinishContainer() = 0;
};

class KVL_API KVL_InFolder2 : public ReferredObject, public virtual KVL_InFolder {
 public:
  ~KVL_InFolder2() override;
  virtual KVL_Handle<KVL_InFolder2> OpenFolder(const char* name, std::int32_t index) = 0;
  // Null when the field is absent, shorter than its code, or of a code
  // other than that of `type`.
  virtual KVL_Handle<KVL_InStream2> OpenField(const std::type_info& type, const char* name,
                                              std::int32_t index) = 0;
  // Null when the bundle's folder is absent, or its key column (the field
  // of the lowest index) is absent or of another type. Any other column
  // that is absent or of another type is left out: the records read keep
  // that field's initial value.
  virtual KVL_Handle<KVL_InBundle2> OpenBundle(const KVL_FieldsEnumerator& fields, const char* name,
                                               std::int32_t index) = 0;
  // False when no folder of the container holds a field called `name`,
  // under any index: a reader may then leave out asking each folder for
  // it. True when one may.
  virtual bool MayHoldFieldAnywhere(const char* name);
  // False when the folder holds no sub-folder at all, so no bundle either:
  // a reader may then leave out asking it for one. True when it may.
  virtual bool MayHoldFolders();
};

// A new code file in the storage (with compress false every stream is raw)
// and its root folder, which holds the code file's only reference.
KVL_API KVL_Handle<KVL_OutFolder2> CreateKVLFolder2(const OLEStorage& storage, bool compress);
// Makes the root as CreateKVLFolder2 does, hands it to the processor and
// releases it; the code file is completed, with failures thrown, when the
// processor returns.
KVL_API void CreateKVLFolder(KVL_OutFolderProcessor& processor, const OLEStorage& storage, bool compress);
// The root folder of the storage's code file.
KVL_API KVL_Handle<KVL_InFolder2> OpenKVLFolder2(const OLEStorage& storage);
// False when there is no root; else true after the processor's call.
KVL_API bool OpenKVLFolder(KVL_InFolderProcessor& processor, const OLEStorage& storage);

}  // namespace kvl
