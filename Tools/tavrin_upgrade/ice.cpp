// ICE-mode register access and the MTP (flash) controller operations built on
// it. Every register write's result is handed back: the upgrade stops on the
// first one that fails instead of erasing or programming blind.
#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tavrin_upgrade.h"

#include <unistd.h>

constexpr int kIceFrameHeaderBytes = 4;         // 0x25 and three address bytes
constexpr unsigned kReadBytePauseUs = 10;
constexpr int kMtpPolls = 500;
constexpr unsigned kStandbyPollPauseUs = 10000;
constexpr int kLockPageTries = 3;
constexpr int kResetPolls = 5000;
constexpr unsigned kResetPollPauseUs = 1000;
constexpr unsigned kResetSettleUs = 100000;
constexpr uint32_t kPreprogramUnitBytes = 16;
constexpr uint32_t kPreprogramData = 0xFFFFFFFF;

static void ice_frame(uint8_t *frame, uint8_t command, uint32_t address)
{
    frame[0] = command;
    frame[1] = (uint8_t)(address & 0xFF);
    frame[2] = (uint8_t)((address >> 8) & 0xFF);
    frame[3] = (uint8_t)((address >> 16) & 0xFF);
}

int ice_read32(int fd, uint32_t address, uint32_t *value)
{
    uint8_t buf[64];
    ice_frame(buf, kCmdIceRegister, address);
    int ret = write_data(fd, buf, kIceFrameHeaderBytes);
    if (ret < 0)
        return ret;
    ret = read_data(fd, buf, 4);
    if (ret < 0)
        return ret;
    *value = (uint32_t)buf[0] | (uint32_t)buf[1] << 8 | (uint32_t)buf[2] << 16 | (uint32_t)buf[3] << 24;
    return ret;
}

uint32_t inwrite(int fd, uint32_t address)
{
    uint32_t value = 0;
    ice_read32(fd, address, &value);
    return value;
}

int inwrite_1byte(int fd, uint32_t address)
{
    uint8_t buf[64];
    ice_frame(buf, kCmdIceRegister, address);
    int ret = write_data(fd, buf, kIceFrameHeaderBytes);
    if (ret < 0)
        return ret;
    usleep(kReadBytePauseUs);
    ret = read_data(fd, buf, 1);
    if (ret < 0)
        return ret;
    return buf[0];
}

int outwrite(int fd, uint32_t address, uint32_t value, int n)
{
    uint8_t buf[64];
    ice_frame(buf, kCmdIceRegister, address);
    for (int i = 0; i < n; ++i)
        buf[kIceFrameHeaderBytes + i] = (uint8_t)((value >> (8 * i)) & 0xFF);
    const int ret = write_data(fd, buf, kIceFrameHeaderBytes + n);
    return ret < 0 ? ret : 0;
}

int enter_ice(int fd)
{
    return outwrite(fd, kRegIceMode, 0, 1);
}

int leave_ice(int fd)
{
    uint8_t buf[64];
    ice_frame(buf, kCmdIceExit, kRegIceMode);
    const int ret = write_data(fd, buf, kIceFrameHeaderBytes);
    return ret < 0 ? ret : 0;
}

int set_program_key(int fd)
{
    const int ret = outwrite(fd, kRegProgramKey, kProgramKey, 2);
    tavrin_printf("%s, write_data, ret = %d\n", "set_program_key", ret);
    return ret;
}

int clear_program_key(int fd)
{
    const int ret = outwrite(fd, kRegProgramKey, 0, 2);
    tavrin_printf("%s, write_data, ret = %d\n", "clear_program_key", ret);
    return ret;
}

int set_standby_key(int fd, chip_id id)
{
    return outwrite(fd, kRegStandbyKey, (uint32_t)id.high << 8 | id.low, 2);
}

int clear_standby_key(int fd)
{
    const int ret = outwrite(fd, kRegStandbyKey, 0, 2);
    tavrin_printf("%s, write_data, ret = %d\n", "clear_standby_key", ret);
    return ret;
}

int mtp_control_reg(int fd, unsigned pause_us)
{
    for (int i = 0; i < kMtpPolls; ++i) {
        uint32_t status = 0;
        // An unreadable status is no proof of idleness: keep polling.
        if (ice_read32(fd, kRegMtpStatus, &status) >= 0 && (status & kMtpBusyBit) == 0)
            return 0;
        usleep(pause_us);
    }
    tavrin_printf("%s, MTP is busy\n", "mtp_control_reg");
    return -1;
}

int set_standby(int fd)
{
    const int ret = outwrite(fd, kRegStandby, 1, 1);
    if (ret < 0)
        return ret;
    return mtp_control_reg(fd, kStandbyPollPauseUs);
}

