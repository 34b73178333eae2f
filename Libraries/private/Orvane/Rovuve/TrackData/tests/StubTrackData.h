// A track whose grid, cue data and analysis state a test sets directly;
// everything else answers as an empty track.
#pragma once

#include "Rovuve/TrackData/ITrackData.h"

namespace kiv::testing {

class StubTrackData : public ITrackData
{
public:
    StubTrackData()
        : ITrackData(QStringLiteral("/music/a.flac"), nullptr)
    {
    }
    using ITrackData::ITrackData;
    int64_t trackId() override { return 42; }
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
    QString glowmarkGuid() override { return {}; }
    QString keyText() override { return {}; }
    int key() override { return -1; }
    void setKey(int) override {}
    double metaDataBpm() override { return -1.0; }
    int rating() override { return 0; }
    void setRating(int) override {}
    int lastPlayed() override { return 0; }
    void setLastPlayed(int) override {}
    int length() override { return 1; }
    OverviewWaveform& overviewWaveform() override { return m_overview; }
    HighResolutionWaveform& highResolutionWaveform() override { return m_high; }
    kiv::refptr<BeatGrid> beatGrid() override { return grid; }
    void setBeatGrid(kiv::refptr<BeatGrid>, bool, int) override {}
    TrackDataFactoryValue factoryValue() override { return {}; }
    CueData* cueData() override { return &cues; }
    LoopData* loopData() override { return &m_loops; }
    bool startAnalysis(const AnalysisSettings&) override { return false; }
    void stopAnalysis() override {}
    bool isAnalysing() override { return false; }
    void setInUse(bool) override {}
    bool isInUse() override { return false; }
    float detectedFloat() override { return 0.0f; }
    int detectedKey() override { return -1; }
    double highResolutionSamplesPerEntry() override { return 70.0; }
    bool isAnalysed() override { return analysed; }
    void startRendering(std::shared_ptr<ITrackDataRenderTarget>, double, double) override {}
    void stopRendering() override {}
    bool isRendering() override { return false; }
    bool isRendered() override { return false; }
    void clearDetectedKey() override {}
    void resetAnalysis() override {}
    bool isBoundToLibrary() override { return false; }
    void commitAnalysisToTrack() override {}
    int64_t fileBytes() override { return 0; }
    void setBeatGridLocked(bool) override {}
    bool isBeatGridLocked() override { return false; }

    kiv::refptr<BeatGrid> grid;
    CueData cues;
    bool analysed = false;

private:
    OverviewWaveform m_overview;
    HighResolutionWaveform m_high;
    LoopData m_loops;
};

} // namespace kiv::testing
