// Renders a region of a track (a loop, from start to end frame) into an
// audio file: the region's frames as they are in the track, with silence for
// any part that lies before the track's start or after its end.
//
// Threads: made on the creator's thread, then moved to a thread of its own
// ("Render Track") whose started() runs render(); finished() ends the thread
// and deletes both, the job on the creator's thread (which needs an event
// loop for it). Its signals reach the creator queued.
#pragma once

#include "Rovuve/Core/AudioFileWriter.h"
#include "Rovuve/Loading/Streaming/CompressedAudioSource.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;

class TrackRenderingJob : public QObject
{
    Q_OBJECT

public:
    static constexpr int64_t kChunkFrames = 44100;
    static constexpr int kChannels = 2;

    TrackRenderingJob(QObject* owner, std::shared_ptr<CompressedAudioSource> track, const QString& outputPath,
                      double start, double end);
    ~TrackRenderingJob() override;

    // Moves the job to a new thread wired as the job expects and starts it;
    // the thread and the job delete themselves after finished().
    QThread* runOnOwnThread();

signals:
    void renderingStarted();
    void renderingProgress(double progress);
    void renderingFinished();
    void renderingError();
    void finished();

public slots:
    void render();

private:
    void fail(const char* message);
    // Emits finished(); a job on its own thread then goes back to its
    // creator's thread to be deleted there.
    void end();

    QString m_outputPath;
    std::unique_ptr<AudioFileWriter> m_writer;
    std::shared_ptr<CompressedAudioSource> m_track;
    double m_start, m_end;
    QThread* m_creator = nullptr;
};
