// Container library, record-processor layer: how an exchange document is
// laid out in a code file, and one thin class per kind of node that creates
// or opens its part of the tree. Each processor stands on a folder handle
// (copies share it); most carry an attribute set stored as "Attrs{}" in the
// node's folder, and some a style reference field.
//
// The record tree (a name ending in "/" is a folder, in "[]/" an element
// folder addressed by (name, index 0, 1, 2, ...), in "{}" a bundle, any
// other name a typed field):
//   "Book/" 0
//     "ObjectsPool/" 0          always empty
//     "StringsMap{}"            the string pool, written last
//     "Attrs{}"
//     "DocumentsSet/" 0 -> "Document[]/" i
//       "Attrs{}"
//       "StylesSet/" 0 -> "StyleInfo[]/" i
//         "ThisStyleRef", "BaseStyleRef" (when not -1), "Attrs{}"
//       "StoriesSet/" 0 -> "Story[]/" i
//         "Attrs{}"
//         "ParagraphsSet/" 0 -> "Paragraph[]/" i
//           "StyleRef" (when not -1), "Attrs{}"
//           "TextRun[]/" i
//             one of "!1:Unicodes" (unsigned short), "!1:Multibytes" (char),
//             "!1:WideMultibytes" (unsigned short), "!1:SpecialChars{}",
//             "!1:RefPoints{}", "!1:PlaceHolders{}";
//             "StyleRef" (when not -1), "Attrs{}"
// The set folders may hold an "Attrs{}" of their own. The names are the
// stored format: callers pass them from kvl::names.
#pragma once

#include <cstdint>

#include "kvl/attrs_set.h"
#include "kvl/export.h"
#include "kvl/kvl_folder.h"
#include "kvl/records.h"
#include "kvl/strings_map.h"

namespace kvl {

namespace names {
inline constexpr const char* Book = "Book/";
inline constexpr const char* ObjectsPool = "ObjectsPool/";
inline constexpr const char* StringsMap = "StringsMap{}";
inline constexpr const char* Attrs = "Attrs{}";
inline constexpr const char* DocumentsSet = "DocumentsSet/";
inline constexpr const char* Document = "Document[]/";
inline constexpr const char* StylesSet = "StylesSet/";
inline constexpr const char* StyleInfo = "StyleInfo[]/";
inline constexpr const char* ThisStyleRef = "ThisStyleRef";
inline constexpr const char* BaseStyleRef = "BaseStyleRef";
inline constexpr const char* StoriesSet = "StoriesSet/";
inline constexpr const char* Story = "Story[]/";
inline constexpr const char* ParagraphsSet = "ParagraphsSet/";
inline constexpr const char* Paragraph = "Paragraph[]/";
inline constexpr const char* StyleRef = "StyleRef";
inline constexpr const char* TextRun = "TextRun[]/";
inline constexpr const char* Unicodes = "!1:Unicodes";
inline constexpr const char* Multibytes = "!1:Multibytes";
inline constexpr const char* WideMultibytes = "!1:WideMultibytes";
inline constexpr const char* SpecialChars = "!1:SpecialChars{}";
inline constexpr const char* RefPoints = "!1:RefPoints{}";
inline constexpr const char* PlaceHolders = "!1:PlaceHolders{}";
}  // namespace names

// Folder handlers: the node's folder.
class KVL_API KVL_FolderHandler_Out2 : public polymorphic {
 public:
  explicit KVL_FolderHandler_Out2(KVL_Handle<KVL_OutFolder2> folder);
  ~KVL_FolderHandler_Out2() override;
  const KVL_Handle<KVL_OutFolder2>& Folder() const { return m_folder; }

 private:
  KVL_Handle<KVL_OutFolder2> m_folder;
};

class KVL_API KVL_FolderHandler_In2 : public polymorphic {
 public:
  // A null folder makes a processor that is not valid: it opens nothing.
  explicit KVL_FolderHandler_In2(KVL_Handle<KVL_InFolder2> folder);
  ~KVL_FolderHandler_In2() override;
  const KVL_Handle<KVL_InFolder2>& Folder() const { return m_folder; }
  bool Valid() const { return static_cast<bool>(m_folder); }

