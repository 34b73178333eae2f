#include "Rovuve/Core/ChannelRecorder.h"

#include "Rovuve/Audio/vxStreamInfo.h"
#include "Rovuve/Core/MixerChannels.h"
#include "Rovuve/Core/WavFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcRecorder, "kiv.orvane.recorder")
constexpr uint32_t kDefaultRate = 44100;
constexpr std::size_t kHeaderBytes = 12;
// Silence is written in chunks of this many frames.
constexpr uint64_t kSilenceChunkFrames = 4096;
} // namespace

class ChannelRecorder::Writer final : public kiv::Thread
{
public:
    explicit Writer(ChannelRecorder& recorder) : m_recorder(recorder) {}
    ~Writer() override { stop(); }

protected:
    // WRITER THREAD
    void run() override
    {
        for (;;) {
            if (!m_recorder.drainAll())
                return;
            if (waitForStop(std::chrono::milliseconds(kDrainIntervalMs))) {
                m_recorder.drainAll();
                return;
            }
        }
    }

private:
    ChannelRecorder& m_recorder;
};

ChannelRecorder::ChannelRecorder() : m_opener(openLocalRecorderFile), m_sizeLimit(wav::kMaxFileBytes) {}

ChannelRecorder::~ChannelRecorder()
{
    if (m_writer)
        m_writer->stop();
    closeFile();
}

QString ChannelRecorder::outputPath() const
{
    QMutexLocker lock(&m_pathMutex);
    return m_outputPath;
}

QStringList ChannelRecorder::partNames() const
{
    QMutexLocker lock(&m_pathMutex);
    return m_partNames;
}

void ChannelRecorder::setFileOpener(RecorderFileOpener opener)
{
    QMutexLocker lock(&m_mutex);
    m_opener = opener ? std::move(opener) : RecorderFileOpener(openLocalRecorderFile);
}

void ChannelRecorder::setStreamInfo(vxStreamInfo* info)
{
    if (info)
        m_sampleRate.store(double(info->getSampleRate()));
}

// AUDIO THREAD
void ChannelRecorder::ringWrite(const void* data, std::size_t bytes)
{
    const auto* p = static_cast<const uint8_t*>(data);
    const std::size_t first = std::min(bytes, m_ring.size() - m_writePos);
    std::memcpy(m_ring.data() + m_writePos, p, first);
    std::memcpy(m_ring.data(), p + first, bytes - first);
    m_writePos = (m_writePos + bytes) % m_ring.size();
}

// AUDIO THREAD
void ChannelRecorder::process(const StereoPair& input, int32_t frames)
{
    if (frames <= 0 || !input.present() || m_state.load(std::memory_order_acquire) != Recording)
        return;
    m_frames.fetch_add(frames, std::memory_order_relaxed);
    if (m_ring.empty())
        return;
    const std::size_t dataBytes = std::size_t(frames) * kChannels * sizeof(float);
    const uint64_t pending = m_pendingGap.load(std::memory_order_relaxed);
    const std::size_t needed = kHeaderBytes + dataBytes + (pending ? kHeaderBytes : 0);
    const std::size_t used = m_used.load(std::memory_order_acquire);
    if (m_ring.size() - used < needed) {
        // The writer is behind: these frames become part of a gap that the
        // file records as silence, so what follows stays in its place.
        m_pendingGap.store(pending + uint64_t(frames), std::memory_order_relaxed);
        return;
    }
    if (pending) {
        const BlockHeader gap{kGapMagic, uint32_t(std::min<uint64_t>(pending, UINT32_MAX)), kChannels, 0};
        ringWrite(&gap, kHeaderBytes);
        m_pendingGap.store(0, std::memory_order_relaxed);
    }
    const BlockHeader header{kBlockMagic, uint32_t(dataBytes), kChannels, 0};
    ringWrite(&header, kHeaderBytes);
    for (int ch = 0; ch < kChannels; ++ch)
        ringWrite(input.channels[ch], std::size_t(frames) * sizeof(float));
    // One publication per block: the writer only ever sees whole blocks.
    m_used.fetch_add(needed, std::memory_order_release);
}

bool ChannelRecorder::prepare(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    if (m_state.load() != Idle)
        return false;
    const double rate = m_sampleRate.load();
    m_fileRate = std::isnormal(rate) && rate > 0.0 ? uint32_t(std::lround(rate)) : kDefaultRate;
    {
        QMutexLocker pathLock(&m_pathMutex);
        m_outputPath = path;
        m_partNames.clear();
    }
    if (openFile(path) != 0)
        return false;
    const std::size_t bytes = std::size_t(m_fileRate) * kRingBytesPerHertz;
    if (m_ring.size() != bytes) {
        m_ring.assign(bytes, 0);
        m_scratch.assign(bytes, 0);
        m_pcm.assign(bytes / (kChannels * sizeof(float)) * kFrameBytes, 0);
    }
    m_writePos = m_readPos = 0;
    m_used.store(0);
    m_pendingGap.store(0);
    m_frames.store(0);
    m_gapCount.store(0);
    m_gapFramesWritten.store(0);
    m_state.store(Armed);
    return true;
}

