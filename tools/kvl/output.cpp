/*
 * Writes the buffered block to its file and empties the buffer, turning a short write or a failed
 * flush into a FileFailure.
 */
#include "output.h"

#include "failure.h"

namespace kvltool {

void Output::Flush() {
  const bool written = std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) == m_buffer.size();
  m_buffer.clear();
  if (!written || std::fflush(m_file) != 0) throw FileFailure{"standard output", "cannot be written"};
}

}  // namespace kvltool