 protected:
  // The sub-folder (name, index); null when absent or when not valid.
  KVL_Handle<KVL_InFolder2> OpenSub(const char* name, std::int32_t index) const;

 private:
  KVL_Handle<KVL_InFolder2> m_folder;
};

// Nodes with an attribute set.
class KVL_API KVL_ProcessorWithAttrs_Out2 : public KVL_FolderHandler_Out2 {
 public:
  explicit KVL_ProcessorWithAttrs_Out2(KVL_Handle<KVL_OutFolder2> folder);
  // The copy has the same folder and a set with the same pairs and base.
  KVL_ProcessorWithAttrs_Out2(const KVL_ProcessorWithAttrs_Out2& other);
  ~KVL_ProcessorWithAttrs_Out2() override;

  KVL_AttrsSet_Out& AttrsSet() { return m_attrs; }
  const KVL_AttrsSet_Out& AttrsSet() const { return m_attrs; }
  // Stores the set's own pairs as a bundle of that name in the node's
  // folder.
  void SaveAttrsSet(const char* bundleName);

 private:
  KVL_AttrsSet_Out m_attrs;
};

class KVL_API KVL_ProcessorWithAttrs_In2 : public KVL_FolderHandler_In2 {
 public:
  explicit KVL_ProcessorWithAttrs_In2(KVL_Handle<KVL_InFolder2> folder);
  KVL_ProcessorWithAttrs_In2(const KVL_ProcessorWithAttrs_In2& other);
  ~KVL_ProcessorWithAttrs_In2() override;

  KVL_AttrsSet_In& AttrsSet() { return m_attrs; }
  const KVL_AttrsSet_In& AttrsSet() const { return m_attrs; }
  // Sets the stored pairs over the set's own; false when there is no such
  // bundle.
  bool LoadAttrsSet(const char* bundleName);
  // The same, raising CF_ErrorShortRead when a stored pair names an id the
  // book's pool does not hold.
  bool LoadAttrsSet(const char* bundleName, const KVL_StringsMap& pool);

 private:
  KVL_AttrsSet_In m_attrs;
};

// Nodes with a style reference.
class KVL_API KVL_ProcessorWithStyle_Out2 : public KVL_ProcessorWithAttrs_Out2 {
 public:
  using KVL_ProcessorWithAttrs_Out2::KVL_ProcessorWithAttrs_Out2;
  // A long field of that name holding `ref`, -1 included.
  void SaveStyleRef(std::int32_t ref, const char* fieldName);
};

class KVL_API KVL_ProcessorWithStyle_In2 : public KVL_ProcessorWithAttrs_In2 {
 public:
  using KVL_ProcessorWithAttrs_In2::KVL_ProcessorWithAttrs_In2;
  // Reads the field into `ref`: -1 when it holds no value; `ref` is left
  // alone (callers preset -1) and false returned when it is absent.
  bool LoadStyleRef(std::int32_t& ref, const char* fieldName);
};

class KVL_API KVL_StyleInfo_Out2 : public KVL_ProcessorWithStyle_Out2 {
 public:
  using KVL_ProcessorWithStyle_Out2::KVL_ProcessorWithStyle_Out2;
  void SaveThisStyleRef(std::int32_t ref, const char* fieldName);
  void SaveBaseStyleRef(std::int32_t ref, const char* fieldName);
};

class KVL_API KVL_StyleInfo_In2 : public KVL_ProcessorWithStyle_In2 {
 public:
  using KVL_ProcessorWithStyle_In2::KVL_ProcessorWithStyle_In2;
  bool LoadThisStyleRef(std::int32_t& ref, const char* fieldName);
  bool LoadBaseStyleRef(std::int32_t& ref, const char* fieldName);
};

// Sets: folders of numbered element folders.
class KVL_API KVL_Set_Out2 : public KVL_ProcessorWithAttrs_Out2 {
 public:
  // The element name is the caller's text, which must outlive the set.
  KVL_Set_Out2(KVL_Handle<KVL_OutFolder2> folder, const char* elementName);
  KVL_Handle<KVL_OutFolder2> CreateElement(std::int32_t index);
  const char* ElementName() const { return m_elementName; }

