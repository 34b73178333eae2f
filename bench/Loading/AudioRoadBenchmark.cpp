// The audio road's two costs, in one run:
// - Decode: a five-minute MP3 decoded into 44100-frame chunks through the
//   compressed audio source (as the streaming threads do), next to the
//   ffmpeg command decoding the same file to raw float. "x_ffmpeg" is our
//   speed over the command's: the goal is at least 0.9.
// - Stretch: the kit's cost per block at +8 % tempo with the pitch kept,
//   for Rubber Band R2, R3 and SoundTouch. "rt_fraction" is the time per
//   block over the block's output length in real time.
// The MP3 is made once with ffmpeg in a temporary folder.
#include "Rovuve/Loading/Streaming/CompressedAudioSource.h"
#include "Rovuve/TrackData/Stretch/TimeStretchKit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string& fiveMinuteMp3()
{
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "orvane-bench-5min.mp3";
        if (!std::filesystem::exists(file)) {
            const std::string cmd =
                "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                "\"aevalsrc=exprs='0.4*sin(2*PI*220*t)+0.1*sin(2*PI*3520*t)|0.4*sin(2*PI*330*t)':s=44100:d=300\" "
                "-c:a libmp3lame -b:a 192k '" + file.string() + "'";
            if (std::system(cmd.c_str()) != 0)
                return std::string();
        }
        return file.string();
    }();
    return path;
}

double secondsOf(const std::chrono::steady_clock::duration& d)
{
    return std::chrono::duration<double>(d).count();
}

double ffmpegSeconds(const std::string& file)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string cmd = "ffmpeg -nostdin -loglevel error -threads 1 -i '" + file + "' -f f32le -c:a pcm_f32le -y /dev/null";
    if (std::system(cmd.c_str()) != 0)
        return 0.0;
    return secondsOf(std::chrono::steady_clock::now() - start);
}

void BM_DecodeIntoChunks(benchmark::State& state)
{
    const std::string& file = fiveMinuteMp3();
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the MP3");
        return;
    }
    auto files = std::make_shared<kivFileFactory>();
    std::vector<float> left(44100), right(44100);
    float* dest[2] = {left.data(), right.data()};
    double ours = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto reader = createAudioFileReader(files, QString::fromStdString(file));
        CompressedAudioSource source(reader);
        const int64_t length = source.lengthInSamples();
        const auto start = std::chrono::steady_clock::now();
        for (int64_t at = 0; at < length; at += 44100)
            frames += source.read(dest, 2, at, 44100);
        ours += secondsOf(std::chrono::steady_clock::now() - start);
    }
    const double theirs = ffmpegSeconds(file);
    const double oursPerRun = ours / static_cast<double>(state.iterations());
    state.counters["seconds"] = oursPerRun;
    state.counters["ffmpeg_seconds"] = theirs;
    state.counters["x_ffmpeg"] = oursPerRun > 0.0 ? theirs / oursPerRun : 0.0;
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_DecodeIntoChunks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_StretchBlock(benchmark::State& state)
{
    const auto backing = static_cast<TimeStretchKit::Backing>(state.range(0));
    int error = 0;
    auto kit = TimeStretchKit::create(backing, 2, 44100.0f, 1, 0.05f, error);
    if (!kit) {
        state.SkipWithError("kit creation failed");
        return;
    }
    float pitch = 1.0f;
    kit->setFactors(1.0f / 1.08f, pitch, 1);
    std::vector<float> inL(4096), inR(4096), outL(kit->outputCapacity()), outR(kit->outputCapacity());
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    long t = 0;
    long outputFrames = 0;
    auto fill = [&](int n) {
        for (int i = 0; i < n; ++i, ++t) {
            inL[i] = 0.4f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * t / 44100.0));
            inR[i] = 0.4f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * t / 44100.0));
        }
    };
    const int preRoll = kit->preRollFrames();
    fill(preRoll);
    kit->preProcess(in, preRoll, out);
    double busy = 0.0;
    for (auto _ : state) {
        const int n = kit->framesNeeded();
        fill(n);
        const auto start = std::chrono::steady_clock::now();
        kit->processInput(in, n);
        for (int s = 0; s < kit->stepCount(); ++s)
            kit->processStep();
        outputFrames += kit->collectOutput(out);
        busy += secondsOf(std::chrono::steady_clock::now() - start);
    }
    const double outputSeconds = static_cast<double>(outputFrames) / 44100.0;
    state.counters["rt_fraction"] = outputSeconds > 0.0 ? busy / outputSeconds : 0.0;
    state.counters["output_s_per_block"] = outputSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StretchBlock)
    ->ArgName("backing")
    ->Arg(static_cast<int>(TimeStretchKit::Backing::RubberBandR2))
    ->Arg(static_cast<int>(TimeStretchKit::Backing::RubberBandR3))
    ->Arg(static_cast<int>(TimeStretchKit::Backing::SoundTouch))
    ->Unit(benchmark::kMicrosecond);

} // namespace
