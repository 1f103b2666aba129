/*
 * Writes a layout's stories as one "<TGX>" block of 16-bit little-endian text. Run writes the
 * opening tag, then for each story an "<XTag n>" prefix, its tagged text and a newline, then the
 * closing tag, and flushes. A story whose text came back incomplete is logged and still written.
 */
#include "Filter/ExporterTgx.h"

#include <new>

#include "Mixer/TagsCapture.h"
#include "ReportLog.h"

void WriteUtf16Le(std::ostream& out, std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    // Low byte first: 0x20AC goes out as the bytes AC 20.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteBytesAsUtf16Le(std::ostream& out, std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size());
  // Going through unsigned char turns byte 0xE9 into unit 0x00E9 instead of a sign-extended value.
  for (const char byte : bytes) units.push_back(static_cast<unsigned char>(byte));
  WriteUtf16Le(out, units);
}

ExporterTgx::ExporterTgx(Ref<QuarkDoc> project, std::ostream* out, ParagraphIds* ids)
    : Exporter(std::move(project), Ref<DN_KVL::Export::IDoc>(), ids), mOut(out) {}

ExporterTgx::~ExporterTgx() = default;

std::unique_ptr<ExporterTgx> ExporterTgx::Create(Ref<QuarkDoc> project, std::ostream* out,
                                                 ParagraphIds* ids) {
  try {
    return std::unique_ptr<ExporterTgx>(new ExporterTgx(std::move(project), out, ids));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ExporterTgx::Run() {
  WriteUtf16Le(*mOut, u"<TGX>\n");
  ForEachStory([this](std::int32_t number, std::int32_t box) {
    bool truncated = false;
    const std::u16string text = ExportToTag(box, &truncated);
    if (truncated) {
      // The line holds only the beginning of the story's text: say which.
      ReportLog() << "ERROR: XTag text of story " << number << " of layout " << mIndex << " is incomplete\n";
      ReportLog().flush();
    }
    WriteStory(text, number);
  });
  WriteUtf16Le(*mOut, u"</TGX>\n");
  mOut->flush();
}

void ExporterTgx::WriteStory(const std::u16string& text, std::int32_t number) {
  // The prefix is narrow text, so each of its bytes becomes one unit.
  WriteBytesAsUtf16Le(*mOut, "<XTag " + std::to_string(number) + ">");
  WriteUtf16Le(*mOut, text);
  WriteUtf16Le(*mOut, u"\n");
}
