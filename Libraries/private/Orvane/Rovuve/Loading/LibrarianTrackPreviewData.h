// A light track data for showing a library track in a list: the stored
// waveforms and hot cues of its performance data, kept current when that
// data changes, and nothing else (no analysis, no writes; every other
// operation answers an empty value).
//
// Threads: built on the library model's thread, then moved to the main
// thread with its cue data; the change notices arrive there queued.
// Owner: the QML value that wraps it; counted.
#pragma once

#include "Rovuve/TrackData/ITrackData.h"

#include <memory>

class LibrarianTrackDataTrackChangeObserver;

namespace librarian
{
class Librarian;
}

class LibrarianTrackPreviewData : public ITrackData
{
    Q_OBJECT

public:
    LibrarianTrackPreviewData(int64_t universalId, std::shared_ptr<librarian::Librarian> librarian,
                              const QString& path, std::shared_ptr<kivFileFactory> fileFactory);
    ~LibrarianTrackPreviewData() override;

    int64_t trackId() override { return -1; }
    QString source() override { return {}; }
    QString textColumn() override { return {}; }
    bool hasAlbumArt() override { return false; }
    std::vector<char> albumArt() override { return {}; }
    QString title() override { return {}; }
    void setTitle(const QString&) override {}
    QString artist() override { return {}; }
    void setArtist(const QString&) override {}
    QString genre() override { return {}; }
    void setGenre(const QString&) override {}
    QString glowmarkGuid() override { return QStringLiteral("{00000000-0000-0000-0000-000000000000}"); }
    QString keyText() override { return {}; }
    int key() override { return -1; }
    void setKey(int) override {}
    double metaDataBpm() override { return -1.0; }
    int rating() override { return 0; }
    void setRating(int) override {}
    int lastPlayed() override { return 0; }
    void setLastPlayed(int) override {}
    int64_t lengthInSamples() override { return static_cast<int64_t>(m_lengthInSamples); }
    int length() override { return 0; }
    OverviewWaveform& overviewWaveform() override { return m_overview; }
    HighResolutionWaveform& highResolutionWaveform() override { return m_highResolution; }
    kiv::refptr<BeatGrid> beatGrid() override { return nullptr; }
    void setBeatGrid(kiv::refptr<BeatGrid>, bool, int) override {}
    TrackDataFactoryValue factoryValue() override { return {}; }
    CueData* cueData() override { return m_cueData; }
    LoopData* loopData() override { return nullptr; }
    bool startAnalysis(const AnalysisSettings&) override { return false; }
    void stopAnalysis() override {}
    bool isAnalysing() override { return false; }
    void setInUse(bool) override {}
    bool isInUse() override { return false; }
    float detectedFloat() override { return 0.0f; }
    int detectedKey() override { return -1; }
    double highResolutionSamplesPerEntry() override { return 0.0; }
    bool isAnalysed() override { return false; }
    int analysedKeyCode(int&) override { return -1; }
    void startRendering(std::shared_ptr<ITrackDataRenderTarget>, double, double) override {}
    void stopRendering() override {}
    bool isRendering() override { return false; }
    bool isRendered() override { return false; }
    void clearDetectedKey() override {}
    void resetAnalysis() override {}
    bool isBoundToLibrary() override { return true; }
    void commitAnalysisToTrack() override {}
    int64_t fileBytes() override { return 0; }
    void setBeatGridLocked(bool) override {}
    bool isBeatGridLocked() override { return false; }

    int64_t universalId() const { return m_universalId; }

public slots:
    void onPerformanceDataChanged(int64_t universalId, bool remotely);

private:
    // Reads the waveforms and cues of the stored performance data; false
    // when the library has none for the track.
    bool load();

    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<LibrarianTrackDataTrackChangeObserver> m_observer;
    CueData* m_cueData = nullptr;
    OverviewWaveform m_overview;
    HighResolutionWaveform m_highResolution;
    uint64_t m_lengthInSamples = 0;
    int64_t m_universalId = -1;
};
