// Sensor self-test: frame chunking, thresholds and the printed report.
#include "tavrin_upgrade/tests/tavrin_test_support.h"

#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tavrin_upgrade.h"

namespace {

using Frame = std::vector<uint8_t>;

struct ChunkCase
{
    const char *name;
    int count;
    int mode;
    int axis;
    std::vector<int> readLengths;
    int axisBytes;        // lone axis bytes written
    uint64_t elapsedUs;   // 20 ms mode pause + 50 ms busy check + frame pauses
};

void PrintTo(const ChunkCase &c, std::ostream *os)
{
    *os << c.name;
}

class SensorChunks : public TavrinTest, public ::testing::WithParamInterface<ChunkCase>
{
};

TEST_P(SensorChunks, ReadsInFramesOfThirty)
{
    const ChunkCase &c = GetParam();
    std::vector<uint8_t> values;
    for (int i = 0; i < c.count; ++i)
        values.push_back(uint8_t(i + 1));
    chip->measurements[{c.mode, c.axis}] = values;
    const int fd = open_i2c_device("/dev/tavrin_ctrl", "5d");
    chip->readLengths.clear();
    chip->writes.clear();
    EXPECT_EQ(sensor_test(fd, c.count, c.mode, c.axis), 0);
    close_device(fd);

    // The busy check's one-byte read comes first.
    ASSERT_GE(chip->readLengths.size(), 1u);
    EXPECT_EQ(std::vector<int>(chip->readLengths.begin() + 1, chip->readLengths.end()), c.readLengths);
    int axisBytes = 0;
    for (const Frame &w : chip->writes)
        axisBytes += w == Frame{uint8_t(c.axis)};
    EXPECT_EQ(axisBytes, c.axisBytes);
    EXPECT_EQ(chip->writes.at(1), (Frame{kCmdSensorTest, uint8_t(c.mode), 0x00, uint8_t(c.axis)}));
    EXPECT_EQ(std::vector<uint8_t>(temp_buf, temp_buf + c.count), values);
    EXPECT_EQ(chip->clockUs(), c.elapsedUs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SensorChunks,
    ::testing::Values(ChunkCase{"x16", 16, 9, 0xE0, {18}, 1, 70000},
                      ChunkCase{"short31", 31, 9, 0xE0, {32, 3}, 2, 90000},
                      ChunkCase{"open60", 60, 12, 0xE6, {32, 32}, 1, 110000},
                      ChunkCase{"second_pass30", 30, 10, 0xE1, {32}, 1, 90000},
                      ChunkCase{"none", 0, 12, 0xE6, {}, 1, 70000}),
    [](const auto &info) { return std::string(info.param.name); });

// A small panel: 2 x channels, 3 y channels.
class SelfTest : public TavrinTest
{
protected:
    void SetUp() override
    {
        TavrinTest::SetUp();
        chip->config.panelInfo[4] = 2;
        chip->config.panelInfo[5] = 3;
        chip->measurements[{9, 0xE0}] = {40, 40};
        chip->measurements[{10, 0xE0}] = {44, 41};
        chip->measurements[{9, 0xE1}] = {10, 20, 30};
        chip->measurements[{10, 0xE1}] = {10, 20, 30};
        chip->measurements[{12, 0xE6}] = {7, 50, 60, 70, 80, 90};
        chip->measurements[{2, 0xE6}] = {100, 110, 120, 130, 140, 150};
    }
    int runSelfTest(const char *shortT, const char *openT, const char *maxT, const char *minT)
    {
        return run({"-stt", shortT, openT, maxT, minT, "/dev/tavrin_ctrl", "5d"});
    }
};

TEST_F(SelfTest, ReportOfAPassingPanel)
{
    EXPECT_EQ(runSelfTest("5", "5", "200", "50"), kExitSuccess);
    const std::string sep = "----------------------------------------------\n";
    const std::string expected =
        "short:5, open:5 ,max:200, min:50\n"
        "open_i2c_device, device node is /dev/tavrin_ctrl\n"
        "ch_x:2 ch_y:3\n" +
        sep + "X_Short_LK: 40,40,\nX_Short_SLK:44,41,\n" + sep + "Y_Short_LK: 10,20,30,\nY_Short_SLK:10,20,30,\n" +
        "touch short: pass\n\n" + sep +
        "node_number=6\nOpen test:X 0,X 1,\n"
        "   Y_ 0CH:  7, 50,\n"
        "   Y_ 1CH: 60, 70,\n"
        "   Y_ 2CH: 80, 90,\n"
        "touch open: pass\n\n" +
        sep +
        "node_number=6\nAll node test:X 0,X 1,\n"
        "   Y_ 0CH:100,110,\n"
        "   Y_ 1CH:120,130,\n"
        "   Y_ 2CH:140,150,\n"
        "touch all node: pass\n" +
        sep;
    EXPECT_EQ(output(), expected);
    EXPECT_FALSE(chip->selfTestMode);
    EXPECT_FALSE(chip->firmwareMode);
    EXPECT_EQ(simNodeState().openNow, 0);
}

struct ThresholdCase
{
    const char *name;
    const char *shortT, *openT, *maxT, *minT;
    bool shortFails, openFails, allFails;
};

void PrintTo(const ThresholdCase &c, std::ostream *os)
{
    *os << c.name;
}

class SelfTestThresholds : public SelfTest, public ::testing::WithParamInterface<ThresholdCase>
{
};

TEST_P(SelfTestThresholds, Verdicts)
{
    const ThresholdCase &c = GetParam();
    const int status = runSelfTest(c.shortT, c.openT, c.maxT, c.minT);
    const std::string out = output();
    EXPECT_NE(out.find(c.shortFails ? "touch short: fail\n" : "touch short: pass\n"), std::string::npos);
    EXPECT_NE(out.find(c.openFails ? "touch open: fail\n" : "touch open: pass\n"), std::string::npos);
    EXPECT_NE(out.find(c.allFails ? "touch all node: fail\n" : "touch all node: pass\n"), std::string::npos);
    EXPECT_EQ(status, c.shortFails || c.openFails || c.allFails ? kExitFailure : kExitSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelfTestThresholds,
    ::testing::Values(
        // x channel 0 reads 40 then 44: a difference of 4.
        ThresholdCase{"short_4_fails", "4", "5", "200", "50", true, false, false},
        ThresholdCase{"short_5_passes", "5", "5", "200", "50", false, false, false},
        ThresholdCase{"open_8_fails_node_7", "5", "8", "200", "50", false, true, false},
        ThresholdCase{"open_minus1_fails_all", "5", "-1", "200", "50", false, true, false},
        ThresholdCase{"max_149_fails", "5", "5", "149", "50", false, false, true},
        ThresholdCase{"max_minus1_never_fails", "5", "5", "-1", "50", false, false, false},
        ThresholdCase{"min_101_fails", "5", "5", "200", "101", false, false, true},
        ThresholdCase{"min_minus1_fails_all", "5", "5", "200", "-1", false, false, true},
        ThresholdCase{"text_counts_as_0", "abc", "5", "200", "50", true, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SelfTest, NoYChannelsPrintsNoRows)
{
    chip->config.panelInfo[5] = 0;
    EXPECT_EQ(runSelfTest("5", "5", "200", "50"), kExitSuccess);
    EXPECT_NE(output().find("node_number=0\nOpen test:X 0,X 1,\ntouch open: pass\n"), std::string::npos);
    EXPECT_NE(output().find("X_Short_LK: 40,40,"), std::string::npos);
}

TEST_F(SelfTest, UnreadableMeasurementFails)
{
    // Everything after the panel information fails: nothing stale is judged.
    chip->config.nakFromTransfer = 8;
    EXPECT_EQ(runSelfTest("5", "5", "200", "50"), kExitFailure);
    EXPECT_NE(output().find("sensor_test, read command fail\n"), std::string::npos);
    EXPECT_NE(output().find("touch short: fail\n"), std::string::npos);
    EXPECT_NE(output().find("touch open: fail\n"), std::string::npos);
    EXPECT_NE(output().find("touch all node: fail\n"), std::string::npos);
    EXPECT_EQ(simNodeState().openNow, 0);
}

TEST_F(SelfTest, OpenFailureStops)
{
    chip->config.openFails = true;
    EXPECT_EQ(runSelfTest("5", "5", "200", "50"), kExitFailure);
    EXPECT_EQ(output(), "short:5, open:5 ,max:200, min:50\n"
                        "open_i2c_device, tavrin controller doesn't exist or no control permission\n");
}

} // namespace
