// Writes a 16-bit stereo FLAC at 44100 Hz: a sine of the given frequency at
// half scale with a short full-scale click at the start of every beat.
//
//   orvane-demo-track OUT.flac [--seconds S] [--frequency HZ] [--bpm BPM]
//                     [--title T] [--artist A]
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kRate = 44100;
constexpr unsigned kClickFrames = 32;
constexpr unsigned kBlockFrames = 4096;

struct Options
{
    std::string out;
    double seconds = 60.0;
    double frequency = 440.0;
    double bpm = 120.0;
    std::string title = "Demo";
    std::string artist = "Orvane";
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            options.seconds = std::atof(argv[++i]);
        else if (arg == "--frequency" && hasValue)
            options.frequency = std::atof(argv[++i]);
        else if (arg == "--bpm" && hasValue)
            options.bpm = std::atof(argv[++i]);
        else if (arg == "--title" && hasValue)
            options.title = argv[++i];
        else if (arg == "--artist" && hasValue)
            options.artist = argv[++i];
        else if (options.out.empty() && arg.rfind("--", 0) != 0)
            options.out = arg;
        else
            return false;
    }
    return !options.out.empty() && options.seconds > 0.0 && options.seconds < 3600.0 && options.bpm > 0.0
           && options.frequency > 0.0 && options.frequency < kRate / 2.0;
}

bool addComment(FLAC__StreamMetadata* comments, const std::string& name, const std::string& value)
{
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    return FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(), value.c_str())
           && FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, false);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s OUT.flac [--seconds S] [--frequency HZ] [--bpm BPM] [--title T] "
                             "[--artist A]\n", argv[0]);
        return 2;
    }
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    if (!encoder || !comments || !addComment(comments, "TITLE", options.title)
        || !addComment(comments, "ARTIST", options.artist)) {
        std::fprintf(stderr, "out of memory\n");
        return 1;
    }
    const auto frames = static_cast<unsigned long long>(options.seconds * kRate);
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, kRate);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, frames);
    FLAC__StreamMetadata* metadata[] = {comments};
    FLAC__stream_encoder_set_metadata(encoder, metadata, 1);
    if (FLAC__stream_encoder_init_file(encoder, options.out.c_str(), nullptr, nullptr)
        != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        std::fprintf(stderr, "cannot write %s\n", options.out.c_str());
        return 1;
    }
    const double beatFrames = 60.0 / options.bpm * kRate;
    std::vector<FLAC__int32> block(kBlockFrames * 2);
    bool ok = true;
    for (unsigned long long start = 0; ok && start < frames; start += kBlockFrames) {
        const unsigned count = unsigned(std::min<unsigned long long>(kBlockFrames, frames - start));
        for (unsigned f = 0; f < count; ++f) {
            const unsigned long long n = start + f;
            const double intoBeat = std::fmod(double(n), beatFrames);
            double value = 0.5 * std::sin(2.0 * M_PI * options.frequency * double(n) / kRate);
            if (intoBeat < kClickFrames)
                value = 0.98;
            const auto sample = FLAC__int32(std::lround(value * 32767.0));
            block[2 * f] = sample;
            block[2 * f + 1] = sample;
        }
        ok = FLAC__stream_encoder_process_interleaved(encoder, block.data(), count);
    }
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    FLAC__metadata_object_delete(comments);
    if (!ok) {
        std::fprintf(stderr, "encoding %s failed\n", options.out.c_str());
        return 1;
    }
    return 0;
}