void ChannelRecorder::start()
{
    QMutexLocker lock(&m_mutex);
    if (m_state.load() != Armed || !m_file)
        return;
    if (!m_writer)
        m_writer = std::make_unique<Writer>(*this);
    m_writer->start();
    m_state.store(Recording, std::memory_order_release);
}

void ChannelRecorder::pause()
{
    QMutexLocker lock(&m_mutex);
    if (m_state.load() != Recording)
        return;
    m_state.store(Armed);
    // The writer's last pass takes everything queued before the pause.
    m_writer->stop();
}

void ChannelRecorder::stop()
{
    QMutexLocker lock(&m_mutex);
    if (m_state.load() == Idle)
        return;
    if (m_state.load() == Recording) {
        m_state.store(Armed);
        m_writer->stop();
    }
    // Frames that were lost to a stall at the very end still count: the
    // file's length is the time recorded.
    if (const uint64_t gap = m_pendingGap.exchange(0); gap && m_file) {
        qCWarning(lcRecorder) << "Recorder: the drive fell behind at the end of the recording;" << gap
                              << "frames recorded as silence";
        if (writeSilence(gap)) {
            m_gapCount.fetch_add(1);
            m_gapFramesWritten.fetch_add(int64_t(gap));
        }
    }
    closeFile();
    m_state.store(Idle);
}

int ChannelRecorder::openFile(const QString& path)
{
    errno = 0;
    m_file = m_opener(path);
    if (!m_file) {
        const int code = errno ? errno : EIO;
        qCWarning(lcRecorder) << "Couldn't open outputfile !" << path << "-" << strerror(code);
        return code;
    }
    const auto header = wav::makePcmHeader(m_fileRate, kChannels, kBitsPerSample, 0);
    if (!m_file->append(header.data(), header.size())) {
        const int code = m_file->lastError() ? m_file->lastError() : EIO;
        qCWarning(lcRecorder) << "Couldn't open outputfile !" << path << "- the header could not be written:"
                              << strerror(code);
        m_file->close();
        m_file.reset();
        // A file without a whole header is no recording: nothing of it is
        // left behind for the user to find.
        if (!QFile::remove(path))
            qCWarning(lcRecorder) << "Recorder: could not remove the unfinished file" << path;
        return code;
    }
    m_dataBytes = 0;
    m_currentPath = path;
    return 0;
}

void ChannelRecorder::closeFile()
{
    if (!m_file)
        return;
    if (!patchSizes())
        qCWarning(lcRecorder) << "Recorder: could not write the sizes of" << m_currentPath;
    if (!m_file->close())
        qCWarning(lcRecorder) << "Recorder: closing" << m_currentPath << "failed:" << strerror(m_file->lastError());
    m_file.reset();
}

bool ChannelRecorder::patchSizes()
{
    if (!m_file)
        return false;
    uint8_t riff[4], data[4];
    wav::putLe32(riff, uint32_t(wav::kPcmHeaderBytes - 8 + m_dataBytes));
    wav::putLe32(data, uint32_t(m_dataBytes));
    return m_file->writeAt(wav::kRiffSizeOffset, riff, 4) && m_file->writeAt(wav::kDataSizeOffset, data, 4);
}

// WRITER THREAD (or the main thread once the writer has ended)
void ChannelRecorder::failWrite()
{
    const int code = m_file ? m_file->lastError() : EIO;
    qCWarning(lcRecorder).nospace() << "Recorder: writing " << m_currentPath << " failed (" << strerror(code)
                                    << "); the recording stops with " << m_dataBytes / kFrameBytes << " frames";
    if (m_file) {
        // Whatever part of the failed write reached the drive is cut off, so
        // the file ends on its last whole frame and its sizes say so.
        m_file->truncate(wav::kPcmHeaderBytes + m_dataBytes);
        closeFile();
    }
    emit error(errorOf(code));
}

ChannelRecorder::Error ChannelRecorder::errorOf(int code)
{
    return code == ENOSPC || code == EDQUOT ? ErrorDiskFull : ErrorWrite;
}

