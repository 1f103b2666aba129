/*
 * Writes and reads a book's folder under a container root. The writer creates the book folder with
 * an objects pool inside it and seeds the attribute set with defaults plus release and build
 * numbers. It stores the strings pool once, through Finish or else through the destructor. The
 * reader opens the same folder, restores the strings pool before loading attributes, and opens the
 * objects pool.
 */
#include "final_write.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"
#include "kvl/processors.h"

namespace kvl {

namespace {

KVL_Handle<KVL_OutFolder2> BookFolder(const KVL_Handle<KVL_OutFolder2>& root) {
  // Writing without a root is an error; reading gives a null folder instead.
  if (!root) Error(OLE_ErrorInvalidPointer);
  return root->CreateFolder(names::Book, 0);
}

KVL_Handle<KVL_InFolder2> BookFolder(const KVL_Handle<KVL_InFolder2>& root) {
  if (!root) return nullptr;
  return root->OpenFolder(names::Book, 0);
}

}  // namespace

KVL_Book_Out2::KVL_Book_Out2(const KVL_Handle<KVL_OutFolder2>& root)
    : KVL_ProcessorWithAttrs_Out2(BookFolder(root)),
      m_objectsPool(Folder()->CreateFolder(names::ObjectsPool, 0)),
      m_uncaughtAtConstruction(UncaughtNow()) {
  AttrsSet().SetDefaultValues(m_strings);
  AttrsSet().AddAttr(u"release_number", u"1", m_strings);
  AttrsSet().AddAttr(u"build_number", u"2", m_strings);
}

KVL_Book_Out2::~KVL_Book_Out2() {
  // Nothing is written if the strings were already stored, or while Unwinding, checked against the
  // count taken at construction, reports an exception. A failure is only warned of, since a
  // destructor must not throw.
  if (m_stringsStored || Unwinding(m_uncaughtAtConstruction)) return;
  try {
    StoreStrings();
  } catch (...) {
    WarnFailedFinalWrite();
  }
}

KVL_Handle<KVL_OutFolder2> KVL_Book_Out2::CreateDocumentsSet(const char* name) {
  return Folder()->CreateFolder(name, 0);
}

void KVL_Book_Out2::StoreStrings() {
  // Stored once: a failed attempt is not repeated by the destructor.
  m_stringsStored = true;
  m_strings.Store(*Folder(), names::StringsMap);
}

void KVL_Book_Out2::Finish() {
  if (!m_stringsStored) StoreStrings();
  Folder()->FinishContainer();
}

KVL_Book_In2::KVL_Book_In2(const KVL_Handle<KVL_InFolder2>& root) : KVL_ProcessorWithAttrs_In2(BookFolder(root)) {
  if (!Valid()) return;
  // Restored before the defaults and stored attributes are added, because their ids refer to this
  // pool.
  m_strings.Restore(*Folder(), names::StringsMap);
  m_objectsPool = Folder()->OpenFolder(names::ObjectsPool, 0);
  AttrsSet().SetDefaultValues(m_strings);
  LoadAttrsSet(names::Attrs, m_strings);
}

KVL_Book_In2::~KVL_Book_In2() = default;

KVL_Handle<KVL_InFolder2> KVL_Book_In2::OpenDocumentsSet(const char* name) { return OpenSub(name, 0); }

}  // namespace kvl
