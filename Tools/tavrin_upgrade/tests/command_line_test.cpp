// The command line: argv -> exact output and exit status.
#include "tavrin_upgrade/tests/tavrin_test_support.h"

#include "tavrin_upgrade/tavrin_upgrade.h"

namespace {

const char *const kUsage =
    "input -i /dev/xxx address\n"
    "\tread tp info\n"
    "input -iu\n"
    "\tread tp info\n"
    "input -u file.hex /dev/xxx address\n"
    "\tupgrade firmware, don't check version\n"
    "input -uu file.hex\n"
    "\tupgrade firmware, don't check version\n"
    "input -uc file.hex version /dev/xxx address\n"
    "\tupgrade firmware, check version before write\n"
    "input -uuc file.hex version /dev/xxx address\n"
    "\tupgrade firmware, check version before write\n"
    "input -v\n"
    "\ttool version\n";

struct CommandCase
{
    std::vector<const char *> args;
    std::string output;
    int status;
};

class CommandLine : public TavrinTest, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(CommandLine, PrintsAndExits)
{
    const CommandCase &c = GetParam();
    const int status = run(c.args);
    EXPECT_EQ(output(), c.output);
    EXPECT_EQ(status, c.status);
    // Wrong counts and unknown commands never reach the chip.
    if (c.status == kExitUsage) {
        EXPECT_EQ(simNodeState().opens, 0);
    }
}

const std::string kInfoVendor =
    "open_i2c_device, device node is /dev/tavrin_ctrl\n"
    "information, firmware version: 1.2.a.0, ret=0\n"
    "information, protocol version: 1.7, ret=0\n"
    "information, max_x=1024, max_y=600, xch=16, ych=10, ret=0\n"
    "Read tp information success\n";

const std::string kInfoAdapter =
    "open_i2c_device, device node is i2c adapter\n"
    "information, firmware version: 1.2.a.0, ret=4\n"
    "information, protocol version: 1.7, ret=2\n"
    "information, max_x=1024, max_y=600, xch=16, ych=10, ret=6\n"
    "Read tp information success\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        CommandCase{{"-v"}, "TAVRIN UPGRADE TOOL V1.3\n", kExitSuccess},
        CommandCase{{"-v", "-i", "x"}, "TAVRIN UPGRADE TOOL V1.3\n", kExitSuccess},
        CommandCase{{"-h"}, kUsage, kExitSuccess},
        CommandCase{{"--help"}, kUsage, kExitSuccess},
        CommandCase{{"-help", "more"}, kUsage, kExitSuccess},
        CommandCase{{"-iu"}, "", kExitUsage},
        CommandCase{{"-uu", "a.hex"}, "", kExitUsage},
        CommandCase{{"-uc", "a.hex", "1", "/dev/tavrin_ctrl", "5d"}, "", kExitUsage},
        CommandCase{{"-uuc"}, "", kExitUsage},
        CommandCase{{"-V"}, "", kExitUsage},
        CommandCase{{}, "parameter error\n", kExitUsage},
        CommandCase{{"-i"}, "parameter error\n", kExitUsage},
        CommandCase{{"-i", "/dev/tavrin_ctrl"}, "parameter error\n", kExitUsage},
        CommandCase{{"-i", "/dev/tavrin_ctrl", "5d", "x", "y"}, "parameter error\n", kExitUsage},
        CommandCase{{"-u", "a.hex", "/dev/tavrin_ctrl"}, "parameter error\n", kExitUsage},
        CommandCase{{"-stt", "5", "10", "200", "20", "/dev/tavrin_ctrl"}, "parameter error\n", kExitUsage},
        CommandCase{{"-i", "/dev/tavrin_ctrl", "5d"}, kInfoVendor, kExitSuccess},
        CommandCase{{"-i", "/dev/i2c-sim", "5d"}, kInfoAdapter, kExitSuccess},
        CommandCase{{"-i", "/dev/tavrin_ctrl0", "5d"},
                    "open_i2c_device, tavrin controller doesn't exist or no control permission\n"
                    "Read tp information fail\n",
                    kExitFailure},
        CommandCase{{"-u", "/nonexistent/fw.hex", "/dev/tavrin_ctrl", "5d"},
                    "Hex filename:/nonexistent/fw.hex\n"
                    "upgradefirmware, cannot open /nonexistent/fw.hex file\n"
                    "Upgrade firmware fail\n",
                    kExitFailure}));

// Information: the verdict follows the chip's answers, and the device is
// switched off and closed on every path.
struct InformationCase
{
    const char *name;
    int nakOnTransfer;   // 0: none
    bool success;
    const char *expectedLine;
};

void PrintTo(const InformationCase &c, std::ostream *os)
{
    *os << c.name;
}

class Information : public TavrinTest, public ::testing::WithParamInterface<InformationCase>
{
};

TEST_P(Information, VerdictAndCleanup)
{
    const InformationCase &c = GetParam();
    SimChipConfig config = chip2115();
    config.nakOnTransfer = c.nakOnTransfer;
    config.panelInfo[0] = 0x00;
    useChip(config);
    const int status = run({"-i", "/dev/i2c-sim", "5d"});
    EXPECT_EQ(status, c.success ? kExitSuccess : kExitFailure);
    EXPECT_NE(output().find(c.expectedLine), std::string::npos) << output();
    EXPECT_NE(output().find(c.success ? "Read tp information success\n" : "Read tp information fail\n"),
              std::string::npos);
    ASSERT_FALSE(chip->writes.empty());
    EXPECT_EQ(chip->writes.back(), (std::vector<uint8_t>{0xF2, 0x00}));
    EXPECT_FALSE(chip->firmwareMode);
    EXPECT_EQ(simNodeState().openNow, 0);
    EXPECT_EQ(chip->clockUs(), c.nakOnTransfer == 3 ? 201000u : 203000u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Information,
    ::testing::Values(
        // Transfers: 1 F2 on, 2 0x40, 3 version reply, 4 0x42, 5 reply, 6 0x20, 7 reply.
        InformationCase{"all_answered", 0, true, "information, max_x=1024, max_y=600, xch=16, ych=10, ret=6\n"},
        InformationCase{"version_read_fails", 3, false, "information, i2c communiction error\n"},
        InformationCase{"panel_read_fails", 7, false, "information, max_x="}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