QString ChannelRecorder::nextPartPath() const
{
    const QFileInfo base(outputPath());
    const QDir dir = base.dir();
    const QString suffix = base.suffix().isEmpty() ? QString() : QLatin1Char('.') + base.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = dir.filePath(QStringLiteral("%1.part%2%3").arg(base.completeBaseName()).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool ChannelRecorder::splitFile()
{
    // The finished part is closed with its sizes first, so that whatever
    // happens to the next one it stays a whole recording.
    closeFile();
    const QString next = nextPartPath();
    if (const int code = openFile(next); code != 0) {
        qCWarning(lcRecorder).nospace() << "Recorder: could not continue in " << next << " (" << strerror(code)
                                        << "); the recording stops";
        emit error(errorOf(code));
        return false;
    }
    qCInfo(lcRecorder) << "Recorder: continuing in" << next;
    {
        QMutexLocker lock(&m_pathMutex);
        m_partNames << QFileInfo(next).fileName();
    }
    emit recordSplit(QFileInfo(next).fileName());
    return true;
}

bool ChannelRecorder::writeFrames(const uint8_t* pcm, uint64_t frames)
{
    if (!m_file)
        return false;
    const uint64_t bytes = frames * kFrameBytes;
    if (m_dataBytes > 0 && wav::kPcmHeaderBytes + m_dataBytes + bytes > m_sizeLimit && !splitFile())
        return false;
    if (!m_file->append(pcm, bytes)) {
        failWrite();
        return false;
    }
    m_dataBytes += bytes;
    return true;
}

bool ChannelRecorder::writeSilence(uint64_t frames)
{
    const uint64_t chunk = std::min<uint64_t>(kSilenceChunkFrames, m_pcm.size() / kFrameBytes);
    if (chunk == 0)
        return false;
    std::fill_n(m_pcm.begin(), chunk * kFrameBytes, uint8_t(0));
    while (frames > 0) {
        const uint64_t n = std::min(frames, chunk);
        if (!writeFrames(m_pcm.data(), n))
            return false;
        frames -= n;
    }
    return true;
}

// WRITER THREAD
ChannelRecorder::Drain ChannelRecorder::drainOnce()
{
    const std::size_t used = m_used.load(std::memory_order_acquire);
    if (used < kHeaderBytes)
        return Drain::Empty;
    auto read = [this](void* to, std::size_t bytes) {
        auto* p = static_cast<uint8_t*>(to);
        const std::size_t first = std::min(bytes, m_ring.size() - m_readPos);
        std::memcpy(p, m_ring.data() + m_readPos, first);
        std::memcpy(p + first, m_ring.data(), bytes - first);
        m_readPos = (m_readPos + bytes) % m_ring.size();
    };
    BlockHeader header;
    read(&header, kHeaderBytes);
    if (header.magic == kGapMagic) {
        m_used.fetch_sub(kHeaderBytes, std::memory_order_release);
        const double seconds = double(header.size) / double(m_fileRate);
        qCWarning(lcRecorder).nospace() << "Recorder: the drive fell behind; " << header.size << " frames ("
                                        << seconds << " s) recorded as silence at frame "
                                        << m_dataBytes / kFrameBytes << " of " << m_currentPath;
        if (!writeSilence(header.size))
            return Drain::Failed;
        m_gapCount.fetch_add(1);
        m_gapFramesWritten.fetch_add(int64_t(header.size));
        emit gapRecorded(qint64(header.size));
        return Drain::Progress;
    }
    const std::size_t dataBytes = header.size;
    if (header.magic != kBlockMagic || header.channels != kChannels || dataBytes + kHeaderBytes > used ||
        dataBytes % (kChannels * sizeof(float)) != 0) {
        // Only this recorder writes the ring; a broken block means memory
        // was overwritten, and nothing after it can be trusted.
        qCCritical(lcRecorder) << "Recorder: the sample ring is corrupt; the recording stops";
        failWrite();
        return Drain::Failed;
    }
    read(m_scratch.data(), dataBytes);
    m_used.fetch_sub(kHeaderBytes + dataBytes, std::memory_order_release);
    const std::size_t frames = dataBytes / (kChannels * sizeof(float));
    const float* left = reinterpret_cast<const float*>(m_scratch.data());
    const float* right = left + frames;
    uint8_t* out = m_pcm.data();
    for (std::size_t f = 0; f < frames; ++f, out += kFrameBytes) {
        wav::putPcm24(out, wav::toPcm24(left[f]));
        wav::putPcm24(out + 3, wav::toPcm24(right[f]));
    }
    return writeFrames(m_pcm.data(), frames) ? Drain::Progress : Drain::Failed;
}

// WRITER THREAD
bool ChannelRecorder::drainAll()
{
    if (!m_file)
        return false;
    Drain d;
    while ((d = drainOnce()) == Drain::Progress) {
    }
    if (d == Drain::Failed)
        return false;
    // The ring ran empty: the sizes on the drive catch up, so that a file
    // cut off by a power failure still reads up to here.
    if (!patchSizes()) {
        failWrite();
        return false;
    }
    return true;
}
