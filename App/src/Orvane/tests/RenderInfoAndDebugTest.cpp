// The render timing statistics ("renderInfo") and the debug switchboard of
// the logging categories ("aaa").
#include "Orvane/DebugController.h"
#include "Orvane/OrvaneApp.h"
#include "Orvane/OrvaneLogging.h"
#include "Orvane/QuickWindowRenderInfo.h"
#include "Orvane/tests/TestApplication.h"

#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/WaitFor.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Switches info output of a category for a scope.
class ScopedInfo
{
public:
    ScopedInfo(const QLoggingCategory& category, bool on)
        : m_category(const_cast<QLoggingCategory&>(category))
        , m_was(category.isInfoEnabled())
    {
        m_category.setEnabled(QtInfoMsg, on);
    }
    ~ScopedInfo() { m_category.setEnabled(QtInfoMsg, m_was); }

private:
    QLoggingCategory& m_category;
    bool m_was;
};

std::vector<double> ramp(int count)
{
    std::vector<double> samples;
    for (int i = count; i > 0; --i)
        samples.push_back(double(i));
    return samples;
}
} // namespace

TEST(SampleStatistics, FiguresOfASeries)
{
    struct Case
    {
        const char* name;
        std::vector<double> samples;
        double lower, upper;
        double minimum, lowerPercentile, median, average, upperPercentile, maximum;
    } cases[] = {
        {"empty", {}, 5, 95, 0, 0, 0, 0, 0, 0},
        {"one sample", {7}, 5, 95, 7, 7, 7, 0, 7, 7},
        // 1..100 unsorted: index 5 and 95, median at 50, mean of 1..99.
        {"ramp", ramp(100), 5, 95, 1, 6, 51, 50, 96, 100},
        // The stall of one frame does not move the average.
        {"one stall", {16, 16, 16, 500}, 5, 95, 16, 16, 16, 16, 500, 500},
    };
    for (const Case& c : cases) {
        const SampleStatistics statistics(c.samples, c.lower, c.upper);
        EXPECT_DOUBLE_EQ(statistics.minimum, c.minimum) << c.name;
        EXPECT_DOUBLE_EQ(statistics.lowerPercentile, c.lowerPercentile) << c.name;
        EXPECT_DOUBLE_EQ(statistics.median, c.median) << c.name;
        EXPECT_DOUBLE_EQ(statistics.average, c.average) << c.name;
        EXPECT_DOUBLE_EQ(statistics.upperPercentile, c.upperPercentile) << c.name;
        EXPECT_DOUBLE_EQ(statistics.maximum, c.maximum) << c.name;
    }
    EXPECT_EQ(SampleStatistics(std::vector<double>(1000, 16.0), 5, 95).text(),
              "minimum: 16.00 | 5% percentile: 16.00 | average: 16.00 | median: 16.00 | average/median: 1.00 | "
              "95% percentile: 16.00 | maximum: 16.00");
    EXPECT_EQ(SampleStatistics({1, 2}, 0, 95).text(),
              "minimum: 1.00 | average: 1.00 | median: 2.00 | average/median: 0.50 | 95% percentile: 2.00 | "
              "maximum: 2.00");
}

