/*
 * Flattens an import story into one line of text for test assertions. DescribeRuns walks the
 * paragraphs and their runs by index until the interface returns an empty reference, and formats
 * each run by its kind. Escaped renders the UTF-16 text of a run, and Narrow renders attribute and
 * string-table values.
 */
#include "book_runs.h"

#include <cstdio>

namespace testing_support {

namespace {

std::string Escaped(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
    char code[8];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(code, sizeof code, c < 0x100 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

}  // namespace

std::string Narrow(const char16_t* text) {
  std::string out;
  // Each unit is cast to char and keeps only its low byte, so only ASCII comes through unchanged;
  // a null pointer yields an empty string.
  for (; text && *text; ++text) out += static_cast<char>(*text);
  return out;
}

std::string DescribeRuns(DN_KVL::Import::IStory& story) {
  std::string out;
  for (std::int32_t p = 0; Ref<DN_KVL::Import::IPara> para = story.OpenPara(p); ++p) {
    if (p > 0) out += " / ";
    for (std::int32_t r = 0; Ref<DN_KVL::Import::IRun> run = para->OpenRun(r); ++r) {
      if (r > 0) out += " ";
      switch (run->Kind()) {
        case DN_KVL::Import::RunUnicodes:
        case DN_KVL::Import::RunWideMultibytes: {
          std::u16string text;
          // Units are read while Get reports two bytes, one char16_t; any other count ends the
          // text.
          for (char16_t unit = 0; run->Get(&unit) == 2;) text += unit;
          out += (run->Kind() == DN_KVL::Import::RunUnicodes ? "U\"" : "W\"") + Escaped(text) + "\"@" +
                 Narrow(run->GetAttr(u"codepage"));
          break;
        }
        case DN_KVL::Import::RunSpecialChars: {
          out += "S[";
          for (kvl::CF_SpecialChar record; run->Get(&record) > 0;) {
            out += Narrow(run->String(record.m_NameRef));
            // A data reference of -1 marks a character that has a name and no value, and it is
            // written without "=".
            if (record.m_DataRef != -1) out += "=" + Narrow(run->String(record.m_DataRef));
            out += ";";
          }
          out += "]";
          break;
        }
        case DN_KVL::Import::RunRefPoints:
          for (kvl::CF_RefPoint record; run->Get(&record) > 0;) {
            out +=
                "R[" + std::to_string(record.m_ObjectFolderID) + " " + Narrow(run->String(record.m_RefTypeRef)) + "]";
          }
          break;
        case DN_KVL::Import::RunPlaceHolders:
          for (kvl::CF_PlaceHolder record; run->Get(&record) > 0;) {
            out += "P[" + std::to_string(record.m_ObjectFolderID) + "]";
          }
          break;
        default:
          out += "?";
      }
    }
  }
  return out;
}

}  // namespace testing_support