 private:
  const char* m_elementName;
};

class KVL_API KVL_Set_In2 : public KVL_ProcessorWithAttrs_In2 {
 public:
  KVL_Set_In2(KVL_Handle<KVL_InFolder2> folder, const char* elementName);
  // Null when there is no such element.
  KVL_Handle<KVL_InFolder2> OpenElement(std::int32_t index);
  const char* ElementName() const { return m_elementName; }

 private:
  const char* m_elementName;
};

class KVL_API KVL_DocumentsSet_Out2 : public KVL_Set_Out2 {
 public:
  using KVL_Set_Out2::KVL_Set_Out2;
};
class KVL_API KVL_StylesSet_Out2 : public KVL_Set_Out2 {
 public:
  using KVL_Set_Out2::KVL_Set_Out2;
};
class KVL_API KVL_StoriesSet_Out2 : public KVL_Set_Out2 {
 public:
  using KVL_Set_Out2::KVL_Set_Out2;
};
class KVL_API KVL_ParagraphsSet_Out2 : public KVL_Set_Out2 {
 public:
  using KVL_Set_Out2::KVL_Set_Out2;
};
class KVL_API KVL_TextVariablesSet_Out2 : public KVL_Set_Out2 {
 public:
  using KVL_Set_Out2::KVL_Set_Out2;
};
class KVL_API KVL_DocumentsSet_In2 : public KVL_Set_In2 {
 public:
  using KVL_Set_In2::KVL_Set_In2;
};
class KVL_API KVL_StylesSet_In2 : public KVL_Set_In2 {
 public:
  using KVL_Set_In2::KVL_Set_In2;
};
class KVL_API KVL_StoriesSet_In2 : public KVL_Set_In2 {
 public:
  using KVL_Set_In2::KVL_Set_In2;
};
class KVL_API KVL_ParagraphsSet_In2 : public KVL_Set_In2 {
 public:
  using KVL_Set_In2::KVL_Set_In2;
};
class KVL_API KVL_TextVariablesSet_In2 : public KVL_Set_In2 {
 public:
  using KVL_Set_In2::KVL_Set_In2;
};
class KVL_API KVL_ConditionalTextListSet_In2 : public KVL_Set_In2 {
 public:
  using KVL_Set_In2::KVL_Set_In2;
};

// Documents, stories, paragraphs: each set folder is (name, 0).
class KVL_API KVL_Document_Out2 : public KVL_ProcessorWithAttrs_Out2 {
 public:
  using KVL_ProcessorWithAttrs_Out2::KVL_ProcessorWithAttrs_Out2;
  KVL_Handle<KVL_OutFolder2> CreateStylesSet(const char* name);
  KVL_Handle<KVL_OutFolder2> CreateStoriesSet(const char* name);
  KVL_Handle<KVL_OutFolder2> CreateVariablesTextSet(const char* name);
};

class KVL_API KVL_Document_In2 : public KVL_ProcessorWithAttrs_In2 {
 public:
  using KVL_ProcessorWithAttrs_In2::KVL_ProcessorWithAttrs_In2;
  KVL_Handle<KVL_InFolder2> OpenStylesSet(const char* name);
  KVL_Handle<KVL_InFolder2> OpenStoriesSet(const char* name);
  KVL_Handle<KVL_InFolder2> OpenTextVariablesSet(const char* name);
};

class KVL_API KVL_Story_Out2 : public KVL_ProcessorWithAttrs_Out2 {
 public:
  using KVL_ProcessorWithAttrs_Out2::KVL_ProcessorWithAttrs_Out2;
  KVL_Handle<KVL_OutFolder2> CreateParagraphsSet(const char* name);
};

class KVL_API KVL_Story_In2 : public KVL_ProcessorWithAttrs_In2 {
 public:
  using KVL_ProcessorWithAttrs_In2::KVL_ProcessorWithAttrs_In2;
  KVL_Handle<KVL_InFolder2> OpenParagraphsSet(const char* name);
};

class KVL_API KVL_Paragraph_Out2 : public KVL_ProcessorWithStyle_Out2 {
 public:
  using KVL_ProcessorWithStyle_Out2::KVL_ProcessorWithStyle_Out2;
  KVL_Handle<KVL_OutFolder2> CreateTextRun(std::int32_t index, const char* name);
};

class KVL_API KVL_Paragraph_In2 : public KVL_ProcessorWithStyle_In2 {
 public:
  using KVL_ProcessorWithStyle_In2::KVL_ProcessorWithStyle_In2;
  KVL_Handle<KVL_InFolder2> OpenTextRun(std::int32_t index, const char* name);
};

// Text runs: the run's content is one typed field or one bundle.
class KVL_API KVL_TextRun_Out2 : public KVL_ProcessorWithStyle_Out2 {
 public:
  using KVL_ProcessorWithStyle_Out2::KVL_ProcessorWithStyle_Out2;
};

class KVL_API KVL_UnicodesRun_Out2 : public KVL_TextRun_Out2 {
 public:
  using KVL_TextRun_Out2::KVL_TextRun_Out2;
  // A field of unsigned short: UTF-16 units.
  KVL_Handle<KVL_OutStream2> CreateUnicodes(const char* fieldName);
  // The same field written whole.
  void WriteUnicodes(const char* fieldName, const std::uint16_t* units, std::uint32_t count);
};

class KVL_API KVL_WideMultibytesRun_Out2 : public KVL_TextRun_Out2 {
 public:
  using KVL_TextRun_Out2::KVL_TextRun_Out2;
  // A field of unsigned short.
  KVL_Handle<KVL_OutStream2> CreateWideMultibytes(const char* fieldName);
  // The same field written whole.
  void WriteWideMultibytes(const char* fieldName, const std::uint16_t* units, std::uint32_t count);
};

class KVL_API KVL_MultibytesRun_Out2 : public KVL_TextRun_Out2 {
 public:
  using KVL_TextRun_Out2::KVL_TextRun_Out2;
  // A field of char.
  KVL_Handle<KVL_OutStream2> CreateMultibytes(const char* fieldName);
  // The same field written whole.
  void WriteMultibytes(const char* fieldName, const char* bytes, std::uint32_t count);
};

class KVL_API KVL_SpecialCharsRun_Out2 : public KVL_TextRun_Out2 {
 public:
  using KVL_TextRun_Out2::KVL_TextRun_Out2;
  // A bundle of KVL_SpecialChar_Rec.
  KVL_Handle<KVL_OutBundle2> CreateSpecialChars(const char* bundleName);
};

class KVL_API KVL_RefPointsRun_Out2 : public KVL_TextRun_Out2 {
 public:
  using KVL_TextRun_Out2::KVL_TextRun_Out2;
  // A bundle of KVL_RefPoint_Rec.
  KVL_Handle<KVL_OutBundle2> CreateRefPoints(const char* bundleName);
};

class KVL_API KVL_PlaceHoldersRun_Out2 : public KVL_TextRun_Out2 {
 public:
  using KVL_TextRun_Out2::KVL_TextRun_Out2;
  // A bundle of KVL_PlaceHolder_Rec.
  KVL_Handle<KVL_OutBundle2> CreatePlaceHolders(const char* bundleName);
};

class KVL_API KVL_TextVariablesRun_Out2 : public KVL_TextRun_Out2 {
 public:
  using KVL_TextRun_Out2::KVL_TextRun_Out2;
  // A bundle of KVL_TextVariables_Rec (the name is the stored format's).
  KVL_Handle<KVL_OutBundle2> CreatePlaceHolders(const char* bundleName);
};

// Each opening call gives a null handle when the content is absent or of
// another type.
class KVL_API KVL_TextRun_In2 : public KVL_ProcessorWithStyle_In2 {
 public:
  using KVL_ProcessorWithStyle_In2::KVL_ProcessorWithStyle_In2;
  KVL_Handle<KVL_InStream2> OpenUnicodes(const char* fieldName);
  KVL_Handle<KVL_InStream2> OpenWideMultibytes(const char* fieldName);
  KVL_Handle<KVL_InStream2> OpenMultibytes(const char* fieldName);
  KVL_Handle<KVL_InBundle2> OpenSpecialChars(const char* bundleName);
  KVL_Handle<KVL_InBundle2> OpenRefPoints(const char* bundleName);
  KVL_Handle<KVL_InBundle2> OpenPlaceHolders(const char* bundleName);
  KVL_Handle<KVL_InBundle2> OpenTextVariables(const char* bundleName);
};

// The book root. Writing: "Book/" and "ObjectsPool/" are created, and the
// book's set receives the default attributes, "release_number" = "1" and
// "build_number" = "2". The string pool is stored as "StringsMap{}" in
// "Book/" by Finish, or when the root goes (a failure then is only a
// warning). The book's own "Attrs{}" is its owner's to save, before that.
// A root owns its pool and writes it once: it is not copied.
class KVL_API KVL_Book_Out2 : public KVL_ProcessorWithAttrs_Out2 {
 public:
  // The root folder of the code file.
  explicit KVL_Book_Out2(const KVL_Handle<KVL_OutFolder2>& root);
  KVL_Book_Out2(const KVL_Book_Out2&) = delete;
  KVL_Book_Out2& operator=(const KVL_Book_Out2&) = delete;
  ~KVL_Book_Out2() override;

