// orvane-soak: the engine on the audio host for minutes on end, run by hand.
//
//   orvane-soak [--decks 4] [--frames 256] [--minutes 10] [--soundtouch]
//               [--alsa PCM] [--trace FILE] [--run-ahead] [--in-block] [--ahead N]
//
// Track decks in a console's mixer channels (as DeckEngine_bench builds
// them), the device host on the paced null device with a period of
// `frames`, its output thread scheduled as on the unit. Every deck plays a
// five-minute track key-locked at +8 % (through the stretch stage's default
// backing, or with --soundtouch its low-cost one); during the run the decks get
// hot-cue jumps, loops, tempo changes and new tracks, one deck at a time,
// from the main thread, while the main thread also runs the engine's and
// the host's idle passes every 35 ms. At the end it prints the missed
// deadlines the output thread counted (and the engine shows in the state
// map) and the block time as a fraction of the block's length: p50, p99,
// p99.9 and the largest, over all blocks and over the blocks that carried
// a jump; with --trace, the per-block trace as CSV. The stretchers pace
// their kit blocks inside the audio blocks; --run-ahead runs them ahead of
// the play head on their worker instead (--in-block: the default). --ahead N keeps the
// output N blocks ahead of the one the card plays (N more periods of buffer
// and of latency, and of room for a late block).
#include "Rovuve/Loading/tests/DeckEngineRig.h"

#include "Rovuve/Audio/Host/ALSACombinedDevice.h"
#include "Rovuve/Audio/Host/alsa/AlsaApi.h"
#include "Rovuve/Audio/Host/kivHost.h"
#include "Rovuve/TrackData/Events.h"
#include "Rovuve/TrackData/LoopRegion.h"
#include "Rovuve/TrackData/Reader/ElastiqueReader.h"
#include "Rovuve/Translators/IntegerTranslator.h"

#include "kivUtils/BlockTrace.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options
{
    int decks = 4;
    int frames = 256;
    double minutes = 10.0;
    bool soundTouch = false;
    std::string alsa;
    std::string trace;
    bool inBlock = false;
    bool runAhead = false;
    int ahead = 0;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--decks" && hasValue)
            o.decks = std::atoi(argv[++i]);
        else if (arg == "--frames" && hasValue)
            o.frames = std::atoi(argv[++i]);
        else if (arg == "--minutes" && hasValue)
            o.minutes = std::atof(argv[++i]);
        else if (arg == "--ahead" && hasValue)
            o.ahead = std::atoi(argv[++i]);
        else if (arg == "--in-block")
            o.inBlock = true;
        else if (arg == "--run-ahead")
            o.runAhead = true;
        else if (arg == "--soundtouch")
            o.soundTouch = true;
        else if (arg == "--alsa" && hasValue)
            o.alsa = argv[++i];
        else if (arg == "--trace" && hasValue)
            o.trace = argv[++i];
        else
            return false;
    }
    return o.decks >= 1 && o.decks <= 4 && o.frames >= 32 && o.frames <= 1024 && o.minutes > 0.0;
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

struct Percentiles
{
    double p50 = 0, p99 = 0, p999 = 0, max = 0;
    std::size_t count = 0;
};

Percentiles percentiles(std::vector<double> v)
{
    Percentiles p;
    p.count = v.size();
    if (v.empty())
        return p;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))]; };
    p.p50 = at(0.5);
    p.p99 = at(0.99);
    p.p999 = at(0.999);
    p.max = v.back();
    return p;
}

