#include "tables/BuiltinTables.h"

namespace xthost {

void InstallBuiltinTables(TableRegistry& tables) {
  InstallApplicationTable(tables);
  InstallResourceTable(tables);
}

}  // namespace xthost
