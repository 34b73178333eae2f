// Turns what the sequencer hands an input port, one event at a time, into the
// whole messages the port delivers.
//
// The sequencer splits a long SysEx into several events; only the first starts
// with 0xF0 and only the last ends with 0xF7. The assembler holds the unfinished
// SysEx between events and hands it on once, whole. Any other message ends an
// unfinished SysEx (it is lost: a controller that interleaves a note cannot be
// sending a SysEx any more), except real-time bytes (clock, start, stop, active
// sensing), which MIDI allows inside a SysEx: they are delivered on their own
// and the SysEx goes on.
//
// A SysEx longer than kMaxSysExBytes is dropped whole, with one warning: a
// controller that never ends its SysEx must not grow the reader's memory.
//
// Thread: the reader thread of one port; no locks. The storage for the longest
// message is taken when the assembler is made, so feeding never allocates.
#pragma once

#include "Devices/kivMidiMessage.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(lcMidiIn)

class MidiInputAssembler
{
public:
    MidiInputAssembler();
    enum class EventKind {
        Message,   // a decoded channel or system message, at most 3 bytes
        SysEx,     // one chunk of a SysEx
        Notice,    // a subscription notice: never a message
        Undecoded, // the decoder gave no byte
    };

    // The message to deliver after this event, or null. The pointer stays valid
    // until the next call; its timestamp is left for the caller to set.
    kivMidiMessage* feed(EventKind kind, const uint8_t* bytes, size_t size);

    // Whether a SysEx is waiting for its further chunks.
    bool holdsUnfinishedSysEx() const;
    // The bytes held for an unfinished SysEx.
    size_t heldBytes() const { return m_sysEx.bytes.size(); }
    // Forgets an unfinished SysEx (the port was closed).
    void reset();

    // How many chunks were thrown away because they continued no SysEx, how
    // many unfinished SysEx were cut off by another message, and how many
    // were dropped for their length.
    size_t strayChunks() const { return m_strayChunks; }
    size_t droppedSysEx() const { return m_droppedSysEx; }
    size_t oversizedSysEx() const { return m_oversizedSysEx; }

private:
    void startDiscarding();

    kivMidiMessage m_sysEx;
    kivMidiMessage m_short;
    // The rest of an overlong SysEx is swallowed up to its end.
    bool m_discarding = false;
    size_t m_strayChunks = 0;
    size_t m_droppedSysEx = 0;
    size_t m_oversizedSysEx = 0;
};

// The same job for a raw MIDI byte stream (a fake port, a recorded wire dump):
// running status, real-time bytes anywhere, SysEx up to kMaxSysExBytes (a
// longer one is dropped whole). Data bytes with no status to belong to are
// dropped. Thread: one owner.
class MidiByteStreamParser
{
public:
    // The message this byte completes, or null; valid until the next call.
    kivMidiMessage* feed(uint8_t byte);
    void reset();

    size_t strayBytes() const { return m_strayBytes; }
    size_t oversizedSysEx() const { return m_oversizedSysEx; }
    // The bytes held for the message being built.
    size_t heldBytes() const { return m_building.bytes.size(); }

private:
    kivMidiMessage m_building;
    kivMidiMessage m_realtime;
    uint8_t m_runningStatus = 0;
    size_t m_expected = 0; // data bytes the message being built still needs
    bool m_inSysEx = false;
    bool m_discarding = false; // inside a SysEx that grew too long
    size_t m_strayBytes = 0;
    size_t m_oversizedSysEx = 0;
};
