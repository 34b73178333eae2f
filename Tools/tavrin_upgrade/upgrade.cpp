// Firmware upgrade from an Intel HEX file.
//
// Order matters for the chip's sake: the whole file is read and validated
// before the device is opened, the chip must be identified before ICE mode,
// and the image must fit the identified chip before anything is erased. Once
// in ICE mode every way out leaves ICE mode, switches the interrupt back on
// and closes the device.
#include "tavrin_upgrade/tavrin_chip.h"
#include "tavrin_upgrade/tavrin_upgrade.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

constexpr unsigned kFirmwareModePauseUs = 100000;
constexpr unsigned kProgramPollPauseUs = 100;
constexpr unsigned kAfterResetPauseUs = 1000000;
constexpr int kProgramWordBytes = 4;

// Settings of one chip family: the erasable range and the sectors to clear.
struct chip_settings
{
    uint32_t preprogram_end;
    uint16_t lock_page;
    uint16_t first_sector;
    uint16_t last_sector;
};

constexpr chip_settings kSettings2115 = {kPreprogramEnd2115, kLockPage2115, kFirstSector2115, kLastSector2115};
constexpr chip_settings kSettings2210 = {kPreprogramEnd2210, kLockPage2210, kFirstSector2210, kLastSector2210};
constexpr chip_settings kSettingsNone = {0, 0, 0, 0};

// What the identification found out about the chip.
struct chip_identity
{
    bool ice;            // identified well enough to be programmed in ICE mode
    chip_id id;
    uint16_t id_word;
    chip_settings settings;
};

long get_file_size(const char *path)
{
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    fclose(f);
    return size;
}

// First-stage identification from the IC-type reply bytes 0 and 1.
static chip_identity identify_ic_type(const char *fn, uint8_t b0, uint8_t b1)
{
    chip_identity chip;
    chip.ice = false;
    chip.id = {0, 0};
    chip.id_word = 0;
    chip.settings = kSettingsNone;
    if (b0 == 7 && b1 == 0) {
        tavrin_printf("%s, ic is 2115\n", fn);
        chip.ice = true;
        chip.id = {0x21, 0x15};
        chip.id_word = 0x2115;
    } else if (b0 == 8 && b1 == 0) {
        tavrin_printf("%s, ic is 2116\n", fn);
        chip.ice = true;
        chip.id = {0x21, 0x16};
        chip.id_word = 0x2116;
    } else if (b0 == 10 && b1 == 0) {
        tavrin_printf("%s, ic is 0x%4X\n", fn, 0x2117);
        chip.ice = true;
        chip.id = {0x21, 0x17};
        chip.id_word = 0x2117;
    } else if ((b0 == 11 && b1 == 0) || (b0 == 16 && b1 == 0x22)) {
        tavrin_printf("%s, ic is 0x%4X\n", fn, 0x2210);
        chip.ice = true;
        chip.id = {0x22, 0x10};
        chip.id_word = 0x2210;
    } else if ((b0 == 0 && b1 == 0) || (b0 == 0xFF && b1 == 0xFF)) {
        tavrin_printf("%s, ic is null\n", fn);
        chip.ice = true;
    }
    return chip;
}

static bool kind_is_2115(uint8_t kind)
{
    return (kind >= 0x01 && kind <= 0x04) || (kind >= 0x11 && kind <= 0x14);
}

static bool kind_is_2116(uint8_t kind)
{
    return (kind >= 0x81 && kind <= 0x84) || (kind >= 0x91 && kind <= 0x94);
}

