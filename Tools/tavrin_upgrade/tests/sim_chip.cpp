#include "tavrin_upgrade/tests/sim_chip.h"

#include "tavrin_upgrade/tavrin_chip.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLockPageReadLowByte = 0x5A;   // the low byte reads back as noise

} // namespace

uint32_t simReadLe(const std::vector<uint8_t> &bytes, size_t offset, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value |= uint32_t(bytes.at(offset + i)) << (8 * i);
    return value;
}

SimChip::SimChip(const SimChipConfig &c)
    : config(c)
    , flash(kFlashSpaceBytes)
{
    // Old firmware: a pattern that differs from both 0xFF and any fixture.
    for (size_t i = 0; i < flash.size(); ++i)
        flash[i] = uint8_t((i * 37 + 11) ^ 0x3C);
    m_busyLeft = config.busyCount;
}

uint32_t SimChip::mainArrayBytes() const
{
    return config.family == SimFamily::Chip2210 ? kPreprogramEnd2210 : kPreprogramEnd2115;
}

uint32_t SimChip::reg32(uint32_t address) const
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto it = registers.find(address + i);
        if (it != registers.end())
            value |= uint32_t(it->second) << (8 * i);
    }
    return value;
}

void SimChip::setReg(uint32_t address, uint32_t value, int n)
{
    for (int i = 0; i < n; ++i)
        registers[address + i] = uint8_t(value >> (8 * i));
}

bool SimChip::keysHold(uint32_t keyRegister, uint16_t key) const
{
    return (reg32(keyRegister) & 0xFFFF) == key && (reg32(kRegStandbyKey) & 0xFFFF) == config.expectedId;
}

int SimChip::write(const uint8_t *bytes, int length)
{
    ++transfers;
    writes.emplace_back(bytes, bytes + length);
    if (transfers == config.nakOnTransfer || (config.nakFromTransfer && transfers >= config.nakFromTransfer))
        return -1;
    if (length >= 4 && bytes[0] == kCmdIceExit &&
        uint32_t(bytes[1] | bytes[2] << 8 | bytes[3] << 16) == kRegIceMode) {
        ice = false;
        return length;
    }
    if (length >= 4 && bytes[0] == kCmdIceRegister) {
        const uint32_t address = uint32_t(bytes[1] | bytes[2] << 8 | bytes[3] << 16);
        if (length == 4) {
            m_readPending = true;
            m_readAddress = address;
            return length;
        }
        if (config.nakRegisterWrite && address == config.nakRegisterWrite)
            return -1;
        if (address == kRegIceMode) {
            ice = bytes[4] == 0;
            return length;
        }
        if (ice)
            iceWrite(address, bytes + 4, length - 4);
        return length;
    }
    if (!ice)
        normalWrite(bytes, length);
    return length;
}

void SimChip::iceWrite(uint32_t address, const uint8_t *data, int n)
{
    if (address < kFlashSpaceBytes) {
        if (!keysHold(kRegProgramKey, kProgramKey) || config.programIgnored)
            return;
        for (int i = 0; i < n && address + i < flash.size(); ++i)
            flash[address + i] &= data[i];
        ++programmedWords;
        m_mtpBusyLeft = config.mtpBusyReads;
        return;
    }
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value |= uint32_t(data[i]) << (8 * i);
    if (address == kRegLockPage) {
        // Bits 0-7 of the lock page read back as noise.
        setReg(address, config.lockPageStuck ? 0x00017FFF : ((value & 0xFF00) | kLockPageReadLowByte), 4);
        return;
    }
    setReg(address, value, n);
    const uint8_t byte = data[0];
    if (address == kRegStandby && byte == 1) {
        m_mtpBusyLeft = config.mtpBusyReads;
    } else if (address == kRegPreprogramTrigger && byte == kPreprogramTrigger) {
        if (keysHold(kRegProgramKey, kProgramKey) && (reg32(kRegClockUnlock) & 0xFF) == kClockUnlockByte) {
            const uint32_t range = reg32(kRegRange);
            const uint32_t first = (range & 0xFFFF) * 16;
            const uint32_t units = (range >> 16) + 1;
            const uint32_t pattern = reg32(kRegPreprogramData);
            for (uint32_t a = first; a < first + units * 16 && a < flash.size(); ++a)
                flash[a] &= uint8_t(pattern >> (8 * (a % 4)));
            ++preprograms;
        }
    } else if (address == kRegChipEraseTrigger && byte == kChipEraseTrigger) {
        const uint16_t expectedLock = config.family == SimFamily::Chip2210 ? kLockPage2210 : kLockPage2115;
        if (keysHold(kRegChipEraseKey, kChipEraseKey) && (reg32(kRegLockPage) >> 8) == (expectedLock >> 8)) {
            std::fill(flash.begin(), flash.begin() + mainArrayBytes(), 0xFF);
            ++chipErases;
        }
    } else if (address == kRegSectorEraseTrigger && byte == kSectorEraseTrigger) {
        if (keysHold(kRegSectorEraseKey, kSectorEraseKey)) {
            const uint32_t first = (reg32(kRegRange) & 0xFFFF) * kSectorBytes;
            for (uint32_t a = first; a < first + kSectorBytes && a < flash.size(); ++a)
                flash[a] = 0xFF;
            ++sectorErases;
        }
    } else if (address == kRegRangeTrigger && byte == kRangeTrigger) {
        ++rangeTriggers;
    } else if (address == kRegReset && value == kResetKey) {
        ++resets;
        if (!config.resetNeverDone)
            setReg(kRegResetStatus, reg32(kRegResetStatus) | kResetDoneBit, 4);
    }
}