int set_48MHz(int fd, chip_id id)
{
    static const char *const fn = "set_48MHz";
    int ret = outwrite(fd, kRegClockUnlock, kClockUnlockByte, 1);
    tavrin_printf("%s, write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    if ((ret = set_standby_key(fd, id)) < 0)
        return ret;
    uint32_t clock = 0;
    if ((ret = ice_read32(fd, kRegClockControl, &clock)) < 0)
        return ret;
    ret = outwrite(fd, kRegClockControl, clock | kClock48MHzBit, 4);
    tavrin_printf("%s, write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    ret = outwrite(fd, kRegStandby, 1, 1);
    tavrin_printf("%s, write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    ret = outwrite(fd, kRegClockUnlock, 0, 1);
    tavrin_printf("%s, write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    return clear_standby_key(fd);
}

int set_preprogram(int fd, uint32_t first_address, uint32_t end_address, chip_id id)
{
    static const char *const fn = "set_preprogram";
    int ret = set_program_key(fd);
    if (ret < 0 || (ret = set_standby_key(fd, id)) < 0)
        return ret;
    ret = outwrite(fd, kRegClockUnlock, kClockUnlockByte, 1);
    tavrin_printf("%s, write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    const uint32_t first_unit = first_address / kPreprogramUnitBytes;
    const uint32_t last_unit = (end_address + kPreprogramUnitBytes - 1) / kPreprogramUnitBytes;
    const uint32_t units = last_unit - first_unit;
    ret = outwrite(fd, kRegRange, (first_unit & 0xFFFF) | ((units - 1) & 0xFFFF) << 16, 4);
    tavrin_printf("%s, c.Setting program start address and size (0x41018), write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    ret = outwrite(fd, kRegPreprogramData, kPreprogramData, 4);
    tavrin_printf("%s, d.Setting pre-program data (0x4101c), write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    ret = outwrite(fd, kRegPreprogramTrigger, kPreprogramTrigger, 1);
    tavrin_printf("%s, e.Enable pre-program (0x41032), write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    if ((ret = set_standby(fd)) < 0)
        return ret;
    return clear_program_key(fd);
}

// The lock page holds when bits 8-15 match and bits 16-31 are clear; the low
// byte reads back as anything.
static bool lock_page_holds(int fd, uint16_t lock_page)
{
    uint32_t value = 0;
    if (ice_read32(fd, kRegLockPage, &value) < 0)
        return false;
    return (value | 0xFF) == (uint32_t)(lock_page | 0xFF);
}

int set_chip_erase(int fd, uint16_t lock_page, chip_id id)
{
    static const char *const fn = "set_chip_erase";
    for (int i = 0; i < kLockPageTries; ++i) {
        const int ret = outwrite(fd, kRegLockPage, lock_page, 2);
        tavrin_printf("%s, a.Setting lock page (0x41024), write_data, ret = %d\n", fn, ret);
        if (lock_page_holds(fd, lock_page))
            break;
    }
    if (!lock_page_holds(fd, lock_page))
        return -1;
    int ret = outwrite(fd, kRegChipEraseKey, kChipEraseKey, 4);
    tavrin_printf("%s, b.Setting chip erase key (0x41010), write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    tavrin_printf("%s, c.Setting standby key (0x40010)\n", fn);
    if ((ret = set_standby_key(fd, id)) < 0)
        return ret;
    ret = outwrite(fd, kRegChipEraseTrigger, kChipEraseTrigger, 1);
    tavrin_printf("%s, d.Enable chip erase (0x41030), write_data, ret = %d\n", fn, ret);
    if (ret < 0)
        return ret;
    tavrin_printf("%s, Enable standby\n", fn);
    if ((ret = set_standby(fd)) < 0)
        return ret;
    ret = outwrite(fd, kRegLockPage, 0xFFFF, 2);
    tavrin_printf("%s, g.Clear lock page (0x41024), write_data, ret = %d\n", fn, ret);
    return ret < 0 ? ret : 0;
}

int set_sector_erase(int fd, uint16_t sector, chip_id id)
{
    int ret = outwrite(fd, kRegSectorEraseKey, kSectorEraseKey, 2);
    if (ret < 0 || (ret = set_standby_key(fd, id)) < 0)
        return ret;
    if ((ret = outwrite(fd, kRegRange, sector, 4)) < 0)
        return ret;
    if ((ret = outwrite(fd, kRegSectorEraseTrigger, kSectorEraseTrigger, 1)) < 0)
        return ret;
    return set_standby(fd);
}

int reset_register(int fd, uint32_t key)
{
    if (outwrite(fd, kRegResetStatus, 0, 4) < 0 || outwrite(fd, kRegReset, key, 4) < 0)
        return -1;
    bool done = false;
    for (int i = 0; i < kResetPolls && !done; ++i) {
        tavrin_printf("333 usleep(1000) %d \n", i);
        usleep(kResetPollPauseUs);
        uint32_t status = 0;
        done = ice_read32(fd, kRegResetStatus, &status) >= 0 && (status & kResetDoneBit) != 0;
    }
    usleep(kResetSettleUs);
    const int ret = outwrite(fd, kRegReset, 0, 4);
    return done && ret >= 0 ? 0 : -1;
}