// ICE-stage identification: the chip-kind byte names the 2115 family, or the
// chip-id register names a 2210. A first stage that already named a 2210 is
// not overruled by a 2115 kind byte. Gives false when a transfer failed.
static bool identify_in_ice(const char *fn, int fd, chip_identity *chip)
{
    uint8_t buf[64];
    buf[0] = kCmdIceRegister;
    buf[1] = (uint8_t)(kRegChipKind & 0xFF);
    buf[2] = (uint8_t)((kRegChipKind >> 8) & 0xFF);
    buf[3] = (uint8_t)((kRegChipKind >> 16) & 0xFF);
    if (handle_data(fd, buf, 4, 1) < 0)
        return false;
    const uint8_t kind = buf[0];
    const bool first_stage_2210 = (chip->id_word >> 8) == 0x22;
    if (!first_stage_2210 && kind_is_2115(kind)) {
        tavrin_printf("%s, ic is 2115\n", fn);
        chip->id = {0x21, 0x15};
        chip->settings = kSettings2115;
        if (chip->id_word == 0)
            chip->id_word = 0x2115;
    } else if (!first_stage_2210 && kind_is_2116(kind)) {
        tavrin_printf("%s, ic is 2116\n", fn);
        chip->id = {0x21, 0x16};
        chip->settings = kSettings2115;
        if (chip->id_word == 0)
            chip->id_word = 0x2116;
    }
    if ((chip->id_word >> 8) != 0x21) {
        tavrin_printf("%s, ic is 2210\n", fn);
        uint32_t value = 0;
        if (ice_read32(fd, kRegChipId, &value) < 0)
            return false;
        chip->id_word = (uint16_t)(value >> 16);
        chip->id = {(uint8_t)(value >> 24), (uint8_t)(value >> 16)};
        chip->settings = kSettings2210;
        const int option = inwrite_1byte(fd, kRegOption2210);
        if (option < 0)
            return false;
        if (option != 0 && outwrite(fd, kRegOption2210, 0, 1) < 0)
            return false;
    }
    return true;
}

// Pre-program and erase the main array. Gives false at the first failure.
static bool erase_chip(const char *fn, int fd, const chip_identity &chip)
{
    tavrin_printf("%s, set_48MHz\n", fn);
    if (set_48MHz(fd, chip.id) < 0)
        return false;
    tavrin_printf("%s, set_standby_key\n", fn);
    if (set_standby_key(fd, chip.id) < 0)
        return false;
    tavrin_printf("%s, set_preprogram\n", fn);
    if (set_preprogram(fd, 0, chip.settings.preprogram_end, chip.id) < 0)
        return false;
    tavrin_printf("%s, set_chip_erase\n", fn);
    const int ret = set_chip_erase(fd, chip.settings.lock_page, chip.id);
    if (ret < 0) {
        tavrin_printf("%s, set_chip_erase fail, ret = %d\n", fn, ret);
        return false;
    }
    tavrin_printf("%s, set_sector_erase\n", fn);
    for (unsigned n = chip.settings.first_sector; n <= chip.settings.last_sector; ++n) {
        if (set_sector_erase(fd, (uint16_t)n, chip.id) < 0) {
            tavrin_printf("%s, set_sector_erase fail, sector = 0x%X\n", fn, n);
            return false;
        }
    }
    tavrin_printf("%s, Entry ICE, set end\n", fn);
    return true;
}

// Programs the application range four bytes at a time and reads it back.
// `ap_end` is the application end rounded for whole words.
static bool program_and_verify(const char *fn, int fd, const uint8_t *image, const hex_summary &hex,
                               uint32_t ap_end)
{
    if (outwrite(fd, kRegProgramKey, kProgramKey, 2) < 0)
        return false;
    for (uint32_t a = hex.ap_start; a < ap_end; a += kProgramWordBytes) {
        const uint32_t word = (uint32_t)image[a] | (uint32_t)image[a + 1] << 8 |
                              (uint32_t)image[a + 2] << 16 | (uint32_t)image[a + 3] << 24;
        if (outwrite(fd, a, word, kProgramWordBytes) < 0) {
            tavrin_printf("%s, write data error, address=0x%X start_addr=0x%X end_addr=0x%X\n", fn, a,
                          hex.ap_start, ap_end);
            return false;
        }
        if (mtp_control_reg(fd, kProgramPollPauseUs) < 0)
            return false;
        tavrin_printf("%cupgrade firmware(ap code), %02d%c", '\r', (int)(a * 100u / ap_end), '%');
    }
    tavrin_printf("%cupgrade firmware(ap code), 100%c\n", '\r', '%');
    tavrin_printf("%s, upgrade end1\n", fn);
    if (clear_program_key(fd) < 0)
        return false;

    // Only the bytes of the file are compared: the rounding above may have
    // written one word of 0xFF past them, which leaves flash unchanged.
    for (uint32_t a = hex.ap_start; a <= hex.ap_end; a += kProgramWordBytes) {
        uint32_t word = 0;
        if (ice_read32(fd, a, &word) < 0) {
            tavrin_printf("%s, verify read error, address=0x%X\n", fn, a);
            return false;
        }
        for (uint32_t i = 0; i < (uint32_t)kProgramWordBytes && a + i <= hex.ap_end; ++i) {
            const uint8_t got = (uint8_t)(word >> (8 * i));
            if (got != image[a + i]) {
                tavrin_printf("%s, verify error, address=0x%X, expect 0x%02X, read 0x%02X\n", fn, a + i,
                              image[a + i], got);
                return false;
            }
        }
    }
    tavrin_printf("%s, verify completed\n", fn);
    return true;
}

