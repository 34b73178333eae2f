// The waveform views' cost.
// - TwoDecksFrame/shader:1 and shader:0: the demo of two playing decks'
//   waveforms and overviews (App/src/Orvane/Waveforms/tests/qml) at 1280x800,
//   scrolling steadily (three engine blocks a frame); the time of a frame on
//   Qt Quick's render thread, from the start of its synchronisation to the
//   swap, with the RMS program (shader:1) or pre-rendered tiles (shader:0).
//   Counters frame_ms_p50 and frame_ms_p99. The program runs itself under
//   Xvfb, where Mesa's llvmpipe draws on the CPU: the numbers compare
//   changes on one machine, they are not the unit's GPU.
// - TileRender/height: one tile of 1024 entries as the tile renderer makes
//   it (rows scaled up three times, rasterised, scaled down), tiles per
//   second.
// - RasterizeTile: the vector routine alone on a 3072 x 600 tile.
#include "Orvane/Waveforms/TileRasterizer.h"
#include "Orvane/Waveforms/TileRenderer.h"
#include "Orvane/Waveforms/tests/DemoDecks.h"
#include "Orvane/Waveforms/tests/XvfbRun.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include <chrono>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMeasuredFrames = 600;

double percentileOf(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void BM_TwoDecksFrame(benchmark::State& state)
{
    waveform_demo::DemoDecks demo;
    if (!demo.isReady()) {
        state.SkipWithError("the demo window did not come up");
        return;
    }
    for (int d = 0; d < 2; ++d)
        demo.waveform(d).setUseShaderForWaveform(state.range(0) != 0);
    // Render-thread timing of every frame.
    std::mutex mutex;
    std::vector<double> frames;
    frames.reserve(4 * kMeasuredFrames);
    Clock::time_point start;
    bool recording = false;
    QQuickWindow& window = demo.view();
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] { start = Clock::now(); },
                     Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                     [&] {
                         const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                         std::lock_guard<std::mutex> lock(mutex);
                         if (recording)
                             frames.push_back(ms);
                     },
                     Qt::DirectConnection);
    // Caches warm, tiles rendered.
    for (int f = 0; f < 120; ++f) {
        demo.play(3);
        demo.waitFrames(1);
    }
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            frames.clear();
            recording = true;
        }
        for (int f = 0; f < kMeasuredFrames; ++f) {
            demo.play(3);
            demo.waitFrames(1);
        }
        std::lock_guard<std::mutex> lock(mutex);
        recording = false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    state.counters["frame_ms_p50"] = percentileOf(frames, 0.5);
    state.counters["frame_ms_p99"] = percentileOf(frames, 0.99);
    state.counters["frames"] = double(frames.size());
}
BENCHMARK(BM_TwoDecksFrame)->ArgName("shader")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

kiv::refptr<TileRenderer::Job> demoJob(int height)
{
    QImage heights(1024, 1, QImage::Format_ARGB32);
    QImage strengths(1024, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 1024; ++x) {
        const auto band = [x](int b, int offset) { return uint32_t(waveform_demo::demoBand(x + offset, b)); };
        heights.setPixel(x, 0, 0xff000000u | band(0, 0) | (band(1, 0) << 8) | (band(2, 0) << 16));
        strengths.setPixel(x, 0, 0xff000000u | band(0, 5000) | (band(1, 5000) << 8) | (band(2, 5000) << 16));
    }
    TileRenderer::TileSettings settings;
    settings.width = 1024;
    settings.height = height;
    for (int i = 0; i < 6; ++i)
        settings.colours[i] = QColor::fromRgbF(0.2 * i / 6.0, 0.5, 1.0, 0.8);
    return kiv::makeRef<TileRenderer::Job>(heights, strengths, settings);
}

void BM_TileRender(benchmark::State& state)
{
    const kiv::refptr<TileRenderer::Job> job = demoJob(int(state.range(0)));
    for (auto _ : state) {
        QImage tile = TileRenderer::renderTile(*job);
        benchmark::DoNotOptimize(tile.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TileRender)->ArgName("height")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_RasterizeTile(benchmark::State& state)
{
    constexpr int kWidth = 3072;
    constexpr int kHeight = 600;
    std::vector<uint32_t> heights(kWidth);
    std::vector<uint32_t> strengths(kWidth);
    for (int x = 0; x < kWidth; ++x) {
        heights[std::size_t(x)] = uint32_t(waveform_demo::demoBand(x, 0)) | uint32_t(waveform_demo::demoBand(x, 1)) << 8 |
                                  uint32_t(waveform_demo::demoBand(x, 2)) << 16;
        strengths[std::size_t(x)] = heights[std::size_t(x)] ^ 0x00a5a5a5u;
    }
    const TileBandColours colours = {{40, 80, 200, 200}, {200, 200, 255, 255}};
    std::vector<uint32_t> out(std::size_t(kWidth) * kHeight);
    for (auto _ : state) {
        rasterizeTile(out.data(), heights.data(), strengths.data(), colours, colours, colours, kWidth, kHeight);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(out.size() * sizeof(uint32_t)));
}
BENCHMARK(BM_RasterizeTile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (const int failed = waveform_testing::runUnderXvfb(argc, argv); failed >= 0)
        return failed;
    waveform_testing::useOpenGLWindows();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
