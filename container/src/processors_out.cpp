/*
 * Writing-side processors, the counterpart of the reading ones. Each holds a handle to an output
 * folder and either creates sub-folders, typed fields and bundles beneath it, or writes a field's
 * units in one call. Here the folder is required: the constructor reports OLE_ErrorInvalidPointer
 * for a null handle, and later methods dereference Folder() with no test. Attributes go out
 * through m_attrs.Store, and style references through KVL_ProcessorWithStyle_Out::StoreStyleRef.
 */
#include <typeinfo>

#include "kvl/failure_report.h"
#include "kvl/ole_object.h"
#include "kvl/processors.h"
#include "kvl/style_ref.h"

namespace kvl {

namespace {

const KVL_Handle<KVL_OutFolder2>& Required(const KVL_Handle<KVL_OutFolder2>& folder) {
  // Returns the handle it checked, so the check can be used inline.
  if (!folder) Error(OLE_ErrorInvalidPointer);
  return folder;
}

}  // namespace

KVL_FolderHandler_Out2::KVL_FolderHandler_Out2(KVL_Handle<KVL_OutFolder2> folder) : m_folder(std::move(folder)) {
  // The check runs on the member, because the parameter is empty once moved.
  Required(m_folder);
}

KVL_FolderHandler_Out2::~KVL_FolderHandler_Out2() = default;

KVL_ProcessorWithAttrs_Out2::KVL_ProcessorWithAttrs_Out2(KVL_Handle<KVL_OutFolder2> folder)
    : KVL_FolderHandler_Out2(std::move(folder)) {}

KVL_ProcessorWithAttrs_Out2::KVL_ProcessorWithAttrs_Out2(const KVL_ProcessorWithAttrs_Out2& other)
    : KVL_FolderHandler_Out2(other) {
  m_attrs.CopyFrom(other.m_attrs);
}

KVL_ProcessorWithAttrs_Out2::~KVL_ProcessorWithAttrs_Out2() = default;

// Writes the whole attribute set as one bundle under bundleName. Unlike the reading side there is
// no Valid() test, since the constructor already refused a null folder.
void KVL_ProcessorWithAttrs_Out2::SaveAttrsSet(const char* bundleName) { m_attrs.Store(*Folder(), bundleName); }

void KVL_ProcessorWithStyle_Out2::SaveStyleRef(std::int32_t ref, const char* fieldName) {
  KVL_ProcessorWithStyle_Out::StoreStyleRef(*Folder(), ref, fieldName);
}

// Both references are written the same way and told apart by field name.
void KVL_StyleInfo_Out2::SaveThisStyleRef(std::int32_t ref, const char* fieldName) { SaveStyleRef(ref, fieldName); }

void KVL_StyleInfo_Out2::SaveBaseStyleRef(std::int32_t ref, const char* fieldName) { SaveStyleRef(ref, fieldName); }

KVL_Set_Out2::KVL_Set_Out2(KVL_Handle<KVL_OutFolder2> folder, const char* elementName)
    : KVL_ProcessorWithAttrs_Out2(std::move(folder)), m_elementName(elementName) {}

KVL_Handle<KVL_OutFolder2> KVL_Set_Out2::CreateElement(std::int32_t index) {
  // Elements share m_elementName and differ by index, as on the reading side.
  return Folder()->CreateFolder(m_elementName, index);
}

// Each set is a single folder at index 0.
KVL_Handle<KVL_OutFolder2> KVL_Document_Out2::CreateStylesSet(const char* name) { return Folder()->CreateFolder(name, 0); }

KVL_Handle<KVL_OutFolder2> KVL_Document_Out2::CreateStoriesSet(const char* name) { return Folder()->CreateFolder(name, 0); }

KVL_Handle<KVL_OutFolder2> KVL_Document_Out2::CreateVariablesTextSet(const char* name) {
  return Folder()->CreateFolder(name, 0);
}

KVL_Handle<KVL_OutFolder2> KVL_Story_Out2::CreateParagraphsSet(const char* name) {
  return Folder()->CreateFolder(name, 0);
}

KVL_Handle<KVL_OutFolder2> KVL_Paragraph_Out2::CreateTextRun(std::int32_t index, const char* name) {
  // Text runs are numbered; the index comes before the name in the arguments.
  return Folder()->CreateFolder(name, index);
}

KVL_Handle<KVL_OutStream2> KVL_UnicodesRun_Out2::CreateUnicodes(const char* fieldName) {
  // A Create call hands out a stream to be filled in pieces; the matching Write call below stores
  // count units at once.
  return Folder()->CreateField(typeid(std::uint16_t), fieldName, 0);
}

KVL_Handle<KVL_OutStream2> KVL_WideMultibytesRun_Out2::CreateWideMultibytes(const char* fieldName) {
  // Uses the same 16-bit field type as the Unicode run; the field name tells them apart.
  return Folder()->CreateField(typeid(std::uint16_t), fieldName, 0);
}

KVL_Handle<KVL_OutStream2> KVL_MultibytesRun_Out2::CreateMultibytes(const char* fieldName) {
  return Folder()->CreateField(typeid(char), fieldName, 0);
}

void KVL_UnicodesRun_Out2::WriteUnicodes(const char* fieldName, const std::uint16_t* units, std::uint32_t count) {
  // Writes count units from units into index 0 of the field, with no stream handed out.
  Folder()->WriteField(typeid(std::uint16_t), fieldName, 0, units, count);
}

void KVL_WideMultibytesRun_Out2::WriteWideMultibytes(const char* fieldName, const std::uint16_t* units,
                                                     std::uint32_t count) {
  Folder()->WriteField(typeid(std::uint16_t), fieldName, 0, units, count);
}

void KVL_MultibytesRun_Out2::WriteMultibytes(const char* fieldName, const char* bytes, std::uint32_t count) {
  Folder()->WriteField(typeid(char), fieldName, 0, bytes, count);
}

KVL_Handle<KVL_OutBundle2> KVL_SpecialCharsRun_Out2::CreateSpecialChars(const char* bundleName) {
  // The record object describes the columns of the new bundle.
  return Folder()->CreateBundle(KVL_SpecialChar_Rec(), bundleName, 0);
}

KVL_Handle<KVL_OutBundle2> KVL_RefPointsRun_Out2::CreateRefPoints(const char* bundleName) {
  return Folder()->CreateBundle(KVL_RefPoint_Rec(), bundleName, 0);
}

KVL_Handle<KVL_OutBundle2> KVL_PlaceHoldersRun_Out2::CreatePlaceHolders(const char* bundleName) {
  return Folder()->CreateBundle(KVL_PlaceHolder_Rec(), bundleName, 0);
}

KVL_Handle<KVL_OutBundle2> KVL_TextVariablesRun_Out2::CreatePlaceHolders(const char* bundleName) {
  // Builds a bundle of KVL_TextVariables_Rec records.
  return Folder()->CreateBundle(KVL_TextVariables_Rec(), bundleName, 0);
}

}  // namespace kvl
