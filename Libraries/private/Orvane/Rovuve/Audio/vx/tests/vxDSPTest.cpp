#include "Rovuve/Audio/vx/vxDSP.h"
#include "Rovuve/Audio/vx/vxParameterTables.h"
#include "Rovuve/Audio/vxStreamInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Notice
{
    vxDSP* sender;
    int32_t kind;
    int32_t index;
    float value;
};

class RecordingObserver : public vxObserver
{
public:
    explicit RecordingObserver(std::vector<Notice>* log, int* flushes = nullptr)
        : log(log)
        , flushes(flushes)
    {}
    void notify(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t, int32_t) override
    {
        log->push_back({sender, kind, index, value});
    }
    void flush() override
    {
        if (flushes)
            ++*flushes;
    }
    std::vector<Notice>* log;
    int* flushes;
};

// A module on the instance host's table, the way every plug-in builds itself.
class TableModule : public vxDSP
{
public:
    explicit TableModule(kiv::INode* parent = nullptr, vxStreamInfo* info = nullptr)
        : vxDSP(parent, info)
    {
        setupParameters(*vxFindModuleTable("Q7Instance"));
    }
    ~TableModule() override { ++destroyed; }
    void connectHook(vxDSP* source, int32_t index, float gain) override { hooked = source; }
    static inline int destroyed = 0;
    vxDSP* hooked = nullptr;
};

// A second key of the same text in one module: a module with a hand-made table.
const vxParameterInfo kDuplicateRows[] = {
    {0, "Gain", 0, 0.25f, nullptr, nullptr, "", 0},
    {1, "Mix", 0, 0.5f, nullptr, nullptr, "", 0},
    {2, "Gain", 0, 0.75f, nullptr, nullptr, "", 0},
};

class DuplicateModule : public vxDSP
{
public:
    DuplicateModule()
        : vxDSP(nullptr, nullptr)
    {
        setupParameters(kDuplicateRows, 2, 3);
    }
};

} // namespace

TEST(vxDSP, ParametersComeFromTheTableWithKeysAsAttributes)
{
    const vxModuleTable* table = vxFindModuleTable("Q7Instance");
    ASSERT_NE(table, nullptr);
    TableModule module;
    EXPECT_EQ(module.getParameterCount(0), table->rowCount);
    EXPECT_EQ(module.getParameterCount(1), table->parameterCount);
    for (int32_t i = 0; i < table->staticRowCount; ++i) {
        EXPECT_FLOAT_EQ(module.getParameter(i), table->rows[i].defaultValue) << i;
        if (table->rows[i].key) {
            EXPECT_TRUE(module.hasAttribute(table->rows[i].key));
            auto* attribute = dynamic_cast<vxDSP::vxParameter*>(module.getAttribute(table->rows[i].key));
            ASSERT_NE(attribute, nullptr);
            EXPECT_EQ(attribute->index, i);
            EXPECT_EQ(attribute->getName(), table->rows[i].key);
        }
    }
    // Rows past what the array holds are not read.
    EXPECT_EQ(module.getParameterInfo(table->staticRowCount), nullptr);
    EXPECT_EQ(module.getParameterInfo(-1), nullptr);
    const auto attributes = module.getAttributes();
    for (size_t i = 1; i < attributes.size(); ++i)
        EXPECT_LT(attributes[i - 1]->getName(), attributes[i]->getName());
}

TEST(vxDSP, FindParameterSearchesFromStartAndWraps)
{
    DuplicateModule module;
    struct Case
    {
        const char* name;
        int32_t start;
        int32_t expected;
    } cases[] = {
        {"Gain", 0, 0},  {"Gain", 1, 2},     {"Gain", 2, 2},   {"Mix", 2, 1},   {"Gain", 3, 0},
        {"Gain", 99, 0}, {"Missing", 0, -1}, {nullptr, 0, -1}, {"gain", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module.findParameter(c.name, c.start), c.expected)
            << (c.name ? c.name : "null") << " " << c.start;
    // The later row took the key's record.
    auto* attribute = dynamic_cast<vxDSP::vxParameter*>(module.getAttribute("Gain"));
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->index, 2);
    module.setParameter(0, 0.9f);
    module.resetParametersToDefaults();
    EXPECT_FLOAT_EQ(module.getParameter(0), 0.25f);
    EXPECT_FLOAT_EQ(module.getParameter(2), 0.75f);
}

