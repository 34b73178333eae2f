// The recording tap of the mixer: the audio thread copies every block of
// the recorded pair into a byte ring, and the recorder's own writer thread
// drains the ring into a 24-bit stereo WAV file, continuing in numbered
// ".partN.wav" files when a file would pass the size limit.
//
// The recording never loses the rest of a set. When the writer falls behind
// (a slow or stalled drive) and a block does not fit the ring, the audio
// thread counts the frames it could not queue and places a gap marker before
// the next block that fits; the writer writes the gap as silence, logs it and
// goes on, so the file keeps the set's timeline. Both sizes of the header are
// patched whenever the ring runs empty, at every split and on every stop or
// error, so a file on the drive is always readable. A write that fails
// (a full drive) truncates the file to its last whole frame, patches the
// header, closes it and reports the error; the recording stops there.
//
// Threads: process on the audio thread (no lock, no allocation, no file
// work); prepare, start and stop on the main thread under the recursive
// mutex; the writer thread does all file work and emits the signals, which
// reach the recorder control queued.
// Ownership: kiv::refcounted, made and held by the mixer.
#pragma once

#include "Rovuve/Core/RecorderFile.h"

#include "kivUtils/Refcounted.h"
#include "kivUtils/Thread.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class vxStreamInfo;
struct StereoPair;

class ChannelRecorder : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    enum State : int { Idle = 0, Armed = 1, Recording = 2 };
    // The codes of error(). ErrorOverflow is part of the recorder control's
    // vocabulary but never raised here: a writer that falls behind costs a
    // gap of silence, not the rest of the set.
    enum Error : int { ErrorOverflow = 0, ErrorWrite = 1, ErrorDiskFull = 2 };
    static constexpr uint32_t kRingBytesPerHertz = 32;
    static constexpr uint16_t kChannels = 2;
    static constexpr uint16_t kBitsPerSample = 24;
    static constexpr uint32_t kFrameBytes = kChannels * kBitsPerSample / 8;
    static constexpr int kDrainIntervalMs = 100;

    ChannelRecorder();
    ~ChannelRecorder() override;

    // AUDIO THREAD
    void process(const StereoPair& input, int32_t frames);
    void setStreamInfo(vxStreamInfo* info);
    // Main thread, from the mixer control's update.
    void periodic() {}

    // Main thread. While idle: opens the file (writing its header), makes a
    // new ring of kRingBytesPerHertz bytes per hertz and arms the recorder.
    // False when not idle or when the file cannot be opened.
    bool prepare(const QString& path);
    // Armed → Recording: the writer thread starts.
    void start();
    // Recording → Armed (the writer drains what is queued and ends), then the
    // file is closed with its sizes written → Idle. Nothing while idle.
    void stop();
    // Recording → Armed without closing the file (the recording view's pause).
    void pause();
    QRecursiveMutex& mutex() { return m_mutex; }

    int state() const { return m_state.load(); }
    // Tests and the mixer graph's own checks.
    void setState(int state) { m_state.store(state); }
    // Frames handed to the recorder since the recording was prepared,
    // including those recorded as silence.
    int64_t framesWritten() const { return m_frames.load(std::memory_order_relaxed); }
    double sampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }
    QString outputPath() const;
    // The part files of the current (or last) recording, bare names in the
    // recording's folder, in order. recordSplit reports each one as well,
    // but queued: a control that stops the recorder reads the list here.
    QStringList partNames() const;

    // The seam of the drive: tests hand in files that stall or fill up.
    void setFileOpener(RecorderFileOpener opener);
    // The size a file may reach before the recording continues in a part
    // file; the WAV limit unless a test lowers it.
    void setFileSizeLimit(uint64_t bytes) { m_sizeLimit = bytes; }
    // The gaps the writer has recorded as silence in the current recording.
    int gapCount() const { return m_gapCount.load(); }
    int64_t gapFrames() const { return m_gapFramesWritten.load(); }

signals:
    void recordSplit(QString nextFileName);
    void error(int error);
    void gapRecorded(qint64 frames);

private:
    class Writer;
    friend class Writer;

    struct BlockHeader
    {
        uint32_t magic;
        uint32_t size; // data bytes; for a gap, the frames lost
        uint16_t channels;
        uint16_t reserved;
    };
    static constexpr uint32_t kBlockMagic = 0xFFDDFFAA;
    static constexpr uint32_t kGapMagic = 0xFFDDFFAB;

    // AUDIO THREAD
    void ringWrite(const void* data, std::size_t bytes);
    // WRITER THREAD
    enum class Drain { Empty, Progress, Failed };
    Drain drainOnce();
    bool drainAll();
    void writerLoop();
    bool writeFrames(const uint8_t* pcm, uint64_t frames);
    bool writeSilence(uint64_t frames);
    bool splitFile();
    bool patchSizes();
    void failWrite();
    static Error errorOf(int code);
    // Main thread or writer thread, with the file's owner excluded. 0 when
    // the file is open with its header; else the errno, and no file is left.
    int openFile(const QString& path);
    void closeFile();
    QString nextPartPath() const;

    QRecursiveMutex m_mutex;
    std::atomic<int> m_state{Idle};
    std::atomic<int64_t> m_frames{0};
    std::atomic<double> m_sampleRate{0.0};
    uint32_t m_fileRate = 0;

    // The ring: the audio thread alone moves writePos, the writer thread
    // alone readPos; used is the only shared count.
    std::vector<uint8_t> m_ring;
    std::size_t m_writePos = 0;
    std::size_t m_readPos = 0;
    std::atomic<std::size_t> m_used{0};
    // AUDIO THREAD: frames that did not fit, waiting for a gap marker.
    std::atomic<uint64_t> m_pendingGap{0};
    std::vector<uint8_t> m_scratch;
    std::vector<uint8_t> m_pcm;

    RecorderFileOpener m_opener;
    std::unique_ptr<RecorderFile> m_file;
    QString m_outputPath;
    QString m_currentPath;
    QStringList m_partNames;
    mutable QRecursiveMutex m_pathMutex;
    uint64_t m_dataBytes = 0;
    uint64_t m_sizeLimit;
    std::atomic<int> m_gapCount{0};
    std::atomic<int64_t> m_gapFramesWritten{0};
    std::unique_ptr<Writer> m_writer;
};