// Hands the programmed range to the chip and resets it.
static bool finish_chip(const char *fn, int fd, const chip_identity &chip, const hex_summary &hex,
                        uint32_t ap_end)
{
    tavrin_printf("%s, after write, chip id: 0x%x%x\n", fn, chip.id.high, chip.id.low);
    if (set_standby_key(fd, chip.id) < 0)
        return false;
    if (outwrite(fd, kRegProgrammedRange, (ap_end << 16) + hex.ap_start, 4) < 0 ||
        outwrite(fd, kRegRangeEnable, 1, 1) < 0 || outwrite(fd, kRegRangeTrigger, kRangeTrigger, 1) < 0)
        return false;
    if (set_standby(fd) < 0)
        return false;
    if (outwrite(fd, kRegChipEraseTrigger, 0, 1) < 0)
        return false;
    if (reset_register(fd, kResetKey) < 0) {
        tavrin_printf("%s, reset fail\n", fn);
        return false;
    }
    return true;
}

// Reads and validates the whole file. Gives true with `image` and `hex` set.
static bool load_hex(const char *fn, const char *hex_path, uint8_t **image_out, hex_summary *hex)
{
    const long size = get_file_size(hex_path);
    FILE *file = fopen(hex_path, "r");
    if (!file || size < 0) {
        if (file)
            fclose(file);
        tavrin_printf("%s, cannot open %s file\n", fn, hex_path);
        return false;
    }
    tavrin_printf("%s, hex file size, 0x%X\n", fn, (unsigned)size);
    char *text = (char *)malloc(size > 0 ? (size_t)size : 1);
    if (!text) {
        fclose(file);
        tavrin_printf("%s, allocate read buffer, error\n", fn);
        return false;
    }
    memset(text, 0, size > 0 ? (size_t)size : 1);
    const size_t got = fread(text, 1, (size_t)size, file);
    fclose(file);
    if (got != (size_t)size) {
        // A partly read file is a different file: never program it.
        tavrin_printf("%s, read failed, ret != readsize\n", fn);
        free(text);
        return false;
    }
    tavrin_printf("%s, read hex file to memoery, completed\n", fn);
    uint8_t *image = (uint8_t *)malloc(kHexImageBytes);
    if (!image) {
        free(text);
        tavrin_printf("%s, allocate firmware buffer error\n", fn);
        return false;
    }
    tavrin_printf("%s, parsing hex file...\n", fn);
    int line = 0;
    const hex_error error = parse_hex(text, (size_t)size, image, hex, &line);
    free(text);
    if (error != HEX_OK) {
        tavrin_printf("%s, invalid hex format\n", fn);
        tavrin_printf("%s, line %d: %s\n", fn, line, hex_error_text(error));
        free(image);
        return false;
    }
    if (hex->data_bytes == 0) {
        tavrin_printf("%s, hex file holds no data\n", fn);
        free(image);
        return false;
    }
    tavrin_printf("%s, start_addr:0x%06X, end_addr:0x%06X, check = 0x%06X\n", fn, hex->start_addr, hex->end_addr,
                  hex->check);
    tavrin_printf("%s, ap_start_address:0x%06X, ap_end_address:0x%06X, ap_check = 0x%06X\n", fn, hex->ap_start,
                  hex->ap_end, hex->ap_check);
    tavrin_printf("%s, df_start_address:0x%06X, df_end_address:0x%06X, df_check = 0x%06X\n", fn, kDataFlashStart,
                  hex->df_end, hex->df_check);
    tavrin_printf("%s, parsing hex file completed\n", fn);
    *image_out = image;
    return true;
}

