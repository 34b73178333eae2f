// What decks, their controls, the waveform views and the library views know
// of a loaded or previewed track: file, library metadata, analysis state and
// results, beat grid, hot cues, saved loops, waveforms, and a reader for its
// audio. Implemented by the library-bound and the preview track data.
//
// Threads: signals and metadata on the main thread; audioReader() may also
// run on a deck's load thread (the implementation's constructor makes the
// reader first, on the main thread, so the two never race to create it).
// Owner: kiv::refptr holders; the last release goes to the collector thread.
#pragma once

#include "Rovuve/TrackData/BeatGrid.h"
#include "Rovuve/TrackData/CueData.h"
#include "Rovuve/TrackData/LoopData.h"
#include "Rovuve/TrackData/TrackDataChunk.h"

#include "kivUtils/Refcounted.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class kivAudioFormatReader;
class kivFileFactory;

// The analysis settings record handed to the analyser (bytes as stored).
struct AnalysisSettings {
    QByteArray bytes;
};

// A value the track-data factory hands over and gets back unchanged.
struct TrackDataFactoryValue {
    int64_t id = 0;
    int32_t first = 0;
    int32_t second = 0;
};

class ITrackDataRenderTarget;

class ITrackData : public QObject, public kiv::refcounted
{
    Q_OBJECT
    Q_PROPERTY(CueData* cueData READ cueData NOTIFY cueDataChanged)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(qulonglong lengthInSamples READ lengthInSamplesProperty CONSTANT)

public:
    ITrackData(QString path, std::shared_ptr<kivFileFactory> fileFactory);
    ~ITrackData() override;

    virtual int64_t trackId() = 0;
    virtual QString path() const { return m_path; }
    virtual QString source() = 0;
    virtual QString textColumn() = 0;
    virtual bool hasAlbumArt() = 0;
    virtual std::vector<char> albumArt() = 0;
    virtual QString title() = 0;
    virtual void setTitle(const QString&) = 0;
    virtual QString artist() = 0;
    virtual void setArtist(const QString&) = 0;
    virtual QString genre() = 0;
    virtual void setGenre(const QString&) = 0;
    virtual QString glowmarkGuid() = 0;
    virtual QString keyText() = 0;
    virtual int key() = 0;
    virtual void setKey(int) = 0;
    virtual double metaDataBpm() = 0;
    virtual int rating() = 0;
    virtual void setRating(int) = 0;
    virtual int lastPlayed() = 0;
    virtual void setLastPlayed(int) = 0;
    // The reader's rate; 44100 when no reader can be had.
    virtual double sampleRate();
    // The reader's length in frames; 0 without a reader.
    virtual int64_t lengthInSamples();
    // Seconds, at least 1.
    virtual int length() = 0;
    virtual OverviewWaveform& overviewWaveform() = 0;
    virtual HighResolutionWaveform& highResolutionWaveform() = 0;
    virtual kiv::refptr<BeatGrid> beatGrid() = 0;
    virtual void setBeatGrid(kiv::refptr<BeatGrid> grid, bool skipSave, int saveOption) = 0;
    virtual TrackDataFactoryValue factoryValue() = 0;
    virtual CueData* cueData() = 0;
    virtual LoopData* loopData() = 0;
    virtual bool startAnalysis(const AnalysisSettings& settings) = 0;
    virtual void stopAnalysis() = 0;
    virtual bool isAnalysing() = 0;
    virtual void setInUse(bool) = 0;
    virtual bool isInUse() = 0;
    virtual float detectedFloat() = 0;
    virtual int detectedKey() = 0;
    virtual double highResolutionSamplesPerEntry() = 0;
    virtual bool isAnalysed() = 0;
    // Pitch class of the detected key; mode 1 major, 2 minor. The base
    // answers mode 0 and 0.
    virtual int analysedKeyCode(int& mode);
    virtual void startRendering(std::shared_ptr<ITrackDataRenderTarget> target, double from, double to) = 0;
    virtual void stopRendering() = 0;
    virtual bool isRendering() = 0;
    virtual bool isRendered() = 0;
    virtual void clearDetectedKey() = 0;
    virtual void resetAnalysis() = 0;
    virtual bool isBoundToLibrary() = 0;
    virtual void commitAnalysisToTrack() = 0;
    virtual int64_t fileBytes() = 0;
    virtual void setBeatGridLocked(bool) = 0;
    virtual bool isBeatGridLocked() = 0;

    // The track's shared reader, made on first use (null without a file
    // factory or when no reader can open the file).
    std::shared_ptr<kivAudioFormatReader> audioReader();
    // A reader of the deck's own: a clone of the shared one. Throws
    // std::runtime_error "Reader creation not allowed here." when no reader
    // exists yet and creation is not allowed.
    std::unique_ptr<kivAudioFormatReader> createTrackReader(bool allowCreation);

signals:
    void detectionStarted();
    void detectionStopped();
    void detectionFinished(double bpm);
    void detectionProgress(double progress);
    void detectionError();
    void waveformDataChanged();
    void beatDataChanged();
    void cueDataChanged();
    void loopDataChanged();
    void renderingStarted();
    void renderingProgress(double progress);
    void renderingFinished();
    void renderingError();
    void beatDataUpdated(QByteArray chunk);
    void trackDataUpdated(QByteArray chunk);
    void overviewWaveUpdated(QByteArray chunk);
    void highResolutionWaveUpdated(QByteArray chunk);
    void trackChanged();

private:
    qulonglong lengthInSamplesProperty() { return static_cast<qulonglong>(std::max<int64_t>(lengthInSamples(), 0)); }

    QString m_path;
    std::shared_ptr<kivAudioFormatReader> m_reader;
    std::shared_ptr<kivFileFactory> m_fileFactory;
};

// Relays the detection signals of one track with its id and path, for views
// that list many tracks. Main thread.
class ITrackDataSignalMapper : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    // Connects the track data's five detection signals to the slots.
    explicit ITrackDataSignalMapper(kiv::refptr<ITrackData> trackData);
    ~ITrackDataSignalMapper() override;

signals:
    void detectionStarted(QString trackPath);
    void detectionStopped(int64_t trackId, QString trackPath);
    void detectionFinished(int64_t trackId, QString trackPath, double bpm);
    void detectionProgress(int64_t trackId, QString trackPath, double progress);
    void detectionError(int64_t trackId, QString trackPath);

public slots:
    void onDetectionStarted();
    void onDetectionStopped();
    void onDetectionFinished(double bpm);
    void onDetectionProgress(double progress);
    void onDetectionError();

private:
    kiv::refptr<ITrackData> m_trackData;
};
