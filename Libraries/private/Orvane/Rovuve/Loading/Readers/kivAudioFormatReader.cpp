#include "Rovuve/Loading/Readers/kivAudioFormatReader.h"

#include "Rovuve/Loading/Readers/FfmpegFileReader.h"
#include "Rovuve/Loading/Readers/FlacFileReader.h"
#include "Rovuve/Loading/Readers/OggFileReader.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace {
Q_LOGGING_CATEGORY(lcFormats, "kiv.fileformats")

using Creator = std::function<std::unique_ptr<kivAudioFormatReader>(kiv::refptr<kivFile>)>;

template <class Reader>
std::unique_ptr<kivAudioFormatReader> create(kiv::refptr<kivFile> file)
{
    auto reader = std::make_unique<Reader>(std::move(file));
    if (!reader->isOpen())
        return nullptr;
    return reader;
}

// A frame whose interleaved index fits 64 bits (lengths from corrupt
// headers reach far beyond).
bool inRange(int64_t startFrame, int channels)
{
    return startFrame >= 0 && startFrame <= INT64_MAX / channels;
}

struct Entry {
    std::vector<std::string> readExtensions;
    Creator creator;
};

const std::unordered_map<std::string, Creator>& readerCreators()
{
    static const std::unordered_map<std::string, Creator> map = [] {
        const Entry entries[] = {
            {{"ogg"}, &create<oggFileReader>},
            {{"flac", "oga"}, &create<flacFileReader>},
            {{"mp3", "m4a", "mp4", "aac", "aif", "aiff", "wav"}, &create<ffmpegFileReader>},
        };
        std::unordered_map<std::string, Creator> m;
        for (const Entry& e : entries) {
            for (const std::string& ext : e.readExtensions)
                m[ext] = e.creator;
        }
        return m;
    }();
    return map;
}
} // namespace

kivAudioFormatReader::kivAudioFormatReader(kiv::refptr<kivFile> file)
{
    if (kivFile* raw = file.get()) {
        raw->retain();
        m_file = std::shared_ptr<kivFile>(raw, [](kivFile* f) { f->release(); });
    }
}

kivAudioFormatReader::~kivAudioFormatReader() = default;

bool kivAudioFormatReader::lockFile()
{
    m_locker.reset();
    try {
        m_locker = std::make_unique<kivFileLocker>(m_file);
    } catch (const kivFileLocker::LockFailException&) {
        m_file->close();
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int kivAudioFormatReader::readPlanar(float** dest, int64_t startFrame, int numFrames, int numDestChannels)
{
    const int ch = numChannels();
    if (numFrames <= 0 || ch <= 0 || !inRange(startFrame, ch))
        return 0;
    if (m_readBuffer.size() < static_cast<std::size_t>(ch) * numFrames)
        m_readBuffer.resize(static_cast<std::size_t>(ch) * numFrames);
    if (numDestChannels == 0)
        numDestChannels = ch;
    const int n = readInterleaved(m_readBuffer.data(), startFrame * ch, ch * numFrames);
    const int frames = n / ch;
    if (n >= ch) {
        for (int i = 0; i < std::min(numDestChannels, ch); ++i) {
            for (int j = 0; j < frames; ++j)
                dest[i][j] = m_readBuffer[static_cast<std::size_t>(j) * ch + i];
        }
    }
    for (int i = ch; i < numDestChannels; ++i)
        std::fill(dest[i], dest[i] + numFrames, 0.0f);
    return frames;
}

int kivAudioFormatReader::readStereo(float** dest, int64_t startFrame, int numFrames)
{
    switch (numChannels()) {
    case 1: {
        const int n = readInterleaved(dest[0], startFrame, numFrames);
        std::copy(dest[0], dest[0] + std::max(n, 0), dest[1]);
        return n;
    }
    case 2:
        return readPlanar(dest, startFrame, numFrames, 0);
    default:
        return 0;
    }
}

int kivAudioFormatReader::readMono(float* dest, int64_t startFrame, int numFrames)
{
    const int ch = numChannels();
    if (numFrames <= 0 || ch <= 0 || !inRange(startFrame, ch))
        return 0;
    if (m_readBuffer.size() < static_cast<std::size_t>(ch) * numFrames)
        m_readBuffer.resize(static_cast<std::size_t>(ch) * numFrames);
    const int n = readInterleaved(m_readBuffer.data(), startFrame * ch, ch * numFrames);
    const int frames = n / ch;
    if (n < ch)
        return frames;
    const float scale = 1.0f / static_cast<float>(ch);
    for (int i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < ch; ++c)
            sum += m_readBuffer[static_cast<std::size_t>(i) * ch + c];
        dest[i] = scale * sum;
    }
    return frames;
}

std::unique_ptr<kivAudioFormatReader> createAudioFileReader(const std::shared_ptr<kivFileFactory>& files,
                                                            const QString& path)
{
    const int dot = path.lastIndexOf('.');
    const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    const auto& creators = readerCreators();
    const auto it = ext.isEmpty() ? creators.end() : creators.find(ext.toStdString());
    if (it == creators.end()) {
        qCWarning(lcFormats) << "Failed to find a suitable reader for" << path;
        return nullptr;
    }
    if (!files)
        return nullptr;
    kiv::refptr<kivFile> file = files->createFile(path.toUtf8().constData(), kivFileFactory::kAllowWrapper);
    if (!file)
        return nullptr;
    std::unique_ptr<kivAudioFormatReader> reader = it->second(std::move(file));
    if (!reader)
        qCDebug(lcFormats) << "Failed to create reader for file" << path;
    return reader;
}

std::unordered_set<std::string> supportedAudioFileExtensions()
{
    std::unordered_set<std::string> out;
    for (const auto& [ext, creator] : readerCreators())
        out.insert(ext);
    return out;
}

bool isSilent(const StereoBuffer& buffer, int count, int start, float threshold)
{
    for (int i = start; i < start + count; ++i) {
        if (std::fabs(buffer.left[i]) > threshold || std::fabs(buffer.right[i]) > threshold)
            return false;
    }
    return true;
}
