// The TGX export of one layout: a "<TGX>" block that holds, for every
// numbered story, the story's XPress Tags text as the host's own filter
// writes it, turned into 16-bit text. The file is 16-bit little-endian units
// written as bytes to a binary stream, whatever the platform's wide type.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "Filter/Exporter.h"

// Writes 16-bit units to a byte stream, each as its two bytes, low first.
void WriteUtf16Le(std::ostream& out, std::u16string_view units);
// The same for narrow text, each byte as one unit of its value.
void WriteBytesAsUtf16Le(std::ostream& out, std::string_view bytes);

class ExporterTgx : public Exporter {
 public:
  // Analyses the current layout; null when memory runs out. Neither the
  // stream nor the id set is owned.
  static std::unique_ptr<ExporterTgx> Create(Ref<QuarkDoc> project, std::ostream* out, ParagraphIds* ids);
  ~ExporterTgx() override;

  // The layout's "<TGX>" block, flushed at its end.
  void Run();
  // One "<XTag n>" line.
  void WriteStory(const std::u16string& text, std::int32_t number);

 private:
  ExporterTgx(Ref<QuarkDoc> project, std::ostream* out, ParagraphIds* ids);

  std::ostream* mOut;
};
