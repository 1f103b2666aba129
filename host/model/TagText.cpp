/*
 * Builds the tagged-text export of one story: a header naming the code page, then each paragraph
 * as its style sheet name, its paragraph tags and its characters with character tags. StoryTagText
 * makes a fresh Writer whose Run walks the story's text runs character by character. Alongside, it
 * keeps a cursor into the style runs. Paragraph writes the tags at each paragraph start. Format
 * writes character tags only where the format changes, remembering the last format in current_ and
 * currentIndex_. Special and Character write the run markers and the escaped characters. All
 * output collects in out_, which Run moves out at the end.
 */
#include "model/TagText.h"

#include <algorithm>

#include "model/TextEncoding.h"

namespace xthost::model {
namespace {

constexpr char kAlignmentLetters[] = {'L', 'C', 'R', 'J', 'F'};

// Style bits and their letters, in the order the style tag lists them.
constexpr std::pair<std::uint16_t, char> kStyleLetters[] = {
    {kBold, 'B'},      {kItalic, 'I'},        {kUnderline, 'U'}, {kWordUnderline, 'W'}, {kOutline, 'O'},
    {kShadow, 'S'},    {kStrikeThrough, '/'}, {kAllCaps, 'K'},   {kSmallCaps, 'H'},     {kSuperscript, '+'},
    {kSubscript, '-'}, {kSuperior, 'V'},      {kNoBreak, 'N'},
};

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class Writer {
 public:
  Writer(const Project& project, const Story& story, std::uint32_t codePage)
      : project_(project), story_(story), utf8_(codePage == kTagsUtf8) {
    // Reserves the text length plus a quarter of it plus 64 bytes as room for the tags, so most
    // stories need no regrowth.
    out_.reserve(static_cast<std::size_t>(story.Length()) + story.Length() / 4 + 64);
  }

  std::string Run() {
    // Any code page other than UTF-8 is written, and later encoded, as Windows-1252.
    out_ += "<v1.00><e" + std::to_string(utf8_ ? kTagsUtf8 : kTagsWindows1252) + ">\r\n";
    const std::u16string& text = story_.Text();
    const auto& styleRuns = story_.StyleRuns();
    const auto& textRuns = story_.TextRuns();
    std::size_t style = 0;
    std::int32_t styleEnd = styleRuns.empty() ? 0 : styleRuns[0].length;
    std::size_t paragraph = 0;
    std::int32_t position = 0;
    for (const TextRun& run : textRuns) {
      const std::int32_t runEnd = position + run.length;
      const bool special = !run.IsPlain();
      for (std::int32_t k = position; k < runEnd; ++k) {
        // A paragraph starts at the first character and after each paragraph end; paragraph
        // indexes the story's paragraph formats in order.
        if (k == 0 || text[k - 1] == kParagraphEnd) Paragraph(paragraph++);
        while (style + 1 < styleRuns.size() && styleEnd <= k) styleEnd += styleRuns[++style].length;
        // Called for every character; Format returns at once while the format index is unchanged.
        if (!styleRuns.empty()) Format(styleRuns[style].format);
        // The special tag stands in for the run's first character only. Opcode runs return false,
        // so that character is still written.
        if (special && k == position && Special(run)) continue;
        // Character may consume two positions for a surrogate pair, so k is set to the last one it
        // used.
        k = Character(text, k, runEnd);
      }
      position = runEnd;
    }
    return std::move(out_);
  }

 private:
  void Text(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      // Escapes quotes and backslashes, because Text fills the quoted font, colour and tab-fill
      // strings.
      if (c == u'"' || c == u'\\') out_.push_back('\\');
      Plain(c);
    }
  }

