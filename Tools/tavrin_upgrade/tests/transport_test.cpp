// Opening the node, the transfer primitives, the interrupt switch, the
// busy check and the hexadecimal field reader.
#include "tavrin_upgrade/tests/tavrin_test_support.h"

#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tavrin_upgrade.h"

namespace {

struct HexCase
{
    const char *text;
    int digits;
    int value;
};

TEST(HexToDec, Table)
{
    const HexCase cases[] = {
        {"1A", 2, 26}, {"00fF", 4, 255}, {"1g", 2, -1}, {"5d", 2, 0x5D}, {"5D", 2, 0x5D},
        {"5", 2, -1},  // the terminator is no digit
        {"", 2, -1},   {"FFFF", 4, 0xFFFF}, {"-1", 2, -1}, {"0x", 2, -1}, {"7fabc", 2, 0x7F},
    };
    for (const HexCase &c : cases)
        EXPECT_EQ(hex_2_dec(c.text, c.digits), c.value) << c.text;
}

struct OpenCase
{
    const char *node;
    const char *address;
    bool opens;
    int interface;
    const char *output;
    int slaveAddress;
};

class OpenDevice : public TavrinTest, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(OpenDevice, ChoosesInterfaceAndStopsOnFailure)
{
    const OpenCase &c = GetParam();
    beginCapture();
    const int fd = open_i2c_device(c.node, c.address);
    EXPECT_EQ(output(), c.output);
    EXPECT_EQ(fd >= 0, c.opens);
    EXPECT_NE(fd, 0);   // never a descriptor that could be stdin
    if (c.opens) {
        EXPECT_EQ(active_interface, c.interface);
    }
    EXPECT_EQ(chip->slaveAddress, c.slaveAddress);
    // A refused adapter is closed again at once.
    EXPECT_EQ(simNodeState().openNow, c.opens ? 1 : 0);
    close_device(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenDevice,
    ::testing::Values(
        OpenCase{"/dev/tavrin_ctrl", "zz", true, kInterfaceVendorNode,
                 "open_i2c_device, device node is /dev/tavrin_ctrl\n", -1},
        OpenCase{"/dev/i2c-sim", "5d", true, kInterfaceI2cAdapter,
                 "open_i2c_device, device node is i2c adapter\n", 0x5D},
        OpenCase{"/dev/i2c-sim", "5D", true, kInterfaceI2cAdapter,
                 "open_i2c_device, device node is i2c adapter\n", 0x5D},
        OpenCase{"/dev/i2c-sim", "5", false, kInterfaceI2cAdapter,
                 "open_i2c_device, device node is i2c adapter\n"
                 "open_i2c_device, set i2c slave address, failed\n",
                 -1},
        OpenCase{"/dev/tavrin_ctrl0", "5d", false, kInterfaceI2cAdapter,
                 "open_i2c_device, tavrin controller doesn't exist or no control permission\n", -1}));

TEST_F(TavrinTest, PathLongerThanTheBufferIsRefused)
{
    const std::string longPath = "/dev/" + std::string(300, 'x');
    beginCapture();
    EXPECT_LT(open_i2c_device(longPath.c_str(), "5d"), 0);
    EXPECT_EQ(output(), "open_i2c_device, device node path too long\n");
}

TEST_F(TavrinTest, VendorNodeTransfersAndTransaction)
{
    const int fd = open_i2c_device("/dev/tavrin_ctrl", "5d");
    ASSERT_GE(fd, 0);
    uint8_t buf[8] = {kCmdFirmwareVersion};
    const uint64_t before = chip->clockUs();
    EXPECT_EQ(handle_data(fd, buf, 1, 4), 0);
    EXPECT_EQ(chip->clockUs() - before, 1000u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{1, 2, 0x0A, 0}));
    EXPECT_EQ(chip->readLengths.back(), 4);

    // A read length of 0 gives the write result at once, without the pause.
    const uint64_t mark = chip->clockUs();
    buf[0] = kCmdFirmwareMode;
    buf[1] = 1;
    EXPECT_EQ(handle_data(fd, buf, 2, 0), 0);
    EXPECT_EQ(chip->clockUs(), mark);
    EXPECT_TRUE(chip->firmwareMode);
    close_device(fd);
}

TEST_F(TavrinTest, FailedReadInTransactionIsReported)
{
    SimChipConfig config = chip2115();
    config.nakOnTransfer = 2;
    useChip(config);
    const int fd = open_i2c_device("/dev/i2c-sim", "5d");
    uint8_t buf[8] = {kCmdFirmwareVersion};
    beginCapture();
    EXPECT_LT(handle_data(fd, buf, 1, 4), 0);
    EXPECT_EQ(output(), "handle_data, read command fail\n");
    close_device(fd);
}

TEST_F(TavrinTest, SwitchIrq)
{
    int fd = open_i2c_device("/dev/tavrin_ctrl", "5d");
    uint64_t mark = chip->clockUs();
    EXPECT_EQ(switch_irq(fd, 0), 0);
    EXPECT_FALSE(chip->irqOn);
    EXPECT_EQ(switch_irq(fd, 1), 0);
    EXPECT_TRUE(chip->irqOn);
    EXPECT_EQ(chip->clockUs() - mark, 20000u);
    close_device(fd);

    // An adapter has no interrupt switch: 10 ms, a message, result 0.
    fd = open_i2c_device("/dev/i2c-sim", "5d");
    mark = chip->clockUs();
    beginCapture();
    EXPECT_EQ(switch_irq(fd, 0), 0);
    EXPECT_EQ(output(), "switch_irq, invalid active interface\n");
    EXPECT_EQ(chip->clockUs() - mark, 10000u);
    EXPECT_TRUE(chip->irqOn);
    close_device(fd);
}

struct BusyCase
{
    int busyCount;
    bool neverReady;
    int result;
    uint64_t elapsedUs;
};

TEST_F(TavrinTest, CheckBusy)
{
    const BusyCase cases[] = {
        {0, false, 0, 50000},
        {2, false, 0, 150000},     // ready on the third try
        {19, false, 0, 1000000},   // ready on the last try
        {0, true, -1, 1000000},    // silent chip: twenty tries
    };
    for (const BusyCase &c : cases) {
        SimChipConfig config = chip2115();
        config.busyCount = c.busyCount;
        config.neverReady = c.neverReady;
        useChip(config);
        const int fd = open_i2c_device("/dev/i2c-sim", "5d");
        EXPECT_EQ(check_busy(fd), c.result) << c.busyCount;
        EXPECT_EQ(chip->clockUs(), c.elapsedUs) << c.busyCount;
        close_device(fd);
    }
}

} // namespace
