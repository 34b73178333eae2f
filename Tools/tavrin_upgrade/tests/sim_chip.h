// A simulated touch-controller chip: answers the normal-mode commands, keeps
// an ICE register file and an MTP flash where an erase sets 0xFF and
// programming only clears bits, and can be told to fail (a NAK on the n-th
// transfer, never ready, MTP stuck busy, reset bit never set, ...).
//
// Used from one thread: by the link-time wrappers of the test executable and
// by the FUSE server that stands in for an i2c-dev adapter. Register and key
// values come from the tool's own tavrin_chip.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class SimFamily
{
    Chip2115,   // 2115/2116/2117: main array below 0x7F00
    Chip2210,   // main array below 0xBF00
};

struct SimChipConfig
{
    uint8_t icType[2] = {7, 0};           // reply bytes 0-1 to 0x61
    uint8_t chipKind = 0x01;              // register 0x4009B
    uint32_t chipIdRegister = 0x21150000; // register 0x4009C
    SimFamily family = SimFamily::Chip2115;
    uint16_t expectedId = 0x2115;         // the standby key the chip accepts
    uint8_t firmwareVersion[4] = {1, 2, 0x0A, 0};
    uint8_t protocolVersion[2] = {1, 7};
    uint8_t panelInfo[9] = {0x00, 0x04, 0x58, 0x02, 16, 10, 0, 0, 0};

    // Faults.
    int busyCount = 0;            // 0x80 queries answered busy before 0x50
    bool neverReady = false;      // 0x80 never answers 0x50
    int nakOnTransfer = 0;        // the n-th transfer (1-based) fails; 0 none
    int nakFromTransfer = 0;      // every transfer from the n-th on fails; 0 none
    uint32_t nakRegisterWrite = 0;// ICE writes to this register fail; 0 none
    bool stuckBusy = false;       // MTP status bit 8 never clears
    int mtpBusyReads = 1;         // status reads that say busy after an MTP job
    bool resetNeverDone = false;  // reset status bit 16 never sets
    bool lockPageStuck = false;   // lock page reads back 0x00017FFF
    bool openFails = false;       // the node cannot be opened
    bool slaveAddressFails = false;
    bool programIgnored = false;  // programming frames are dropped (bad cell)
};

class SimChip
{
public:
    explicit SimChip(const SimChipConfig &config = {});

    // Transfers; give the byte count, or -1 for a NAK.
    int write(const uint8_t *bytes, int length);
    int read(uint8_t *buffer, int length);
    // Driver-node and i2c-dev requests; give 0 or -1.
    int ioctl(unsigned long request, unsigned long argument);
    void advanceClock(uint64_t us) { m_clockUs += us; }

    SimChipConfig config;

    // State visible to tests.
    std::vector<uint8_t> flash;      // kFlashSpaceBytes
    std::map<uint32_t, uint8_t> registers;
    bool ice = false;
    bool irqOn = true;
    bool firmwareMode = false;
    bool selfTestMode = false;
    int transfers = 0;
    int chipErases = 0;
    int sectorErases = 0;
    int preprograms = 0;
    int programmedWords = 0;
    int resets = 0;
    int rangeTriggers = 0;
    int slaveAddress = -1;
    std::vector<std::vector<uint8_t>> writes;   // every write, in order
    std::vector<int> readLengths;               // every read length, in order
    uint64_t clockUs() const { return m_clockUs; }

    // Self-test measurements, by (test mode, axis code).
    std::map<std::pair<int, int>, std::vector<uint8_t>> measurements;

    // Bytes [0, n) of the erasable main array.
    uint32_t mainArrayBytes() const;

private:
    uint32_t reg32(uint32_t address) const;
    void setReg(uint32_t address, uint32_t value, int n);
    void iceWrite(uint32_t address, const uint8_t *data, int n);
    void iceRead(uint8_t *buffer, int length);
    void normalWrite(const uint8_t *bytes, int length);
    bool keysHold(uint32_t keyRegister, uint16_t key) const;

    uint64_t m_clockUs = 0;
    int m_busyLeft = 0;
    int m_mtpBusyLeft = 0;
    bool m_readPending = false;
    uint32_t m_readAddress = 0;
    std::vector<uint8_t> m_reply;
    std::vector<uint8_t> m_measure;   // values of the running measurement
    size_t m_measureCursor = 0;
    int m_measureMode = 0;
    int m_measureAxis = 0;
};

// Reads an ICE register value or flash bytes little-endian (for tests).
uint32_t simReadLe(const std::vector<uint8_t> &bytes, size_t offset, int n);
