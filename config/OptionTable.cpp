/*
 * Holds the options file's key rows in a constexpr array indexed by key id, plus the section names
 * and default texts that the rows refer to by index. RowOf, SectionName and DefaultText check
 * their index, so an unknown key id resolves to an empty key in the unnamed section with an empty
 * default instead of reading past an array. The row order must match PluginOptions::Key, because
 * that enum's values are passed straight in as key ids; both list the same 38 keys in the same
 * order.
 */
#include "OptionTable.h"

#include <array>

namespace option_table {
namespace {

// Positions follow the section constants below and kUnnamedSection, which is 4 and names the empty
// section.
constexpr std::array<std::string_view, 5> kSectionNames = {"QUARK", "Options", "Server", "Path", ""};

// Read by position: 0 is empty, 1 a single blank, 2 "None", 3 to 13 the numbers 0 to 10, 14
// "True", 15 "False", and 16 the empty text that kEmptyDefault names.
constexpr std::array<std::string_view, 17> kDefaultTexts = {
    "", " ", "None", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "True", "False", "",
};

// Section indices, equal to the positions of their names in kSectionNames.
constexpr int kQuark = 0, kOptions = 1, kServer = 2, kPath = 3;
// Default indices: the number n sits at position n + 3, so kZero is 3, kTwo is 5 and kSeven is 10;
// kSeven serves only serverLogMinPriority. Path keys default to kBlank, so a path key missing from
// the file reads as a single blank, not as an empty text.
constexpr int kEmpty = 0, kBlank = 1, kZero = 3, kOne = 4, kTwo = 5, kSeven = 10, kTrue = 14, kFalse = 15;

// Comments: the description padded to 50 characters, then the allowed values.
constexpr std::array<Row, kKeyCount> kRows = {{
    {"AutomaticResizeOfFrames", kQuark, kFalse, "Automatic resizing of frames                      [ True | False ]"},
    {"TestStyleOfParagraph", kQuark, kTrue, "Testing style of paragraphs                       [ True | False ]"},
    {"SetUniqueID", kQuark, kFalse, "Setting unique IDs                                [ True | False ]"},
    {"SkipProcessHidden", kQuark, kFalse, "Skip processing hidden content                    [ True | False ]"},
    {"extendedInterface", kOptions, kFalse, "Extending interface                               [ True | False ]"},
    {"recursiveDirScan", kOptions, kFalse, "Scanning directories recursively                  [ True | False ]"},
    {"addMenuItemExportCoords", kOptions, kFalse, "Add menu item for export of coordinates           [ True | False ]"},
    {"addMenuItemExportTgx", kOptions, kFalse, "Add menu item for export of XTags                 [ True | False ]"},
    {"fileTypeGuidedSelection", kOptions, kFalse, "Enable only suitable files for selection (-> Mac) [ True | False ]"},
    {"useObsoleteCopyText", kOptions, kTrue, "Use obsolete copy text functionality              [ True | False ]"},
    {"tempBoxMaximizeMode", kOptions, kOne,
     "Temporarily maximize boxes                        [ 0: Never | 1: Hidden | 2: Always ]"},
    {"mapSourceFoldersToTarget", kOptions, kTrue, "Map source folder hierarchy to target             [ True | False ]"},
    {"includeSourceFolderInTarget", kOptions, kFalse,
     "Include source folder in target (as root)         [ True | False ]"},
    {"autoOverwriteSource", kOptions, kZero,
     "Overwrite source file (if required)               [ 0: Ask | 1: Ask once | 2: Auto ]"},
    {"pdfOutputStyle", kOptions, kTwo,
     "PDF output quality                                [ 0: Default | 1-3: High|Medium|Low ]"},
    {"masterPageMode", kOptions, kOne,
     "Masterpage mode                                   [ 0: Obsolete | 1: Consider autotext ]"},
    {"masterPageLogMode", kOptions, kZero,
     "Masterpage log mode (only if masterPageMode == 1) [ 0: Off | 1-5: Increasing details ]"},
    {"testMode", kOptions, kZero, "Test mode                                         < number >"},
    {"serverMode", kServer, kFalse, "Run Quark in server mode                          [ True | False ]"},
    {"listenPort", kServer, kZero, "Server listen port                                < number >"},
    {"maxDocOpen", kServer, kZero, "Max. documents allowed to be simultaneously open  < number >"},
    {"socketTransferMode", kServer, kTrue, "Use socket file transfer (otherwise: shared mode) [ True | False ]"},
    // Stands in "Options" although the other socket-transfer keys stand in
    // "Server": existing files have it there.
    {"sockXferCanCompress", kOptions, kTrue, "Socket file transfer can use compression          [ True | False ]"},
    {"clearTempFiles", kServer, kTrue, "Clear temporary files after socket file transfer  [ True | False ]"},
    {"activateServerLog", kServer, kFalse, "Activate server logging                           [ True | False ]"},
    {"keepServerLog", kServer, kFalse, "Keep server log after application shutdown        [ True | False ]"},
    {"serverLogMinPriority", kServer, kSeven, "Minimum priority for server log messages          [ 0-8: Low-High ]"},
    {"SourceBookPath", kPath, kBlank, "Full path to book source                          < directory >"},
    {"TargetKVRPath", kPath, kBlank, "Full path to KVR target                           < directory >"},
    {"TargetPDFPath", kPath, kBlank, "Full path to PDF target                           < directory >"},
    {"SourceKVRPath", kPath, kBlank, "Full path to KVR source                           < directory >"},
    {"TargetBookPath", kPath, kBlank, "Full path to book target                          < directory >"},
    {"BatchFilePath", kPath, kBlank, "Full path to batch file                           < directory >"},
    {"TemporaryPath", kPath, kBlank, "Full path to temporary                            < directory >"},
    {"LogPath", kPath, kBlank, "Full path to log                                  < directory >"},
    {"ServerAlivePath", kPath, kBlank, "Full path to 'ServerAlive' synchronization file   < directory >"},
    // The server's exposure: where it listens, and what shared-folder jobs
    // may reach.
    {"listenAddress", kServer, kEmpty, "Server listen address (empty: every address)      < a.b.c.d >"},
    {"sharedFolders", kServer, kEmpty,
     "Folders of shared-folder jobs (empty: any folder) < directories, ';' between >"},
}};

// A key id without a row: an empty key in the unnamed section.
constexpr Row kMissingRow = {"", kUnnamedSection, kEmptyDefault, ""};

}  // namespace

// Any id outside 0 to 37, negative ones included, gets kMissingRow, whose section 4 and default 16
// both resolve to empty text; the bound is kKeyCount, which is also the size of kRows, so table
// and check share one limit.
const Row& RowOf(int keyId) { return keyId >= 0 && keyId < kKeyCount ? kRows[keyId] : kMissingRow; }

// An out-of-range index gives an empty view, the same text as index 4.
std::string_view SectionName(int index) {
  return index >= 0 && index < static_cast<int>(kSectionNames.size()) ? kSectionNames[index] : std::string_view();
}

// Out of range gives an empty view, like indices 0 and 16.
std::string_view DefaultText(int index) {
  return index >= 0 && index < static_cast<int>(kDefaultTexts.size()) ? kDefaultTexts[index] : std::string_view();
}

}  // namespace option_table