  // A character the encoding holds as it is, else its code.
  void Plain(char32_t c) {
    if (utf8_) {
      AppendUtf8(out_, c);
      return;
    }
    // Only BMP characters can have a Windows-1252 byte. Others, like U+4E2D, become a numeric tag
    // such as "<\#20013>".
    const std::optional<unsigned char> byte = c < 0x10000 ? Windows1252Byte(static_cast<char16_t>(c)) : std::nullopt;
    if (byte) {
      out_.push_back(static_cast<char>(*byte));
    } else {
      Code(c);
    }
  }
  void Code(char32_t c) { out_ += "<\\#" + std::to_string(static_cast<std::uint32_t>(c)) + ">"; }

  void Paragraph(std::size_t index) {
    const auto& formats = story_.Paragraphs();
    const ParaFormat& format = project_.paraFormats.At(formats.at(index));
    const StyleSheet* sheet = nullptr;
    for (const StyleSheet& candidate : project_.styleSheets) {
      // No break, so the last paragraph sheet with the matching id wins.
      if (candidate.id == format.styleSheet && candidate.kind == StyleSheetKind::Paragraph) sheet = &candidate;
    }
    out_.push_back('@');
    if (!sheet) {
      out_.push_back('$');
    } else {
      for (const char16_t c : sheet->name) {
        if (c == u'\\' || c == u':' || c == u'<' || c == u'>') out_.push_back('\\');
        Plain(c);
      }
    }
    out_.push_back(':');
    // With no sheet, or a sheet whose format is missing, the default ParaFormat is the base, so
    // only departures from defaults are written.
    ParaFormat base;
    if (sheet && project_.paraFormats.Has(sheet->paraFormat)) base = project_.paraFormats.At(sheet->paraFormat);
    if (format.alignment != base.alignment) {
      out_ += "<*";
      // The alignment's enum value indexes kAlignmentLetters, so it must lie in 0 to 4.
      out_.push_back(kAlignmentLetters[static_cast<std::size_t>(format.alignment)]);
      out_ += ">";
    }
    // All six spacing values are written together when any one differs from the base.
    if (format.leftIndent != base.leftIndent || format.firstIndent != base.firstIndent ||
        format.rightIndent != base.rightIndent || format.leading != base.leading ||
        format.spaceBefore != base.spaceBefore || format.spaceAfter != base.spaceAfter) {
      out_ += "<*p(" + FixedText(format.leftIndent) + "," + FixedText(format.firstIndent) + "," +
              FixedText(format.rightIndent) + "," + FixedText(format.leading) + "," + FixedText(format.spaceBefore) +
              "," + FixedText(format.spaceAfter) + ")>";
    }
    // The tab lists are compared whole, and on any difference the full list is written.
    if (format.tabs != base.tabs) {
      out_ += "<*t(";
      for (std::size_t i = 0; i < format.tabs.size(); ++i) {
        const TabStop& tab = format.tabs[i];
        if (i > 0) out_.push_back(';');
        out_ += FixedText(tab.position) + ",";
        out_.push_back(kAlignmentLetters[static_cast<std::size_t>(tab.alignment)]);
        out_ += ",\"";
        Text(std::u16string_view(&tab.fill, 1));
        out_ += "\"";
      }
      out_ += ")>";
    }
  }

