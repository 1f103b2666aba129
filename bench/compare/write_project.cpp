// Writes the engine benchmark's generated project to a project file, and the
// prose of its paragraphs to a text file (UTF-8, one paragraph a line, without
// the paragraph-id marker, the hidden pair and the bold word " bold" that the
// project adds to each), from which compare.sh builds the same text in
// another layout format.
//   bench_compare_project PROJECT.qxp PROSE.txt [PARAGRAPHS]   (10,000 by default)
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "generated_project.h"
#include "model/ProjectFile.h"
#include "model/TextEncoding.h"

namespace {

bool WriteProse(const char* path, const generated_book::BookText& text, int paragraphs) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int p = 0; p < paragraphs && out; ++p) {
    const auto line = xthost::model::Utf16ToUtf8(text.Paragraph(p));
    if (!line) return false;
    out << *line << '\n';
  }
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: bench_compare_project PROJECT.qxp PROSE.txt [PARAGRAPHS]\n");
    return 2;
  }
  const int paragraphs = argc == 4 ? std::atoi(argv[3]) : 10000;
  if (paragraphs < 1) {
    std::fprintf(stderr, "bench_compare_project: PARAGRAPHS must be a positive number\n");
    return 2;
  }
  try {
    const generated_book::BookText text(paragraphs);
    std::string error;
    if (!xthost::model::SaveProjectFile(argv[1], bench::GeneratedProject(text, paragraphs), error)) {
      std::fprintf(stderr, "bench_compare_project: %s\n", error.c_str());
      return 1;
    }
    if (!WriteProse(argv[2], text, paragraphs)) {
      std::fprintf(stderr, "bench_compare_project: %s could not be written\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_compare_project: %s\n", e.what());
    return 1;
  }
  return 0;
}
