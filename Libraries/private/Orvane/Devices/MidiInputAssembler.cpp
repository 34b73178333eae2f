#include "Devices/MidiInputAssembler.h"

#include <utility>

Q_LOGGING_CATEGORY(lcMidiIn, "kiv.devicemanager.midi.in", QtWarningMsg)

using namespace kivMidi;

namespace
{
// Once per dropped SysEx, never per chunk or byte.
void warnOversized()
{
    qCWarning(lcMidiIn) << "Dropping a SysEx longer than" << kMaxSysExBytes << "bytes";
}

bool isRealtime(const uint8_t* bytes, size_t size) { return size == 1 && bytes[0] >= kFirstRealtime; }

// Data bytes that follow a status byte; the system common messages 0xF1 to 0xF6.
size_t dataLength(uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        switch (status) {
        case 0xF1:
        case 0xF3:
            return 1;
        case 0xF2:
            return 2;
        default:
            return 0;
        }
    default:
        return 2;
    }
}
} // namespace

MidiInputAssembler::MidiInputAssembler()
{
    // Both buffers: a delivered SysEx swaps its storage into m_short.
    m_sysEx.bytes.reserve(kMaxSysExBytes);
    m_short.bytes.reserve(kMaxSysExBytes);
}

void MidiInputAssembler::startDiscarding()
{
    m_sysEx.bytes.clear();
    m_discarding = true;
    ++m_oversizedSysEx;
    warnOversized();
}

kivMidiMessage* MidiInputAssembler::feed(EventKind kind, const uint8_t* bytes, size_t size)
{
    // Whatever calls itself a message but starts a SysEx is assembled as one,
    // so that a delivered SysEx always ends with its 0xF7.
    if (kind == EventKind::Message && size > 0 && bytes[0] == kSysExStart)
        kind = EventKind::SysEx;
    switch (kind) {
    case EventKind::Notice:
        return nullptr;
    case EventKind::Undecoded:
        // A gap in the middle of a SysEx leaves it corrupt.
        if (holdsUnfinishedSysEx())
            ++m_droppedSysEx;
        m_sysEx.bytes.clear();
        return nullptr;
    case EventKind::SysEx:
        if (size == 0)
            return nullptr;
        if (bytes[0] == kSysExStart) {
            // A new start means the one held lost its end: never glue the two.
            if (holdsUnfinishedSysEx())
                ++m_droppedSysEx;
            m_sysEx.bytes.clear();
            m_discarding = false;
        } else if (m_discarding) {
            m_discarding = bytes[size - 1] != kSysExEnd;
            return nullptr;
        } else if (!holdsUnfinishedSysEx()) {
            // A continuation of nothing: no receiver could read it as a message.
            ++m_strayChunks;
            return nullptr;
        }
        if (size > kMaxSysExBytes - m_sysEx.bytes.size()) {
            startDiscarding();
            m_discarding = bytes[size - 1] != kSysExEnd;
            return nullptr;
        }
        m_sysEx.bytes.insert(m_sysEx.bytes.end(), bytes, bytes + size);
        if (m_sysEx.bytes.back() != kSysExEnd)
            return nullptr;
        m_sysEx.timestamp = 0.0;
        // Delivered as it stands; the caller reads it before the next event clears it.
        m_short.bytes.swap(m_sysEx.bytes);
        m_sysEx.bytes.clear();
        return &m_short;
    case EventKind::Message:
        if (size == 0)
            return nullptr;
        if (!isRealtime(bytes, size)) {
            if (holdsUnfinishedSysEx())
                ++m_droppedSysEx;
            m_sysEx.bytes.clear();
            m_discarding = false;
        }
        m_short.bytes.assign(bytes, bytes + size);
        m_short.timestamp = 0.0;
        return &m_short;
    }
    return nullptr;
}

bool MidiInputAssembler::holdsUnfinishedSysEx() const { return !m_sysEx.bytes.empty(); }

void MidiInputAssembler::reset()
{
    m_sysEx.bytes.clear();
    m_discarding = false;
}

kivMidiMessage* MidiByteStreamParser::feed(uint8_t byte)
{
    if (byte >= kFirstRealtime) {
        if (byte == 0xF9 || byte == 0xFD) // undefined real-time bytes
            return nullptr;
        m_realtime.bytes.assign(1, byte);
        return &m_realtime;
    }
    if (byte == kSysExEnd) {
        if (!m_inSysEx) {
            if (!std::exchange(m_discarding, false))
                ++m_strayBytes;
            return nullptr;
        }
        m_inSysEx = false;
        m_building.bytes.push_back(byte);
        return &m_building;
    }
    if (byte & 0x80) {
        // Any status byte ends a SysEx that did not end itself; it is lost.
        m_discarding = false;
        m_inSysEx = byte == kSysExStart;
        m_building.bytes.assign(1, byte);
        if (m_inSysEx || byte >= 0xF0) {
            m_runningStatus = 0; // system messages cancel running status
            m_expected = m_inSysEx ? 0 : dataLength(byte);
            if (!m_inSysEx && m_expected == 0) {
                if (byte == 0xF4 || byte == 0xF5) { // undefined
                    m_building.bytes.clear();
                    return nullptr;
                }
                return &m_building; // tune request
            }
            return nullptr;
        }
        m_runningStatus = byte;
        m_expected = dataLength(byte);
        return nullptr;
    }
    if (m_discarding)
        return nullptr;
    if (m_inSysEx) {
        // Room is kept for the closing 0xF7.
        if (m_building.bytes.size() + 1 >= kMaxSysExBytes) {
            m_building.bytes.clear();
            m_inSysEx = false;
            m_discarding = true;
            ++m_oversizedSysEx;
            warnOversized();
            return nullptr;
        }
        m_building.bytes.push_back(byte);
        return nullptr;
    }
    if (m_expected == 0) {
        // Running status: a data byte after a complete message starts the next one.
        if (m_runningStatus == 0) {
            ++m_strayBytes;
            return nullptr;
        }
        m_building.bytes.assign(1, m_runningStatus);
        m_expected = dataLength(m_runningStatus);
    }
    m_building.bytes.push_back(byte);
    if (--m_expected == 0)
        return &m_building;
    return nullptr;
}

void MidiByteStreamParser::reset()
{
    m_building.bytes.clear();
    m_runningStatus = 0;
    m_expected = 0;
    m_inSysEx = false;
    m_discarding = false;
}
