// The track data of a file that has no library row: it plays, takes a beat
// grid and cues for the time it is loaded, and saves nothing. Its title is
// the file's base name; the other metadata are empty.
//
// Threads: made on the caller's thread (usually a deck's load thread) and
// then handed to the main thread; the grid may be set on the load thread
// while the main thread reads it, so it is guarded.
// Owner: kiv::refptr holders; the factory keeps only a weak link.
#pragma once

#include "Rovuve/TrackData/ITrackData.h"

#include <QPointer>

#include <mutex>

class AnalysisJob;

class FileTrackData final : public ITrackData
{
    Q_OBJECT

public:
    FileTrackData(const QString& path, std::shared_ptr<kivFileFactory> fileFactory);
    ~FileTrackData() override;

    int64_t trackId() override { return -1; }
    QString source() override;
    QString textColumn() override { return {}; }
    bool hasAlbumArt() override { return false; }
    std::vector<char> albumArt() override { return {}; }
    QString title() override;
    void setTitle(const QString& title) override;
    QString artist() override;
    void setArtist(const QString& artist) override;
    QString genre() override;
    void setGenre(const QString& genre) override;
    QString glowmarkGuid() override { return QStringLiteral("{00000000-0000-0000-0000-000000000000}"); }
    QString keyText() override;
    int key() override { return m_key; }
    void setKey(int key) override { m_key = key; }
    double metaDataBpm() override { return -1.0; }
    int rating() override { return m_rating; }
    void setRating(int rating) override { m_rating = rating; }
    int lastPlayed() override { return m_lastPlayed; }
    void setLastPlayed(int when) override { m_lastPlayed = when; }
    int length() override;
    OverviewWaveform& overviewWaveform() override { return m_overview; }
    HighResolutionWaveform& highResolutionWaveform() override { return m_highResolution; }
    kiv::refptr<BeatGrid> beatGrid() override;
    void setBeatGrid(kiv::refptr<BeatGrid> grid, bool skipSave, int saveOption) override;
    TrackDataFactoryValue factoryValue() override { return {}; }
    CueData* cueData() override { return &m_cues; }
    LoopData* loopData() override { return &m_loops; }
    // Analysed by the shared analysis manager when one exists; without one
    // the provisional grid the load gives the track is all it gets.
    bool startAnalysis(const AnalysisSettings& settings) override;
    void stopAnalysis() override;
    bool isAnalysing() override { return m_analysisJob != nullptr; }
    void setInUse(bool inUse) override { m_inUse = inUse; }
    bool isInUse() override { return m_inUse; }
    float detectedFloat() override { return m_detectedLevel; }
    int detectedKey() override { return m_detectedKey; }
    double highResolutionSamplesPerEntry() override { return 70.0; }
    // Analysed once its analysis finished; a track never sent to an analyzer
    // counts as analysed once it holds a valid grid, so the transport does
    // not wait for an analysis that never comes.
    bool isAnalysed() override;
    void startRendering(std::shared_ptr<ITrackDataRenderTarget>, double, double) override {}
    void stopRendering() override {}
    bool isRendering() override { return false; }
    bool isRendered() override { return false; }
    void clearDetectedKey() override {}
    void resetAnalysis() override {}
    bool isBoundToLibrary() override { return false; }
    void commitAnalysisToTrack() override {}
    int64_t fileBytes() override { return m_fileBytes; }
    void setBeatGridLocked(bool locked) override { m_gridLocked = locked; }
    bool isBeatGridLocked() override { return m_gridLocked; }

private:
    void onAnalysisFinished(double bpm);
    void onAnalysisEnded();

    mutable std::mutex m_mutex;
    QPointer<AnalysisJob> m_analysisJob;
    bool m_analysisRequested = false;
    bool m_analysed = false;
    int m_detectedKey = -1;
    float m_detectedLevel = 0.0f;
    QString m_title;
    QString m_artist;
    QString m_genre;
    kiv::refptr<BeatGrid> m_grid;
    int64_t m_fileBytes = 0;
    int m_key = -1;
    int m_rating = 0;
    int m_lastPlayed = 0;
    bool m_inUse = false;
    bool m_gridLocked = false;
    CueData m_cues;
    LoopData m_loops;
    OverviewWaveform m_overview;
    HighResolutionWaveform m_highResolution;
};
