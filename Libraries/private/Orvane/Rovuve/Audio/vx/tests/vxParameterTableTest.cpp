#include "Rovuve/Audio/vx/vxParameterTables.h"
#include "Rovuve/Audio/vx/vxParameterType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

struct DefaultText
{
    const char* module;
    int32_t index;
    const char* text;
};

const DefaultText kDefaultTexts[] = {
#include "Rovuve/Audio/vx/tests/vxTableDefaultTexts.inc"
};

std::string trimmed(const char* text)
{
    std::string s(text);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

TEST(vxParameterTables, EveryTableIsWellFormed)
{
    int modules = 0;
    int rows = 0;
    std::set<std::string> moduleNames;
    vxForEachModuleTable([&](const vxModuleTable& table) {
        ++modules;
        SCOPED_TRACE(table.moduleName);
        EXPECT_TRUE(moduleNames.insert(table.moduleName).second) << "module registered twice";
        EXPECT_LE(table.rowCount, table.parameterCount);
        EXPECT_LE(table.staticRowCount, table.parameterCount);
        if (table.parameterCount == 0) {
            EXPECT_EQ(table.rows, nullptr);
            return;
        }
        ASSERT_NE(table.rows, nullptr);
        std::set<std::string> keys;
        for (int32_t i = 0; i < table.staticRowCount; ++i) {
            const vxParameterInfo& row = table.rows[i];
            ++rows;
            EXPECT_EQ(row.index, i) << "row " << i;
            if (row.key) {
                EXPECT_TRUE(keys.insert(row.key).second) << "duplicate key " << row.key;
            }
            EXPECT_GE(row.defaultValue, 0.0f) << row.key;
            EXPECT_LE(row.defaultValue, 1.0f) << row.key;
            EXPECT_TRUE(row.flags == 0 || row.flags == 2 || row.flags == 3) << row.key;
            if (row.kind == kVxKindText) {
                EXPECT_EQ(row.type, nullptr) << row.key;
            }
            if (row.type) {
                char text[vxParameterType::kTextCapacity];
                row.type->displayString(text, row.defaultValue);
                EXPECT_LT(std::strlen(text), sizeof(text)) << row.key;
            }
        }
    });
    EXPECT_GT(modules, 100);
    EXPECT_GT(rows, 4000);
}

TEST(vxParameterTables, DefaultsShowTheirTexts)
{
    for (const DefaultText& expected : kDefaultTexts) {
        const vxModuleTable* table = vxFindModuleTable(expected.module);
        ASSERT_NE(table, nullptr) << expected.module;
        ASSERT_LT(expected.index, table->staticRowCount) << expected.module;
        const vxParameterInfo& row = table->rows[expected.index];
        ASSERT_NE(row.type, nullptr) << expected.module << " " << row.key;
        char text[vxParameterType::kTextCapacity];
        row.type->displayString(text, row.defaultValue);
        char value[vxParameterType::kTextCapacity];
        row.type->valueToString(value, row.defaultValue);
        // Choice and switch defaults are given by their value text alone.
        EXPECT_TRUE(trimmed(text) == expected.text || trimmed(value) == expected.text)
            << expected.module << " row " << expected.index << " " << row.key << ": shows \"" << text
            << "\", expected \"" << expected.text << "\"";
    }
}

TEST(vxParameterTables, TimeTextsSpotChecks)
{
    const vxModuleTable* sampler = vxFindModuleTable("Sampler");
    ASSERT_NE(sampler, nullptr);
    int32_t glide = -1;
    for (int32_t i = 0; i < sampler->staticRowCount; ++i)
        if (sampler->rows[i].key && std::strcmp(sampler->rows[i].key, "GlideTime") == 0)
            glide = i;
    ASSERT_GE(glide, 0);
    const vxParameterInfo& row = sampler->rows[glide];
    char text[vxParameterType::kTextCapacity];
    row.type->displayString(text, row.defaultValue);
    EXPECT_STREQ(text, "250 ms");
    row.type->displayString(text, row.type->valueToNormalized("1.5", 0.0f));
    EXPECT_STREQ(text, "1.50 s");
}

TEST(vxParameterTables, ModulesWithoutParametersHaveNoTable)
{
    for (const char* name : {"ChordDisplay", "Oscilloscope", "SurroundTester", "TestArp", "Thru"}) {
        const vxModuleTable* table = vxFindModuleTable(name);
        ASSERT_NE(table, nullptr) << name;
        EXPECT_EQ(table->rows, nullptr) << name;
    }
    EXPECT_EQ(vxFindModuleTable("NoSuchModule"), nullptr);
}

TEST(vxParameterTables, PatchLiveTransposeListsTwentyFiveSteps)
{
    const vxModuleTable* patch = vxFindModuleTable("Q7Patch");
    ASSERT_NE(patch, nullptr);
    const vxParameterInfo& row = patch->rows[24];
    EXPECT_STREQ(row.key, "LiveTranspose");
    int32_t count = 0;
    char** choices = row.type->getChoices(&count);
    ASSERT_EQ(count, 25);
    EXPECT_STREQ(choices[0], "-12  (C)");
    EXPECT_STREQ(choices[24], "+12  (C)");
    char text[vxParameterType::kTextCapacity];
    row.type->valueToString(text, row.defaultValue);
    EXPECT_STREQ(text, "0  (C)");
}
