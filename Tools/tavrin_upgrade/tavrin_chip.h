// Values of the touch-controller chip: command bytes, driver requests, ICE
// register addresses and the fixed keys and trigger bytes its MTP (flash)
// controller demands. Both the tool and the simulated chip of the tests take
// them from here, so a value changed here changes both sides together.
//
// Plain constants only: this header is included by the static tool, which
// must not pull in anything of the C++ run-time.
#ifndef TAVRIN_CHIP_H
#define TAVRIN_CHIP_H

#include <stdint.h>

// ---- The vendor driver node and its ioctl requests ('d', read-write, int) --
#define TAVRIN_VENDOR_NODE "/dev/tavrin_ctrl"

constexpr unsigned long kTavrinIoctlWrite = 0xC0046400UL;      // pointer to the bytes
constexpr unsigned long kTavrinIoctlWriteLength = 0xC0046401UL; // length by value
constexpr unsigned long kTavrinIoctlRead = 0xC0046402UL;       // pointer to the buffer
constexpr unsigned long kTavrinIoctlReadLength = 0xC0046403UL; // length by value
constexpr unsigned long kTavrinIoctlSelfTestOn = 0xC004640CUL; // value 1
constexpr unsigned long kTavrinIoctlSelfTestOff = 0xC004640DUL; // value 0
constexpr unsigned long kTavrinIoctlIrq = 0xC004640FUL;        // pointer to one byte

// ---- Linux i2c-dev requests used on an adapter node ------------------------
constexpr unsigned long kI2cRetries = 0x0701UL;
constexpr unsigned long kI2cTimeout = 0x0702UL;     // in units of 10 ms
constexpr unsigned long kI2cSlaveForce = 0x0706UL;
constexpr int kI2cTimeout10ms = 100;                // one second
constexpr int kI2cRetryCount = 10;

// ---- Normal-mode commands (first byte of a command) ------------------------
constexpr uint8_t kCmdFirmwareMode = 0xF2;   // then 0x01 on / 0x00 off
constexpr uint8_t kCmdBusy = 0x80;           // 1-byte reply
constexpr uint8_t kReplyReady = 0x50;        // the reply of a ready chip
constexpr uint8_t kCmdFirmwareVersion = 0x40; // 4-byte reply
constexpr uint8_t kCmdProtocolVersion = 0x42; // 2-byte reply
constexpr uint8_t kCmdPanelInfo = 0x20;      // 6 (or 9) byte reply
constexpr uint8_t kCmdIcType = 0x61;         // 5-byte reply, bytes 0-1 the type
constexpr uint8_t kCmdSensorTest = 0xF3;     // F3, mode, 0, axis
constexpr int kIcTypeReplyLength = 5;

// ---- ICE (in-circuit programming) mode frames -------------------------------
constexpr uint8_t kCmdIceRegister = 0x25;    // 25, addr lo, mid, hi, data...
constexpr uint8_t kCmdIceExit = 0x1B;        // 1B, then the ICE mode address
constexpr uint32_t kRegIceMode = 0x181062;   // byte 0 written here enters ICE mode

// Flash addresses below this are the MTP array; ICE register reads of them
// give flash bytes, register writes program them while the program key holds.
constexpr uint32_t kFlashSpaceBytes = 0x40000;

// ---- ICE registers ----------------------------------------------------------
constexpr uint32_t kRegStandbyKey = 0x40010;    // 2 bytes: the chip id, low first
constexpr uint32_t kRegDeviceClock = 0x40020;   // 0 switches the device clock on
constexpr uint32_t kRegStandby = 0x40024;       // 1 starts standby
constexpr uint32_t kRegReset = 0x40040;         // reset key starts a chip reset
constexpr uint32_t kRegResetStatus = 0x40048;   // bit 16 set when the reset is done
constexpr uint32_t kResetDoneBit = 0x10000;
constexpr uint32_t kRegChipKind = 0x4009B;      // 1 byte, read
constexpr uint32_t kRegChipId = 0x4009C;        // 4 bytes, id in bits 16-31
constexpr uint32_t kRegChipEraseKey = 0x41010;  // key in bits 0-15
constexpr uint32_t kRegSectorEraseKey = 0x41012;
constexpr uint32_t kRegProgramKey = 0x41014;
constexpr uint32_t kRegRange = 0x41018;         // first unit | (count-1) << 16, or sector
constexpr uint32_t kRegPreprogramData = 0x4101C;
constexpr uint32_t kRegProgrammedRange = 0x41020; // last << 16 | first
constexpr uint32_t kRegLockPage = 0x41024;
constexpr uint32_t kRegMtpStatus = 0x4102C;     // bit 8 set while busy
constexpr uint32_t kMtpBusyBit = 0x100;
constexpr uint32_t kRegChipEraseTrigger = 0x41030;
constexpr uint32_t kRegSectorEraseTrigger = 0x41031;
constexpr uint32_t kRegPreprogramTrigger = 0x41032;
constexpr uint32_t kRegRangeTrigger = 0x41033;
constexpr uint32_t kRegRangeEnable = 0x41038;
constexpr uint32_t kRegOption2210 = 0x41039;
constexpr uint32_t kRegClockUnlock = 0x42000;
constexpr uint32_t kRegClockControl = 0x42008;
constexpr uint32_t kClock48MHzBit = 0x4000000;

// ---- Keys and trigger bytes the MTP controller demands ----------------------
// The controller ignores an operation unless its register holds exactly these.
constexpr uint16_t kProgramKey = 0x5AA5;        // 0x41014 while programming
constexpr uint16_t kChipEraseKey = 0x7E59;      // 0x41010 before a chip erase
constexpr uint16_t kSectorEraseKey = 0x7E5A;    // 0x41012 before a sector erase
constexpr uint8_t kChipEraseTrigger = 0xA5;     // written to 0x41030
constexpr uint8_t kSectorEraseTrigger = 0x5A;   // written to 0x41031
constexpr uint8_t kPreprogramTrigger = 0x3C;    // written to 0x41032
constexpr uint8_t kRangeTrigger = 0xC3;         // written to 0x41033
constexpr uint8_t kClockUnlockByte = 0x27;      // written to 0x42000
constexpr uint32_t kResetKey = 0x00019878;      // written to 0x40040

// ---- Chip families and their flash layout -----------------------------------
// Bytes [0, pre-program end) form the erasable main array; sectors are 256
// bytes; the lock page must be written before a chip erase is accepted.
constexpr uint32_t kSectorBytes = 0x100;
constexpr uint32_t kPreprogramEnd2115 = 0x7F00;
constexpr uint16_t kLockPage2115 = 0x7FFF;
constexpr uint16_t kFirstSector2115 = 0x78;
constexpr uint16_t kLastSector2115 = 0x7E;
constexpr uint32_t kPreprogramEnd2210 = 0xBF00;
constexpr uint16_t kLockPage2210 = 0x07FF;
constexpr uint16_t kFirstSector2210 = 0xB0;
constexpr uint16_t kLastSector2210 = 0xBE;

#endif
