// Internal to CnvTools: the texts that name this code in log titles, per
// string type. Titles read "<header>[<line>]:<function>()", the way the
// program's traces name their place; the class part spells the template
// argument as the titles have always shown it.
#pragma once

#include <string>
#include <string_view>

namespace cnvtools {

using ByteString = std::basic_string<unsigned char>;

template <class TStr>
struct Text;

template <>
struct Text<std::string> {
  static constexpr std::string_view kHeader = "CnvTools";
  static constexpr std::string_view kArgument =
      "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >";
};

template <>
struct Text<ByteString> {
  static constexpr std::string_view kHeader = "Shared/Server/CnvTools";
  static constexpr std::string_view kArgument =
      "class std::basic_string<unsigned char,struct std::char_traits<unsigned char>,class "
      "std::allocator<unsigned char> >";
};

// "CnvTools[1653]:createDirectory()".
template <class TStr>
std::string FunctionTitle(int line, std::string_view function) {
  return std::string(Text<TStr>::kHeader) + "[" + std::to_string(line) + "]:" + std::string(function) + "()";
}

// "CnvTools[1109]:ct_Folder<class std::basic_string<...> >::AddFile()".
template <class TStr>
std::string MemberTitle(int line, std::string_view className, std::string_view method) {
  return std::string(Text<TStr>::kHeader) + "[" + std::to_string(line) + "]:" + std::string(className) + "<" +
         std::string(Text<TStr>::kArgument) + " >::" + std::string(method) + "()";
}

}  // namespace cnvtools