  void Format(std::uint16_t index) {
    // current_ points into project_.charFormats, which must not move while the story is being
    // written.
    if (current_ && *currentIndex_ == index) return;
    const CharFormat& format = project_.charFormats.At(index);
    // The first format written emits every tag. Here was is the format itself, so the comparisons
    // below do not matter.
    const bool all = !current_;
    const CharFormat& was = all ? format : *current_;
    if (all || format.font != was.font) {
      const auto font = project_.fonts.find(format.font);
      out_ += "<f\"";
      if (font != project_.fonts.end()) Text(font->second.name);
      out_ += "\">";
    }
    if (all || format.size != was.size) out_ += "<z" + FixedText(format.size) + ">";
    if (all || format.colour != was.colour) {
      const auto colour = project_.colours.find(format.colour);
      out_ += "<c\"";
      // Colour names are held as UTF-8; a malformed name is written as an empty string.
      if (colour != project_.colours.end()) Text(Utf8ToUtf16(colour->second.name).value_or(u""));
      out_ += "\">";
    }
    if (all || format.shade != was.shade) out_ += "<s" + std::to_string(format.shade) + ">";
    if (all || format.horizontalScale != was.horizontalScale) out_ += "<h" + FixedText(format.horizontalScale) + ">";
    if (all || format.kerning != was.kerning) out_ += "<k" + FixedText(format.kerning) + ">";
    if (all || format.tracking != was.tracking) out_ += "<t" + FixedText(format.tracking) + ">";
    if (all || format.baselineShift != was.baselineShift) out_ += "<b" + FixedText(format.baselineShift) + ">";
    if (all || format.style != was.style) {
      out_ += "<";
      // No style bits gives "<P>"; Bold with Italic gives "<BI>", letters in kStyleLetters order.
      if (format.style == 0) out_ += "P";
      for (const auto& [bit, letter] : kStyleLetters) {
        if (format.style & bit) out_.push_back(letter);
      }
      out_ += ">";
    }
    // At the first format the script tag appears only when script or region is nonzero; afterwards
    // it appears whenever either changes.
    if ((all && (format.script != 0 || format.region != 0)) ||
        (!all && (format.script != was.script || format.region != was.region))) {
      out_ += "<g" + std::to_string(format.script) + "," + std::to_string(format.region) + ">";
    }
    current_ = &format;
    currentIndex_ = index;
  }

  // The tag of a special run; false for an opcode run, whose text follows.
  bool Special(const TextRun& run) {
    switch (run.flags) {
      case kRunPageLast:
        out_ += "<\\pl>";
        return true;
      case kRunPageCurrent:
        out_ += "<\\pc>";
        return true;
      case kRunPageNext:
        out_ += "<\\pn>";
        return true;
      case kRunHiddenStart:
        out_ += "<\\[>";
        return true;
      case kRunHiddenEnd:
        out_ += "<\\]>";
        return true;
      default:
        // Runs whose flags match none of the markers are anchored items if they carry an item,
        // else opcode runs.
        if (run.item != 0) {
          out_ += "<\\a>";
          return true;
        }
        out_ += "<\\o#" + std::to_string(run.opcode) + ">";
        return false;
    }
  }

  // Writes the character at k (a surrogate pair as one); the last position used.
  std::int32_t Character(const std::u16string& text, std::int32_t k, std::int32_t runEnd) {
    const char16_t c = text[static_cast<std::size_t>(k)];
    switch (c) {
      case kParagraphEnd:
        out_ += "\r\n";
        return k;
      case u'\t':
        out_ += "<\\t>";
        return k;
      case 7:
        out_ += "<\\n>";
        return k;
      case 11:
        out_ += "<\\c>";
        return k;
      case 12:
        out_ += "<\\b>";
        return k;
      case u'<':
        out_ += "<\\<>";
        return k;
      case u'\\':
        out_ += "<\\\\>";
        return k;
      case u'@':
        out_ += "<\\@>";
        return k;
      default:
        break;
    }
    // C0 and C1 controls not handled above are written as numeric codes.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      Code(c);
      return k;
    }
    // Pairs only within the run. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written
    // as one character.
    if (IsHighSurrogate(c) && k + 1 < runEnd && IsLowSurrogate(text[static_cast<std::size_t>(k) + 1])) {
      const char32_t pair = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[k + 1] - 0xDC00);
      Plain(pair);
      return k + 1;
    }
    // An unpaired surrogate half is written as its numeric code.
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      Code(c);
      return k;
    }
    Plain(c);
    return k;
  }

  const Project& project_;
  const Story& story_;
  const bool utf8_;
  std::string out_;
  const CharFormat* current_ = nullptr;
  std::optional<std::uint16_t> currentIndex_;
};

}  // namespace

std::string StoryTagText(const Project& project, const Story& story, std::uint32_t codePage) {
  return Writer(project, story, codePage).Run();
}

}  // namespace xthost::model
