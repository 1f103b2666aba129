/*
 * Reading-side processors of a stored book. Each holds a handle to an input folder and opens what
 * lies beneath it: sub-folders by name and index, typed fields, and bundles of records. A missing
 * folder is not an error here. Every open then returns a null handle and every Load returns false,
 * so callers test results instead of catching. Attributes come in through m_attrs, and style
 * references through KVL_ProcessorWithStyle_In::RestoreStyleRef.
 */
#include <typeinfo>

#include "kvl/processors.h"
#include "kvl/style_ref.h"

namespace kvl {

KVL_FolderHandler_In2::KVL_FolderHandler_In2(KVL_Handle<KVL_InFolder2> folder) : m_folder(std::move(folder)) {}

KVL_FolderHandler_In2::~KVL_FolderHandler_In2() = default;

KVL_Handle<KVL_InFolder2> KVL_FolderHandler_In2::OpenSub(const char* name, std::int32_t index) const {
  // A null handle at one level makes every open below it return null too.
  if (!m_folder) return nullptr;
  return m_folder->OpenFolder(name, index);
}

KVL_ProcessorWithAttrs_In2::KVL_ProcessorWithAttrs_In2(KVL_Handle<KVL_InFolder2> folder)
    : KVL_FolderHandler_In2(std::move(folder)) {}

KVL_ProcessorWithAttrs_In2::KVL_ProcessorWithAttrs_In2(const KVL_ProcessorWithAttrs_In2& other)
    : KVL_FolderHandler_In2(other) {
  m_attrs.CopyFrom(other.m_attrs);
}

KVL_ProcessorWithAttrs_In2::~KVL_ProcessorWithAttrs_In2() = default;

bool KVL_ProcessorWithAttrs_In2::LoadAttrsSet(const char* bundleName) {
  // Restore runs only when Valid() holds; otherwise the result is false and nothing is read.
  return Valid() && m_attrs.Restore(*Folder(), bundleName);
}

bool KVL_ProcessorWithAttrs_In2::LoadAttrsSet(const char* bundleName, const KVL_StringsMap& pool) {
  if (!LoadAttrsSet(bundleName)) return false;
  // The pool requirement is applied only to a set that loaded.
  m_attrs.RequireIdsIn(pool);
  return true;
}

bool KVL_ProcessorWithStyle_In2::LoadStyleRef(std::int32_t& ref, const char* fieldName) {
  return Valid() && KVL_ProcessorWithStyle_In::RestoreStyleRef(*Folder(), ref, fieldName);
}

bool KVL_StyleInfo_In2::LoadThisStyleRef(std::int32_t& ref, const char* fieldName) {
  // This reference and the base one are read the same way; only the field name tells them apart.
  return LoadStyleRef(ref, fieldName);
}

bool KVL_StyleInfo_In2::LoadBaseStyleRef(std::int32_t& ref, const char* fieldName) {
  return LoadStyleRef(ref, fieldName);
}

KVL_Set_In2::KVL_Set_In2(KVL_Handle<KVL_InFolder2> folder, const char* elementName)
    : KVL_ProcessorWithAttrs_In2(std::move(folder)), m_elementName(elementName) {}

// All elements share one folder name and differ by index.
KVL_Handle<KVL_InFolder2> KVL_Set_In2::OpenElement(std::int32_t index) { return OpenSub(m_elementName, index); }

// Each named set is a single folder at index 0.
KVL_Handle<KVL_InFolder2> KVL_Document_In2::OpenStylesSet(const char* name) { return OpenSub(name, 0); }

KVL_Handle<KVL_InFolder2> KVL_Document_In2::OpenStoriesSet(const char* name) { return OpenSub(name, 0); }

KVL_Handle<KVL_InFolder2> KVL_Document_In2::OpenTextVariablesSet(const char* name) { return OpenSub(name, 0); }

KVL_Handle<KVL_InFolder2> KVL_Story_In2::OpenParagraphsSet(const char* name) { return OpenSub(name, 0); }

// Unlike the sets, runs are numbered: the index picks one of several folders under the same name.
KVL_Handle<KVL_InFolder2> KVL_Paragraph_In2::OpenTextRun(std::int32_t index, const char* name) {
  return OpenSub(name, index);
}

namespace {

KVL_Handle<KVL_InStream2> OpenField(const KVL_Handle<KVL_InFolder2>& folder, const std::type_info& type,
                                    const char* name) {
  // Fields and bundles are opened at index 0 of their name.
  if (!folder) return nullptr;
  return folder->OpenField(type, name, 0);
}

KVL_Handle<KVL_InBundle2> OpenBundle(const KVL_Handle<KVL_InFolder2>& folder, const KVL_FieldsEnumerator& fields,
                                     const char* name) {
  if (!folder) return nullptr;
  return folder->OpenBundle(fields, name, 0);
}

}  // namespace

KVL_Handle<KVL_InStream2> KVL_TextRun_In2::OpenUnicodes(const char* fieldName) {
  return OpenField(Folder(), typeid(std::uint16_t), fieldName);
}

KVL_Handle<KVL_InStream2> KVL_TextRun_In2::OpenWideMultibytes(const char* fieldName) {
  // Opens the same 16-bit field type as OpenUnicodes; the field name alone decides which data is
  // read.
  return OpenField(Folder(), typeid(std::uint16_t), fieldName);
}

KVL_Handle<KVL_InStream2> KVL_TextRun_In2::OpenMultibytes(const char* fieldName) {
  return OpenField(Folder(), typeid(char), fieldName);
}

KVL_Handle<KVL_InBundle2> KVL_TextRun_In2::OpenSpecialChars(const char* bundleName) {
  // The record object is passed as the enumerator of the bundle's fields.
  return OpenBundle(Folder(), KVL_SpecialChar_Rec(), bundleName);
}

KVL_Handle<KVL_InBundle2> KVL_TextRun_In2::OpenRefPoints(const char* bundleName) {
  return OpenBundle(Folder(), KVL_RefPoint_Rec(), bundleName);
}

KVL_Handle<KVL_InBundle2> KVL_TextRun_In2::OpenPlaceHolders(const char* bundleName) {
  return OpenBundle(Folder(), KVL_PlaceHolder_Rec(), bundleName);
}

KVL_Handle<KVL_InBundle2> KVL_TextRun_In2::OpenTextVariables(const char* bundleName) {
  return OpenBundle(Folder(), KVL_TextVariables_Rec(), bundleName);
}

}  // namespace kvl
