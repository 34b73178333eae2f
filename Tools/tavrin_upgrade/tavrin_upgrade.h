// tavrin_upgrade: reads information from, upgrades the firmware of and
// self-tests the touch-panel controller chip over I2C.
//
// Plain functions over a few process-wide variables; one thread, one command
// per run. Everything here is linked into a fully static program that needs
// glibc and nothing else: no exceptions, no RTTI, no C++ library calls, no
// objects with constructors at namespace scope.
//
// Every message starts with the name of the operation that prints it and a
// comma. Transfer results are ints, negative on failure.
#ifndef TAVRIN_UPGRADE_H
#define TAVRIN_UPGRADE_H

#include <stdint.h>
#include <stdio.h>

#include "tavrin_upgrade/hex_image.h"

// ---- Process-wide state -----------------------------------------------------
constexpr int kInterfaceVendorNode = 0;   // "/dev/tavrin_ctrl", transfers by ioctl
constexpr int kInterfaceI2cAdapter = 3;   // i2c-dev, plain read and write
constexpr int kNodePathBytes = 255;
constexpr int kTempBufBytes = 65535;

extern char TAVRIN_I2C_CONTROLLER[kNodePathBytes];
extern int TAVRIN_DEFAULT_I2C_ADDRESS;
extern int active_interface;
extern uint8_t temp_buf[kTempBufBytes];

// Where the tool prints; stdout when null. Tests point it at a memory stream.
extern FILE *tavrin_out;
int tavrin_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void tavrin_puts(const char *text);   // the text and a line break

// Exit statuses of the program.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;   // the command ran and failed
constexpr int kExitUsage = 2;     // wrong or missing arguments

// ---- Command line -------------------------------------------------------------
int tavrin_main(int argc, char **argv);

// ---- Transport ------------------------------------------------------------------
// Gives the open descriptor, or -1 on any failure (nothing is left open).
int open_i2c_device(const char *node, const char *address);
int write_data(int fd, const uint8_t *bytes, int length);
int read_data(int fd, uint8_t *buffer, int length);
int handle_data(int fd, uint8_t *buffer, int write_length, int read_length);
int switch_irq(int fd, int on);
void close_device(int fd);

// ---- Normal-mode commands -------------------------------------------------------
int check_busy(int fd);
int information(const char *node, const char *address);

// ---- ICE-mode register access and flash operations ------------------------------
// The chip id as two bytes, e.g. 0x21 and 0x15 for 0x2115.
struct chip_id
{
    uint8_t high;
    uint8_t low;
};

// Reads a 32-bit register; gives the transfer result (negative on failure).
int ice_read32(int fd, uint32_t address, uint32_t *value);
uint32_t inwrite(int fd, uint32_t address);
int inwrite_1byte(int fd, uint32_t address);
// Writes the low n bytes of value; gives 0, or the negative transfer result.
int outwrite(int fd, uint32_t address, uint32_t value, int n);
int set_program_key(int fd);
int clear_program_key(int fd);
int set_standby_key(int fd, chip_id id);
int clear_standby_key(int fd);
// Gives 0 once the MTP controller is idle, -1 when it stays busy or cannot be read.
int mtp_control_reg(int fd, unsigned pause_us);
int set_standby(int fd);
int set_48MHz(int fd, chip_id id);
int set_preprogram(int fd, uint32_t first_address, uint32_t end_address, chip_id id);
int set_chip_erase(int fd, uint16_t lock_page, chip_id id);
int set_sector_erase(int fd, uint16_t sector, chip_id id);
// Gives 0 when the chip reported the reset done, -1 otherwise.
int reset_register(int fd, uint32_t key);
int enter_ice(int fd);
int leave_ice(int fd);

// ---- Sensor self-test -------------------------------------------------------------
constexpr int kSelfTestFrameValues = 30;
int sensor_test(int fd, int count, int test_mode, int axis);
// The "-stt" sequence; gives 0 when all three tests pass, 1 when one fails,
// -1 when the chip could not be reached.
int sensor_self_test(int short_threshold, int open_threshold, int maximum, int minimum,
                     const char *node, const char *address);

// ---- Firmware upgrade ---------------------------------------------------------------
long get_file_size(const char *path);
// Gives 1 after a complete, verified upgrade, 0 on any failure.
int upgradefirmware(const char *hex_path, const char *node, const char *address);

#endif
