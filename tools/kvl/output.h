// The standard output in large blocks: a dump of a long text goes out as
// it is read, without a line being held whole.
#pragma once

#include <cstdio>
#include <string>

namespace kvltool {

class Output {
 public:
  explicit Output(std::FILE* file) : m_file(file) {}
  // Append to it, then Spill.
  std::string& Buffer() { return m_buffer; }
  // Writes the buffer once it is large.
  void Spill() {
    if (m_buffer.size() >= kBlock) Flush();
  }
  // Writes everything; a failed write is a FileFailure of the standard
  // output.
  void Flush();

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  std::FILE* m_file;
  std::string m_buffer;
};

}  // namespace kvltool
