/*
 * Fills the host's table registry by calling every area's installer, each declared in
 * BuiltinTables.h, one after another; each installer defines the typed entries of its own table.
 */
#include "tables/BuiltinTables.h"

namespace xthost {

// Each installer is called exactly once here, in this fixed order, on the same registry.
void InstallBuiltinTables(TableRegistry& tables) {
  InstallApplicationTable(tables);
  InstallResourceTable(tables);
  InstallDocumentTables(tables);
  InstallFileTable(tables);
  InstallFileDialogTable(tables);
  InstallStringTables(tables);
  InstallMemoryTable(tables);
  InstallFontTable(tables);
  InstallHostInfoTables(tables);
  InstallMenuTable(tables);
  InstallDialogTable(tables);
  InstallTextTable(tables);
  InstallTextObjectEntries(tables);
  InstallBoxTable(tables);
  InstallFilterTable(tables);
  InstallOutputTable(tables);
  InstallPdfExport(tables);
  InstallNewProjectEntries(tables);
  InstallItemDataTable(tables);
  InstallStyleSheetTable(tables);
  InstallColourTable(tables);
  InstallNewBoxEntries(tables);
  InstallItemTreeEntries(tables);
  InstallFileIoEntries(tables);
  InstallPageTable(tables);
  InstallBoxRecordTable(tables);
  InstallLineTable(tables);
}

}  // namespace xthost
