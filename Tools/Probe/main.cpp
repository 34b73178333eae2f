// orvane-probe FILE [--raw OUT]: opens an audio file through the reader
// factory and prints its rate, channels, length and tags; with --raw it also
// writes the decoded audio as interleaved 32-bit float.
#include "Rovuve/Loading/Readers/MetaDataReader.h"
#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: orvane-probe FILE [--raw OUT]\n");
        return 2;
    }
    const QString path = args.at(1);
    auto files = std::make_shared<kivFileFactory>();
    std::unique_ptr<kivAudioFormatReader> reader = createAudioFileReader(files, path);
    if (!reader) {
        std::fprintf(stderr, "orvane-probe: cannot read %s\n", qPrintable(path));
        return 1;
    }
    const int rate = reader->sampleRate();
    const int channels = reader->numChannels();
    const int64_t length = reader->lengthInSamples();
    std::printf("rate: %d\nchannels: %d\nlength: %lld frames\nseconds: %.3f\n", rate, channels,
                static_cast<long long>(length), rate > 0 ? static_cast<double>(length) / rate : 0.0);
    kiv::refptr<kivFile> file = files->createFile(path.toUtf8().constData(), kivFileFactory::kAllowWrapper);
    TrackTagInfo tags;
    if (file && file->open(kivFile::kReadOnly) && MetaDataReader::readTags(file, tags, 0)) {
        const std::pair<const char*, QString> fields[] = {
            {"title", tags.title}, {"artist", tags.artist}, {"album", tags.album}, {"genre", tags.genre},
            {"bpm", tags.bpm},     {"key", tags.key},       {"codec", tags.codec}, {"bitrate", tags.bitrate}};
        for (const auto& [name, value] : fields)
            std::printf("%s: %s\n", name, qPrintable(value));
    }
    const int rawAt = args.indexOf("--raw");
    if (rawAt > 0 && rawAt + 1 < args.size()) {
        FILE* out = std::fopen(qPrintable(args.at(rawAt + 1)), "wb");
        if (!out)
            return 1;
        constexpr int kFrames = 44100;
        std::vector<float> buffer(static_cast<std::size_t>(kFrames) * channels);
        int64_t at = 0;
        for (;;) {
            const int n = reader->readInterleaved(buffer.data(), at * channels, kFrames * channels);
            if (n <= 0)
                break;
            std::fwrite(buffer.data(), sizeof(float), static_cast<std::size_t>(n), out);
            at += n / channels;
        }
        std::fclose(out);
        std::printf("decoded: %lld frames\n", static_cast<long long>(at));
    }
    return 0;
}
