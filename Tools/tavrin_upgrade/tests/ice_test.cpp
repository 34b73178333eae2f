// ICE-mode register frames and the MTP controller operations.
#include "tavrin_upgrade/tests/tavrin_test_support.h"

#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tavrin_upgrade.h"

namespace {

class Ice : public TavrinTest
{
protected:
    void SetUp() override
    {
        TavrinTest::SetUp();
        openIce();
    }
    void TearDown() override
    {
        close_device(fd);
        TavrinTest::TearDown();
    }
    void openIce()
    {
        fd = open_i2c_device("/dev/tavrin_ctrl", "5d");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(enter_ice(fd), 0);
        ASSERT_TRUE(chip->ice);
        chip->writes.clear();
    }
    int fd = -1;
    const chip_id id2115{0x21, 0x15};
};

using Frame = std::vector<uint8_t>;

TEST_F(Ice, RegisterFrames)
{
    struct FrameCase
    {
        uint32_t address;
        uint32_t value;
        int n;
        Frame frame;
    };
    const FrameCase cases[] = {
        {0x41024, 0x12345678, 2, {0x25, 0x24, 0x10, 0x04, 0x78, 0x56}},
        {0x41024, 0x12345678, 4, {0x25, 0x24, 0x10, 0x04, 0x78, 0x56, 0x34, 0x12}},
        {0x181062, 0, 1, {0x25, 0x62, 0x10, 0x18, 0x00}},
        {0x000100, 0xA1B2C3D4, 3, {0x25, 0x00, 0x01, 0x00, 0xD4, 0xC3, 0xB2}},
    };
    for (const FrameCase &c : cases) {
        chip->writes.clear();
        EXPECT_EQ(outwrite(fd, c.address, c.value, c.n), 0);
        ASSERT_EQ(chip->writes.size(), 1u);
        EXPECT_EQ(chip->writes[0], c.frame);
    }
    chip->writes.clear();
    EXPECT_EQ(set_standby_key(fd, id2115), 0);
    EXPECT_EQ(chip->writes.at(0), (Frame{0x25, 0x10, 0x00, 0x04, 0x15, 0x21}));
    chip->writes.clear();
    EXPECT_EQ(leave_ice(fd), 0);
    EXPECT_EQ(chip->writes.at(0), (Frame{0x1B, 0x62, 0x10, 0x18}));
    EXPECT_FALSE(chip->ice);
}

TEST_F(Ice, RegisterReadsAreLittleEndian)
{
    chip->registers[0x41100] = 0x01;
    chip->registers[0x41101] = 0x02;
    chip->registers[0x41102] = 0x03;
    chip->registers[0x41103] = 0x04;
    EXPECT_EQ(inwrite(fd, 0x41100), 0x04030201u);
    EXPECT_EQ(chip->writes.back(), (Frame{0x25, 0x00, 0x11, 0x04}));
    const uint64_t mark = chip->clockUs();
    EXPECT_EQ(inwrite_1byte(fd, 0x41101), 0x02);
    EXPECT_EQ(chip->clockUs() - mark, 10u);
}

TEST_F(Ice, FailedRegisterWriteIsReported)
{
    chip->config.nakRegisterWrite = kRegLockPage;
    EXPECT_LT(outwrite(fd, kRegLockPage, 0x7FFF, 2), 0);
}

TEST_F(Ice, PreprogramRange)
{
    struct PreCase
    {
        uint32_t end;
        Frame range;
    };
    const PreCase cases[] = {
        {0x7F00, {0x00, 0x00, 0xEF, 0x07}},   // 2032 units
        {0x7F01, {0x00, 0x00, 0xF0, 0x07}},   // 2033 units
    };
    for (const PreCase &c : cases) {
        chip->writes.clear();
        beginCapture();
        EXPECT_EQ(set_preprogram(fd, 0, c.end, id2115), 0);
        output();
        bool found = false;
        for (const Frame &w : chip->writes) {
            if (w.size() == 8 && w[0] == 0x25 && w[1] == 0x18 && w[2] == 0x10 && w[3] == 0x04) {
                EXPECT_EQ(Frame(w.begin() + 4, w.end()), c.range);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(chip->preprograms, 2);
    EXPECT_NE(output().find("set_preprogram, e.Enable pre-program (0x41032), write_data, ret = 0\n"),
              std::string::npos);
}

struct LockCase
{
    bool stuck;
    int result;
    int lockWrites;
};

TEST_F(Ice, ChipEraseChecksTheLockPage)
{
    // The chip reads the lock page back as 0x7F5A; a stuck page as 0x00017FFF.
    const LockCase cases[] = {{false, 0, 1}, {true, -1, 3}};
    for (const LockCase &c : cases) {
        chip->config.lockPageStuck = c.stuck;
        chip->writes.clear();
        const int erasesBefore = chip->chipErases;
        beginCapture();
        EXPECT_EQ(set_chip_erase(fd, kLockPage2115, id2115), c.result);
        EXPECT_EQ(countOf(output(), "set_chip_erase, a.Setting lock page (0x41024)"), size_t(c.lockWrites));
        if (c.stuck) {
            // Nothing but the lock page was written.
            for (const Frame &w : chip->writes) {
                if (w.size() > 4) {
                    EXPECT_EQ(Frame(w.begin(), w.begin() + 4), (Frame{0x25, 0x24, 0x10, 0x04}));
                }
            }
            EXPECT_EQ(chip->chipErases, erasesBefore);
        } else {
            EXPECT_EQ(chip->chipErases, erasesBefore + 1);
            EXPECT_NE(output().find("set_chip_erase, g.Clear lock page (0x41024), write_data, ret = 0\n"),
                      std::string::npos);
        }
    }
}

TEST_F(Ice, SectorEraseErasesOneSector)
{
    chip->flash[0x7800] = 0x12;
    chip->flash[0x78FF] = 0x34;
    chip->flash[0x7900] = 0x56;
    EXPECT_EQ(set_sector_erase(fd, 0x78, id2115), 0);
    EXPECT_EQ(chip->flash[0x7800], 0xFF);
    EXPECT_EQ(chip->flash[0x78FF], 0xFF);
    EXPECT_EQ(chip->flash[0x7900], 0x56);
    // A wrong standby key leaves the flash alone.
    EXPECT_EQ(set_sector_erase(fd, 0x79, chip_id{0x22, 0x10}), 0);
    EXPECT_EQ(chip->flash[0x7900], 0x56);
}

TEST_F(Ice, StuckControllerTimesOut)
{
    chip->config.stuckBusy = true;
    const uint64_t mark = chip->clockUs();
    beginCapture();
    EXPECT_EQ(set_standby(fd), -1);
    EXPECT_EQ(output(), "mtp_control_reg, MTP is busy\n");
    EXPECT_EQ(chip->clockUs() - mark, 500u * 10000u);
}

TEST_F(Ice, ResetPollsUntilDone)
{
    struct ResetCase
    {
        bool neverDone;
        int result;
        size_t pollLines;
    };
    for (const ResetCase c : {ResetCase{false, 0, 1}, ResetCase{true, -1, 5000}}) {
        chip->config.resetNeverDone = c.neverDone;
        chip->registers.erase(kRegResetStatus + 2);
        beginCapture();
        EXPECT_EQ(reset_register(fd, kResetKey), c.result);
        EXPECT_EQ(countOf(output(), "333 usleep(1000) "), c.pollLines);
        if (c.neverDone) {
            EXPECT_NE(output().find("333 usleep(1000) 4999 \n"), std::string::npos);
        }
        // 0x40040 is cleared again whatever happened.
        EXPECT_EQ(chip->writes.back(), (Frame{0x25, 0x40, 0x00, 0x04, 0, 0, 0, 0}));
    }
}

TEST_F(Ice, Set48MHzSetsTheClockBit)
{
    chip->registers[kRegClockControl] = 0x11;
    beginCapture();
    EXPECT_EQ(set_48MHz(fd, id2115), 0);
    EXPECT_EQ(countOf(output(), "set_48MHz, write_data, ret = 0\n"), 4u);
    EXPECT_EQ(chip->registers[kRegClockControl + 3], 0x04);   // bit 26
    EXPECT_EQ(chip->registers[kRegClockControl], 0x11);
    EXPECT_EQ(chip->registers[kRegClockUnlock], 0x00);
    EXPECT_EQ(chip->registers[kRegStandbyKey], 0x00);
}

} // namespace