  const KVL_Handle<KVL_OutFolder2>& ObjectsPool() const { return m_objectsPool; }
  KVL_StringsMap_Out& StringsMap() { return m_strings; }
  // The documents set folder (name, 0) in "Book/".
  KVL_Handle<KVL_OutFolder2> CreateDocumentsSet(const char* name);
  // Stores the string pool, then finishes every object still open on the
  // code file and the code file itself; failures are thrown. Nodes still
  // held elsewhere cannot write after this.
  void Finish();

 private:
  void StoreStrings();

  KVL_Handle<KVL_OutFolder2> m_objectsPool;
  KVL_StringsMap_Out m_strings;
  bool m_stringsStored = false;
  const int m_uncaughtAtConstruction;
};

// Reading: when "Book/" is there (Valid), the string pool is restored
// first, then "ObjectsPool/" opened, then the book's set receives the
// default attributes and its "Attrs{}" over them.
class KVL_API KVL_Book_In2 : public KVL_ProcessorWithAttrs_In2 {
 public:
  explicit KVL_Book_In2(const KVL_Handle<KVL_InFolder2>& root);
  KVL_Book_In2(const KVL_Book_In2&) = delete;
  KVL_Book_In2& operator=(const KVL_Book_In2&) = delete;
  ~KVL_Book_In2() override;

  const KVL_Handle<KVL_InFolder2>& ObjectsPool() const { return m_objectsPool; }
  KVL_StringsMap_In& StringsMap() { return m_strings; }
  const KVL_StringsMap_In& StringsMap() const { return m_strings; }
  KVL_Handle<KVL_InFolder2> OpenDocumentsSet(const char* name);

 private:
  KVL_StringsMap_In m_strings;
  KVL_Handle<KVL_InFolder2> m_objectsPool;
};

}  // namespace kvl