// 1000 frames of 16 ms each report one line per series; while the reports
// are off the series still stay within the sample count.
TEST(RenderInfo, ThousandFramesReportBothSeriesWhileTheRulesAskForThem)
{
    using Clock = QuickWindowRenderInfo::Clock;
    struct Case
    {
        bool frameToFrame, render;
        bool frameToFrameLine, renderLine;
    } cases[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, false}};
    for (const Case& c : cases) {
        const std::string name = std::string("frame-to-frame ") + (c.frameToFrame ? "on" : "off") + ", render "
                                 + (c.render ? "on" : "off");
        ScopedInfo frameToFrame(lcOrvaneChronoUiFrametoframetimes(), c.frameToFrame);
        ScopedInfo render(lcOrvaneChronoUiFramerendertimes(), c.render);
        kiv::testing::LogCapture log;
        QuickWindowRenderInfo info(nullptr);
        Clock::time_point now = Clock::now();
        for (int frame = 0; frame < 2 * QuickWindowRenderInfo::kSampleCount + 1; ++frame) {
            now += std::chrono::milliseconds(16);
            info.frameStarted(now);
            info.frameRendered(now + std::chrono::milliseconds(5));
            ASSERT_LT(info.pendingFrameToFrame(), size_t(QuickWindowRenderInfo::kSampleCount)) << name;
            ASSERT_LT(info.pendingRender(), size_t(QuickWindowRenderInfo::kSampleCount)) << name;
        }
        auto lines = [&](const char* category) {
            int n = 0;
            for (const kiv::testing::LoggedMessage& message : log.messages())
                n += message.category == QLatin1String(category) && message.text.contains("median: ");
            return n;
        };
        const int expectedFrameToFrame = c.frameToFrameLine ? 2 : 0;
        const int expectedRender = c.renderLine ? 2 : 0;
        EXPECT_TRUE(kiv::testing::waitFor([&] {
            return lines("kiv.orvane.chrono.ui.frametoframetimes") == expectedFrameToFrame
                   && lines("kiv.orvane.chrono.ui.framerendertimes") == expectedRender;
        }, 5000))
            << name;
        if (c.renderLine) {
            EXPECT_TRUE(log.contains("minimum: 5.00 | 5% percentile: 5.00 | average: 5.00 | median: 5.00")) << name;
        }
    }
}

// The option makes the GUI measure its window; without it there is nothing.
TEST(RenderInfo, OnlyTheOptionMakesTheGuiMeasure)
{
    for (const bool renderInfo : {false, true}) {
        TestApplication::ScopedRoot root;
        OrvaneApp::Options options;
        options.configuration = QStringLiteral("Desktop");
        options.gui.renderInfo = renderInfo;
        auto app = kiv::makeRef<OrvaneApp>(kivFreezeDetector::ProbePtr(), options);
        ASSERT_TRUE(app->initialize());
        ASSERT_TRUE(app->gui());
        EXPECT_EQ(app->gui()->renderInfo() != nullptr, renderInfo);
        if (renderInfo) {
            EXPECT_EQ(app->gui()->renderInfo()->parent(), app->view());
        }
    }
}

TEST(DebugController, CategoriesBecomeSwitchesThatOutliveTheRun)
{
    TestApplication::ScopedRoot root;
    QTemporaryDir folder;
    const QString stateFile = folder.filePath("OrvaneDebugState.json");
    QLoggingCategory category("kiv.test.debugswitch", QtWarningMsg);
    {
        auto map = kiv::testing::makeTestStateMap();
        auto controller = kiv::makeRef<DebugController>(map, stateFile);
        const kiv::refptr<Property> property = map->getProperty("/Debug/kiv.test.debugswitch");
        const auto text = property->getTranslator<StringTranslator>();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), "0011") << "info, debug, warning, critical";
        text->setString("1111");
        EXPECT_TRUE(category.isDebugEnabled());
        text->setString("10");
        EXPECT_TRUE(category.isDebugEnabled()) << "a text of another length changes nothing";
        text->setString("0000");
        EXPECT_FALSE(category.isCriticalEnabled());
    }
    ASSERT_TRUE(QFile::exists(stateFile)) << "written when the controller goes";
    category.setEnabled(QtCriticalMsg, true);
    category.setEnabled(QtWarningMsg, true);
    {
        auto map = kiv::testing::makeTestStateMap();
        auto controller = kiv::makeRef<DebugController>(map, stateFile);
        EXPECT_FALSE(category.isWarningEnabled()) << "the stored switches apply at the next start";
        EXPECT_FALSE(category.isCriticalEnabled());
    }
}
