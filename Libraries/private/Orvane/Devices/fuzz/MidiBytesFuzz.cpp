// Controllers send any bytes they like, and SysEx texts and identity patterns
// come from script and description files: the decoders must take anything.
// The first input byte picks the decoder; the rest is its input.
#include "Devices/MidiInputAssembler.h"
#include "Devices/kivMidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void checkWhole(const kivMidiMessage* m)
{
    if (m && (m->bytes.empty() || (m->isSysEx() && m->bytes.back() != 0xF7)))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0) {
        // Sequencer events: a kind byte and a length byte, then that many bytes.
        MidiInputAssembler assembler;
        size_t i = 0;
        while (i + 2 <= size) {
            const auto kind = static_cast<MidiInputAssembler::EventKind>(data[i] % 4);
            size_t n = data[i + 1];
            i += 2;
            if (n > size - i)
                n = size - i;
            checkWhole(assembler.feed(kind, data + i, n));
            i += n;
        }
    } else if (mode == 1) {
        MidiByteStreamParser parser;
        for (size_t i = 0; i < size; ++i)
            checkWhole(parser.feed(data[i]));
    } else {
        // A text and a message, split at the first NUL.
        const std::string all(reinterpret_cast<const char*>(data), size);
        const size_t cut = all.find('\0');
        const std::string text = all.substr(0, cut);
        const std::vector<uint8_t> sysEx = parseSysExText(text);
        if (sysEx.size() == 1)
            __builtin_trap();
        kivMidiMessage m;
        if (cut != std::string::npos)
            m.bytes.assign(data + cut + 1, data + size);
        (void)m.matchesPattern(text);
        (void)midiBytesToHexText(m);
    }
    return 0;
}
