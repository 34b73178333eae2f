#include "Devices/MidiInputAssembler.h"
#include "Devices/kivMidiMessage.h"

#include "kivUtils/testing/LogCapture.h"
#include "kivUtils/testing/realtime/RealtimeWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using Kind = MidiInputAssembler::EventKind;

struct Chunk
{
    Kind kind;
    Bytes bytes;
};

struct AssemblyCase
{
    const char* name;
    std::vector<Chunk> events;
    std::vector<Bytes> delivered;
};

std::vector<Bytes> assemble(const std::vector<Chunk>& events)
{
    MidiInputAssembler assembler;
    std::vector<Bytes> out;
    for (const Chunk& e : events)
        if (kivMidiMessage* m = assembler.feed(e.kind, e.bytes.data(), e.bytes.size()))
            out.push_back(m->bytes);
    return out;
}

TEST(MidiInputAssembler, SequencerEventsBecomeWholeMessages)
{
    const AssemblyCase cases[] = {
        {"program change then note",
         {{Kind::Message, {0xC3, 0x05}}, {Kind::Message, {0x93, 0x3C, 0x7F}}},
         {{0xC3, 0x05}, {0x93, 0x3C, 0x7F}}},
        {"sysex in one event", {{Kind::SysEx, {0xF0, 0x7E, 0x01, 0xF7}}}, {{0xF0, 0x7E, 0x01, 0xF7}}},
        {"sysex split in three is delivered once, whole",
         {{Kind::SysEx, {0xF0, 0x7E, 0x00}}, {Kind::SysEx, {0x06, 0x02}}, {Kind::SysEx, {0x41, 0xF7}}},
         {{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x41, 0xF7}}},
        {"a note inside an unfinished sysex is delivered and the sysex is lost",
         {{Kind::SysEx, {0xF0, 0x7E}}, {Kind::Message, {0x90, 0x40, 0x01}}, {Kind::SysEx, {0x06, 0xF7}}},
         {{0x90, 0x40, 0x01}}},
        {"a clock tick inside a sysex does not cut it",
         {{Kind::SysEx, {0xF0, 0x43}}, {Kind::Message, {0xF8}}, {Kind::SysEx, {0x10, 0xF7}}},
         {{0xF8}, {0xF0, 0x43, 0x10, 0xF7}}},
        {"a stray continuation chunk is no message",
         {{Kind::SysEx, {0x06, 0x02, 0xF7}}, {Kind::Message, {0x80, 0x10, 0x00}}},
         {{0x80, 0x10, 0x00}}},
        {"a new sysex start while one is open replaces it",
         {{Kind::SysEx, {0xF0, 0x01}}, {Kind::SysEx, {0xF0, 0x02, 0xF7}}},
         {{0xF0, 0x02, 0xF7}}},
        {"subscription notices deliver nothing and keep the sysex",
         {{Kind::SysEx, {0xF0, 0x01}}, {Kind::Notice, {}}, {Kind::SysEx, {0x02, 0xF7}}},
         {{0xF0, 0x01, 0x02, 0xF7}}},
        {"an event that failed to decode drops the unfinished sysex",
         {{Kind::SysEx, {0xF0, 0x01}}, {Kind::Undecoded, {}}, {Kind::SysEx, {0x02, 0xF7}}},
         {}},
        {"a message event that starts a sysex is assembled as one",
         {{Kind::Message, {0xF0, 0x7E}}, {Kind::SysEx, {0x01, 0xF7}}},
         {{0xF0, 0x7E, 0x01, 0xF7}}},
        {"empty events are ignored", {{Kind::Message, {}}, {Kind::SysEx, {}}}, {}},
        {"two sysex back to back",
         {{Kind::SysEx, {0xF0, 0x01, 0xF7}}, {Kind::SysEx, {0xF0, 0x02, 0xF7}}},
         {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}},
    };
    for (const AssemblyCase& c : cases)
        EXPECT_EQ(assemble(c.events), c.delivered) << c.name;
}

TEST(MidiInputAssembler, CountsWhatItThrowsAway)
{
    MidiInputAssembler a;
    const Bytes start{0xF0, 0x01}, stray{0x02, 0xF7}, note{0x90, 1, 1};
    a.feed(Kind::SysEx, stray.data(), stray.size());
    a.feed(Kind::SysEx, start.data(), start.size());
    EXPECT_TRUE(a.holdsUnfinishedSysEx());
    a.feed(Kind::Message, note.data(), note.size());
    EXPECT_FALSE(a.holdsUnfinishedSysEx());
    EXPECT_EQ(a.strayChunks(), 1u);
    EXPECT_EQ(a.droppedSysEx(), 1u);
}

