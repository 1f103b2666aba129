// The typed entries of the tables the host replacement offers. Each area of
// the host adds its installer here.
#pragma once

#include "tables/TableRegistry.h"

namespace xthost {

void InstallBuiltinTables(TableRegistry& tables);

void InstallApplicationTable(TableRegistry& tables);
void InstallResourceTable(TableRegistry& tables);
void InstallDocumentTables(TableRegistry& tables);
void InstallFileTable(TableRegistry& tables);
void InstallFileDialogTable(TableRegistry& tables);
void InstallStringTables(TableRegistry& tables);
void InstallMemoryTable(TableRegistry& tables);
void InstallFontTable(TableRegistry& tables);
void InstallHostInfoTables(TableRegistry& tables);
void InstallMenuTable(TableRegistry& tables);
void InstallDialogTable(TableRegistry& tables);
void InstallTextTable(TableRegistry& tables);
void InstallTextObjectEntries(TableRegistry& tables);
void InstallBoxTable(TableRegistry& tables);
void InstallFilterTable(TableRegistry& tables);
void InstallOutputTable(TableRegistry& tables);
// The PDF export of a layout (an entry of the output table).
void InstallPdfExport(TableRegistry& tables);
// New projects (an entry of the project table).
void InstallNewProjectEntries(TableRegistry& tables);
void InstallItemDataTable(TableRegistry& tables);
void InstallStyleSheetTable(TableRegistry& tables);
void InstallColourTable(TableRegistry& tables);
void InstallNewBoxEntries(TableRegistry& tables);
void InstallItemTreeEntries(TableRegistry& tables);
void InstallFileIoEntries(TableRegistry& tables);
void InstallPageTable(TableRegistry& tables);
void InstallBoxRecordTable(TableRegistry& tables);
void InstallLineTable(TableRegistry& tables);

}  // namespace xthost
