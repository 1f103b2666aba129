// The generated project of the engine benchmark and of the whole-process
// comparison: page p holds box p + 1 showing story p + 1, each story
// `perStory` paragraphs of the generated book's prose; each paragraph with
// a paragraph-id marker, the prose, a bold last word " bold" and, every
// tenth, a hidden pair.
#pragma once

#include "generated_book.h"
#include "model/Project.h"

namespace bench {

inline constexpr int kParagraphsPerStory = 100;

// The first `paragraphs` paragraphs of `text` (which has at least as many).
xthost::model::Project GeneratedProject(const generated_book::BookText& text, int paragraphs,
                                        int perStory = kParagraphsPerStory);

}  // namespace bench