void SimChip::normalWrite(const uint8_t *bytes, int length)
{
    m_reply.clear();
    if (length < 1)
        return;
    switch (bytes[0]) {
    case kCmdFirmwareMode:
        if (length >= 2)
            firmwareMode = bytes[1] == 1;
        break;
    case kCmdBusy:
        if (config.neverReady || m_busyLeft > 0) {
            if (m_busyLeft > 0)
                --m_busyLeft;
            m_reply = {0x00};
        } else {
            m_reply = {kReplyReady};
        }
        break;
    case kCmdFirmwareVersion:
        m_reply.assign(config.firmwareVersion, config.firmwareVersion + 4);
        break;
    case kCmdProtocolVersion:
        m_reply.assign(config.protocolVersion, config.protocolVersion + 2);
        break;
    case kCmdPanelInfo:
        m_reply.assign(config.panelInfo, config.panelInfo + 9);
        break;
    case kCmdIcType:
        m_reply = {config.icType[0], config.icType[1], 0, 0, 0};
        break;
    case kCmdSensorTest:
        if (length >= 4) {
            m_measureMode = bytes[1];
            m_measureAxis = bytes[3];
            const auto it = measurements.find({m_measureMode, m_measureAxis});
            m_measure = it == measurements.end() ? std::vector<uint8_t>() : it->second;
            m_measureCursor = 0;
        }
        break;
    default:
        break;   // a lone axis byte starts or continues the frame reads
    }
}

void SimChip::iceRead(uint8_t *buffer, int length)
{
    const uint32_t a = m_readAddress;
    uint32_t value = 0;
    if (a < kFlashSpaceBytes) {
        for (int i = 0; i < length; ++i)
            buffer[i] = a + i < flash.size() ? flash[a + i] : 0xFF;
        return;
    }
    if (a == kRegMtpStatus) {
        const bool busy = config.stuckBusy || m_mtpBusyLeft > 0;
        if (m_mtpBusyLeft > 0)
            --m_mtpBusyLeft;
        value = busy ? kMtpBusyBit : 0;
    } else if (a == kRegChipKind) {
        value = config.chipKind;
    } else if (a == kRegChipId) {
        value = config.chipIdRegister;
    } else {
        value = reg32(a);
    }
    for (int i = 0; i < length; ++i)
        buffer[i] = i < 4 ? uint8_t(value >> (8 * i)) : 0;
}

int SimChip::read(uint8_t *buffer, int length)
{
    ++transfers;
    readLengths.push_back(length);
    if (transfers == config.nakOnTransfer || (config.nakFromTransfer && transfers >= config.nakFromTransfer))
        return -1;
    if (ice && m_readPending) {
        m_readPending = false;
        iceRead(buffer, length);
        return length;
    }
    if (m_reply.empty() && !m_measure.empty() && m_measureCursor < m_measure.size()) {
        // A measurement frame: two bytes that carry no value, then values.
        buffer[0] = 0xAA;
        if (length > 1)
            buffer[1] = uint8_t(m_measureMode);
        for (int i = 2; i < length; ++i)
            buffer[i] = m_measureCursor < m_measure.size() ? m_measure[m_measureCursor++] : 0;
        return length;
    }
    for (int i = 0; i < length; ++i)
        buffer[i] = size_t(i) < m_reply.size() ? m_reply[i] : 0;
    return length;
}

int SimChip::ioctl(unsigned long request, unsigned long argument)
{
    switch (request) {
    case kI2cSlaveForce:
        if (config.slaveAddressFails || argument > 0x7F)
            return -1;
        slaveAddress = int(argument);
        return 0;
    case kI2cTimeout:
    case kI2cRetries:
        return 0;
    case kTavrinIoctlSelfTestOn:
        selfTestMode = true;
        return 0;
    case kTavrinIoctlSelfTestOff:
        selfTestMode = false;
        return 0;
    default:
        return -1;
    }
}
