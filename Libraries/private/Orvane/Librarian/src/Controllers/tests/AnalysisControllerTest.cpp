// The analysis front over a state map and a library of two temporary drives:
// the request properties reach the queue, the tempo range follows the
// preference, and stopping returns every output to rest.
#include "Librarian/src/Controllers/AnalysisController.h"
#include "Librarian/src/Controllers/tests/BrowserFixture.h"

#include "Rovuve/Translators/IntegerTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/RawDataTranslators.h"
#include "Rovuve/Translators/StringListTranslator.h"

#include <cmath>

namespace
{
using browsertest::waitUntil;

const char* const kBpmRangePath = "/Client/Preferences/Profile/Application/BPMRange";
const QStringList kRanges = {"", "58-115", "68-135", "78-155", "88-175", "98-195", "20-300", "fast"};

struct AnalysisControllerTest : ::testing::Test
{
    browsertest::BrowserLibrary lib;
    kiv::refptr<AnalysisController> controller;

    void SetUp() override
    {
        lib.map->getProperty("/Client/Preferences/TempoMinLimit")->set(State::makeInteger(30, 0, 999), true);
        lib.map->getProperty("/Client/Preferences/TempoMaxLimit")->set(State::makeInteger(250, 0, 999), true);
        lib.map->getProperty(kBpmRangePath)->set(State::fromQStringListWithIndex(kRanges, 3, 3, 0), true);
        controller = kiv::makeRef<AnalysisController>(lib.client.get(), lib.map, nullptr, lib.library, 2, nullptr, 2);
    }
    void TearDown() override { controller = nullptr; }

    kiv::refptr<Property> property(const std::string& name)
    {
        return lib.map->getProperty("/Client/Analyzer/" + name);
    }
    float tempo(const std::string& name) { return property(name)->getTranslator<NormalizedFloatTranslator>()->unnormalized(); }
    AnalysisQueue::DetectionParameters queueParameters()
    {
        AnalysisQueue::DetectionParameters parameters;
        QMetaObject::invokeMethod(
            controller->queue(), [&] { parameters = controller->queue()->detectionParameters(); },
            Qt::BlockingQueuedConnection);
        return parameters;
    }
};

TEST_F(AnalysisControllerTest, QueuedIdsLeaveThePropertyEmpty)
{
    const auto input = property("AddTrackToAnalysisQueue")->getTranslator<Int64ArrayTranslator>();
    ASSERT_TRUE(input);
    input->setArray({987654, 987655});
    // Neither id is a library track: the queue drops both and the run ends.
    EXPECT_TRUE(input->array().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return controller->queue()->waitingCount() == 0; }));
    input->setArray({});
    EXPECT_TRUE(input->array().isEmpty());
}

TEST_F(AnalysisControllerTest, TheTempoRangeFollowsThePreference)
{
    const auto range = lib.map->getProperty(kBpmRangePath)->getTranslator<StringListTranslator>();
    ASSERT_TRUE(range);
    const struct
    {
        int index;
        float min;
        float max;
    } cases[] = {{3, 78, 155}, {0, 58, 195}, {6, 30, 250}, {7, 30, 250}, {1, 58, 115}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kRanges[c.index].toStdString());
        // As the preferences page picks an entry (a user's change).
        range->setValue(float(c.index) / float(kRanges.size() - 1), 0, 0);
        waitUntil([&] { return tempo("AnalysisRangeMinTempo") == c.min && tempo("AnalysisRangeMaxTempo") == c.max; },
                  2000);
        EXPECT_EQ(range->index(), c.index);
        EXPECT_FLOAT_EQ(tempo("AnalysisRangeMinTempo"), c.min);
        EXPECT_FLOAT_EQ(tempo("AnalysisRangeMaxTempo"), c.max);
        EXPECT_FLOAT_EQ(property("AnalysisRangeMaxTempo")->getTranslator<NormalizedFloatTranslator>()->minimum(),
                        c.min + 1);
        EXPECT_FLOAT_EQ(property("AnalysisRangeMinTempo")->getTranslator<NormalizedFloatTranslator>()->maximum(),
                        c.max - 1);
        const auto parameters = queueParameters();
        EXPECT_EQ(parameters.minTempo, int(c.min));
        EXPECT_EQ(parameters.maxTempo, int(c.max));
    }
}

TEST_F(AnalysisControllerTest, StoppingReturnsEveryOutputToRest)
{
    controller->onTrackAnalysisStarted("/music/a.mp3");
    controller->onAnalysisProgress(0.5);
    EXPECT_TRUE(property("AnalysisIsRunning")->getTranslator<TwoStateTranslator>()->state());
    const auto stop = property("StopAnalysis")->getTranslator<TwoStateTranslator>();
    stop->toggle(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(stop->state());
    EXPECT_FALSE(property("AnalysisIsRunning")->getTranslator<TwoStateTranslator>()->state());
    EXPECT_FLOAT_EQ(tempo("OverallAnalysisProgress"), 0.0f);
    for (const char* name : {"TracksToAnalyze", "TracksInProgress", "AnalyzedTracksCount"})
        EXPECT_EQ(property(name)->getTranslator<IntegerTranslator>()->getUnnormalizedInt(), 0) << name;

    // A late progress of a stopped run (a total of 0) shows nothing.
    controller->onAnalysisProgress(std::nan(""));
    EXPECT_FLOAT_EQ(tempo("OverallAnalysisProgress"), 0.0f);
    controller->onAnalysisProgress(2.0);
    EXPECT_FLOAT_EQ(tempo("OverallAnalysisProgress"), 1.0f);
}

TEST(AnalysisParallelLimit, IsTheMemoryInWholeGibibytes)
{
    const struct
    {
        uint32_t pages;
        int limit;
    } cases[] = {{0, 1}, {100, 1}, {262144, 1}, {393216, 2}, {524288, 2}, {786431, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisController::parallelLimitForMemory(c.pages, 4096), c.limit) << c.pages;
}
} // namespace
