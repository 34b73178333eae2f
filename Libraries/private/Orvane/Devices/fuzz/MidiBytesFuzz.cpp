// Controllers send any bytes they like, and SysEx texts and identity patterns
// come from script and description files: the decoders must take anything.
// The first input byte picks the decoder; the rest is its input.
#include "Devices/MidiInputAssembler.h"
#include "Devices/kivMidiMessage.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// A delivered message is whole, and nothing held or delivered outgrows the
// bound, however long a SysEx runs.
void checkWhole(const kivMidiMessage* m, size_t held)
{
    if (held > kivMidi::kMaxSysExBytes)
        __builtin_trap();
    if (m && (m->bytes.empty() || m->bytes.size() > kivMidi::kMaxSysExBytes ||
              (m->isSysEx() && m->bytes.back() != 0xF7)))
        __builtin_trap();
}

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto previous = qInstallMessageHandler(quiet);
    Q_UNUSED(previous);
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
            const kivMidiMessage* m = assembler.feed(kind, data + i, n);
            checkWhole(m, assembler.heldBytes());
            i += n;
        }
    } else if (mode == 1) {
        MidiByteStreamParser parser;
        for (size_t i = 0; i < size; ++i) {
            const kivMidiMessage* m = parser.feed(data[i]);
            checkWhole(m, parser.heldBytes());
        }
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
