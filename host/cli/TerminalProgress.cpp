/*
 * Shows progress as text plus a 20-cell bar, rewriting one line in place or printing a line per
 * change; Finish ends an open in-place line.
 */
#include "cli/TerminalProgress.h"

#include "model/TextEncoding.h"

namespace xthost {

void TerminalProgress::Show(const std::u16string& text, std::int32_t value, std::int32_t maximum) {
  std::string line = model::Utf16ToUtf8Lossy(text);
  if (maximum > 0 && value >= 0 && value <= maximum) {
    constexpr std::int32_t kWidth = 20;
    // Example: value 7 of 20 gives 7 filled cells and "35%". The 64-bit product keeps the
    // multiplication from overflowing.
    const auto filled = static_cast<std::int32_t>(static_cast<std::int64_t>(value) * kWidth / maximum);
    line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] " +
            std::to_string(static_cast<std::int64_t>(value) * 100 / maximum) + "%";
  }
  // A step that changed nothing visible is not written again.
  if (line == last_) return;
  last_ = line;
  if (inPlace_) {
    std::fprintf(out_, "\r\033[K%s", line.c_str());
    lineOpen_ = true;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
}

void TerminalProgress::Finish() {
  if (!lineOpen_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  lineOpen_ = false;
}

}  // namespace xthost
