#include "Rovuve/Audio/vx/vxParameterTables.h"

#include <cstring>

const vxModuleTable* vxFindModuleTable(const char* name)
{
    if (!name)
        return nullptr;
    const vxModuleTable* found = nullptr;
    vxForEachModuleTable([&](const vxModuleTable& table) {
        if (!found && std::strcmp(table.moduleName, name) == 0)
            found = &table;
    });
    return found;
}
