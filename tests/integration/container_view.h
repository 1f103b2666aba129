// A container as the tests' own decoder (tests/kvltool/format_decoder) reads
// it, parsed into its first document's stories, paragraphs and runs: what
// the export wrote, seen without the container library's reading layers.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace integration {

using ContainerAttrs = std::map<std::string, std::string>;

struct ContainerRun {
  std::string kind;  // "Unicodes", "WideMultibytes", "SpecialChars", "RefPoints", ...
  ContainerAttrs attrs;  // the run's own
  std::u16string text;   // of Unicodes and WideMultibytes runs
  // The records of the other kinds as the decoder prints them:
  // `special name="column_break" data=(none)`, `refpoint object=3 ...`.
  std::vector<std::string> records;
};

struct ContainerParagraph {
  ContainerAttrs attrs;
  std::vector<ContainerRun> runs;
  // The text of its Unicodes and WideMultibytes runs, in order.
  std::u16string Text() const;
};

struct ContainerStory {
  ContainerAttrs attrs;
  std::vector<ContainerParagraph> paragraphs;
};

struct ContainerView {
  std::string error;  // what the decoder found damaged, else empty
  std::vector<ContainerStory> stories;
};

// Decodes the container at a Windows path of the sandbox.
ContainerView ReadContainer(const std::string& path);

}  // namespace integration
