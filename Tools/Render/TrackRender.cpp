#include "Render/TrackRender.h"

#include "Rovuve/Core/AudioFileWriter.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"
#include "Rovuve/Loading/Streaming/DirectAccessSource.h"
#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/Modifiers/PositionModifierStack.h"
#include "Rovuve/TrackData/Reader/BeatAudioReader.h"
#include "Rovuve/TrackData/Reader/ElastiqueReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {
// The render's grid: 120 BPM from the first frame. Only the ratio of the
// deck's tempo to it matters.
constexpr double kGridTempo = 120.0;
// Decoded audio the render wants ahead of the play head before a block.
constexpr double kLookaheadSeconds = 1.5;
// The streaming buffer's chunk length in frames.
constexpr int64_t kChunkFrames = 44100;
constexpr auto kDecodeTimeout = std::chrono::seconds(30);

kiv::refptr<BeatGrid> gridFor(double rate, int64_t length)
{
    const double framesPerBeat = rate * 60.0 / kGridTempo;
    const auto beats = static_cast<uint32_t>(std::ceil(static_cast<double>(length) / framesPerBeat)) + 1;
    std::vector<BeatAnchor> anchors{{0.0, 0, beats}, {beats * framesPerBeat, beats, 0}};
    return kiv::makeRef<BeatGrid>(std::move(anchors), rate, static_cast<double>(length));
}

// Waits until the chunks holding [frame, frame + lookahead] are decoded.
bool waitForDecoded(DeckSource& source, double frame, double rate, int64_t length)
{
    const auto deadline = std::chrono::steady_clock::now() + kDecodeTimeout;
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(frame));
    const int64_t last = std::min<int64_t>(length - 1, static_cast<int64_t>(frame + kLookaheadSeconds * rate));
    for (int64_t at = first; at <= last; at += kChunkFrames) {
        while (!source.isLoadedOrRequest(static_cast<int>(at))) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

template <class E>
E send(PositionModifierStack& stack, E event)
{
    stack.eventManager().dispatchImmediate(event);
    return event;
}
} // namespace

RenderSettings defaultRenderSettings()
{
    RenderSettings settings;
    settings.backing = ElastiqueReader::defaultBacking();
    return settings;
}

bool backingFromName(const QString& name, TimeStretchKit::Backing& backing)
{
    const std::pair<const char*, TimeStretchKit::Backing> names[] = {
        {"r2", TimeStretchKit::Backing::RubberBandR2},
        {"r3", TimeStretchKit::Backing::RubberBandR3},
        {"r3short", TimeStretchKit::Backing::RubberBandR3Short},
        {"soundtouch", TimeStretchKit::Backing::SoundTouch},
        {"r2fast", TimeStretchKit::Backing::RubberBandR2Fast},
        {"r3shortfast", TimeStretchKit::Backing::RubberBandR3ShortFast},
    };
    for (const auto& [text, value] : names) {
        if (name == QLatin1String(text)) {
            backing = value;
            return true;
        }
    }
    return false;
}

RenderResult renderTrack(const RenderSettings& settings)
{
    RenderResult result;
    if (!(settings.speed >= 0.05 && settings.speed <= 4.0)) {
        result.error = QStringLiteral("the speed must lie between 0.05 and 4");
        return result;
    }
    auto files = std::make_shared<kivFileFactory>();
    std::unique_ptr<kivAudioFormatReader> file = createAudioFileReader(files, settings.input);
    if (!file || file->sampleRate() <= 0 || file->lengthInSamples() <= 0) {
        result.error = QStringLiteral("cannot read %1").arg(settings.input);
        return result;
    }
    const double sourceRate = file->sampleRate();
    const int64_t length = file->lengthInSamples();
    const double rate = settings.outputRate > 0 ? settings.outputRate : sourceRate;
    result.inputFrames = length;
    result.sampleRate = static_cast<int>(rate);

    DeckSource source(std::move(file));
    const kiv::refptr<BeatGrid> grid = gridFor(sourceRate, length);
    auto reader = std::make_shared<BeatAudioReader>(&source, true, grid, settings.backing);
    reader->setSampleRate(rate);
    reader->updateBeatRange();

    auto stack = kiv::makeRef<PositionModifierStack>(0, 1);
    stack->setSampleRate(rate);
    StackEvents::Start start;
    start.beatGrid = grid;
    start.reader = reader;
    send(*stack, start);
    send(*stack, TimeStretchingEvents::KeyLockActive(settings.keyLock));
    PlaybackEvents::PlaybackTempoChange tempo;
    tempo.tempo = kGridTempo * settings.speed;
    tempo.originalTempo = kGridTempo;
    send(*stack, tempo);

    if (!waitForDecoded(source, 0.0, sourceRate, length) || !send(*stack, PlaybackEvents::Play()).accepted) {
        result.error = QStringLiteral("the track did not start");
        return result;
    }

    // 32-bit float: the render keeps every bit the stack produced.
    WavFileWriter wav;
    wav.setBitsPerSample(32);
    wav.setSampleRate(rate);
    wav.setNumChannels(2);
    const QString cannotWrite = QStringLiteral("cannot write %1").arg(settings.output);
    if (!wav.open(settings.output.toUtf8())) {
        result.error = cannotWrite;
        return result;
    }
    int64_t written = 0;
    const int block = std::max(1, settings.blockFrames);
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    std::vector<float> interleaved(static_cast<std::size_t>(block) * 2);
    float* planes[2] = {left.data(), right.data()};
    const double endBeat = grid->sampleToBeat(static_cast<double>(length));
    const double beatsPerFrame = kGridTempo * settings.speed / 60.0 / rate;
    for (;;) {
        const double position = stack->position();
        if (position >= endBeat)
            break;
        if (!waitForDecoded(source, grid->beatToSample(position), sourceRate, length)) {
            result.error = QStringLiteral("decoding stalled");
            return result;
        }
        stack->renderBlock(planes, 2, block);
        // The file ends with the last frame the play head renders before the
        // track's end. The stack holds the play head at the end, so the
        // frames are counted from where the block began: the block's frame j
        // plays the beat position + j x the speed.
        int frames = block;
        const double last = stack->position();
        if (last >= endBeat) {
            const double before = std::ceil((endBeat - position) / beatsPerFrame - 1e-9) - 1.0;
            frames = static_cast<int>(std::clamp(before, 0.0, static_cast<double>(block)));
        }
        for (int i = 0; i < frames; ++i) {
            interleaved[static_cast<std::size_t>(2 * i)] = left[static_cast<std::size_t>(i)];
            interleaved[static_cast<std::size_t>(2 * i + 1)] = right[static_cast<std::size_t>(i)];
        }
        if (!wav.write(interleaved.data(), frames)) {
            result.error = cannotWrite;
            return result;
        }
        written += frames;
        stack->idle();
        reader->idle();
        if (last >= endBeat)
            break;
    }
    result.faults = reader->faultLog().total();
    if (!wav.finish()) {
        result.error = cannotWrite;
        return result;
    }
    result.outputFrames = written;
    result.ok = true;
    return result;
}
