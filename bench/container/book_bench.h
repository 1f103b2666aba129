// Shared by the book bench's rounds and its main: the generated text, the
// sizes the rounds take, and the folder their files go to.
#pragma once

#include <filesystem>
#include <string>

#include "generated_book.h"

namespace book_bench {

// The two sizes, so that the time per paragraph shows whether the cost is
// linear in the book.
inline constexpr int kMinParagraphs = 10000;
inline constexpr int kMaxParagraphs = 100000;
inline constexpr int kStories = 100;

// The text of the largest book; smaller ones take its first paragraphs.
const generated_book::BookText &Text();

// The bench files, in a folder of their own that goes when the run ends.
class Folder {
 public:
  Folder();
  Folder(const Folder &) = delete;
  Folder &operator=(const Folder &) = delete;
  ~Folder();
  std::string Native(const char *name) const;
  std::string Windows(const char *name) const;

 private:
  std::filesystem::path m_folder;
};

const Folder &TheFolder();

}  // namespace book_bench
