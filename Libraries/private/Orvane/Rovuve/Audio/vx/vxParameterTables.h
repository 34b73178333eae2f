// Descriptor rows of vx module parameters and the static tables of every
// module family.
//
// Threads: any; rows and the types they point to are read concurrently by the
// audio thread and the UI thread without locks.
// Ownership: static data built before main, never changed afterwards, shared
// by all instances of a module class. No row may be read after exit.
#pragma once

#include <cstdint>

class vxParameterType;

constexpr int32_t vxFourCharCode(char a, char b, char c, char d)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

// Row kinds besides 0 (ordinary) and the riser synth's role numbers 1..14.
constexpr int32_t kVxKindButton = vxFourCharCode('b', 'u', 't', 'n'); // a write is an event, not a setting
constexpr int32_t kVxKindText = vxFourCharCode('t', 'e', 'x', 't');   // a text held by the module, no type

struct vxParameterInfo
{
    int32_t index;          // equals the row's position in its table
    const char* key;        // name in patches and assignments; unique within a table
    int32_t kind;
    float defaultValue;     // normalised 0..1
    const char* name;       // display name; null shows the key
    vxParameterType* type;  // null for text and data rows
    const char* description;
    int32_t flags;          // 0, 2 (running state) or 3 (structural setting)
};

// One module class's table: rows 0..rowCount-1 are public, rows up to
// parameterCount-1 internal. staticRowCount is how many rows the array holds;
// modules whose lookup answers further rows at run time hold fewer.
struct vxModuleTable
{
    const char* moduleName;
    const vxParameterInfo* rows;
    int32_t rowCount;
    int32_t parameterCount;
    int32_t staticRowCount;
};

extern const vxModuleTable vxCoreTables[];
extern const int32_t vxCoreTablesCount;
extern const vxModuleTable vxSynthTables[];
extern const int32_t vxSynthTablesCount;
extern const vxModuleTable vxDjTables[];
extern const int32_t vxDjTablesCount;
extern const vxModuleTable vxTimeEffectTables[];
extern const int32_t vxTimeEffectTablesCount;
extern const vxModuleTable vxDynamicsEffectTables[];
extern const int32_t vxDynamicsEffectTablesCount;
extern const vxModuleTable vxMidiPartTables[];
extern const int32_t vxMidiPartTablesCount;
extern const vxModuleTable vxDrumRiserTables[];
extern const int32_t vxDrumRiserTablesCount;

// Visits every module table of every family (modules without parameters
// included, with rows null).
template <typename Visitor>
void vxForEachModuleTable(Visitor&& visit)
{
    const struct
    {
        const vxModuleTable* tables;
        const int32_t* count;
    } families[] = {
        {vxCoreTables, &vxCoreTablesCount},
        {vxSynthTables, &vxSynthTablesCount},
        {vxDjTables, &vxDjTablesCount},
        {vxTimeEffectTables, &vxTimeEffectTablesCount},
        {vxDynamicsEffectTables, &vxDynamicsEffectTablesCount},
        {vxMidiPartTables, &vxMidiPartTablesCount},
        {vxDrumRiserTables, &vxDrumRiserTablesCount},
    };
    for (const auto& family : families)
        for (int32_t i = 0; i < *family.count; ++i)
            visit(family.tables[i]);
}

// Table of the module registered under name, or null.
const vxModuleTable* vxFindModuleTable(const char* name);