TEST(vxDSP, ParameterWritesReachTheObserverAndBadIndicesAreIgnored)
{
    std::vector<Notice> log;
    int flushes = 0;
    TableModule module;
    module.setParameter(3, 0.125f); // no observer yet: just stored
    module.setObserver(new RecordingObserver(&log, &flushes));
    module.setParameter(1, 0.75f);
    module.setParameter(1, 0.75f); // no comparison with the old value
    module.setParameter(-1, 0.5f);
    module.setParameter(module.getParameterCount(1), 0.5f);
    EXPECT_FLOAT_EQ(module.getParameter(1), 0.75f);
    EXPECT_FLOAT_EQ(module.getParameter(3), 0.125f);
    EXPECT_EQ(module.getParameter(-1), 0.0f);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].sender, &module);
    EXPECT_EQ(log[0].kind, vxObserver::kParameterSet);
    EXPECT_EQ(log[0].index, 1);
    EXPECT_FLOAT_EQ(log[0].value, 0.75f);
    module.idle();
    EXPECT_EQ(flushes, 1);
}

TEST(vxDSP, ReleaseTellsTheObserverAndDestroysTheModule)
{
    std::vector<Notice> log;
    vxDSP_Parent parent;
    auto* module = new TableModule(&parent);
    EXPECT_EQ(parent.childCount(), 1u);
    EXPECT_EQ(module->getParent(), &parent);
    module->setObserver(new RecordingObserver(&log));
    const int before = TableModule::destroyed;
    module->release();
    EXPECT_EQ(TableModule::destroyed, before + 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, vxObserver::kReleased);
    EXPECT_EQ(log[0].index, -1);
    EXPECT_EQ(parent.childCount(), 0u);
}

TEST(vxDSP, DefaultProcessClearsOnlyWhenAsked)
{
    vxStreamInfo info;
    int32_t channels = 4;
    info.setOutputChannelCount(channels);
    TableModule module(nullptr, &info);
    std::vector<std::vector<float>> buffers(8, std::vector<float>(16, 1.0f));
    float* outputs[8];
    for (int i = 0; i < 8; ++i)
        outputs[i] = buffers[size_t(i)].data();

    int32_t flags = vxDSP::kFlagInputSilent;
    module.process(nullptr, outputs, 8, &flags, 4);
    EXPECT_EQ(buffers[0][5], 1.0f);
    flags = vxDSP::kFlagInputSilent | vxDSP::kFlagClearOutput;
    module.process(nullptr, outputs, 8, &flags, 4);
    EXPECT_EQ(flags, vxDSP::kFlagInputSilent);
    for (int ch = 0; ch < 8; ++ch)
        for (int f = 0; f < 16; ++f)
            EXPECT_EQ(buffers[size_t(ch)][size_t(f)], (ch < 4 && f >= 4 && f < 12) ? 0.0f : 1.0f)
                << ch << " " << f;
}

TEST(vxDSP, StreamInfoAndInputsAcceptOnlyTheirOwnKinds)
{
    vxStreamInfo first, second;
    TableModule module(nullptr, &first);
    module.setStreamInfo(nullptr);
    EXPECT_EQ(module.streamInfo(), &first);
    module.setStreamInfo(&second);
    EXPECT_EQ(module.streamInfo(), &second);

    TableModule source;
    module.connectInput(&source, 0, 1.0f);
    EXPECT_EQ(module.hooked, &source);
    int32_t length = 7;
    EXPECT_EQ(module.getChunk(0, &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(module.setChunk(0, "x", 1), 0);
}
