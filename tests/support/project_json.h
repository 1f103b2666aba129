// Small host projects written as JSON for tests and benchmarks: stories of
// one character format, text boxes stacked down a page, and a print layout
// with two master pages around them.
#pragma once

#include <string>

namespace testing_support {

// A story whose text is one run of character format `format`, `units` long,
// with one paragraph per "\r" of its JSON text; `specials` is a JSON list.
std::string StoryJson(int id, const std::string& text, int units, int format = 0, const std::string& specials = "");
// A text box 300 points wide from (36, top); `more` adds JSON members.
std::string TextBoxJson(int id, int story, int top, const std::string& more = "", int height = 40);
// A project of one print layout of pages 612 x 792: master pages A and B
// (one page each) and one spread of one page that uses A, holding
// `pageItems`; character formats 0 (Arial 12), 1 (14 bold), 2 (Times 10
// italic), 3 and 4 (format 0 in the shades 50 and 80), 5 (format 0, no
// break); the paragraph style "Normal" of format 0 for every paragraph.
std::string ProjectJson(const std::string& stories, const std::string& items, const std::string& pageItems,
                        const std::string& masterA = "", const std::string& masterB = "");

// A project of nothing but empty pages: one print layout of pages 612 x 792
// holding `pages` pages on spreads of `perSpread` pages each (the last may
// hold fewer), all based on its one master page.
std::string PagesProjectJson(int pages, int perSpread = 1);

}  // namespace testing_support
