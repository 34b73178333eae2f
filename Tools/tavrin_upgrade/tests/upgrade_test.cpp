// Firmware upgrade against the simulated chip: end to end per chip type, and
// one case per way it can fail, with the state the chip is left in.
#include "tavrin_upgrade/tests/tavrin_test_support.h"

#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tavrin_upgrade.h"

#include <cstdio>

namespace {

std::string fixture(const std::string &name)
{
    return std::string(TAVRIN_FIXTURE_DIR) + "/" + name;
}

// How every run that got as far as opening the device must leave the chip.
void expectChipReleased(const SimChip &chip)
{
    EXPECT_FALSE(chip.ice) << "left in ICE mode";
    EXPECT_TRUE(chip.irqOn) << "interrupt left off";
    EXPECT_EQ(simNodeState().openNow, 0) << "device left open";
}

struct EndToEndCase
{
    const char *name;
    SimChipConfig config;
    const char *hex;
    const char *node;
    const char *identified;   // a line the identification prints
};

void PrintTo(const EndToEndCase &c, std::ostream *os)
{
    *os << c.name;
}

SimChipConfig withType(SimChipConfig c, uint8_t b0, uint8_t b1, uint8_t kind, uint16_t id)
{
    c.icType[0] = b0;
    c.icType[1] = b1;
    c.chipKind = kind;
    c.expectedId = id;
    return c;
}

class EndToEnd : public TavrinTest, public ::testing::WithParamInterface<EndToEndCase>
{
};

TEST_P(EndToEnd, FlashEqualsObjcopyImage)
{
    const EndToEndCase &c = GetParam();
    useChip(c.config);
    const std::string hex = fixture(std::string(c.hex) + ".hex");
    const std::string expected = readFileBytes(fixture(std::string(c.hex) + ".bin"));
    ASSERT_FALSE(expected.empty());

    const int status = run({"-u", hex.c_str(), c.node, "5d"});
    const std::string out = output();
    EXPECT_EQ(status, kExitSuccess) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    EXPECT_NE(out.find(c.identified), std::string::npos);
    EXPECT_NE(out.find("upgradefirmware, verify completed\n"), std::string::npos);
    EXPECT_NE(out.find("upgradefirmware, upgrade firmware finish\n"), std::string::npos);
    EXPECT_EQ(out.find("Upgrade firmware fail"), std::string::npos);

    const std::string flash(chip->flash.begin(), chip->flash.begin() + expected.size());
    EXPECT_TRUE(flash == expected) << "simulated flash differs from objcopy's image";
    // The rest of the main array is erased.
    for (uint32_t a = uint32_t(expected.size()); a < chip->mainArrayBytes(); ++a)
        ASSERT_EQ(chip->flash[a], 0xFF) << a;
    EXPECT_EQ(chip->chipErases, 1);
    EXPECT_EQ(chip->rangeTriggers, 1);
    EXPECT_EQ(chip->resets, 1);
    uint32_t lastByte = uint32_t(expected.size()) - 1;
    if ((lastByte + 1) % 4 != 0)
        lastByte += 4;
    EXPECT_EQ(simReadLe(std::vector<uint8_t>{chip->registers[kRegProgrammedRange], chip->registers[kRegProgrammedRange + 1],
                                             chip->registers[kRegProgrammedRange + 2],
                                             chip->registers[kRegProgrammedRange + 3]},
                        0, 4),
              lastByte << 16);
    expectChipReleased(*chip);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndToEnd,
    ::testing::Values(
        EndToEndCase{"type7_2115", withType(chip2115(), 7, 0, 0x01, 0x2115), "fw_2115", "/dev/tavrin_ctrl",
                     "upgradefirmware, ic is 2115\n"},
        EndToEndCase{"type7_2115_adapter", withType(chip2115(), 7, 0, 0x13, 0x2115), "fw_2115", "/dev/i2c-sim",
                     "upgradefirmware, ic is 2115\n"},
        EndToEndCase{"type8_2116", withType(chip2115(), 8, 0, 0x81, 0x2116), "fw_odd_end", "/dev/tavrin_ctrl",
                     "upgradefirmware, ic is 2116\n"},
        EndToEndCase{"type10_2117", withType(chip2115(), 10, 0, 0x11, 0x2115), "fw_2115", "/dev/tavrin_ctrl",
                     "upgradefirmware, ic is 0x2117\n"},
        EndToEndCase{"null_kind_2116", withType(chip2115(), 0, 0, 0x94, 0x2116), "fw_odd_end", "/dev/i2c-sim",
                     "upgradefirmware, ic is null\n"},
        EndToEndCase{"type11_2210", chip2210(), "fw_2210", "/dev/tavrin_ctrl", "upgradefirmware, ic is 2210\n"},
        EndToEndCase{"type16_2210", withType(chip2210(), 16, 0x22, 0x40, 0x2210), "fw_small", "/dev/i2c-sim",
                     "upgradefirmware, ic is 0x2210\n"},
        EndToEndCase{"null_2210", withType(chip2210(), 0xFF, 0xFF, 0x00, 0x2210), "fw_2210", "/dev/i2c-sim",
                     "upgradefirmware, ic is 2210\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TavrinTest, UpgradeReportsItsSteps)
{
    const std::string hex = fixture("fw_odd_end.hex");
    EXPECT_EQ(run({"-u", hex.c_str(), "/dev/tavrin_ctrl", "5d"}), kExitSuccess);
    const std::string out = output();
    const char *const inOrder[] = {
        "Hex filename:",
        "upgradefirmware, hex file size, 0x31F6\n",
        "upgradefirmware, read hex file to memoery, completed\n",
        "upgradefirmware, parsing hex file...\n",
        "upgradefirmware, start_addr:0x000000, end_addr:0x001233, check = 0x",
        "upgradefirmware, ap_start_address:0x000000, ap_end_address:0x001232, ap_check = 0x",
        "upgradefirmware, df_start_address:0x00FFFF, df_end_address:0x000000, df_check = 0x000000\n",
        "upgradefirmware, parsing hex file completed\n",
        "open_i2c_device, device node is /dev/tavrin_ctrl\n",
        "upgradefirmware, write_data for get ic type, ret = 0\n",
        "upgradefirmware, read_data for get ic type, ret = 0\n",
        "upgradefirmware, ic type = 0x7, 0x0\n",
        "upgradefirmware, ic is 2115\n",
        "upgradefirmware, Entry ICE\n",
        "upgradefirmware, Device clock ON\n",
        "upgradefirmware, Entry ICE\n",
        "upgradefirmware, set_48MHz\n",
        "upgradefirmware, set_standby_key\n",
        "upgradefirmware, set_preprogram\n",
        "upgradefirmware, set_chip_erase\n",
        "upgradefirmware, set_sector_erase\n",
        "upgradefirmware, Entry ICE, set end\n",
        "\rupgrade firmware(ap code), 00%",
        "\rupgrade firmware(ap code), 100%\n",
        "upgradefirmware, upgrade end1\n",
        "clear_program_key, write_data, ret = 0\n",
        "upgradefirmware, verify completed\n",
        "upgradefirmware, after write, chip id: 0x2115\n",
        "333 usleep(1000) 0 \n",
        "upgradefirmware, upgrade firmware finish\n",
    };
    size_t at = 0;
    for (const char *line : inOrder) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found + 1;
    }
    // 0x1232 + 1 is no multiple of 4: the end is moved on to 0x1236, so the
    // frames run from 0x0000 to 0x1234, then the 100% line.
    EXPECT_EQ(countOf(out, "\rupgrade firmware(ap code), "), 0x1234u / 4 + 2);
}

// One case per way the upgrade can fail; each says what it prints and what
// must (not) have happened to the chip.
struct FailureCase
{
    const char *name;
    SimChipConfig config;
    const char *hex;          // fixture name, or inline text when it starts with ':'
    const char *message;
    size_t failMalloc;        // malloc of this many bytes fails; 0 none
    bool deviceOpened;
    bool enteredIce;
    bool erased;
};

void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

SimChipConfig faulty(SimChipConfig c, void (*change)(SimChipConfig &))
{
    change(c);
    return c;
}

class UpgradeFailure : public TavrinTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(UpgradeFailure, StopsAndReleasesTheChip)
{
    const FailureCase &c = GetParam();
    useChip(c.config);
    std::string hex;
    if (c.hex[0] == ':' || c.hex[0] == '\0')
        hex = writeFile("fw.hex", c.hex);
    else if (c.hex[0] == '/')
        hex = c.hex;
    else
        hex = fixture(std::string(c.hex) + ".hex");
    const std::vector<uint8_t> before = chip->flash;

    // The text buffer is as large as the file, the image 256 KiB.
    simFailMalloc(c.failMalloc == 1 ? readFileBytes(hex).size() : c.failMalloc);
    const int status = run({"-u", hex.c_str(), "/dev/tavrin_ctrl", "5d"});
    simFailMalloc(0);
    const std::string out = output();
    EXPECT_EQ(status, kExitFailure);
    EXPECT_NE(out.find(c.message), std::string::npos) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
    EXPECT_NE(out.find("Upgrade firmware fail\n"), std::string::npos);
    EXPECT_EQ(simNodeState().opens, c.deviceOpened ? 1 : 0);
    bool iceEntered = false;
    for (const auto &w : chip->writes)
        iceEntered = iceEntered || w == std::vector<uint8_t>{0x25, 0x62, 0x10, 0x18, 0x00};
    EXPECT_EQ(iceEntered, c.enteredIce);
    EXPECT_EQ(chip->chipErases > 0, c.erased);
    if (!c.erased) {
        EXPECT_TRUE(chip->flash == before) << "flash changed";
    }
    expectChipReleased(*chip);
}

const std::string kTooBig = ":020000040001F9\n:0100000001FE\n:00000001FF\n";

INSTANTIATE_TEST_SUITE_P(
    Table, UpgradeFailure,
    ::testing::Values(
        FailureCase{"file_missing", chip2115(), "/nonexistent/fw.hex",
                    "upgradefirmware, cannot open /nonexistent/fw.hex file\n", 0, false, false, false},
        FailureCase{"text_buffer_not_allocated", chip2115(), "fw_small", "upgradefirmware, allocate read buffer, error\n",
                    1 /* the file's size */, false, false, false},
        FailureCase{"image_not_allocated", chip2115(), "fw_small", "upgradefirmware, allocate firmware buffer error\n",
                    kHexImageBytes, false, false, false},
        FailureCase{"bad_checksum", chip2115(), ":0100000001FF\n:00000001FF\n",
                    "upgradefirmware, invalid hex format\nupgradefirmware, line 1: record checksum mismatch\n", 0, false,
                    false, false},
        FailureCase{"beyond_image", chip2115(), ":020000040004F6\n:0100000001FE\n:00000001FF\n",
                    "upgradefirmware, invalid hex format\n", 0, false, false, false},
        FailureCase{"no_data", chip2115(), ":00000001FF\n", "upgradefirmware, hex file holds no data\n", 0, false, false,
                    false},
        FailureCase{"empty_file", chip2115(), "", "upgradefirmware, invalid hex format\n", 0, false, false, false},
        FailureCase{"open_fails", faulty(chip2115(), [](SimChipConfig &c) { c.openFails = true; }), "fw_small",
                    "open_i2c_device, tavrin controller doesn't exist or no control permission\n", 0, false, false,
                    false},
        FailureCase{"unknown_ic_type", faulty(chip2115(), [](SimChipConfig &c) { c.icType[0] = 0x33; }), "fw_small",
                    "upgradefirmware, unknown ic, upgrade stopped\n", 0, true, false, false},
        // Transfers: 1 F2 on, 2/3 busy check, 4 0x61, 5 its reply.
        FailureCase{"ic_type_read_fails", faulty(chip2115(), [](SimChipConfig &c) { c.nakOnTransfer = 5; }),
                    "fw_small", "upgradefirmware, cannot read ic type, upgrade stopped\n", 0, true, false, false},
        // 6 enter ICE, 7 device clock, 8 kind frame, 9 kind read.
        FailureCase{"chip_kind_read_fails", faulty(chip2115(), [](SimChipConfig &c) { c.nakOnTransfer = 9; }),
                    "fw_small", "upgradefirmware, upgrade stopped, leave ICE\n", 0, true, true, false},
        FailureCase{"unknown_chip_kind", faulty(chip2115(), [](SimChipConfig &c) { c.chipKind = 0x55; c.icType[0] = 10; }),
                    "fw_small", "upgradefirmware, unknown ic, upgrade stopped\n", 0, true, true, false},
        FailureCase{"image_too_big_for_chip", chip2115(), "fw_2210",
                    "upgradefirmware, firmware does not fit the ic, end_addr:0x00BF00, limit:0x007F00\n", 0, true, true,
                    false},
        FailureCase{"data_flash_image", chip2115(), kTooBig.c_str(), "upgradefirmware, firmware does not fit the ic", 0,
                    true, true, false},
        FailureCase{"lock_page_does_not_hold", faulty(chip2115(), [](SimChipConfig &c) { c.lockPageStuck = true; }),
                    "fw_small", "upgradefirmware, set_chip_erase fail, ret = -1\n", 0, true, true, false},
        FailureCase{"erase_key_write_fails",
                    faulty(chip2115(), [](SimChipConfig &c) { c.nakRegisterWrite = kRegChipEraseKey; }), "fw_small",
                    "upgradefirmware, set_chip_erase fail, ret = -1\n", 0, true, true, false},
        FailureCase{"mtp_stuck_busy", faulty(chip2115(), [](SimChipConfig &c) { c.stuckBusy = true; }), "fw_small",
                    "mtp_control_reg, MTP is busy\nupgradefirmware, upgrade stopped, leave ICE\n", 0, true, true, false},
        FailureCase{"program_write_fails", faulty(chip2115(), [](SimChipConfig &c) { c.nakRegisterWrite = 0x100; }),
                    "fw_small", "upgradefirmware, write data error, address=0x100 start_addr=0x0 end_addr=0x3FF\n", 0,
                    true, true, true},
        FailureCase{"programming_does_not_stick",
                    faulty(chip2115(), [](SimChipConfig &c) { c.programIgnored = true; }), "fw_small",
                    "upgradefirmware, verify error, address=0x0", 0, true, true, true},
        FailureCase{"reset_never_done", faulty(chip2115(), [](SimChipConfig &c) { c.resetNeverDone = true; }),
                    "fw_small", "333 usleep(1000) 4999 \nupgradefirmware, reset fail\n", 0, true, true, true},
        FailureCase{"silent_after_upgrade", faulty(chip2115(), [](SimChipConfig &c) { c.neverReady = true; }),
                    "fw_small", "upgradefirmware, upgrade firmware finish\nF2 is busy\n", 0, true, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TavrinTest, ShortReadOfTheFileStopsBeforeTheChip)
{
    // Half a file may still be valid HEX: it must never be programmed.
    const std::string hex = fixture("fw_small.hex");
    simShortFread(true);
    EXPECT_EQ(run({"-u", hex.c_str(), "/dev/tavrin_ctrl", "5d"}), kExitFailure);
    simShortFread(false);
    EXPECT_NE(output().find("upgradefirmware, read failed, ret != readsize\n"), std::string::npos);
    EXPECT_EQ(simNodeState().opens, 0);
}

TEST_F(TavrinTest, BusyBeforeUpgradeIsOnlyReported)
{
    // A chip with broken firmware may never say ready; ICE mode repairs it.
    SimChipConfig config = chip2115();
    config.busyCount = 20;
    useChip(config);
    const std::string hex = fixture("fw_small.hex");
    EXPECT_EQ(run({"-u", hex.c_str(), "/dev/tavrin_ctrl", "5d"}), kExitSuccess);
    EXPECT_EQ(countOf(output(), "F2 is busy\n"), 1u);
    expectChipReleased(*chip);
}

} // namespace
