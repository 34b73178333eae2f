#include "Assignments/ScriptThread.h"
#include "Devices/MidiInputAssembler.h"
#include "Devices/fake/FakeMidiDevices.h"
#include "Rovuve/StateMap/Translator.h"
#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/Translators/testing/TestStateMap.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Kind = MidiInputAssembler::EventKind;

// A controller's typical input: knobs, notes, a clock tick, and a SysEx split
// by the sequencer into three events.
struct Event
{
    Kind kind;
    std::vector<uint8_t> bytes;
};
const std::vector<Event> kMix = {
    {Kind::Message, {0xB0, 0x07, 0x40}}, {Kind::Message, {0x90, 0x3C, 0x7F}}, {Kind::Message, {0xF8}},
    {Kind::SysEx, {0xF0, 0x47, 0x00, 0x01}}, {Kind::SysEx, {0x02, 0x03, 0x04, 0x05}}, {Kind::SysEx, {0x06, 0xF7}},
    {Kind::Message, {0xE0, 0x00, 0x40}}, {Kind::Message, {0x80, 0x3C, 0x00}},
};

void AssembleSequencerEvents(benchmark::State& state)
{
    MidiInputAssembler assembler;
    size_t delivered = 0;
    for (auto _ : state) {
        for (const Event& e : kMix)
            delivered += assembler.feed(e.kind, e.bytes.data(), e.bytes.size()) != nullptr;
    }
    benchmark::DoNotOptimize(delivered);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kMix.size()));
}
BENCHMARK(AssembleSequencerEvents);

void ParseWireBytes(benchmark::State& state)
{
    std::vector<uint8_t> wire;
    for (int i = 0; i < 1000; ++i) {
        wire.insert(wire.end(), {0xB0, uint8_t(i & 0x7F), 0x40, uint8_t((i + 1) & 0x7F), 0x41, 0xF8});
        if (i % 50 == 0)
            wire.insert(wire.end(), {0xF0, 0x47, 0x01, 0x02, 0x03, 0xF7});
    }
    MidiByteStreamParser parser;
    size_t delivered = 0;
    for (auto _ : state)
        for (uint8_t b : wire)
            delivered += parser.feed(b) != nullptr;
    benchmark::DoNotOptimize(delivered);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire.size()));
}
BENCHMARK(ParseWireBytes);

// From an event injected into the port to the value written by the script,
// seen by another thread.
void EventToPropertyWrite(benchmark::State& state)
{
    QTemporaryDir dir;
    auto map = kiv::testing::makeTestStateMap();
    const std::string path = "/Client/Assignments/Bench/Last";
    map->createProperty(path, State::makeString(), true);
    const QString script = dir.filePath("Bench_Device.qml");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write("import QtQml 2.15\nQtObject {\n"
            "  property var out: Orvane.getProperty(devicePath + \"/Last\")\n"
            "  function cc(t, ch, c, v) { out.translator.string = \"\" + v; return true }\n}\n");
    f.close();

    kivAssignments::Midi::Thread thread({map, "Bench", "/Client/Assignments/Bench", {}, {}, nullptr, {}, {}});
    bool loaded = false;
    QObject::connect(&thread, &kivAssignments::Midi::Thread::loadFinished, [&](bool ok) { loaded = ok; });
    thread.startAndWait();
    thread.requestLoad(QUrl::fromLocalFile(script));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!loaded && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!loaded) {
        state.SkipWithError("device script did not load");
        return;
    }
    kivAssignments::Midi::ScriptInput input(&thread);
    auto port = kiv::makeRef<FakeMidiInDevice>("Midi::In::Bench");
    port->start(&input);

    std::vector<double> micros;
    int value = 0;
    for (auto _ : state) {
        value = (value + 1) % 128;
        const QString expected = QString::number(value);
        const auto start = std::chrono::steady_clock::now();
        port->inject(Kind::Message, {0xB0, 0x01, uint8_t(value)});
        while (StateMap::getPropertyString(map.get(), path).toString() != expected)
            std::this_thread::yield();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    port->stop();
    thread.stop();
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
BENCHMARK(EventToPropertyWrite)->Iterations(2000)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<kivMidiMessage>("kivMidiMessage");
    qRegisterMetaType<kiv::refptr<Translator>>("kiv::refptr<Translator>");
    qRegisterMetaType<QThreadAwareProperty*>("QThreadAwareProperty*");
    qRegisterMetaType<Translator*>("Translator*");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
