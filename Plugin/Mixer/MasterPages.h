// The master pages of the current layout in the master-page handling
// "Consider autotext": two passes over every text box of every master page
// put a marker at the start of its text and take it out again, so that the
// host reports (through the box-link callbacks, from inside those edits)
// which layout boxes were copied from which master box and which are
// automatic text boxes; the passes register every master text box
// themselves. A summary table of the registries goes to the report log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Mapper;

// The marker the first pass puts in front of every master text and the
// second one takes out.
inline constexpr char16_t kMasterMarker[] = u"#$_@?&#";
inline constexpr std::int32_t kMasterMarkerLength = 7;

// One pass; 0, or the first host status that failed. The first pass lists
// the boxes it put a marker in (in `marked`, when given); a first pass that
// fails takes out the markers it put in before it returns, and so does a
// second pass given that list: it takes them out of the boxes it did not
// reach, so that no marker stays in the project.
std::int32_t PreprocessMasterBoxes(bool removeMarker, std::vector<std::int32_t>* marked = nullptr);

// The story numbers of the registered master boxes and their copies, as the
// mapper's search finds them.
void AssignMasterStoryIds(Mapper& mapper);

// The summary of the registries: the master boxes, with the layout boxes
// when asked, with the story numbers when asked.
std::string LogMasterPageSummary(bool withLayoutBoxes, bool withStoryIds);

// The master-page step of an analysis: empties the registries, runs both
// passes, and by masterPageLogMode (read once per process) numbers the
// registered boxes (3 and above) and writes the summary (1 and above) to the
// report log. 0, or the status of the pass that failed.
std::int32_t PrepareMasterPages(Mapper& mapper);
