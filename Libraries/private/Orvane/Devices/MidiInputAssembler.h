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
// Thread: the reader thread of one port; no locks. Storage is kept between
// events, so after the longest message has been seen nothing allocates.
#pragma once

#include "Devices/kivMidiMessage.h"

#include <cstddef>
#include <cstdint>

class MidiInputAssembler
{
public:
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
    // Forgets an unfinished SysEx (the port was closed).
    void reset();

    // How many chunks were thrown away because they continued no SysEx, and
    // how many unfinished SysEx were cut off by another message.
    size_t strayChunks() const { return m_strayChunks; }
    size_t droppedSysEx() const { return m_droppedSysEx; }

private:
    kivMidiMessage m_sysEx;
    kivMidiMessage m_short;
    size_t m_strayChunks = 0;
    size_t m_droppedSysEx = 0;
};

// The same job for a raw MIDI byte stream (a fake port, a recorded wire dump):
// running status, real-time bytes anywhere, SysEx of any length. Data bytes with
// no status to belong to are dropped. Thread: one owner.
class MidiByteStreamParser
{
public:
    // The message this byte completes, or null; valid until the next call.
    kivMidiMessage* feed(uint8_t byte);
    void reset();

    size_t strayBytes() const { return m_strayBytes; }

private:
    kivMidiMessage m_building;
    kivMidiMessage m_realtime;
    uint8_t m_runningStatus = 0;
    size_t m_expected = 0; // data bytes the message being built still needs
    bool m_inSysEx = false;
    size_t m_strayBytes = 0;
};