// Everything from the IC-type query to the reset, with the device open and
// the interrupt off. Gives true after a verified upgrade.
static bool upgrade_chip(const char *fn, int fd, const uint8_t *image, const hex_summary &hex)
{
    uint8_t buf[64];
    memset(buf, 0, sizeof(buf));
    buf[0] = kCmdIcType;
    int ret = write_data(fd, buf, 1);
    tavrin_printf("%s, write_data for get ic type, ret = %d\n", fn, ret);
    const int read_ret = read_data(fd, buf, kIcTypeReplyLength);
    tavrin_printf("%s, read_data for get ic type, ret = %d\n", fn, read_ret);
    if (ret < 0 || read_ret < 0) {
        tavrin_printf("%s, cannot read ic type, upgrade stopped\n", fn);
        return false;
    }
    tavrin_printf("%s, ic type = 0x%x, 0x%x\n", fn, buf[0], buf[1]);
    chip_identity chip = identify_ic_type(fn, buf[0], buf[1]);
    if (!chip.ice) {
        tavrin_printf("%s, unknown ic, upgrade stopped\n", fn);
        return false;
    }

    tavrin_printf("%s, Entry ICE\n", fn);
    if (enter_ice(fd) < 0) {
        tavrin_printf("%s, cannot enter ICE mode\n", fn);
        leave_ice(fd);
        return false;
    }
    bool ok = outwrite(fd, kRegDeviceClock, 0, 4) >= 0;
    if (ok) {
        tavrin_printf("%s, Device clock ON\n", fn);
        tavrin_printf("%s, Entry ICE\n", fn);
        ok = identify_in_ice(fn, fd, &chip);
    }
    if (ok && chip.settings.preprogram_end == 0) {
        tavrin_printf("%s, unknown ic, upgrade stopped\n", fn);
        ok = false;
    }
    if (ok && hex.end_addr > chip.settings.preprogram_end) {
        tavrin_printf("%s, firmware does not fit the ic, end_addr:0x%06X, limit:0x%06X\n", fn, hex.end_addr,
                      chip.settings.preprogram_end);
        ok = false;
    }
    // The end is moved on by a word when it is not the last byte of one; the
    // extra bytes are 0xFF and leave the flash as erased.
    uint32_t ap_end = hex.ap_end;
    if ((ap_end + 1) % kProgramWordBytes != 0)
        ap_end += kProgramWordBytes;
    ok = ok && erase_chip(fn, fd, chip) && program_and_verify(fn, fd, image, hex, ap_end) &&
         finish_chip(fn, fd, chip, hex, ap_end);
    if (!ok) {
        tavrin_printf("%s, upgrade stopped, leave ICE\n", fn);
        clear_program_key(fd);
    }
    // Leaving is attempted on every path: a chip left in ICE mode stays dead.
    ret = leave_ice(fd);
    usleep(kAfterResetPauseUs);
    if (!ok)
        return false;
    if (ret < 0) {
        tavrin_printf("%s, cannot leave ICE mode\n", fn);
        return false;
    }
    tavrin_printf("%s, upgrade firmware finish\n", fn);
    if (check_busy(fd) == -1) {
        tavrin_puts("F2 is busy");
        return false;
    }
    return true;
}

int upgradefirmware(const char *hex_path, const char *node, const char *address)
{
    static const char *const fn = "upgradefirmware";
    uint8_t *image = nullptr;
    hex_summary hex;
    if (!load_hex(fn, hex_path, &image, &hex))
        return 0;

    const int fd = open_i2c_device(node, address);
    if (fd < 0) {
        free(image);
        return 0;
    }
    uint8_t buf[2] = {kCmdFirmwareMode, 0x01};
    write_data(fd, buf, 2);
    usleep(kFirmwareModePauseUs);
    // A chip whose firmware is broken may never report ready; ICE mode is
    // exactly how it gets repaired, so this is only reported.
    if (check_busy(fd) == -1)
        tavrin_puts("F2 is busy");

    bool ok = false;
    const int irq = switch_irq(fd, 0);
    if (irq < 0)
        tavrin_printf("%s, switch irq off fail, ret = %d\n", fn, irq);
    else
        ok = upgrade_chip(fn, fd, image, hex);
    switch_irq(fd, 1);
    close_device(fd);
    free(image);
    return ok ? 1 : 0;
}
