// Reading a controller script of 250 KB: a well-formed one as a user's
// assignment file grows, and ones that leave braces or comments open, which
// must be refused in the same linear time. Sizes of a quarter and the whole
// show how the time grows with the text.
#include "Assignments/AssignmentSource.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <string>

namespace
{
void quietScriptLog(QtMsgType, const QMessageLogContext&, const QString&) {}

// Pads, faders and their handlers, with literals and comments that hold braces.
std::string wellFormedScript(size_t size)
{
    std::string s = "import kivAssignments 1.0\nimport QtQuick 2.15\n// Generated assignment\nMidiAssignment {\n";
    for (int i = 0; s.size() < size; ++i) {
        const std::string n = std::to_string(i);
        s += "    Item {\n        property int type: 1\n        property int channel: " + std::to_string(i % 16) +
             "\n        property int note: " + std::to_string(i % 128) +
             "\n        property var target: PropertyTarget { path: \"/Rovuve/Deck" + n + "/Play\" }\n"
             "        /* toggles { the deck } */\n"
             "        function onNote(channel, value, time) {\n"
             "            if (value > 0) { target.value = !target.value } // '}'\n"
             "            log(\"pad " + n + " {\" + value + '}')\n        }\n    }\n";
    }
    return s + "}\n";
}

void readScript(benchmark::State& state, const std::string& source, bool loads)
{
    qInstallMessageHandler(quietScriptLog);
    for (auto _ : state) {
        kivAssignments::Serializer::Component tree;
        std::string error;
        if (kivAssignments::preprocessAssignmentQml(source, tree, error) != loads) {
            state.SkipWithError("the script did not read as expected");
            break;
        }
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    qInstallMessageHandler(nullptr);
}

void ReadWellFormedScript(benchmark::State& state)
{
    readScript(state, wellFormedScript(size_t(state.range(0))), true);
}
BENCHMARK(ReadWellFormedScript)->Arg(64000)->Arg(256000)->Unit(benchmark::kMillisecond);

// `unit` repeated after `head` up to `size` bytes, then `tail`.
std::string repeated(const std::string& head, const std::string& unit, size_t size, const std::string& tail)
{
    std::string s = head;
    while (s.size() < size)
        s += unit;
    return s + tail;
}

// Every value opens a block that no brace closes.
void ReadScriptWithOpenBlocks(benchmark::State& state)
{
    readScript(state, repeated("Item {\n", "a: { b\n", size_t(state.range(0)), "}\n"), false);
}
BENCHMARK(ReadScriptWithOpenBlocks)->Arg(64000)->Arg(256000)->Unit(benchmark::kMillisecond);

// Comments that never end, and line comments that meet a byte above ASCII.
void ReadScriptWithOpenComments(benchmark::State& state)
{
    readScript(state, repeated("Item {\n", "/* ", size_t(state.range(0)), "}\n"), false);
}
BENCHMARK(ReadScriptWithOpenComments)->Arg(64000)->Arg(256000)->Unit(benchmark::kMillisecond);

void ReadScriptWithCutLineComments(benchmark::State& state)
{
    readScript(state, repeated("Item { }\n", "/", size_t(state.range(0)), "\xc3\xa9"), true);
}
BENCHMARK(ReadScriptWithCutLineComments)->Arg(64000)->Arg(256000)->Unit(benchmark::kMillisecond);

void SaveWellFormedScript(benchmark::State& state)
{
    kivAssignments::Serializer::Component tree;
    std::string error;
    if (!kivAssignments::preprocessAssignmentQml(wellFormedScript(size_t(state.range(0))), tree, error)) {
        state.SkipWithError("the script did not load");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string saved = kivAssignments::formatAssignmentQml(tree);
        bytes += saved.size();
        benchmark::DoNotOptimize(saved);
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(SaveWellFormedScript)->Arg(256000)->Unit(benchmark::kMillisecond);
} // namespace