// A SysEx of `total` bytes, 0xF0 and 0xF7 included, or without its end.
Bytes sysEx(size_t total, bool ended = true)
{
    Bytes b(total, 0x11);
    b.front() = 0xF0;
    if (ended)
        b.back() = 0xF7;
    return b;
}

// The sequencer's chunks of a SysEx.
std::vector<Chunk> chunked(const Bytes& bytes, size_t chunk)
{
    std::vector<Chunk> out;
    for (size_t at = 0; at < bytes.size(); at += chunk)
        out.push_back({Kind::SysEx, Bytes(bytes.begin() + long(at), bytes.begin() + long(std::min(at + chunk, bytes.size())))});
    return out;
}

std::vector<Chunk> operator+(std::vector<Chunk> a, const std::vector<Chunk>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The same input for both decoders: the segments as sequencer events (a SysEx
// split into chunks of `chunk` bytes) for the assembler, as wire bytes for
// the parser.
struct Segment
{
    Bytes bytes;
    size_t chunk = 3;
};

struct BoundCase
{
    const char* name;
    std::vector<Segment> segments;
    // The sizes of the delivered messages.
    std::vector<size_t> delivered;
    size_t oversized;
};

// What a decoder delivered, the most it held at any time, and its count of
// oversized SysEx, strays and warnings.
struct BoundOutcome
{
    std::vector<size_t> sizes;
    size_t mostHeld = 0, oversized = 0, strays = 0;
    int warnings = 0;
};

template <class Decoder, class Feed>
BoundOutcome decode(const BoundCase& c, Feed feed)
{
    kiv::testing::LogCapture log;
    Decoder decoder;
    BoundOutcome out;
    for (const Segment& segment : c.segments)
        feed(decoder, segment, [&](const kivMidiMessage* m) {
            if (m)
                out.sizes.push_back(m->bytes.size());
            out.mostHeld = std::max(out.mostHeld, decoder.heldBytes());
        });
    out.oversized = decoder.oversizedSysEx();
    if constexpr (std::is_same_v<Decoder, MidiInputAssembler>)
        out.strays = decoder.strayChunks();
    else
        out.strays = decoder.strayBytes();
    out.warnings = log.count("Dropping a SysEx longer than");
    return out;
}

TEST(MidiInput, SysExBeyondTheBoundIsDroppedWithOneWarning)
{
    const size_t max = kivMidi::kMaxSysExBytes;
    const Segment note{{0x90, 0x3C, 0x7F}};
    const BoundCase cases[] = {
        {"a sysex of the bound is delivered whole", {{sysEx(max), 256}}, {max}, 0},
        {"one byte more is dropped, and what follows is delivered",
         {{sysEx(max + 1), 256}, note, {sysEx(10), 4}}, {3, 10}, 1},
        {"an overlong sysex in one event", {{sysEx(3 * max), 3 * max}, note}, {3}, 1},
        {"a sysex that never ends holds no more than the bound", {{sysEx(16 * max, false), 255}, note}, {3}, 1},
        {"a new start ends the dropping", {{sysEx(2 * max, false), 1000}, {sysEx(6), 6}}, {6}, 1},
        {"the tail of a dropped sysex is no stray message", {{sysEx(2 * max), 1000}, {sysEx(2 * max), 1000}}, {}, 2},
    };
    for (const BoundCase& c : cases) {
        const BoundOutcome events = decode<MidiInputAssembler>(c, [](auto& a, const Segment& segment, auto seen) {
            for (const Chunk& e : chunked(segment.bytes, segment.chunk))
                seen(a.feed(segment.bytes[0] == 0xF0 ? Kind::SysEx : Kind::Message, e.bytes.data(), e.bytes.size()));
        });
        const BoundOutcome wire = decode<MidiByteStreamParser>(c, [](auto& parser, const Segment& segment, auto seen) {
            for (uint8_t b : segment.bytes)
                seen(parser.feed(b));
        });
        for (const auto& [decoder, out] : {std::pair{"events", events}, std::pair{"wire", wire}}) {
            EXPECT_EQ(out.sizes, c.delivered) << c.name << " (" << decoder << ")";
            EXPECT_LE(out.mostHeld, max) << c.name << " (" << decoder << ")";
            EXPECT_EQ(out.oversized, c.oversized) << c.name << " (" << decoder << ")";
            EXPECT_EQ(out.strays, 0u) << c.name << " (" << decoder << ")";
            EXPECT_EQ(out.warnings, int(c.oversized)) << c.name << " (" << decoder << ")";
        }
    }
}

// The reader thread feeds the assembler at real-time priority: once made, it
// must not allocate, whatever the controller sends. (Dropping an overlong
// SysEx logs its one warning, which may.)
TEST(MidiInputAssembler, FeedingNeverAllocates)
{
    const std::vector<Chunk> events =
        chunked(sysEx(kivMidi::kMaxSysExBytes), 256) +
        std::vector<Chunk>{{Kind::Message, {0xB0, 0x07, 0x40}}, {Kind::Message, {0xF8}}, {Kind::Message, {0xC0, 0x01}}} +
        chunked(sysEx(300, false), 7) + std::vector<Chunk>{{Kind::Message, {0x90, 0x3C, 0x7F}}} + chunked(sysEx(100), 7) +
        chunked(sysEx(kivMidi::kMaxSysExBytes), 1000);
    MidiInputAssembler assembler;
    size_t delivered = 0;
    kiv::testing::ScopedRealtimeWatch watch;
    for (const Chunk& e : events)
        delivered += assembler.feed(e.kind, e.bytes.data(), e.bytes.size()) != nullptr;
    const kiv::testing::RealtimeCounts counts = watch.stop();
    EXPECT_EQ(delivered, 7u);
    EXPECT_EQ(counts.allocations, 0);
}

struct StreamCase
{
    const char* name;
    Bytes wire;
    std::vector<Bytes> delivered;
};

TEST(MidiByteStreamParser, WireBytesBecomeMessages)
{
    const StreamCase cases[] = {
        {"running status", {0x90, 0x3C, 0x7F, 0x3E, 0x00, 0x40, 0x10},
         {{0x90, 0x3C, 0x7F}, {0x90, 0x3E, 0x00}, {0x90, 0x40, 0x10}}},
        {"running status of two-byte messages", {0xC1, 0x01, 0x02}, {{0xC1, 0x01}, {0xC1, 0x02}}},
        {"real-time inside a message", {0xB0, 0x07, 0xF8, 0x64}, {{0xF8}, {0xB0, 0x07, 0x64}}},
        {"real-time inside a sysex", {0xF0, 0x7E, 0xFE, 0x01, 0xF7}, {{0xFE}, {0xF0, 0x7E, 0x01, 0xF7}}},
        {"stray data bytes before any status", {0x10, 0x20, 0x80, 0x01, 0x02}, {{0x80, 0x01, 0x02}}},
        {"stray end of sysex", {0xF7, 0xE0, 0x00, 0x40}, {{0xE0, 0x00, 0x40}}},
        {"a note cuts an unfinished sysex", {0xF0, 0x01, 0x02, 0x90, 0x01, 0x02}, {{0x90, 0x01, 0x02}}},
        {"system common cancels running status", {0x90, 1, 2, 0xF3, 0x05, 0x03, 0x04},
         {{0x90, 1, 2}, {0xF3, 0x05}}},
        {"song position and tune request", {0xF2, 0x10, 0x20, 0xF6}, {{0xF2, 0x10, 0x20}, {0xF6}}},
        {"undefined status bytes deliver nothing", {0xF4, 0x01, 0xF9, 0xFD, 0xF5}, {}},
        {"a status cut short by another", {0x90, 0x3C, 0xB0, 0x01, 0x02}, {{0xB0, 0x01, 0x02}}},
    };
    for (const StreamCase& c : cases) {
        MidiByteStreamParser parser;
        std::vector<Bytes> out;
        for (uint8_t b : c.wire)
            if (kivMidiMessage* m = parser.feed(b))
                out.push_back(m->bytes);
        EXPECT_EQ(out, c.delivered) << c.name;
    }
}

TEST(kivMidiMessage, Queries)
{
    const kivMidiMessage empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_FALSE(empty.isSysEx());
    EXPECT_EQ(empty.channel(), 0);
    EXPECT_FALSE(empty.isNoteOn());
    EXPECT_FALSE(empty.isNoteOff());

    struct Case
    {
        Bytes bytes;
        bool noteOn, noteOff, cc, sysEx;
        int channel;
    };
    const Case cases[] = {
        {{0x93, 0x40, 0x7F}, true, false, false, false, 3},
        {{0x9F, 0x40, 0x00}, false, true, false, false, 15},
        {{0x80, 0x40, 0x40}, false, true, false, false, 0},
        {{0xB5, 0x07, 0x00}, false, false, true, false, 5},
        {{0xF0, 0x7E, 0xF7}, false, false, false, true, 0},
        {{0x90, 0x40}, false, false, false, false, 0}, // truncated note: neither
    };
    for (const Case& c : cases) {
        kivMidiMessage m;
        m.bytes = c.bytes;
        const std::string hex = midiBytesToHexText(m);
        EXPECT_EQ(m.isNoteOn(), c.noteOn) << hex;
        EXPECT_EQ(m.isNoteOff(), c.noteOff) << hex;
        EXPECT_EQ(m.isControlChange(), c.cc) << hex;
        EXPECT_EQ(m.isSysEx(), c.sysEx) << hex;
        EXPECT_EQ(m.channel(), c.channel) << hex;
    }
}

TEST(kivMidiMessage, HexText)
{
    EXPECT_EQ(midiBytesToHexText(Bytes{0x90, 0x0A, 0x7F}), "0x90 0x0a 0x7f ");
    EXPECT_EQ(midiBytesToHexText(Bytes{0x00, 0xFF}), "0x00 0xff ");
    EXPECT_EQ(midiBytesToHexText(Bytes{}), "");
}

TEST(kivMidiMessage, PatternMatching)
{
    struct Case
    {
        const char* pattern;
        Bytes message;
        bool matches;
    };
    const Case cases[] = {
        {"7E ?? 06 02", {0xF0, 0x7E, 0x01, 0x06, 0x02, 0x00, 0xF7}, true},
        {"7E ?? 06 02", {0xF0, 0x7E, 0x01, 0x06, 0x03, 0x00, 0xF7}, false},
        {"  0x7E\t??\n06 02  ", {0xF0, 0x7E, 0x01, 0x06, 0x02, 0x00, 0xF7}, true},
        {"7E ?? 06 02", {0xF0, 0x7E, 0x01, 0x06, 0x02, 0xF7}, true},    // exactly fills
        {"7E ?? 06 02", {0xF0, 0x7E, 0x01, 0x06, 0xF7}, false},         // shorter than pattern plus two
        {"7E 01 06 02 F7", {0xF0, 0x7E, 0x01, 0x06, 0x02, 0xF7}, false}, // the final F7 is never compared
        {"7E xx", {0xF0, 0x7E, 0x01, 0xF7}, false},
        {"7E ???", {0xF0, 0x7E, 0x01, 0xF7}, false},
        {"FF", {0xF0, 0x12, 0xF7}, true}, // FF is the wildcard's own byte
        {"17E", {0xF0, 0x7E, 0xF7}, true}, // low eight bits
        {"", {0xF0, 0xF7}, true},
        {"", {0xF0}, false},
        {"90", {0x90, 0x40, 0x7F}, false}, // only SysEx can match
        {"", {}, false},
    };
    for (const Case& c : cases) {
        kivMidiMessage m;
        m.bytes = c.message;
        EXPECT_EQ(m.matchesPattern(c.pattern), c.matches) << '"' << c.pattern << "\" on " << midiBytesToHexText(m);
    }
}

TEST(SysExText, Parsing)
{
    struct Case
    {
        const char* text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"7E 7F 06 01", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
        {"F0 7E 7F 06 01 F7", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
        {"0xf0 0x7e 0xf7", {0xF0, 0x7E, 0xF7}},
        {"F0 43", {0xF0, 0x43}},
        {"43 F7", {0x43, 0xF7}},
        {"", {0xF0, 0xF7}},
        {" \t\n ", {0xF0, 0xF7}},
        {"1F0 41", {0xF0, 0x41}},
        {"7E 7F  ", {0xF0, 0x7E, 0x7F, 0xF7}},
        {"7E zz 01", {0xF0, 0xF7}},            // unreadable token: an empty SysEx, never part of one
        {"7E 123456789ABC", {0xF0, 0xF7}},     // too large to read
        {"0x", {0xF0, 0xF7}},
        {"F0", {}},
        {"F7", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSysExText(c.text), c.bytes) << '"' << c.text << '"';
}
} // namespace