void print(const char* what, const Percentiles& p)
{
    std::printf("%-22s blocks %8zu  p50 %.3f  p99 %.3f  p99.9 %.3f  max %.3f\n", what, p.count, p.p50, p.p99, p.p999,
                p.max);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--decks 1-4] [--frames 32-1024] [--minutes M] [--soundtouch] [--alsa PCM] [--trace FILE] [--run-ahead] [--in-block] [--ahead 0-2]\n",
                     argv[0]);
        return 2;
    }
    QCoreApplication& app = deckengine::benchApplication("orvane-soak");
    const QString trackA = deckengine::cachedToneWav("orvane-bench-deck-5min.wav", 300.0);
    const QString trackB = deckengine::cachedToneWav("orvane-soak-deck-4min.wav", 240.0);
    if (trackA.isEmpty() || trackB.isEmpty()) {
        std::fprintf(stderr, "the tracks could not be written\n");
        return 1;
    }

    if (options.soundTouch)
        ElastiqueReader::setDefaultBacking(TimeStretchKit::Backing::SoundTouch);
    ElastiqueReader::setDefaultRunAhead(options.runAhead && !options.inBlock);
    deckengine::Rig rig(options.decks, true);
    QTemporaryDir settings;
    std::map<std::string, std::string> paths{{"UserDataDir", settings.path().toStdString()}, {"KnownDeviceList", ""}};
    auto host = kiv::makeRef<kivHost>(paths, rig.map);
    kivHost::Platform platform;
    platform.alsa = options.alsa.empty() ? kivAlsa::makeNullApi() : kivAlsa::makeNamedPcmApi(options.alsa);
    if (!platform.alsa) {
        std::fprintf(stderr, "this build has no ALSA\n");
        return 1;
    }
    platform.udev = false;
    host->initialize(QStringLiteral("soak"), platform);
    auto* device = dynamic_cast<ALSACombinedDevice*>(host->currentAudioDevice());
    if (!device || !device->setBufferSize(uint32_t(options.frames)) ||
        device->getBufferSize() != uint32_t(options.frames)) {
        std::fprintf(stderr, "the device (%s) does not run at %d frames\n",
                     options.alsa.empty() ? "paced null device" : options.alsa.c_str(), options.frames);
        return 1;
    }
    if (options.ahead < 0 || !device->setOutputBlocksAhead(unsigned(options.ahead))) {
        std::fprintf(stderr, "the device does not keep %d blocks ahead\n", options.ahead);
        return 1;
    }
    host->setClient(rig.engine.get());

    auto idle = [&] {
        rig.idle();
        host->idle();
        app.processEvents();
    };
    auto pause = [&](double seconds) {
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
            idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(35));
        }
    };

    for (int d = 0; d < options.decks; ++d) {
        if (!rig.load(d, trackA)) {
            std::fprintf(stderr, "deck %d did not load\n", d + 1);
            return 1;
        }
        rig.setSpeed(d, 1.08, true);
        rig.push(d, PlaybackEvents::Play{});
    }
    pause(3.0);

    const double blockSeconds = double(options.frames) / deckengine::kRate;
    const auto totalBlocks = std::size_t(options.minutes * 60.0 / blockSeconds) + 1000;
    kiv::BlockTrace& trace = kiv::BlockTrace::instance();
    const uint64_t missedBefore = device->missedDeadlines();
    const std::string loadAtStart = loadAverage();
    std::printf("soak: %d decks key-locked at +8 %% (%s, %s), %d frames (%.2f ms), %d blocks ahead (+%.2f ms "
                "latency), %.1f minutes, %s, load %s\n",
                options.decks, options.soundTouch ? "SoundTouch" : "default backing",
                ElastiqueReader::defaultRunAhead() ? "kit running ahead" : "kit blocks in the audio block", options.frames,
                1000.0 * blockSeconds, options.ahead, 1000.0 * blockSeconds * options.ahead, options.minutes,
                options.alsa.empty() ? "paced null device" : ("ALSA PCM " + options.alsa).c_str(),
                loadAtStart.c_str());
    std::fflush(stdout);
    trace.arm(totalBlocks);

    // The script, in seconds since the start: each kind of action comes
    // round to every deck in turn.
    std::vector<uint64_t> jumpBlocks;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.minutes * 60.0));
    int second = -1;
    std::vector<bool> looping(std::size_t(options.decks), false);
    std::vector<std::string> loadAverages;
    while (Clock::now() < end) {
        const int now = int(std::chrono::duration<double>(Clock::now() - start).count());
        if (now != second) {
            second = now;
            const int d = second % options.decks;
            if (second % 3 == 1) { // a hot cue: one of four points of the track
                const double cue = 16.0 * double(1 + (second / 3) % 4) + 64.0 * double((second / 12) % 6);
                jumpBlocks.push_back(trace.blocksBegun());
                rig.push(d, JumpEvents::Jump(cue));
            }
            if (second % 5 == 2) // the tempo moves, key lock on
                rig.setSpeed(d, 0.94 + 0.02 * double(second % 8), true);
            if (second % 7 == 3) { // a four-beat loop, left again a turn later
                if (!looping[std::size_t(d)]) {
                    auto* loop = new LoopEvents::CreateLoopAt;
                    const double at = std::floor(rig.decks[std::size_t(d)]->positionInfo().stackPosition) + 1.0;
                    loop->loop = kivDj::LoopRegion(at, at + 4.0, true, true, true);
                    rig.decks[std::size_t(d)]->events().pushEvent(loop);
                } else {
                    rig.push(d, LoopEvents::Disable{});
                }
                looping[std::size_t(d)] = !looping[std::size_t(d)];
            }
            if (second % 60 == 30) { // a new track on one deck, which plays on
                const int target = (second / 60) % options.decks;
                if (rig.load(target, (second / 60) % 2 ? trackA : trackB)) {
                    rig.setSpeed(target, 1.08, true);
                    rig.push(target, PlaybackEvents::Play{});
                }
            }
            if (second % 60 == 0)
                loadAverages.push_back(loadAverage());
        }
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
    }
    trace.disarm();
    const std::string loadAtEnd = loadAverage();

    // Block times from the trace (block i is record i: the ring holds the
    // whole run). A jump is carried out by the first block after its
    // request; the block in progress at the request and the next one are
    // counted as the jump's.
    const std::vector<kiv::BlockTrace::Record> records = trace.records();
    auto fraction = [&](const kiv::BlockTrace::Record& r) {
        return double(r.at[kiv::BlockTrace::End] - r.at[kiv::BlockTrace::Start]) / (1e9 * blockSeconds);
    };
    std::vector<double> all, jumps;
    all.reserve(records.size());
    for (const auto& r : records) {
        if (r.at[kiv::BlockTrace::End] > 0)
            all.push_back(fraction(r));
    }
    for (uint64_t b : jumpBlocks) {
        for (uint64_t i = b == 0 ? 0 : b - 1; i <= b && i < records.size(); ++i) {
            if (records[i].at[kiv::BlockTrace::End] > 0)
                jumps.push_back(fraction(records[i]));
        }
    }
    const uint64_t missed = device->missedDeadlines() - missedBefore;
    idle();
    const auto shown = rig.map->getProperty(OrvaneEngine::kMissedDeadlinesPath)->getTranslator<IntegerTranslator>();

    std::printf("load at start %s, at end %s; each minute:", loadAtStart.c_str(), loadAtEnd.c_str());
    for (const auto& l : loadAverages)
        std::printf(" [%s]", l.c_str());
    std::printf("\n");
    std::printf("missed deadlines: %llu (state map %s: %d)\n", static_cast<unsigned long long>(missed),
                OrvaneEngine::kMissedDeadlinesPath, shown ? int(shown->getUnnormalized()) : -1);
    print("block / its length", percentiles(all));
    print("jump blocks", percentiles(jumps));
    if (!options.trace.empty()) {
        if (std::FILE* out = std::fopen(options.trace.c_str(), "w")) {
            trace.writeCsv(out);
            std::fclose(out);
        }
    }
    host->setClient(nullptr);
    return missed == 0 ? 0 : 3;
}
