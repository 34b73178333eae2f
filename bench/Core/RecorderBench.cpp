// The recorder's two sides at 44.1 kHz: the audio thread's copy of one
// 256-frame block into the ring, and the whole path from block to 24-bit
// WAV file on the local drive, in seconds of audio per second of wall time
// (the writer must stay far ahead of real time to keep the ring empty).
#include "Rovuve/Audio/vxStreamInfo.h"
#include "Rovuve/Core/ChannelRecorder.h"
#include "Rovuve/Core/MixerChannels.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <vector>

namespace {

constexpr int32_t kBlockFrames = 256;
constexpr double kRecordRate = 44100.0;

struct Recording
{
    QTemporaryDir dir;
    vxStreamInfo info;
    kiv::refptr<ChannelRecorder> recorder = kiv::makeRef<ChannelRecorder>();
    std::vector<float> left = std::vector<float>(kBlockFrames, 0.25f);
    std::vector<float> right = std::vector<float>(kBlockFrames, -0.25f);

    Recording()
    {
        info.setSampleRate(float(kRecordRate));
        recorder->setStreamInfo(&info);
        restart();
    }
    void restart()
    {
        recorder->stop();
        recorder->prepare(dir.filePath("bench.wav"));
        recorder->start();
    }
    ~Recording() { recorder->stop(); }
    void block() { recorder->process(StereoPair{{left.data(), right.data()}}, kBlockFrames); }
};

void RecorderAudioSideBlock(benchmark::State& state)
{
    // The ring holds about four seconds; the recording starts again before
    // it fills, so that every block measured is copied, not counted as a gap.
    constexpr int kBlocksPerRecording = 512;
    Recording r;
    int blocks = 0;
    for (auto _ : state) {
        r.block();
        if (++blocks == kBlocksPerRecording) {
            state.PauseTiming();
            r.restart();
            blocks = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlockFrames);
}
BENCHMARK(RecorderAudioSideBlock);

void RecorderToFile(benchmark::State& state)
{
    // Three seconds of audio per iteration (less than the ring holds),
    // handed over at once, then drained and closed by stopping.
    const int blocks = int(3.0 * kRecordRate / kBlockFrames);
    double audioSeconds = 0.0, wallSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Recording r;
        for (int b = 0; b < blocks; ++b)
            r.block();
        r.recorder->stop();
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        audioSeconds += blocks * kBlockFrames / kRecordRate;
    }
    state.counters["audio_s_per_s"] = audioSeconds / wallSeconds;
}
BENCHMARK(RecorderToFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
