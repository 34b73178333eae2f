// One MIDI message as it travels on the wire, and the text forms of MIDI bytes.
//
// A plain value: the reader threads fill one and hand it on by reference;
// whoever keeps it takes a copy. No locking, no sharing.
#pragma once

#include <QMetaType>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kivMidi
{
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr uint8_t kFirstRealtime = 0xF8;
// The longest SysEx an input delivers, 0xF0 and 0xF7 included.
constexpr size_t kMaxSysExBytes = 64 * 1024;
} // namespace kivMidi

class kivMidiMessage
{
public:
    // One status byte and its data bytes, or a whole SysEx from 0xF0 to 0xF7.
    std::vector<uint8_t> bytes;
    // Seconds of the monotonic raw clock when read; 0 for messages the program built.
    double timestamp = 0.0;

    const uint8_t* data() const { return bytes.empty() ? nullptr : bytes.data(); }
    bool isSysEx() const { return !bytes.empty() && bytes[0] == 0xF0; }
    bool isControlChange() const { return kindIs(0xB0); }
    bool isNoteOn() const { return kindIs(0x90) && bytes.size() >= 3 && bytes[2] != 0; }
    bool isNoteOff() const { return kindIs(0x80) || (kindIs(0x90) && bytes.size() >= 3 && bytes[2] == 0); }
    int channel() const { return bytes.empty() ? 0 : bytes[0] & 0x0F; }

    // Whether this SysEx begins (after its 0xF0) with the bytes of `pattern`:
    // blank-separated hex numbers, "??" for any byte. A pattern with any other
    // token matches nothing.
    bool matchesPattern(const std::string& pattern) const;

private:
    bool kindIs(uint8_t kind) const { return !bytes.empty() && (bytes[0] & 0xF0) == kind; }
};
Q_DECLARE_METATYPE(kivMidiMessage)

// "0x90 0x0a 0x7f " for the bytes 0x90 0x0A 0x7F: every byte as "0x" and two
// lower-case hex digits, each followed by one blank. Used by every MIDI log line.
std::string midiBytesToHexText(const std::vector<uint8_t>& bytes);
std::string midiBytesToHexText(const kivMidiMessage& message);

// A SysEx from text of blank-separated hex numbers ("7E 7F 06 01" or with a
// leading "0x" per number). Bytes without the framing get 0xF0 ... 0xF7 around
// them; text that already starts with F0 or ends with F7 is taken as it stands.
// No number gives F0 F7; a token that is not a hex number also gives F0 F7, so
// that a script's typo sends an empty SysEx rather than part of one. A lone F0 or
// F7 is no message at all and gives nothing. Numbers keep their low eight bits.
std::vector<uint8_t> parseSysExText(const std::string& text);
